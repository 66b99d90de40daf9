// Operations that user logic calls, against a host that returns at once.
#include <benchmark/benchmark.h>

#include <cstring>

#include "bench/bench_host.h"
#include "bench/floors.h"
#include "vexlo/output.h"
#include "vexlo/value_access.h"

namespace {

constexpr int kHexBytes = VEXLO_HEX_TEXT_MAX_BYTES;
constexpr ObjectIndex kObject = 3;

// The product is cut to its low 8 bits, so k = 7 gives 270 - 256 = 14. As 37 is odd, any 256
// successive k give 256 different bytes, and a decoder that drops or shifts a byte ends on a wrong
// value.
uint8_t sampleByte(int k) {
  return static_cast<uint8_t>(k * 37 + 11);
}

void BM_OutputPrintf(benchmark::State& state) {
  for (auto _ : state) {
    benchmark::DoNotOptimize(outputPrintf("eeeee\n"));
  }
}
void BM_OutputPrintf_Floor(benchmark::State& state) {
  for (auto _ : state) {
    benchmark::DoNotOptimize(floorPrintf("eeeee\n"));
  }
}

// The longest hex text form an area holds: "#0x" and 510 digit pairs, mixed case.
struct HexText {
  // Three prefix units, two digits per byte and the closing zero: for 510 bytes that is 3 + 1020 +
  // 1 = 1024 units.
  VexloWChar units[3 + 2 * kHexBytes + 1];
  HexText() {
    const char* lower = "0123456789abcdef";
    const char* upper = "0123456789ABCDEF";
    units[0] = u'#';
    units[1] = u'0';
    units[2] = u'x';
    for (int k = 0; k < kHexBytes; ++k) {
      const uint8_t b = sampleByte(k);
      // Even positions take lower-case digits and odd ones upper-case: byte 0 is 11 and becomes
      // "0b", byte 5 is 196 and becomes "C4".
      const char* digits = (k & 1) ? upper : lower;
      units[3 + 2 * k] = static_cast<VexloWChar>(digits[b >> 4]);
      units[4 + 2 * k] = static_cast<VexloWChar>(digits[b & 15]);
    }
    units[3 + 2 * kHexBytes] = 0;
  }
};

void BM_GetValueTextHex(benchmark::State& state) {
  static const HexText text;
  // The length leaves out the closing zero. The text is static, so the pointer given to the host
  // stays valid throughout.
  setBenchHostText(text.units, 3 + 2 * kHexBytes);
  char buffer[VEXLO_TEXT_AREA_UNITS];
  for (auto _ : state) {
    benchmark::DoNotOptimize(getValueText(kObject, buffer, sizeof buffer - 1));
    // Makes the compiler treat the buffer as read here, so that it cannot drop or merge the writes
    // of successive rounds.
    benchmark::ClobberMemory();
  }
  // Checked once, outside the timed loop. The last byte is right only if decoding reached the end:
  // for k = 509 it is 156. The cast matters where char is signed, since -100 would never equal
  // 156.
  if (static_cast<uint8_t>(buffer[kHexBytes - 1]) != sampleByte(kHexBytes - 1)) {
    state.SkipWithError("decoded bytes differ");
  }
  setBenchHostText(nullptr, 0);
}
void BM_GetValueTextHex_Floor(benchmark::State& state) {
  static const HexText text;
  setBenchHostText(text.units, 3 + 2 * kHexBytes);
  uint8_t buffer[VEXLO_TEXT_AREA_UNITS];
  for (auto _ : state) {
    benchmark::DoNotOptimize(floorHexDecode(kObject, buffer));
    benchmark::ClobberMemory();
  }
  if (buffer[kHexBytes - 1] != sampleByte(kHexBytes - 1)) {
    state.SkipWithError("decoded bytes differ");
  }
  setBenchHostText(nullptr, 0);
}

// 510 bytes with a control byte in front, so that they travel in the hex text form.
struct HexBytes {
  char bytes[kHexBytes];
  HexBytes() {
    for (int k = 0; k < kHexBytes; ++k) bytes[k] = static_cast<char>(sampleByte(k));
    bytes[0] = 0x01;
  }
};

void BM_SetValueTextHex(benchmark::State& state) {
  static const HexBytes data;
  for (auto _ : state) {
    benchmark::DoNotOptimize(setValueText(kObject, data.bytes, kHexBytes));
  }
}
void BM_SetValueTextHex_Floor(benchmark::State& state) {
  static const HexBytes data;
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        floorHexEncode(kObject, reinterpret_cast<const uint8_t*>(data.bytes), kHexBytes));
  }
}

void prepareRecord(DB_Trigger_Velmo* record) {
  // Clearing comes first; after the assignment it would wipe the length again.
  std::memset(record, 0, sizeof *record);
  record->DataLength = 8;
}

void BM_DbInitTransmit(benchmark::State& state) {
  DB_Trigger_Velmo record;
  prepareRecord(&record);
  for (auto _ : state) {
    // Init leaves DataShadow equal to Data, so the Transmit after it finds no changed bytes and is
    // timed without a handover and reload.
    DB_Trigger_Velmo_Init(&record);
    benchmark::DoNotOptimize(DB_Trigger_Velmo_Transmit(&record));
  }
}
void BM_DbInitTransmit_Floor(benchmark::State& state) {
  DB_Trigger_Velmo record;
  prepareRecord(&record);
  for (auto _ : state) {
    benchmark::DoNotOptimize(floorDbInitTransmit(&record));
  }
}

}  // namespace

// Benchmarks run in the order of registration, so each operation is reported right above its
// floor.
BENCHMARK(BM_OutputPrintf);
BENCHMARK(BM_OutputPrintf_Floor);
BENCHMARK(BM_GetValueTextHex);
BENCHMARK(BM_GetValueTextHex_Floor);
BENCHMARK(BM_SetValueTextHex);
BENCHMARK(BM_SetValueTextHex_Floor);
BENCHMARK(BM_DbInitTransmit);
BENCHMARK(BM_DbInitTransmit_Floor);
