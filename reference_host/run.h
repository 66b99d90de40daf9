// The run of a loaded module in vexlo_host: its clock, where its outputs go, the lifecycle calls,
// the main thread, the event loop and the stop.
#pragma once

#include <chrono>

#include "bus/replay.h"
#include "console/console.h"
#include "core/host_core.h"
#include "live/live_bus.h"
#include "module.h"
#include "options.h"

// Microseconds of wall-clock time, steady within the run.
struct WallClock : HostClock {
  WallClock();
  int64_t nowMicros() override;

  std::chrono::steady_clock::time_point start;
  int64_t startWallMicros = 0;  // the wall clock at `start`
};

// The host core's outputs in vexlo_host: texts on the console, transmissions on the live bus.
struct ConsoleOutputs : HostOutputs {
  explicit ConsoleOutputs(Console& on) : console(on) {}
  void windowText(const std::string& text) override;
  void note(const std::string& line) override;
  void trace(const std::string& line) override;
  void transmit(const SentMessage& message) override;
  void decoded(const DecodedFrame& frame) override;

  Console& console;
  LiveBus* bus = nullptr;  // set before the module is initialised
};

// What a run works with; the process ends without destroying any of it.
struct HostRun {
  HostCore& core;
  const Module& module;
  Console& console;
  LiveBus& bus;
  ReplayStream* replay;  // null without --replay
};

// Never returns: runs until --seconds, Ctrl-C or the replay's end (unless --stay), calls the stop
// entry and ends the process once the module's main thread has returned, or after a bounded wait.
// Exit status 0; 2 when the replay ends on a bad line or a network the project lacks; 3 when the
// module called an entry it must not.
[[noreturn]] void runModule(HostRun& run, const Options& options);
