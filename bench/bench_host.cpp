/*
 * Supplies host callbacks that do next to nothing, so that the time of a benchmarked call falls on
 * the calling side. installBenchHost zeroes benchHostTable, enters the callbacks and only then
 * hands the table to the module. Two callbacks depend on state kept here: valueAccess copies out
 * the text given to setBenchHostText, and objectTransmit writes to the log given to
 * setBenchTransmitLog. The text is held in plain variables, while the log is reached through an
 * atomic pointer.
 */
#include "bench/bench_host.h"

#include <cstring>

#include "vexlo/entry_points.h"
#include "vexlo/value_access.h"

HostFunctionTable benchHostTable;

namespace {

const VexloWChar* scriptedText = nullptr;
int scriptedUnits = 0;
std::atomic<TransmitLog*> transmitLog{nullptr};

int32_t VEXLO_CALL valueAccess(HostContext, int32_t code, uint32_t, void* buffer) {
  // With no text set, the buffer stays as the caller prepared it. floorHexDecode relies on this:
  // it stores a terminator first and then finds an empty text.
  if (code == VEXLO_VALUE_GET_TEXT && scriptedText != nullptr) {
    auto* area = static_cast<VexloWChar*>(buffer);
    // The buffer needs room for scriptedUnits + 1 units: a text of 3 units fills area[0] to
    // area[2], and the terminator goes to area[3].
    std::memcpy(area, scriptedText, static_cast<size_t>(scriptedUnits) * sizeof(VexloWChar));
    area[scriptedUnits] = 0;
  }
  return 0;
}

int32_t VEXLO_CALL transmitMessage(HostContext, int32_t, uint32_t, int32_t, uint32_t,
                                   const uint8_t*) {
  return 1;
}

int32_t VEXLO_CALL print(HostContext, const VexloWChar*, int32_t, int32_t) {
  return 0;
}

int32_t VEXLO_CALL command(HostContext, const VexloWChar*, VexloWChar*, int32_t) {
  return 0;
}

int32_t VEXLO_CALL objectTransmit(HostContext, int32_t, uint32_t, const uint8_t*,
                                  int32_t dataLength, int32_t, const double*, int32_t) {
  // Pairs with the release store in setBenchTransmitLog, so that whatever the caller wrote to the
  // log before setting it is visible here.
  TransmitLog* log = transmitLog.load(std::memory_order_acquire);
  if (log != nullptr) {
    // The clock is read before a slot is chosen, which keeps the bookkeeping out of the recorded
    // time.
    const auto now = std::chrono::steady_clock::now();
    // A load and a later store, not an atomic increment: transmissions must come from one thread
    // at a time, or two of them would take the same slot.
    const int slot = log->count.load(std::memory_order_relaxed);
    // Once all 64 slots are used, further transmissions are answered as usual but not recorded.
    if (slot < TransmitLog::kCapacity) {
      log->at[slot] = now;
      log->dataLength[slot] = dataLength;
      // Stored last with release order: a reader that loads count with acquire order finds every
      // entry below it complete.
      log->count.store(slot + 1, std::memory_order_release);
    }
  }
  return 1;
}

int32_t VEXLO_CALL objectTransmitRaw(HostContext, int32_t, uint32_t, const uint8_t*, int32_t,
                                     int32_t, const uint64_t*, int32_t) {
  return 1;
}

// Leaves every index at its catalogue position.
int32_t VEXLO_CALL findObject(HostContext, int32_t, const VexloWChar*, ObjectIndex*) {
  return 0;
}

int32_t VEXLO_CALL windowPanel(HostContext, const VexloWChar*, const VexloWChar*) {
  return 0;
}

// Writes none of its outputs, so the caller goes on with the values it had before the call.
int32_t VEXLO_CALL objectInit(HostContext, int32_t, uint32_t, void*, int32_t*, int32_t*, int32_t,
                              void*, uint32_t*, uint32_t*, uint8_t*, double*, int32_t, int32_t*,
                              int64_t*, int32_t*) {
  return 0;
}

int32_t VEXLO_CALL objectRawValues(HostContext, int32_t, uint32_t, uint64_t*, int32_t, int32_t*) {
  return 0;
}

int32_t VEXLO_CALL messageName(HostContext, uint32_t, int32_t, VexloWChar*, int32_t) {
  return 0;
}

int32_t VEXLO_CALL panelControl(HostContext, const VexloWChar*, const VexloWChar*, int32_t,
                                const void*) {
  return 0;
}

int32_t VEXLO_CALL objectSetData(HostContext, int32_t, uint32_t, const uint8_t*, int32_t) {
  return 0;
}

int32_t VEXLO_CALL objectEncode(HostContext, int32_t, uint32_t, const double*, int32_t, uint8_t*,
                                int32_t) {
  return 1;
}

int32_t VEXLO_CALL objectEncodeRaw(HostContext, int32_t, uint32_t, const uint64_t*, int32_t,
                                   uint8_t*, int32_t) {
  return 1;
}

}  // namespace

void installBenchHost() {
  // Table members not assigned below stay zeroed.
  std::memset(&benchHostTable, 0, sizeof benchHostTable);
  benchHostTable.hostValueAccess = valueAccess;
  benchHostTable.hostTransmitMessage = transmitMessage;
  benchHostTable.hostPrint = print;
  benchHostTable.hostCommand = command;
  benchHostTable.hostObjectTransmit = objectTransmit;
  benchHostTable.hostFindObject = findObject;
  benchHostTable.hostWindowPanel = windowPanel;
  benchHostTable.hostObjectInit = objectInit;
  benchHostTable.hostObjectRawValues = objectRawValues;
  benchHostTable.hostObjectTransmitRaw = objectTransmitRaw;
  benchHostTable.hostMessageName = messageName;
  benchHostTable.hostPanelControl = panelControl;
  benchHostTable.hostObjectSetData = objectSetData;
  benchHostTable.hostObjectEncode = objectEncode;
  benchHostTable.hostObjectEncodeRaw = objectEncodeRaw;
  int32_t hostVersion = 0;
  int32_t moduleVersion = 0;
  KPXVexloAPIVersionCheck(&hostVersion, &moduleVersion);
  KPXVexloExtensionInit(&benchHostTable, &benchHostTable);
}

// Keeps only the pointer, without synchronisation, so change the text between reads and not during
// one. A null text makes valueAccess leave its buffer alone again.
void setBenchHostText(const VexloWChar* text, int units) {
  scriptedText = text;
  scriptedUnits = units;
}

// Null ends the timing, but a transmission that has already loaded the old pointer may still write
// to that log.
void setBenchTransmitLog(TransmitLog* log) {
  transmitLog.store(log, std::memory_order_release);
}
