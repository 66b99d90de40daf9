#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>

#include "core/database_binding.h"
#include "core/host_core.h"
#include "database/binding_table.h"
#include "database/signal_codec.h"
#include "host/id_mask.h"
#include "kit/candump_text.h"
#include "kit/capture_reading.h"
#include "kit/vexlo_kit.h"
#include "kit/virtual_clock.h"
#include "shell/start_gate.h"
#include "vexlo/entry_points.h"
#include "vexlo/records.h"

namespace vexlo_kit {

namespace {

// The module as the host calls it: linked into the test program rather than loaded.
VexloEntryPoints linkedModule() {
  VexloEntryPoints module;
#define VEXLO_LINKED_ENTRY_POINT(ordinal, name, member) module.member = name;
  VEXLO_ENTRY_POINTS(VEXLO_LINKED_ENTRY_POINT)
#undef VEXLO_LINKED_ENTRY_POINT
  return module;
}

// The host's clock is the virtual one: milliseconds since the host was made.
struct KitClock : HostClock {
  explicit KitClock(VirtualClock& virtualClock) : clock(virtualClock) {}
  int64_t nowMicros() override { return static_cast<int64_t>(clock.nowMs.load()) * 1000; }
  VirtualClock& clock;
};

// Everything the core puts out, kept for the test.
struct KitOutputs : HostOutputs {
  explicit KitOutputs(VirtualClock& virtualClock) : clock(virtualClock) {}

  void windowText(const std::string& text) override {
    std::lock_guard<std::mutex> lock(mutex);
    printed += text;
  }
  void note(const std::string& line) override {
    std::lock_guard<std::mutex> lock(mutex);
    noted += line + "\n";
  }
  void trace(const std::string& line) override {
    std::lock_guard<std::mutex> lock(mutex);
    lines += std::to_string(clock.nowMs.load()) + " " + line + "\n";
  }
  // Called with the core's lock held, so the project may be read.
  void transmit(const SentMessage& message) override {
    Transmission sent;
    sent.timeMs = clock.nowMs.load();
    sent.frame.network = message.network->name;
    sent.frame.id = message.id;
    sent.frame.flags = message.flags;
    if (message.length > 0) sent.frame.data.assign(message.data, message.data + message.length);
    decodeSignals(static_cast<int32_t>(message.network->index), sent);
    std::lock_guard<std::mutex> lock(mutex);
    transmissions.push_back(std::move(sent));
  }

  // The first database message of the frame's network and identifier, decoded.
  void decodeSignals(int32_t network, Transmission& sent) {
    bool found = false;
    forEachReceivingMessage(
        core->db, network, sent.frame.id, sent.frame.flags, [&](HostObject& message) {
          if (found || !message.database) return;
          found = true;
          const DatabaseMessage& layout = *message.database;
          sent.message = layout.name;
          std::vector<uint64_t> raws(layout.signals.size());
          std::vector<double> values(layout.signals.size());
          std::unique_ptr<bool[]> active(new bool[layout.signals.size() + 1]);
          activeSignals(layout, sent.frame.data.data(), static_cast<int>(sent.frame.data.size()),
                        active.get());
          decodeMessage(layout, sent.frame.data.data(), static_cast<int>(sent.frame.data.size()),
                        raws.data(), values.data());
          for (size_t i = 0; i < layout.signals.size(); ++i) {
            const DatabaseSignal& signal = layout.signals[i];
            if (!active[i]) continue;
            sent.signals.push_back(
                {signal.name, values[i], signal.isFloat ? 0.0 : std::fabs(signal.factor)});
          }
        });
  }

  VirtualClock& clock;
  HostCore* core = nullptr;
  mutable std::mutex mutex;  // the module's threads print and send while the test reads
  std::string printed;
  std::string noted;
  std::string lines;
  std::vector<Transmission> transmissions;
};

// Every ObjectIndex variable back at its entry's position within its kind, its value before the
// module binds, so that an object a project lacks is told as a freshly loaded module shows it.
void unbindCatalogue() {
  std::map<int32_t, ObjectIndex> positions;
  for (size_t i = 0; i < vexlo::kCatalogueBindingCount; ++i) {
    const vexlo::CatalogueBinding& entry = vexlo::kCatalogueBindings[i];
    *entry.variable = positions[entry.objectKind]++;
  }
}

// The one host of the program: the module's state is the program's.
LogicHost* liveHost = nullptr;

ProjectDatabase kitProject(const HostOptions& options) {
  ProjectDatabase project = buildProjectDatabase();
  if (!options.databases.empty()) {
    std::vector<DatabaseNetwork> networks;
    std::vector<std::string> notes;  // the networks it adds are there to be used
    std::string error;
    if (!readDatabaseArguments(options.databases, networks, error) ||
        !useDatabaseNetworks(project, networks, notes, error)) {
      ADD_FAILURE() << error;
    }
  }
  return project;
}

}  // namespace

struct LogicHost::State {
  explicit State(const HostOptions& options)
      : clockSeen(clock), outputs(clock), core(kitProject(options), clockSeen, outputs) {
    outputs.core = &core;
    // Every host call goes into the recording.
    core.trace = true;
  }

  VirtualClock clock;
  KitClock clockSeen;
  KitOutputs outputs;
  HostCore core;
  VexloEntryPoints module = linkedModule();
  std::vector<Frame> scheduled;  // sorted by time, delivered from nextScheduled on
  std::vector<uint64_t> scheduledAt;
  size_t nextScheduled = 0;
  bool started = false;
  bool stopped = false;
};

namespace {

void deliver(LogicHost::State& state, const Frame& frame) {
  const HostObject* network = nullptr;
  {
    std::lock_guard<std::mutex> lock(state.core.mutex);
    network = findNetworkByName(state.core.db, frame.network);
  }
  if (network == nullptr) {
    ADD_FAILURE() << "the project has no network named \"" << frame.network << "\"";
    return;
  }
  // The host's 64-bit value of a message: its time in microseconds.
  deliverFrame(state.core, state.module, static_cast<int32_t>(network->index), frame.id,
               frame.flags, state.clockSeen.nowMicros(), frame.data.data(),
               static_cast<int32_t>(frame.data.size()));
}

}  // namespace

LogicHost::LogicHost(const HostOptions& options) : state(std::make_unique<State>(options)) {
  if (liveHost != nullptr) ADD_FAILURE() << "a second LogicHost while one is alive";
  liveHost = this;
  state->clock.startTick = options.startTick;
  state->clock.wallLimitMs = options.wallLimitMs;
  state->clock.driver = std::this_thread::get_id();
  // As a module freshly loaded: one test's start delay, mask or binding does not reach the next.
  vexlo::startDelay = 0;
  vexlo::startDeadline = 0;
  vexlo::idMaskEnabled = 0;
  unbindCatalogue();
  useVirtualClock(&state->clock);
  std::string error;
  if (!checkModuleVersion(state->module, "the linked module", error)) ADD_FAILURE() << error;
  initialiseModule(state->core, state->module);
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
      // stays, and the clock and the core with it.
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
  const VexloEntryPoints& module = state->module;
  module.beforeStarted();
  startKitThread(state->clock, "started", [&module] { module.started(); });
  startKitThread(state->clock, "main", [&module] { module.main(0); });
  advance(0);
}

void LogicHost::stop() {
  state->stopped = true;
  state->module.stopped();
  noteRepeats(state->core);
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
  state->module.keyPress(key, static_cast<int32_t>(keyFlags));
}

void LogicHost::errorFrame(int32_t a, int32_t b, int32_t c, int32_t d) {
  state->module.errorFrame(a, b, c, d);
}

void LogicHost::errorState(int32_t a, int32_t b, int32_t c, int32_t d) {
  state->module.errorState(a, b, c, d);
}

void LogicHost::processMs(int32_t value) {
  state->module.processMs(value);
}

namespace {

// The capture's frames join those not yet delivered, in time order: its first frame now, each
// later one at its own distance from the first, rounded to the millisecond.
size_t schedule(LogicHost::State& s, uint64_t now, std::vector<CaptureFrame>& frames) {
  if (frames.empty()) return 0;
  std::vector<std::pair<uint64_t, Frame>> pending;
  for (size_t i = s.nextScheduled; i < s.scheduled.size(); ++i) {
    pending.emplace_back(s.scheduledAt[i], std::move(s.scheduled[i]));
  }
  const int64_t firstUs = frames.front().timeUs;
  for (CaptureFrame& frame : frames) {
    const uint64_t offsetMs = static_cast<uint64_t>((frame.timeUs - firstUs + 500) / 1000);
    pending.emplace_back(now + offsetMs, std::move(frame.frame));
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

size_t replayText(LogicHost& host, const std::string& capture, CaptureFormat format,
                  const char* name) {
  std::vector<CaptureFrame> frames;
  std::string error;
  if (!readCapture(capture, format, name, projectNetworks(host.state->core.db), frames, error)) {
    ADD_FAILURE() << error;
    return 0;
  }
  return schedule(*host.state, host.now(), frames);
}

}  // namespace

size_t LogicHost::replayCandump(const std::string& capture) {
  std::vector<CaptureFrame> frames;
  std::string error;
  if (!readCandump(capture, projectNetworks(state->core.db), frames, error)) {
    ADD_FAILURE() << error;
    return 0;
  }
  return schedule(*state, now(), frames);
}

size_t LogicHost::replayCapture(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::stringstream bytes;
  bytes << file.rdbuf();
  if (!file) {
    ADD_FAILURE() << "cannot read the capture " << path;
    return 0;
  }
  return replayText(*this, bytes.str(), CaptureFormat::kUnknown, path.c_str());
}

size_t LogicHost::replayAsc(const std::string& capture) {
  return replayText(*this, capture, CaptureFormat::kAsc, "ASC capture");
}

size_t LogicHost::replayTrc(const std::string& capture) {
  return replayText(*this, capture, CaptureFormat::kTrc, "TRC capture");
}

std::vector<Transmission> LogicHost::transmissions() const {
  std::lock_guard<std::mutex> lock(state->outputs.mutex);
  return state->outputs.transmissions;
}

std::string LogicHost::output() const {
  std::lock_guard<std::mutex> lock(state->outputs.mutex);
  return state->outputs.printed;
}

std::string LogicHost::recording() const {
  std::lock_guard<std::mutex> lock(state->outputs.mutex);
  return state->outputs.lines;
}

std::string LogicHost::notes() const {
  std::lock_guard<std::mutex> lock(state->outputs.mutex);
  return state->outputs.noted;
}

}  // namespace vexlo_kit
