// What the host keeps while it lends the module its services. Its address is the HostContext.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "project/project_database.h"
#include "project/value_store.h"

struct HostState {
  // Guards the project and the values: the module calls in from several threads.
  std::mutex mutex;
  ProjectDatabase db;
  ValueStore values;

  bool trace = false;
  // While the module binds at initialisation, the names it asks for that the project lacks.
  bool binding = false;
  std::vector<std::string> unbound;
  std::chrono::steady_clock::time_point start;
  int64_t startWallMicros = 0;  // wall clock at `start`, for log timestamps
  std::atomic<int> faults{0};
  std::atomic<unsigned long long> messagesIn{0};
  std::atomic<unsigned long long> keysIn{0};
};

// The one host of this process; the module receives its address as the HostContext.
HostState& hostState();

// Microseconds of wall-clock time for log timestamps, steady within the run.
int64_t hostWallMicros();
