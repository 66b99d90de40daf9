// Module state reset around every test, the host double lent at initialisation, and the six
// entry points that drop events while the start deadline is pending.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>

#include "host/host_services.h"
#include "host/id_mask.h"
#include "shell/start_gate.h"
#include "shell/stop_request.h"
#include "tests/shell/fake_clock.h"
#include "tests/support/host_double.h"
#include "tests/support/recording_handlers.h"
#include "vexlo/entry_points.h"

inline void resetModuleState() {
  userHooks = UserHandlerHooks{};
  vexlo::startDelay = 0;
  vexlo::startDeadline = 0;
  vexlo::stopRequested = false;
  vexlo::idMaskEnabled = 0;
  vexlo::hostContext = nullptr;
  std::memset(&vexlo::hostServices, 0, sizeof vexlo::hostServices);
}

class ShellTest : public ::testing::Test {
 protected:
  static constexpr uint32_t kStartTick = 100000;

  void SetUp() override {
    resetModuleState();
    useFakeClock(kStartTick);
    KPXVexloExtensionInit(host.context(), &host.table);
    host.clear();
  }

  void TearDown() override {
    useSystemClock();
    resetModuleState();
  }

  HostDouble host;
};

struct DroppingEntry {
  const char* name;
  void (*call)();
};

inline const uint8_t kEightBytes[8] = {1, 2, 3, 4, 5, 6, 7, 8};

inline const DroppingEntry kDroppingEntries[] = {
    {"EveryMessage", [] { KPXVexloExtensionEveryMessage(1, 0x100, 0, 0, 8, 0, kEightBytes); }},
    {"KeyPress", [] { KPXVexloExtensionKeyPress('a', 0); }},
    {"ProcessMs", [] { KPXVexloExtensionProcessMs(10); }},
    {"ProcessGUI", [] { KPXVexloExtensionProcessGUI(); }},
    {"ErrorFrame", [] { KPXVexloExtensionErrorFrame(1, 2, 3, 4); }},
    {"ErrorState", [] { KPXVexloExtensionErrorState(1, 2, 3, 4); }},
};

// Points every event handler at one counter, so that a call of any of them shows.
inline void countEventHandlers(std::atomic<int>& calls) {
  userHooks.message = [&calls](MessageRecord*) { ++calls; };
  userHooks.longMessage = [&calls](LongMessageRecord*) { ++calls; };
  userHooks.keyPress = [&calls](uint16_t, int, int) { ++calls; };
  userHooks.processMs = [&calls](int32_t) { ++calls; };
  userHooks.processGUI = [&calls] { ++calls; };
  userHooks.errorFrame = [&calls](int32_t, int32_t, int32_t, int32_t) { ++calls; };
  userHooks.errorState = [&calls](int32_t, int32_t, int32_t, int32_t) { ++calls; };
}

// How many of the six dropping entry points reached their handler.
inline int eventsPassed(std::atomic<int>& calls) {
  int passed = 0;
  for (const auto& entry : kDroppingEntries) {
    const int before = calls.load();
    entry.call();
    if (calls.load() != before) ++passed;
  }
  return passed;
}
