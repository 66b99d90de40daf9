#include "run.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "bus/frames.h"
#include "console/console.h"
#include "database/frame_decoding.h"
#include "entries/host_table.h"
#include "host_state.h"
#include "live/live_bus.h"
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
    std::_Exit(130);
  }
}

void traceCall(const char* entry) {
  if (hostState().trace) consoleTrace(std::string("host calls ") + entry);
}

std::string statusText(double seconds) {
  HostState& host = hostState();
  char text[160];
  std::snprintf(text, sizeof text, "vexlo_host %.1f s | in %llu | out %llu | keys %llu%s", seconds,
                host.messagesIn.load(), consoleLogLines(), host.keysIn.load(),
                host.faults.load() ? " | FAULTS" : "");
  return text;
}

double secondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

std::string finalNote(unsigned long long lines, const std::string& logName) {
  HostState& host = hostState();
  char text[128];
  std::snprintf(text, sizeof text, "ran %.1f s: %llu messages in, %llu transmissions written to ",
                secondsSince(host.start), host.messagesIn.load(), lines);
  std::string note = text + logName;
  if (host.faults.load()) note += "; " + std::to_string(host.faults.load()) + " faults";
  return note;
}

void deliverMessage(const Module& module, int32_t network, uint32_t id, uint32_t flags,
                    int64_t micros, const uint8_t* data, int32_t length) {
  HostState& host = hostState();
  {
    std::lock_guard<std::mutex> lock(host.mutex);
    receiveFrame(host.db, network, id, flags, data, length);
    noteReceivedFrame(host.db, micros, network, id, flags, data, length);
  }
  host.messagesIn++;
  module.everyMessage(network, id, micros, 0, length, flags, data);
}

void deliverFrame(const Module& module, const ReplayFrame& frame, int32_t network, bool live) {
  if (live) showReplayedFrame(network, frame.id, frame.flags, frame.data, frame.length);
  deliverMessage(module, network, frame.id, frame.flags, frame.micros, frame.data, frame.length);
}

// What the live bus's peers sent since the last round.
void deliverReceived(const Module& module, std::vector<ReceivedMessage>& received) {
  takeReceivedMessages(received);
  for (const ReceivedMessage& message : received) {
    deliverMessage(module, message.network, message.id, message.flags, message.micros,
                   message.data.data(), static_cast<int32_t>(message.data.size()));
  }
}

void pressKey(const Module& module, const KeyPress& key) {
  hostState().keysIn++;
  if (hostState().trace) consoleTrace("host presses " + keyName(key));
  module.keyPress(key.key, key.flags);
}

// The network of a replayed frame's interface, found once per interface; -1 when the project has
// none of that name.
int32_t replayNetwork(const ReplayStream& replay, const ReplayFrame& frame,
                      std::array<int32_t, kReplayMaxInterfaces>& known) {
  int32_t& index = known[frame.interface];
  if (index >= 0) return index;
  HostState& host = hostState();
  std::lock_guard<std::mutex> lock(host.mutex);
  HostObject* network = findNetworkByName(host.db, replay.networks[frame.interface]);
  if (network != nullptr) index = static_cast<int32_t>(network->index);
  return index;
}

[[noreturn]] void stopRun(const Module& module, const ReplayStream* replay, int status) {
  HostState& host = hostState();
  if (replay != nullptr && replay->skipped.load()) {
    consoleNote(std::to_string(replay->skipped.load()) +
                " remote or error frames of the replay are skipped: the message entry point "
                "carries data frames only");
  }
  traceCall("KPXVexloExtensionStopped");
  module.stopped();
  // The measurement has ended: what the module prints or sends from here on is not shown.
  stopLiveBus();
  platformStopRawKeys();
  consoleFinish(finalNote);
  Clock::time_point giveUp = Clock::now() + kMainThreadWait;
  while (!mainReturned.load() && Clock::now() < giveUp) {
    std::this_thread::sleep_for(milliseconds(2));
  }
  std::_Exit(status != 0 ? status : (host.faults.load() ? 3 : 0));
}
}  // namespace

void runModule(const Module& module, const Options& options, ReplayStream* replay) {
  HostState& host = hostState();
  // The project is complete: received frames find their messages through the index from here on.
  indexReceivingMessages(host.db);
  platformOnInterrupt(onInterrupt);

  static HostFunctionTable table = makeHostTable();
  traceCall("KPXVexloExtensionInit");
  host.binding = true;
  module.init(&host, &table);
  host.binding = false;
  if (!host.unbound.empty()) {
    std::string names;
    for (const std::string& name : host.unbound) names += (names.empty() ? "" : ", ") + name;
    consoleNote("the project lacks " + std::to_string(host.unbound.size()) +
                " objects that the module binds, answered \"not found\": " + names);
  }
  traceCall("KPXVexloExtensionBeforeStarted");
  int ready = module.beforeStarted();
  if (ready != 1) consoleNote("KPXVexloExtensionBeforeStarted returned " + std::to_string(ready));
  traceCall("KPXVexloExtensionStarted");
  module.started();
  traceCall("KPXVexloExtensionMain (on its own thread)");
  KPXVexloExtensionMainFn mainEntry = module.main;
  // Not joined: the stop waits for it a bounded time, then the process ends without it.
  std::thread([mainEntry] {
    mainEntry(0);
    mainReturned.store(true);
  }).detach();

  // Standard input that carries the replay is no keyboard.
  bool keysFromTerminal = options.replay != "-" && platformStartRawKeys();
  consoleEnableStatus(options.status && platformIsTerminal(2));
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
  std::vector<ReceivedMessage> received;
  int status = 0;
  bool replaying = replay != nullptr;
  // Without socketcand peers nobody is shown the replayed frames.
  bool live = options.live.listen || !options.live.connects.empty();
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
        int32_t network = replayNetwork(*replay, *frame, networks);
        if (network < 0) {
          consoleNote("the project has no network '" + replay->networks[frame->interface] +
                      "' for the replay");
          stopRun(module, replay, 2);
        }
        deliverFrame(module, *frame, network, live);
        releaseReplayFrame(*replay);
        ++delivered;
      }
      std::string error;
      if (!moreNow && replayFinished(*replay, error)) {
        if (!error.empty()) {
          consoleNote(error);
          status = 2;
          break;
        }
        if (!options.stay) break;
        replaying = false;
      }
    }
    deliverReceived(module, received);
    while (nextKey < options.keys.size() &&
           start + kKeySpacing * static_cast<int>(nextKey + 1) <= now) {
      pressKey(module, options.keys[nextKey++]);
    }
    if (keysFromTerminal) {
      uint8_t bytes[64];
      std::vector<KeyPress> keys;
      int n = platformReadKeyBytes(bytes, sizeof bytes);
      for (int i = 0; i < n; ++i) decoder.feed(bytes[i], keys);
      decoder.flush(keys);
      for (const KeyPress& key : keys) pressKey(module, key);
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
      consoleStatus(statusText(elapsed));
      nextStatus = now + kStatusPeriod;
    }
    if (moreNow) continue;
    if (replaying) {
      waitForReplay(*replay, wake);
    } else {
      std::this_thread::sleep_until(wake);
    }
  }
  stopRun(module, replay, status);
}
