#include <algorithm>
#include <cstdio>
#include <mutex>
#include <tuple>
#include <type_traits>

#include "bus/network_interfaces.h"
#include "database/database_project.h"
#include "host/id_mask.h"
#include "kit/candump_text.h"
#include "kit/vexlo_kit.h"
#include "kit/virtual_clock.h"
#include "project/project_database.h"
#include "shell/start_gate.h"
#include "vexlo/entry_points.h"
#include "vexlo/records.h"

namespace vexlo_kit {

struct LogicHost::State {
  VirtualClock clock;
  HostDouble double_;
  ProjectDatabase db = buildProjectDatabase();
  mutable std::mutex mutex;        // guards the lines and the transmissions
  std::vector<std::string> lines;  // one per recorded call
  std::vector<Transmission> sent;
  std::vector<Frame> scheduled;  // sorted by time, delivered from nextScheduled on
  std::vector<uint64_t> scheduledAt;
  size_t nextScheduled = 0;
  bool started = false;
  bool stopped = false;
};

namespace {

// The one host of the program: the module's state is the program's.
LogicHost* liveHost = nullptr;

std::string hexOf(const std::vector<uint8_t>& bytes) {
  std::string text;
  char pair[3];
  for (uint8_t byte : bytes) {
    std::snprintf(pair, sizeof pair, "%02X", byte);
    text += pair;
  }
  return text;
}

std::string valueText(const std::vector<uint8_t>& bytes) {
  return hexOf(bytes);
}
std::string valueText(const std::u16string& text) {
  return ::testing::PrintToString(utf8(text));
}
template <typename T>
std::string valueText(const T& value) {
  return ::testing::PrintToString(value);
}

// One recorded call as a line without the addresses, which differ from run to run.
std::string lineOf(uint64_t timeMs, const RecordedCall& call) {
  std::string line = std::to_string(timeMs) + " " + entryOf(call);
  std::visit(
      [&line](const auto& recorded) {
        const std::string names = std::decay_t<decltype(recorded)>::fieldNames;
        size_t nameStart = 0;
        auto one = [&](const auto& value) {
          const size_t comma = names.find(',', nameStart);
          const std::string name = names.substr(nameStart, comma - nameStart);
          nameStart =
              comma == std::string::npos ? names.size() : names.find_first_not_of(' ', comma + 1);
          using Field = std::decay_t<decltype(value)>;
          if constexpr (!std::is_pointer_v<Field>) line += " " + name + "=" + valueText(value);
        };
        std::apply([&](const auto&... field) { (one(field), ...); }, recorded.fields());
      },
      call);
  return line;
}

std::string networkName(ProjectDatabase& db, int32_t network) {
  const HostObject* object = findNetwork(db, network);
  return object ? object->name : "network " + std::to_string(network);
}

void keepTransmission(LogicHost::State& state, int32_t network, uint32_t id, uint32_t flags,
                      std::vector<uint8_t> data) {
  Transmission sent;
  sent.timeMs = state.clock.nowMs.load();
  sent.frame.network = networkName(state.db, network);
  sent.frame.id = id;
  sent.frame.flags = flags;
  sent.frame.data = std::move(data);
  std::lock_guard<std::mutex> lock(state.mutex);
  state.sent.push_back(std::move(sent));
}

// The host's answers from the project: object indices, message definitions, and transmissions
// under the message's identifier.
void lendProject(LogicHost::State& state) {
  HostDouble& host = state.double_;
  host.onFindObject = [&state](int32_t kind, const VexloWChar* name, ObjectIndex* index) {
    HostObject* object = findObject(state.db, kind, toU16(name));
    if (object != nullptr && index != nullptr) *index = static_cast<ObjectIndex>(object->index);
  };
  host.onObjectInit = [&state](int32_t kind, uint32_t index, void*, int32_t* network,
                               int32_t* dataLength, int32_t capacity, void*, uint32_t* id,
                               uint32_t* flags, uint8_t* data, double*, int32_t, int32_t*, int64_t*,
                               int32_t*) {
    const HostObject* message = findMessage(state.db, kind, index);
    if (message == nullptr) return;
    *network = message->network;
    *dataLength = message->dataLength;
    *id = message->id;
    *flags = message->flags;
    const int32_t length = std::min(message->dataLength, capacity);
    for (int32_t i = 0; i < length; ++i) data[i] = message->data[static_cast<size_t>(i)];
  };
  host.onObjectTransmit = [&state](int32_t kind, uint32_t index, const uint8_t* data,
                                   int32_t dataLength, int32_t network, const void*, int32_t) {
    const HostObject* message = findMessage(state.db, kind, index);
    if (message == nullptr) return 0;
    std::vector<uint8_t> frame;
    if (kind == VEXLO_MESSAGE_DEFAULT_BYTES) {
      // The message as the project defines it, whatever the module passed.
      frame.assign(message->data.begin(), message->data.begin() + message->dataLength);
      network = message->network;
    } else if (dataLength > 0 && data != nullptr) {
      frame.assign(data, data + dataLength);
    }
    keepTransmission(state, network, message->id, message->flags, std::move(frame));
    return 1;
  };
  host.onTransmitMessage = [&state](int32_t network, uint32_t id, int32_t dataLength,
                                    uint32_t flags, const uint8_t* data) {
    std::vector<uint8_t> frame;
    if (dataLength > 0 && data != nullptr) frame.assign(data, data + dataLength);
    keepTransmission(state, network, id, flags, std::move(frame));
    return 1;
  };
  host.onRecord = [&state](const RecordedCall& call) {
    std::string line = lineOf(state.clock.nowMs.load(), call);
    std::lock_guard<std::mutex> lock(state.mutex);
    state.lines.push_back(std::move(line));
  };
}

int32_t networkIndex(LogicHost::State& state, const std::string& network) {
  const HostObject* object = findNetworkByName(state.db, network);
  if (object == nullptr) {
    ADD_FAILURE() << "the project has no network named \"" << network << "\"";
    return -1;
  }
  return static_cast<int32_t>(object->index);
}

void deliver(LogicHost::State& state, const Frame& frame) {
  const int32_t network = networkIndex(state, frame.network);
  if (network < 0) return;
  // The host's 64-bit value of a message: its time in microseconds.
  KPXVexloExtensionEveryMessage(
      network, frame.id, static_cast<int64_t>(state.clock.nowMs.load()) * 1000, 0,
      static_cast<int32_t>(frame.data.size()), frame.flags, frame.data.data());
}

}  // namespace

LogicHost::LogicHost(const HostOptions& options) : state(std::make_unique<State>()) {
  if (liveHost != nullptr) ADD_FAILURE() << "a second LogicHost while one is alive";
  liveHost = this;
  state->clock.startTick = options.startTick;
  state->clock.wallLimitMs = options.wallLimitMs;
  state->clock.driver = std::this_thread::get_id();
  if (!options.databases.empty()) {
    std::vector<DatabaseNetwork> networks;
    std::string error;
    if (!readDatabaseArguments(options.databases, networks, error) ||
        !useDatabaseNetworks(state->db, networks, error)) {
      ADD_FAILURE() << error;
    }
  }
  lendProject(*state);
  // As a module freshly loaded: one test's start delay or mask does not reach the next.
  vexlo::startDelay = 0;
  vexlo::startDeadline = 0;
  vexlo::idMaskEnabled = 0;
  useVirtualClock(&state->clock);
  int32_t hostVersion = 0, moduleVersion = 0;
  KPXVexloAPIVersionCheck(&hostVersion, &moduleVersion);
  KPXVexloExtensionInit(state->double_.context(), &state->double_.table);
}

LogicHost::~LogicHost() {
  if (state->started && !state->stopped) stop();
  bool joined = true;
  for (auto& thread : state->clock.threads) {
    bool returned;
    {
      std::lock_guard<std::mutex> lock(state->clock.mutex);
      returned = thread->state == KitThread::Returned;
    }
    if (returned) {
      thread->thread.join();
    } else {
      // Still running, or asleep for good: it may reach this state at any time, so the state
      // stays, and the clock with it.
      thread->thread.detach();
      joined = false;
    }
  }
  if (joined) {
    useVirtualClock(nullptr);
  } else {
    static_cast<void>(state.release());
  }
  liveHost = nullptr;
}

void LogicHost::start() {
  state->started = true;
  state->stopped = false;
  KPXVexloExtensionBeforeStarted();
  startKitThread(state->clock, "started", [] { KPXVexloExtensionStarted(); });
  startKitThread(state->clock, "main", [] { KPXVexloExtensionMain(0); });
  advance(0);
}

void LogicHost::stop() {
  state->stopped = true;
  KPXVexloExtensionStopped();
  if (state->clock.stuck) {
    // A thread that runs on its own may still see the stop and return.
    waitForRunningThreads(state->clock);
    return;
  }
  if (!advance(0)) return;
  for (auto& thread : state->clock.threads) {
    if (thread->state != KitThread::Returned) {
      ADD_FAILURE() << "the " << thread->name
                    << " thread went on sleeping after the stop (vexloStopRequested() was 1)";
    }
  }
}

bool LogicHost::advance(uint64_t ms) {
  State& s = *state;
  return runThreadsUntil(
      s.clock, s.clock.nowMs.load() + ms,
      [&s] {
        return s.nextScheduled < s.scheduled.size() ? s.scheduledAt[s.nextScheduled] : UINT64_MAX;
      },
      [&s] { deliver(s, s.scheduled[s.nextScheduled++]); });
}

uint64_t LogicHost::now() const {
  return state->clock.nowMs.load();
}

void LogicHost::receive(const Frame& frame) {
  deliver(*state, frame);
}

void LogicHost::receive(const std::string& network, uint32_t id, std::vector<uint8_t> data,
                        uint32_t flags) {
  receive(Frame{network, id, std::move(data), flags});
}

void LogicHost::pressKey(uint16_t key, uint32_t keyFlags) {
  KPXVexloExtensionKeyPress(key, static_cast<int32_t>(keyFlags));
}

void LogicHost::errorFrame(int32_t a, int32_t b, int32_t c, int32_t d) {
  KPXVexloExtensionErrorFrame(a, b, c, d);
}

void LogicHost::errorState(int32_t a, int32_t b, int32_t c, int32_t d) {
  KPXVexloExtensionErrorState(a, b, c, d);
}

void LogicHost::processMs(int32_t value) {
  KPXVexloExtensionProcessMs(value);
}

size_t LogicHost::replayCandump(const std::string& capture) {
  std::vector<CaptureFrame> frames;
  std::string error;
  if (!readCandump(capture, frames, error)) {
    ADD_FAILURE() << error;
    return 0;
  }
  if (frames.empty()) return 0;
  State& s = *state;
  // Frames not yet delivered stay, and the new ones join them in time order.
  std::vector<std::pair<uint64_t, Frame>> pending;
  for (size_t i = s.nextScheduled; i < s.scheduled.size(); ++i) {
    pending.emplace_back(s.scheduledAt[i], std::move(s.scheduled[i]));
  }
  const int64_t firstUs = frames.front().timeUs;
  for (CaptureFrame& frame : frames) {
    const uint64_t offsetMs = static_cast<uint64_t>((frame.timeUs - firstUs + 500) / 1000);
    pending.emplace_back(now() + offsetMs, std::move(frame.frame));
  }
  std::stable_sort(pending.begin(), pending.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  s.scheduled.clear();
  s.scheduledAt.clear();
  s.nextScheduled = 0;
  for (auto& [at, frame] : pending) {
    s.scheduledAt.push_back(at);
    s.scheduled.push_back(std::move(frame));
  }
  return frames.size();
}

std::vector<Transmission> LogicHost::transmissions() const {
  std::lock_guard<std::mutex> lock(state->mutex);
  return state->sent;
}

std::string LogicHost::output() const {
  return state->double_.printed();
}

std::string LogicHost::recording() const {
  std::lock_guard<std::mutex> lock(state->mutex);
  std::string all;
  for (const std::string& line : state->lines) all += line + "\n";
  return all;
}

HostDouble& LogicHost::host() {
  return state->double_;
}

}  // namespace vexlo_kit
