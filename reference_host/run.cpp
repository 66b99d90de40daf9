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
using std::chrono::milliseconds;

const milliseconds kTickPeriod(10);
const milliseconds kGuiPeriod(100);
const milliseconds kStatusPeriod(250);
const milliseconds kKeySpacing(200);
const int kFastBatch = 256;

std::atomic<bool> interrupted{false};
std::atomic<bool> mainReturned{false};
// A main loop that looks for the stop between sleeps of up to a second ends well within this.
const milliseconds kMainThreadWait(2000);

void onInterrupt() {
  // A second Ctrl-C ends a stop that hangs in the module.
  if (interrupted.exchange(true)) {
    platformStopRawKeys();
    platformExitNow(130);
  }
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

// What the live bus's peers sent since the last round.
void deliverReceived(HostRun& run, std::vector<ReceivedMessage>& received) {
  takeReceivedMessages(run.bus, received);
  for (const ReceivedMessage& message : received) {
    if (message.errorFrame) {
      deliverErrorFrame(run.core, run.module, message.network, message.id, message.data.data());
      continue;
    }
    deliverFrame(run.core, run.module, message.network, message.id, message.flags, message.micros,
                 message.data.data(), static_cast<int32_t>(message.data.size()));
  }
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

[[noreturn]] void stopRun(HostRun& run, int status) {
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
    return note;
  });
  Clock::time_point giveUp = Clock::now() + kMainThreadWait;
  while (!mainReturned.load() && Clock::now() < giveUp) {
    std::this_thread::sleep_for(milliseconds(2));
  }
  platformExitNow(status != 0 ? status : (core.faults.load() ? 3 : 0));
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
  ReplayStream* replay = run.replay;
  run.started = Clock::now();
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

  Clock::time_point start = Clock::now();
  Clock::time_point nextTick = start + kTickPeriod;
  Clock::time_point nextGui = start + kGuiPeriod;
  Clock::time_point nextStatus = start;
  // Frame k goes out at replayStart + (t_k - t_0) on the steady clock, so that lateness never
  // adds up; the replay's clock starts with its first frame, which may come late down a pipe.
  bool replayStarted = false;
  Clock::time_point replayStart;
  int64_t firstMicros = 0;
  std::array<int32_t, kReplayMaxInterfaces> networks;
  networks.fill(-1);
  size_t nextKey = 0;
  unsigned long long keys = 0;
  std::vector<ReceivedMessage> received;
  int status = 0;
  bool replaying = replay != nullptr;
  // Without socketcand peers nobody is shown the replayed frames.
  bool live = liveBusServesPeers(run.bus);
  while (!interrupted.load()) {
    Clock::time_point now = Clock::now();
    double elapsed = std::chrono::duration<double>(now - start).count();
    if (options.seconds >= 0 && elapsed >= options.seconds) break;
    Clock::time_point wake = now + milliseconds(1);
    bool moreNow = false;
    if (replaying) {
      int delivered = 0;
      while (const ReplayFrame* frame = peekReplayFrame(*replay)) {
        if (!replayStarted) {
          replayStarted = true;
          replayStart = now;
          firstMicros = frame->micros;
        }
        if (options.fast) {
          if (delivered == kFastBatch) {
            moreNow = true;
            break;
          }
        } else {
          Clock::time_point due =
              replayStart + std::chrono::microseconds(frame->micros - firstMicros);
          if (due > now) {
            wake = std::min(wake, due);
            break;
          }
        }
        int32_t network = replayNetwork(run, *frame, networks);
        if (network < 0) {
          consoleNote(run.console, "the project has no network '" +
                                       replay->networks[frame->interface] + "' for the replay");
          stopRun(run, 2);
        }
        deliverReplayed(run, *frame, network, live);
        releaseReplayFrame(*replay);
        ++delivered;
      }
      std::string error;
      if (!moreNow && replayFinished(*replay, error)) {
        if (!error.empty()) {
          consoleNote(run.console, error);
          status = 2;
          break;
        }
        if (!options.stay) break;
        replaying = false;
        if (run.replayClock != nullptr) endReplayClock(*run.replayClock);
      }
    }
    deliverReceived(run, received);
    while (nextKey < options.keys.size() &&
           start + kKeySpacing * static_cast<int>(nextKey + 1) <= now) {
      pressKey(run, options.keys[nextKey++], keys);
    }
    if (keysFromTerminal) {
      uint8_t bytes[64];
      std::vector<KeyPress> pressed;
      int n = platformReadKeyBytes(bytes, sizeof bytes);
      for (int i = 0; i < n; ++i) decoder.feed(bytes[i], pressed);
      decoder.flush(pressed);
      for (const KeyPress& key : pressed) pressKey(run, key, keys);
    }
    if (now >= nextTick) {
      module.processMs(
          static_cast<int32_t>(std::chrono::duration_cast<milliseconds>(now - start).count()));
      // After a stall the ticks resume at the period rather than catching up in a burst.
      nextTick = std::max(nextTick + kTickPeriod, now);
    }
    if (now >= nextGui) {
      module.processGUI();
      nextGui = std::max(nextGui + kGuiPeriod, now);
    }
    if (now >= nextStatus) {
      consoleStatus(run.console, statusText(run, elapsed, keys));
      nextStatus = now + kStatusPeriod;
    }
    if (moreNow) continue;
    if (replaying) {
      waitForReplay(*replay, wake);
    } else {
      std::this_thread::sleep_until(wake);
    }
  }
  stopRun(run, status);
}
