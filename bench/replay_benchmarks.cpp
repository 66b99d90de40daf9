// Parsing one candump line as the replay's reader does: a classic frame of 8 bytes and a CAN FD
// frame of 64. No floor: the figure to hold it against is the time of a whole replayed frame
// (bench/replay/replay_rate.py).
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

#include "bus/candump.h"

namespace {
void parseLines(benchmark::State& state, const char* line, int length) {
  size_t size = std::strlen(line);
  CandumpFrame frame;
  std::string error;
  for (auto _ : state) {
    bool parsed = parseCandumpLine(line, size, frame, error);
    benchmark::DoNotOptimize(parsed);
    benchmark::DoNotOptimize(frame);
  }
  if (frame.length != length) state.SkipWithError("the line did not parse");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
}

void BM_CandumpLine_Classic(benchmark::State& state) {
  parseLines(state, "(1700000000.123456) can0 18DAF110#0102030405060708", 8);
}
void BM_CandumpLine_Fd64(benchmark::State& state) {
  static const std::string line = "(1700000000.123456) can8 1FFFFFFF##1" + std::string(128, 'A');
  parseLines(state, line.c_str(), 64);
}
}  // namespace

BENCHMARK(BM_CandumpLine_Classic);
BENCHMARK(BM_CandumpLine_Fd64);
