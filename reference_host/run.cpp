#include "run.h"

#include <algorithm>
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
                    int64_t micros, const std::vector<uint8_t>& data) {
  int32_t length = static_cast<int32_t>(data.size());
  HostState& host = hostState();
  {
    std::lock_guard<std::mutex> lock(host.mutex);
    receiveFrame(host.db, network, id, flags, data.data(), length);
    noteReceivedFrame(host.db, micros, network, id, flags, data.data(), length);
  }
  host.messagesIn++;
  module.everyMessage(network, id, micros, 0, length, flags, data.data());
}

void deliverFrame(const Module& module, const ReplayFrame& frame, int32_t network) {
  showReplayedFrame(network, frame.id, frame.flags, frame.data.data(),
                    static_cast<int>(frame.data.size()));
  deliverMessage(module, network, frame.id, frame.flags, frame.micros, frame.data);
}

// What the live bus's peers sent since the last round.
void deliverReceived(const Module& module, std::vector<ReceivedMessage>& received) {
  takeReceivedMessages(received);
  for (const ReceivedMessage& message : received) {
    deliverMessage(module, message.network, message.id, message.flags, message.micros,
                   message.data);
  }
}

void pressKey(const Module& module, const KeyPress& key) {
  hostState().keysIn++;
  if (hostState().trace) consoleTrace("host presses " + keyName(key));
  module.keyPress(key.key, key.flags);
}
}  // namespace

void runModule(const Module& module, const Options& options, const ReplayLog& replay) {
  HostState& host = hostState();
  // The host index of each frame's network, found once.
  std::vector<int32_t> networks;
  for (const ReplayFrame& frame : replay.frames) {
    HostObject* network = findNetworkByName(host.db, frame.network);
    if (network == nullptr) {
      consoleNote("the project has no network '" + frame.network + "' for the replay");
      consoleFinish(nullptr);
      std::_Exit(2);
    }
    networks.push_back(static_cast<int32_t>(network->index));
  }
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
  // The main loop never returns; the process ends without joining it.
  std::thread([mainEntry] { mainEntry(0); }).detach();

  bool keysFromTerminal = platformStartRawKeys();
  consoleEnableStatus(options.status && platformIsTerminal(2));
  TerminalKeyDecoder decoder;

  Clock::time_point start = Clock::now();
  Clock::time_point nextTick = start + kTickPeriod;
  Clock::time_point nextGui = start + kGuiPeriod;
  Clock::time_point nextStatus = start;
  size_t nextFrame = 0;
  size_t nextKey = 0;
  std::vector<ReceivedMessage> received;
  while (!interrupted.load()) {
    Clock::time_point now = Clock::now();
    double elapsed = std::chrono::duration<double>(now - start).count();
    if (options.seconds >= 0 && elapsed >= options.seconds) break;
    int delivered = 0;
    while (nextFrame < replay.frames.size()) {
      const ReplayFrame& frame = replay.frames[nextFrame];
      if (options.fast ? delivered == kFastBatch
                       : start + std::chrono::microseconds(frame.offsetMicros) > now) {
        break;
      }
      deliverFrame(module, frame, networks[nextFrame]);
      ++nextFrame;
      ++delivered;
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
    bool moreNow = options.fast && nextFrame < replay.frames.size();
    if (!moreNow) std::this_thread::sleep_for(milliseconds(1));
  }

  traceCall("KPXVexloExtensionStopped");
  module.stopped();
  stopLiveBus();
  platformStopRawKeys();
  consoleFinish(finalNote);
  std::_Exit(host.faults.load() ? 3 : 0);
}
