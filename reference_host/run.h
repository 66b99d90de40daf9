// The run of a loaded module in vexlo_host: its clock, where its outputs go, the lifecycle calls,
// the main thread, the event loop and the stop.
#pragma once

#include <atomic>
#include <chrono>
#include <mutex>

#include "bus/replay.h"
#include "console/console.h"
#include "core/host_core.h"
#include "live/live_bus.h"
#include "module.h"
#include "options.h"
#include "platform/host_wakeup.h"

// Microseconds of wall-clock time, steady within the run.
struct WallClock : HostClock {
  WallClock();
  int64_t nowMicros() override;

  std::chrono::steady_clock::time_point start;
  int64_t startWallMicros = 0;  // the wall clock at `start`
};

// The host's clock during a replay: the capture's, so that what the module sends lines up with
// what it received. It reads the capture time of the last frame delivered (SourceFrame::micros),
// plus, at the original timing, the steady time since: a reaction is stamped when it happened on
// the capture's clock. With --fast it stays at the last frame's time, so that a reaction carries
// the time of the frame it answers however fast the frames go; after the replay's end it moves
// on from there. Before the first frame it reads that frame's time, or the wall clock while none
// is known (a pipe that is still quiet).
struct ReplayClock : HostClock {
  ReplayClock(HostClock& wallClock, bool fastReplay) : wall(wallClock), fast(fastReplay) {}
  int64_t nowMicros() override;

  HostClock& wall;
  const bool fast;
  enum Mode { kWall, kFrame, kMoving };
  std::atomic<int> mode{kWall};
  std::atomic<int64_t> frameMicros{0};  // kFrame: the time it reads
  std::mutex mutex;                     // kMoving: the anchor that it moves on from
  int64_t anchorMicros = 0;
  std::chrono::steady_clock::time_point anchorAt;
};

// The replay's first frame is known: the clock reads its time until it is delivered.
void startReplayClock(ReplayClock& clock, int64_t firstMicros);
// A replayed frame is delivered now. Called from the run loop, for every frame.
void followReplayedFrame(ReplayClock& clock, int64_t micros);
// The replay has ended: the clock moves on from where it stands.
void endReplayClock(ReplayClock& clock);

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
  ReplayStream* replay;      // null without --replay
  ReplayClock* replayClock;  // the host's clock with --replay, else null
  // What the loop sleeps on; the live bus, the replay's reader and Ctrl-C signal it.
  PlatformWakeup& wakeup;
  std::chrono::steady_clock::time_point started{};  // set by runModule
};

// Never returns: runs until --seconds, Ctrl-C or the replay's end (unless --stay), calls the stop
// entry and ends the process once the module's main thread has returned, or after a bounded wait.
// Exit status 0; 2 when the replay ends on a bad line or a network the project lacks; 3 when the
// module called an entry it must not.
[[noreturn]] void runModule(HostRun& run, const Options& options);
