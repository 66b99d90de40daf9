// Runs the benchmarks, then prints each beside its floor. Exits 0 even when a target is
// missed: speed is reported here, never asserted.
#include <benchmark/benchmark.h>

#include <cstdio>

#include "bench/bench_host.h"
#include "bench/ratio_reporter.h"

namespace {

// The two names in a pair must match the registered benchmark names exactly, because PrintSummary
// looks results up by name and leaves out a pair when either is absent, as after a filtered run. A
// target of 1.5 lets the module take up to one and a half times its floor.
const std::vector<FloorPair> kPairs = {
    {"EveryMessage, 8 bytes", "BM_EveryMessage8", "BM_EveryMessage8_Floor", 1.5},
    {"EveryMessage, 64 bytes (long path)", "BM_EveryMessage64", "BM_EveryMessage64_Floor", 1.3},
    {"EveryMessage, 4096 bytes (long path)", "BM_EveryMessage4096", "BM_EveryMessage4096_Floor",
     1.3},
    {"ProcessMs, gate open", "BM_GateOpen", "BM_GateOpen_Floor", 2.0},
    {"ProcessMs, gate armed (drops)", "BM_GateArmed", "BM_GateArmed_Floor", 0},
    {"outputPrintf(\"eeeee\\n\")", "BM_OutputPrintf", "BM_OutputPrintf_Floor", 0},
    {"getValueText, 510 hex bytes", "BM_GetValueTextHex", "BM_GetValueTextHex_Floor", 0},
    {"setValueText, 510 hex bytes", "BM_SetValueTextHex", "BM_SetValueTextHex_Floor", 0},
    {"DB_Trigger_Velmo _Init + _Transmit", "BM_DbInitTransmit", "BM_DbInitTransmit_Floor", 0},
    {"Database decode, motohawk ExampleMessage", "BM_DatabaseDecode", "BM_DatabaseDecode_Floor",
     2.0},
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // Initialize removes the flags it knows from argv, so anything left over is a mistake and ends
  // the program with 1.
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  // Must precede the run: the floors call straight through benchHostTable.
  installBenchHost();
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const int missed = reporter.PrintSummary(kPairs);
  std::printf("%d target(s) missed\n", missed);
  benchmark::Shutdown();
  return 0;
}
