// What the host keeps while it lends the module its services. Its address is the HostContext.
#pragma once

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <utility>

#include "project_database.h"
#include "vexlo/host_table.h"

struct HostState {
  // Guards the database and the value stores: the module calls in from several threads.
  std::mutex mutex;
  ProjectDatabase db;
  std::map<std::pair<uint32_t, int32_t>, double> numbers;  // by index and element
  std::map<std::pair<uint32_t, int32_t>, std::u16string> texts;
  std::map<std::pair<std::u16string, std::u16string>, std::u16string> panelControls;
  std::map<std::u16string, std::u16string> windowPanels;

  bool trace = false;
  std::chrono::steady_clock::time_point start;
  int64_t startWallMicros = 0;  // wall clock at `start`, for log timestamps
  std::atomic<int> faults{0};
  std::atomic<unsigned long long> messagesIn{0};
  std::atomic<unsigned long long> keysIn{0};
};

// The one host of this process; the module receives its address as the HostContext.
HostState& hostState();
// All 24 entries; the unused ones report a call as a fault.
HostFunctionTable makeHostTable();

// Microseconds of wall-clock time for log timestamps, steady within the run.
int64_t hostWallMicros();
// A frame on a network, into the transmission log; 1 when sent, 0 when refused (with a note).
int32_t hostSendFrame(const char* entry, int32_t network, uint32_t id, uint32_t flags,
                      const uint8_t* data, int32_t length);
// A received frame updates the database messages and message objects that match it.
void hostReceiveFrame(int32_t network, uint32_t id, uint32_t flags, const uint8_t* data,
                      int32_t length);
