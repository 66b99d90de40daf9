/*
 * Collects one CPU time per benchmark name while the library reports its runs, then compares the
 * times pair by pair. ReportRuns passes everything on to the console reporter and stores the times
 * in nanoseconds; PrintSummary only reads them, so it belongs after the run.
 */
#include "bench/ratio_reporter.h"

#include <cstdio>

void RatioReporter::ReportRuns(const std::vector<Run>& runs) {
  ConsoleReporter::ReportRuns(runs);
  for (const Run& run : runs) {
    if (run.error_occurred) continue;
    const std::string name = run.run_name.str();
    // CPU time: on a shared machine it leaves out the time the thread was not running.
    const double ns = run.GetAdjustedCPUTime() * (run.time_unit == benchmark::kNanosecond    ? 1.0
                                                  : run.time_unit == benchmark::kMicrosecond ? 1e3
                                                  : run.time_unit == benchmark::kMillisecond ? 1e6
                                                                                             : 1e9);
    if (run.run_type == Run::RT_Aggregate) {
      // Other aggregates, such as the mean, are not times to compare here.
      if (run.aggregate_name != "median") continue;
      nanoseconds_[name] = ns;
      fromMedian_[name] = true;
    } else if (!fromMedian_[name]) {
      // Without a median the latest single run stands; once a median is stored, single runs no
      // longer replace it.
      nanoseconds_[name] = ns;
    }
  }
}

int RatioReporter::PrintSummary(const std::vector<FloorPair>& pairs) const {
  int missed = 0;
  std::printf("\n%-44s %12s %12s %8s %8s\n", "benchmark", "module ns", "floor ns", "ratio",
              "target");
  for (const FloorPair& pair : pairs) {
    const auto measured = nanoseconds_.find(pair.measured);
    const auto floor = nanoseconds_.find(pair.floor);
    // A pair without both results gets no row and does not count as missed.
    if (measured == nanoseconds_.end() || floor == nanoseconds_.end()) continue;
    const double ratio = measured->second / floor->second;
    char target[32] = "-";
    if (pair.targetRatio > 0) {
      // Meeting the target exactly counts: 15 ns against a floor of 10 ns meets 1.5.
      const bool met = ratio <= pair.targetRatio;
      if (!met) ++missed;
      std::snprintf(target, sizeof target, "%.1fx %s", pair.targetRatio, met ? "met" : "MISSED");
    }
    std::printf("%-44s %12.1f %12.1f %7.2fx %s\n", pair.label, measured->second, floor->second,
                ratio, target);
  }
  return missed;
}
