// Console output as usual, then a table of each benchmark beside its floor with the ratio and,
// where there is one, the target ratio.
#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

struct FloorPair {
  const char* label;
  const char* measured;  // benchmark name
  const char* floor;     // benchmark name of its floor
  double targetRatio;    // 0: no target
};

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override;
  // Prints the table; returns the number of missed targets.
  int PrintSummary(const std::vector<FloorPair>& pairs) const;

 private:
  // CPU nanoseconds per iteration: the median of the repetitions when there are several.
  std::map<std::string, double> nanoseconds_;
  std::map<std::string, bool> fromMedian_;
};
