#include "run.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "platform/host_program.h"

namespace {
using Clock = std::chrono::steady_clock;
using std::chrono::microseconds;
using std::chrono::milliseconds;

const milliseconds kTickPeriod(10);
const milliseconds kGuiPeriod(100);
const milliseconds kStatusPeriod(250);
const milliseconds kKeySpacing(200);
// The longest that one input is served before the timers, the others and the stop get their turn.
const microseconds kSlice(2000);
// Deliveries between looks at the clock and the stop: a look costs about as much as a frame.
const int kLookEvery = 16;
// A timed replay this late says that it cannot keep up.
const milliseconds kBehindNote(100);
// Nothing is due: the loop still looks round now and then (the ticks come far sooner anyway).
const milliseconds kLongestSleep(1000);

std::atomic<bool> interrupted{false};
std::atomic<bool> mainReturned{false};
// Set before the handler is: the loop's wake-up, which the handler signals.
std::atomic<PlatformWakeup*> interruptWakeup{nullptr};
// A main loop that looks for the stop between sleeps of up to a second ends well within this.
const milliseconds kMainThreadWait(2000);

void onInterrupt() {
  // A second Ctrl-C ends a stop that hangs in the module.
  if (interrupted.exchange(true)) {
    platformStopRawKeys();
    platformExitNow(130);
  }
  if (PlatformWakeup* wakeup = interruptWakeup.load()) platformWakeupSignal(*wakeup);
}

void traceCall(HostRun& run, const char* entry) {
  if (run.core.trace) consoleTrace(run.console, std::string("host calls ") + entry);
}

std::string statusText(HostRun& run, double seconds, unsigned long long keys) {
  char text[160];
  std::snprintf(text, sizeof text, "vexlo_host %.1f s | in %llu | out %llu | keys %llu%s", seconds,
                run.core.messagesIn.load(), consoleLogLines(run.console), keys,
                run.core.faults.load() ? " | FAULTS" : "");
  return text;
}

void deliverReplayed(HostRun& run, const ReplayFrame& frame, int32_t network, bool live) {
  if (run.replayClock != nullptr) followReplayedFrame(*run.replayClock, frame.micros);
  if (live) showReplayedFrame(run.bus, network, frame.id, frame.flags, frame.data, frame.length);
  deliverFrame(run.core, run.module, network, frame.id, frame.flags, frame.micros, frame.data,
               frame.length);
}

void deliverReceived(HostRun& run, const ReceivedMessage& message) {
  if (message.errorFrame) {
    deliverErrorFrame(run.core, run.module, message.network, message.id, message.data.data());
    return;
  }
  deliverFrame(run.core, run.module, message.network, message.id, message.flags, message.micros,
               message.data.data(), static_cast<int32_t>(message.data.size()));
}

void pressKey(HostRun& run, const KeyPress& key, unsigned long long& keys) {
  ++keys;
  if (run.core.trace) consoleTrace(run.console, "host presses " + keyName(key));
  run.module.keyPress(key.key, key.flags);
}

// The network of a replayed frame's interface, found once per interface; -1 when the project has
// none of that name.
int32_t replayNetwork(HostRun& run, const ReplayFrame& frame,
                      std::array<int32_t, kReplayMaxInterfaces>& known) {
  int32_t& index = known[frame.interface];
  if (index >= 0) return index;
  std::lock_guard<std::mutex> lock(run.core.mutex);
  HostObject* network = findNetworkByName(run.core.db, run.replay->networks[frame.interface]);
  if (network != nullptr) index = static_cast<int32_t>(network->index);
  return index;
}

// Where the run loop stands between its rounds.
struct Loop {
  Clock::time_point start;
  Clock::time_point nextTick;
  Clock::time_point nextGui;
  Clock::time_point nextStatus;
  // Frame k goes out at replayStart + (t_k - t_0) on the steady clock, so that lateness never
  // adds up; the replay's clock starts with its first frame, which may come late down a pipe.
  bool replaying = false;
  bool replayStarted = false;
  Clock::time_point replayStart;
  int64_t firstMicros = 0;
  std::array<int32_t, kReplayMaxInterfaces> networks;
  bool behindTold = false;
  Clock::duration mostBehind{0};
  // Taken from the live bus, delivered from `nextReceived` on.
  std::vector<ReceivedMessage> received;
  size_t nextReceived = 0;
  size_t nextKey = 0;
  unsigned long long keys = 0;
  // Without socketcand peers nobody is shown the replayed frames.
  bool live = false;
};

// What a stop leaves behind: frames read or received and not delivered, and how far a timed
// replay fell behind; for the closing line.
struct StopNotes {
  unsigned long long undelivered = 0;
  double behindSeconds = 0;
};

[[noreturn]] void stopRun(HostRun& run, int status, const StopNotes& left) {
  HostCore& core = run.core;
  if (run.replay != nullptr && run.replay->skipped.load()) {
    consoleNote(run.console,
                std::to_string(run.replay->skipped.load()) +
                    " remote or error frames of the replay are skipped: the message entry point "
                    "carries data frames only");
  }
  if (run.replay != nullptr && run.replay->passedOver.load()) {
    consoleNote(run.console, std::to_string(run.replay->passedOver.load()) +
                                 " records of the replay hold no CAN frame and are passed over");
  }
  traceCall(run, "KPXVexloExtensionStopped");
  run.module.stopped();
  noteRepeats(core);
  // The measurement has ended: what the module prints or sends from here on is not shown.
  stopLiveBus(run.bus);
  platformStopRawKeys();
  // Wall time: a replay's clock runs as fast as the replay.
  double ranSeconds = std::chrono::duration<double>(Clock::now() - run.started).count();
  consoleFinish(run.console, [&](unsigned long long lines, const std::string& logName) {
    char text[128];
    std::snprintf(text, sizeof text, "ran %.1f s: %llu messages in, %llu transmissions written to ",
                  ranSeconds, core.messagesIn.load(), lines);
    std::string note = text + logName;
    if (core.faults.load()) note += "; " + std::to_string(core.faults.load()) + " faults";
    if (left.undelivered) {
      note += "; " + std::to_string(left.undelivered) + " frames queued at the stop not delivered";
    }
    if (left.behindSeconds > 0) {
      std::snprintf(text, sizeof text, "; the replay ran up to %.1f s behind its timing",
                    left.behindSeconds);
      note += text;
    }
    return note;
  });
  Clock::time_point giveUp = Clock::now() + kMainThreadWait;
  while (!mainReturned.load() && Clock::now() < giveUp) {
    std::this_thread::sleep_for(milliseconds(2));
  }
  platformExitNow(status != 0 ? status : (core.faults.load() ? 3 : 0));
}

// The timers that are due: keys of --key, the keyboard, the ticks, the status line. Lowers `wake`
// to the next of them.
void serveTimers(HostRun& run, const Options& options, Loop& loop, bool keysFromTerminal,
                 TerminalKeyDecoder& decoder, Clock::time_point now, Clock::time_point& wake) {
  const Module& module = run.module;
  while (loop.nextKey < options.keys.size()) {
    Clock::time_point due = loop.start + kKeySpacing * static_cast<int>(loop.nextKey + 1);
    if (due > now) {
      wake = std::min(wake, due);
      break;
    }
    pressKey(run, options.keys[loop.nextKey++], loop.keys);
  }
  if (keysFromTerminal) {
    uint8_t bytes[64];
    std::vector<KeyPress> pressed;
    int n = platformReadKeyBytes(bytes, sizeof bytes);
    for (int i = 0; i < n; ++i) decoder.feed(bytes[i], pressed);
    decoder.flush(pressed);
    for (const KeyPress& key : pressed) pressKey(run, key, loop.keys);
  }
  if (now >= loop.nextTick) {
    module.processMs(
        static_cast<int32_t>(std::chrono::duration_cast<milliseconds>(now - loop.start).count()));
    // After a stall the ticks resume at the period rather than catching up in a burst.
    loop.nextTick = std::max(loop.nextTick + kTickPeriod, now);
  }
  if (now >= loop.nextGui) {
    module.processGUI();
    loop.nextGui = std::max(loop.nextGui + kGuiPeriod, now);
  }
  wake = std::min({wake, loop.nextTick, loop.nextGui});
  if (run.console.statusEnabled) {
    if (now >= loop.nextStatus) {
      double elapsed = std::chrono::duration<double>(now - loop.start).count();
      consoleStatus(run.console, statusText(run, elapsed, loop.keys));
      loop.nextStatus = now + kStatusPeriod;
    }
    wake = std::min(wake, loop.nextStatus);
  }
}

enum SliceEnd {
  kSliceDone,      // nothing more is ready now
  kSliceDrained,   // nothing more has come: the input wakes the loop when it does
  kSliceCut,       // more is ready: the loop comes back at once
  kSliceReplayed,  // the replay has ended
  kSliceStop,      // stopped (the status says why)
};

// Replayed frames that are due, until `sliceEnd`; lowers `wake` to the next frame's due time.
SliceEnd replaySlice(HostRun& run, const Options& options, Loop& loop, Clock::time_point sliceEnd,
                     Clock::time_point& wake, int& status) {
  ReplayStream& replay = *run.replay;
  Clock::time_point now = Clock::now();
  int delivered = 0;
  while (const ReplayFrame* frame = peekReplayFrame(replay)) {
    if (!loop.replayStarted) {
      loop.replayStarted = true;
      loop.replayStart = now;
      loop.firstMicros = frame->micros;
    }
    if (delivered > 0 && delivered % kLookEvery == 0) {
      now = Clock::now();
      if (now >= sliceEnd || interrupted.load(std::memory_order_relaxed)) return kSliceCut;
    }
    if (!options.fast) {
      Clock::time_point due = loop.replayStart + microseconds(frame->micros - loop.firstMicros);
      if (due > now) {
        now = Clock::now();
        if (due > now) {
          wake = std::min(wake, due);
          return kSliceDone;
        }
      }
      Clock::duration behind = now - due;
      if (behind > loop.mostBehind) {
        loop.mostBehind = behind;
        if (!loop.behindTold && behind > kBehindNote) {
          loop.behindTold = true;
          char text[160];
          std::snprintf(text, sizeof text,
                        "the replay falls behind its timing (%.1f s late): its frames go on as "
                        "fast as the module takes them",
                        std::chrono::duration<double>(behind).count());
          consoleNote(run.console, text);
        }
      }
    }
    int32_t network = replayNetwork(run, *frame, loop.networks);
    if (network < 0) {
      consoleNote(run.console, "the project has no network '" + replay.networks[frame->interface] +
                                   "' for the replay");
      status = 2;
      return kSliceStop;
    }
    deliverReplayed(run, *frame, network, loop.live);
    releaseReplayFrame(replay);
    ++delivered;
  }
  std::string error;
  if (!replayFinished(replay, error)) return kSliceDrained;
  if (!error.empty()) {
    consoleNote(run.console, error);
    status = 2;
    return kSliceStop;
  }
  return kSliceReplayed;
}

// What the live bus's peers and interfaces sent, until `sliceEnd`; at least one message.
SliceEnd receivedSlice(HostRun& run, Loop& loop, Clock::time_point sliceEnd) {
  if (loop.nextReceived == loop.received.size()) {
    loop.nextReceived = 0;
    takeReceivedMessages(run.bus, loop.received);
  }
  size_t left = loop.received.size() - loop.nextReceived;
  if (left == 0) return kSliceDone;
  // The answers to a batch leave together; one message alone is answered without delay either
  // way.
  bool batch = left > 1 && loop.live;
  if (batch) holdLiveBusWakes(run.bus);
  SliceEnd end = kSliceDone;
  int delivered = 0;
  while (loop.nextReceived < loop.received.size()) {
    if (delivered > 0 && delivered % kLookEvery == 0 &&
        (Clock::now() >= sliceEnd || interrupted.load(std::memory_order_relaxed))) {
      end = kSliceCut;
      break;
    }
    deliverReceived(run, loop.received[loop.nextReceived++]);
    ++delivered;
  }
  if (batch) releaseLiveBusWakes(run.bus);
  return end;
}

unsigned long long framesLeft(HostRun& run, const Loop& loop) {
  unsigned long long left = loop.received.size() - loop.nextReceived;
  left += liveBusMessagesWaiting(run.bus);
  if (loop.replaying) left += replayFramesWaiting(*run.replay);
  return left;
}
}  // namespace

WallClock::WallClock()
    : start(std::chrono::steady_clock::now()),
      startWallMicros(std::chrono::duration_cast<std::chrono::microseconds>(
                          std::chrono::system_clock::now().time_since_epoch())
                          .count()) {}

int64_t WallClock::nowMicros() {
  auto elapsed = std::chrono::steady_clock::now() - start;
  return startWallMicros + std::chrono::duration_cast<std::chrono::microseconds>(elapsed).count();
}

int64_t ReplayClock::nowMicros() {
  switch (mode.load(std::memory_order_acquire)) {
    case kWall:
      return wall.nowMicros();
    case kFrame:
      return frameMicros.load(std::memory_order_relaxed);
    default: {
      std::lock_guard<std::mutex> lock(mutex);
      auto since = std::chrono::steady_clock::now() - anchorAt;
      return anchorMicros + std::chrono::duration_cast<std::chrono::microseconds>(since).count();
    }
  }
}

void startReplayClock(ReplayClock& clock, int64_t firstMicros) {
  clock.frameMicros.store(firstMicros, std::memory_order_relaxed);
  clock.mode.store(ReplayClock::kFrame, std::memory_order_release);
}

void followReplayedFrame(ReplayClock& clock, int64_t micros) {
  if (clock.fast) {
    // Every frame of a fast replay comes here: one store, and the mode set once.
    clock.frameMicros.store(micros, std::memory_order_relaxed);
    if (clock.mode.load(std::memory_order_relaxed) != ReplayClock::kFrame) {
      clock.mode.store(ReplayClock::kFrame, std::memory_order_release);
    }
    return;
  }
  std::lock_guard<std::mutex> lock(clock.mutex);
  clock.anchorMicros = micros;
  clock.anchorAt = std::chrono::steady_clock::now();
  clock.mode.store(ReplayClock::kMoving, std::memory_order_release);
}

void endReplayClock(ReplayClock& clock) {
  int64_t now = clock.nowMicros();
  std::lock_guard<std::mutex> lock(clock.mutex);
  clock.anchorMicros = now;
  clock.anchorAt = std::chrono::steady_clock::now();
  clock.mode.store(ReplayClock::kMoving, std::memory_order_release);
}

void ConsoleOutputs::windowText(const std::string& text) {
  consoleWindowText(console, text);
}

void ConsoleOutputs::note(const std::string& line) {
  consoleNote(console, line);
}

void ConsoleOutputs::trace(const std::string& line) {
  consoleTrace(console, line);
}

void ConsoleOutputs::transmit(const SentMessage& message) {
  transmitOnNetwork(*bus, message);
}

void ConsoleOutputs::decoded(const DecodedFrame& frame) {
  char time[48];
  std::snprintf(time, sizeof time, "%" PRId64 ".%06" PRId64, frame.micros / 1000000,
                frame.micros % 1000000);
  consoleDecodeLine(console, std::string(time) + " " + frame.interface +
                                 (frame.sent ? " Tx " : " Rx ") + frame.message +
                                 (frame.signals.empty() ? "" : " " + frame.signals));
}

void runModule(HostRun& run, const Options& options) {
  const Module& module = run.module;
  run.started = Clock::now();
  interruptWakeup.store(&run.wakeup);
  platformOnInterrupt(onInterrupt);
  initialiseModule(run.core, module);
  traceCall(run, "KPXVexloExtensionBeforeStarted");
  int ready = module.beforeStarted();
  if (ready != 1) {
    consoleNote(run.console, "KPXVexloExtensionBeforeStarted returned " + std::to_string(ready));
  }
  traceCall(run, "KPXVexloExtensionStarted");
  module.started();
  traceCall(run, "KPXVexloExtensionMain (on its own thread)");
  KPXVexloExtensionMainFn mainEntry = module.main;
  // Not joined: the stop waits for it a bounded time, then the process ends without it.
  std::thread([mainEntry] {
    mainEntry(0);
    mainReturned.store(true);
  }).detach();

  // Standard input that carries the replay is no keyboard.
  bool keysFromTerminal = options.replay != "-" && platformStartRawKeys();
  consoleEnableStatus(run.console, options.status && platformIsTerminal(2));
  TerminalKeyDecoder decoder;

  Loop loop;
  loop.start = Clock::now();
  loop.nextTick = loop.start + kTickPeriod;
  loop.nextGui = loop.start + kGuiPeriod;
  loop.nextStatus = loop.start;
  loop.networks.fill(-1);
  loop.replaying = run.replay != nullptr;
  loop.live = liveBusServesPeers(run.bus);
  bool limited = options.seconds >= 0;
  Clock::time_point end =
      loop.start + std::chrono::duration_cast<Clock::duration>(
                       std::chrono::duration<double>(limited ? options.seconds : 0));
  int status = 0;
  // Each round serves the timers, then each input for a slice at most, then sleeps until the next
  // timer unless an input has more or something arrived meanwhile.
  while (!interrupted.load()) {
    Clock::time_point now = Clock::now();
    if (limited && now >= end) break;
    Clock::time_point wake = now + kLongestSleep;
    if (limited) wake = std::min(wake, end);
    serveTimers(run, options, loop, keysFromTerminal, decoder, now, wake);
    // A slice also ends when the ticks are due, so that they keep their period.
    Clock::time_point timers = std::min(loop.nextTick, loop.nextGui);
    bool more = false;
    bool drained = false;
    if (loop.replaying) {
      SliceEnd replayed =
          replaySlice(run, options, loop, std::min(Clock::now() + kSlice, timers), wake, status);
      if (replayed == kSliceStop) break;
      if (replayed == kSliceReplayed) {
        loop.replaying = false;
        if (!options.stay) break;
        if (run.replayClock != nullptr) endReplayClock(*run.replayClock);
      }
      more = replayed == kSliceCut;
      drained = replayed == kSliceDrained;
    }
    if (interrupted.load(std::memory_order_relaxed)) break;
    if (receivedSlice(run, loop, std::min(Clock::now() + kSlice, timers)) == kSliceCut) {
      more = true;
    }
    if (more) continue;
    // Whatever arrives from the arming on wakes the sleep; what came before it is looked for here.
    platformWakeupArm(run.wakeup);
    bool news = interrupted.load() || liveBusMessagesWaiting(run.bus) > 0 ||
                (drained && replayNewsBeforeSleep(*run.replay));
    if (news) {
      platformWakeupDisarm(run.wakeup);
      continue;
    }
    now = Clock::now();
    if (wake > now) {
      platformWakeupWait(run.wakeup,
                         std::chrono::duration_cast<microseconds>(wake - now).count() + 1);
    } else {
      platformWakeupDisarm(run.wakeup);
    }
  }
  StopNotes left;
  left.undelivered = framesLeft(run, loop);
  left.behindSeconds = loop.behindTold ? std::chrono::duration<double>(loop.mostBehind).count() : 0;
  stopRun(run, status, left);
}
