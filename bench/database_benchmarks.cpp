// Decoding one 8-byte frame of a real database with the reference host's codec: motohawk.dbc's
// ExampleMessage, converted at build time by database/convert_database.py.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "bench/floors.h"
#include "database/project_file.h"
#include "database/signal_codec.h"

namespace {

constexpr int kSignals = 3;
// Every signal away from 0: Temperature negative, AverageRadius and Enable set.
alignas(8) const uint8_t kFrame[8] = {0xC1, 0xA0, 0x55, 0x00, 0x00, 0x00, 0x00, 0x00};

// The message as the host reads it from the project database file, or null with `error` set.
const DatabaseMessage* exampleMessage(std::string& error) {
  static ProjectFile file;
  static std::string readError;
  static const bool read = readProjectFile(VEXLO_BENCH_DATABASE, file, readError);
  error = readError;
  if (!read) return nullptr;
  for (const DatabaseMessage& message : file.networks[0].messages) {
    if (message.name == "ExampleMessage" && message.signals.size() == kSignals) return &message;
  }
  error = std::string(VEXLO_BENCH_DATABASE) + ": no ExampleMessage of three signals";
  return nullptr;
}

// The codec and the floor must agree bit for bit, or neither figure means anything.
bool sameAsFloor(const uint64_t* raws, const double* physicals) {
  uint64_t floorRaws[kSignals];
  double floorPhysicals[kSignals];
  floorDecodeExampleMessage(kFrame, floorRaws, floorPhysicals);
  return std::memcmp(raws, floorRaws, sizeof floorRaws) == 0 &&
         std::memcmp(physicals, floorPhysicals, sizeof floorPhysicals) == 0;
}

void BM_DatabaseDecode(benchmark::State& state) {
  std::string error;
  const DatabaseMessage* message = exampleMessage(error);
  if (message == nullptr) {
    state.SkipWithError(error.c_str());
    return;
  }
  uint64_t raws[kSignals];
  double physicals[kSignals];
  for (auto _ : state) {
    decodeMessage(*message, kFrame, sizeof kFrame, raws, physicals);
    benchmark::DoNotOptimize(raws);
    benchmark::DoNotOptimize(physicals);
    benchmark::ClobberMemory();
  }
  if (!sameAsFloor(raws, physicals)) state.SkipWithError("the codec and the floor differ");
}
void BM_DatabaseDecode_Floor(benchmark::State& state) {
  uint64_t raws[kSignals];
  double physicals[kSignals];
  for (auto _ : state) {
    floorDecodeExampleMessage(kFrame, raws, physicals);
    benchmark::DoNotOptimize(raws);
    benchmark::DoNotOptimize(physicals);
    benchmark::ClobberMemory();
  }
}

}  // namespace

BENCHMARK(BM_DatabaseDecode);
BENCHMARK(BM_DatabaseDecode_Floor);
