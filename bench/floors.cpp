/*
 * Does by hand the work each benchmarked operation cannot avoid, as the yardstick for the module's
 * time. The message floors fill records on the stack and pass them to the user handlers through
 * volatile pointers. The hex and database floors call the host directly through benchHostTable, so
 * installBenchHost must have run before them. The hex floors share one table built at compile
 * time, and floorDecodeExampleMessage needs nothing but its input bytes.
 */
#include "bench/floors.h"

#include <benchmark/benchmark.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "bench/bench_host.h"
#include "vexlo/user_handlers.h"
#include "vexlo/value_access.h"

namespace {

// Volatile, so that each handler call stays an indirect call as in a module built apart.
void (*volatile messageHandler)(MessageRecord*) = userMessage;
void (*volatile longMessageHandler)(LongMessageRecord*) = userLongMessage;

constexpr int kTextUnits = VEXLO_TEXT_AREA_UNITS;

// Lookups for both directions: value turns a character code into its digit value, or -1 if it is
// no hex digit, and pair turns a byte into its two lower-case digits, so that pair[0xAF] holds 'a'
// and 'f'.
struct HexTables {
  int8_t value[128];
  VexloWChar pair[256][2];
};

constexpr HexTables makeHexTables() {
  HexTables t{};
  const char digits[] = "0123456789abcdef";
  for (int c = 0; c < 128; ++c) t.value[c] = -1;
  for (int d = 0; d < 16; ++d) {
    t.value[static_cast<int>(digits[d])] = static_cast<int8_t>(d);
    // Adds the upper-case letters, so decoding accepts both cases; 0 to 9 are merely stored again
    // with the same value.
    t.value[static_cast<int>("0123456789ABCDEF"[d])] = static_cast<int8_t>(d);
  }
  for (int b = 0; b < 256; ++b) {
    t.pair[b][0] = static_cast<VexloWChar>(digits[b >> 4]);
    t.pair[b][1] = static_cast<VexloWChar>(digits[b & 15]);
  }
  return t;
}
constexpr HexTables kHex = makeHexTables();

inline int digitValue(VexloWChar c) {
  // The table ends at 127, so larger units must be answered before the lookup.
  return c < 128 ? kHex.value[c] : -1;
}

}  // namespace

void floorShortMessage(int32_t network, uint32_t id, int64_t hostValue64, int32_t hostValue32,
                       int32_t dataLength, uint32_t flags, const uint8_t* data) {
  MessageRecord stMsg;
  stMsg.Network = network;
  stMsg.Id = id;
  stMsg.HostValue64 = hostValue64;
  stMsg.HostValue32 = hostValue32;
  stMsg.DataLength = dataLength;
  stMsg.Flags = flags;
  std::memset(stMsg.Data, 0, sizeof stMsg.Data);
  std::memset(stMsg.DataShadow, 0, sizeof stMsg.DataShadow);
  // Copies 8 bytes whatever dataLength says, so data must have that many readable.
  std::memcpy(stMsg.Data, data, 8);
  messageHandler(&stMsg);
}

void floorLongMessage(int32_t network, uint32_t id, int64_t hostValue64, int32_t hostValue32,
                      int32_t dataLength, uint32_t flags, const uint8_t* data) {
  MessageRecord stMsg;
  stMsg.Network = network;
  stMsg.Id = id;
  stMsg.HostValue64 = hostValue64;
  stMsg.HostValue32 = hostValue32;
  // The short record carries only the first bytes and says so in its length; the full length goes
  // into the long record below.
  stMsg.DataLength = VEXLO_SHORT_DATA_SIZE;
  stMsg.Flags = flags;
  std::memset(stMsg.Data, 0, sizeof stMsg.Data);
  std::memset(stMsg.DataShadow, 0, sizeof stMsg.DataShadow);
  std::memcpy(stMsg.Data, data, VEXLO_SHORT_DATA_SIZE);
  messageHandler(&stMsg);

  LongMessageRecord stLongMsg;
  // Clears the whole record on each call, so this part costs as much for 64 bytes as for 4096.
  std::memset(&stLongMsg, 0, sizeof stLongMsg);
  stLongMsg.Network = network;
  stLongMsg.Id = id;
  stLongMsg.HostValue64 = hostValue64;
  stLongMsg.HostValue32 = hostValue32;
  stLongMsg.DataLength = dataLength;
  stLongMsg.Flags = flags;
  // dataLength must not be negative or exceed the record's Data, since it is used as the copy size
  // unchecked.
  std::memcpy(stLongMsg.Data, data, static_cast<size_t>(dataLength));
  longMessageHandler(&stLongMsg);
}

std::atomic<uint32_t> floorDeadline{0};

void floorProcessMs(int32_t value) {
  // Relaxed order is enough, because no other data is read on the strength of this value.
  if (floorDeadline.load(std::memory_order_relaxed) != 0) return;
  userProcessMs(value);
}

int floorPrintf(const char* format, ...) {
  char buffer[1024];
  va_list arguments;
  va_start(arguments, format);
  // The count is the length of the full text, even when the buffer holds only its first 1023
  // characters.
  const int count = std::vsnprintf(buffer, sizeof buffer, format, arguments);
  va_end(arguments);
  benchmark::DoNotOptimize(buffer);
  return count;
}

int32_t floorHexDecode(ObjectIndex object, uint8_t* out) {
  VexloWChar area[kTextUnits];
  // Ends the scan below at once if the host writes nothing; the prefix test then returns -1.
  area[0] = 0;
  benchHostTable.hostValueAccess(&benchHostTable, 24, object, area);
  int units = 0;
  while (area[units] != 0) ++units;
  if (units < 3 || area[0] != u'#' || area[1] != u'0' || area[2] != u'x') return -1;
  // For "#0xC1A0" there are 7 units, so count is 2 and out receives 0xC1 and 0xA0. An odd digit at
  // the end is dropped.
  const int count = (units - 3) / 2;
  for (int k = 0; k < count; ++k) {
    const int high = digitValue(area[3 + 2 * k]);
    const int low = digitValue(area[4 + 2 * k]);
    out[k] = static_cast<uint8_t>(high << 4 | low);
  }
  return count;
}

int32_t floorHexEncode(ObjectIndex object, const uint8_t* data, int32_t count) {
  VexloWChar area[kTextUnits];
  area[0] = u'#';
  area[1] = u'0';
  area[2] = u'x';
  for (int32_t k = 0; k < count; ++k) std::memcpy(&area[3 + 2 * k], kHex.pair[data[k]], 4);
  // The area must hold 3 + 2 * count + 1 units: 510 bytes need 1024.
  area[3 + 2 * count] = 0;
  benchHostTable.hostValueAccess(&benchHostTable, 23, object, area);
  return count;
}

int32_t floorDbInitTransmit(DB_Trigger_Velmo* record) {
  const uint32_t index = DB_Trigger_Velmo_Index & 0xFFFFu;
  // The zeros matter, because the bench host's callbacks write no values and these are what reach
  // the record.
  double dValues[3] = {0.0, 0.0, 0.0};
  uint64_t nRawValues[3] = {0, 0, 0};
  int32_t actual;
  benchHostTable.hostObjectInit(&benchHostTable, 0, index, record->HostBlock, &record->Network,
                                &record->DataLength, 16, record->HostExtra, &record->Id,
                                &record->Flags, record->Data, dValues, 3, &actual,
                                &record->HostValue64, &record->HostValue32);
  // Taken right after the load, so that the comparison below can tell whether Data has changed
  // since.
  std::memcpy(record->DataShadow, record->Data, 16);
  record->Signal0.PhysicalValue = dValues[0];
  record->Signal1.PhysicalValue = dValues[1];
  record->Signal2.PhysicalValue = dValues[2];
  benchHostTable.hostObjectRawValues(&benchHostTable, 0, index, nRawValues, 3, &actual);
  record->Signal0.RawValue = static_cast<uint8_t>(nRawValues[0]);
  record->Signal1.RawValue = static_cast<uint32_t>(nRawValues[1]);
  record->Signal2.RawValue = static_cast<uint8_t>(nRawValues[2]);
  // The test for a positive span also keeps a negative length from becoming a huge size in memcmp.
  const int32_t span = record->DataLength;
  if (span > 0 && std::memcmp(record->Data, record->DataShadow, static_cast<size_t>(span)) != 0) {
    return -1;  // never taken: nothing changed the bytes since the load
  }
  const double dArray[3] = {record->Signal0.PhysicalValue, record->Signal1.PhysicalValue,
                            record->Signal2.PhysicalValue};
  return benchHostTable.hostObjectTransmit(&benchHostTable, 0, index, record->Data,
                                           record->DataLength, record->Network, dArray, 3);
}

void floorDecodeExampleMessage(const uint8_t* data, uint64_t* raws, double* physicals) {
  // The 12 bits run from bit 0 of the first byte down to bit 5 of the third. For C1 A0 55 that is
  // 2048 + 1280 + 2 = 3330.
  const uint32_t temperature = ((data[0] & 1u) << 11) | (uint32_t{data[1]} << 3) | (data[2] >> 5);
  // Moves the sign bit of the 12 to the top and shifts back to extend it: 3330 becomes 3330 - 4096
  // = -766, which is 242.34 when scaled.
  const int32_t signedTemperature = static_cast<int32_t>(temperature << 20) >> 20;
  const uint32_t radius = (data[0] >> 1) & 0x3Fu;
  const uint32_t enable = data[0] >> 7;
  // Widened as a signed value first, so that a negative raw value fills the upper bits with ones.
  raws[0] = static_cast<uint64_t>(int64_t{signedTemperature});
  raws[1] = radius;
  raws[2] = enable;
  // (raw x 1 + 25000) / 100 and raw / 10: one correctly rounded division each.
  physicals[0] = static_cast<double>(signedTemperature + 25000) / 100.0;
  // With 0xC1 as the first byte, radius is 32 and this gives 3.2.
  physicals[1] = static_cast<double>(radius) / 10.0;
  physicals[2] = static_cast<double>(enable);
}
