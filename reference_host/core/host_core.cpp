/*
 * Runs one module against a project: it checks the module's version, lets it bind its objects,
 * then stores and announces the frames that arrive. Two kinds of lock are in play: each core's
 * mutex guards its project and notes, and a separate one guards the process-wide list of live
 * cores that context pointers are checked against. Neither is held while the module's own
 * functions run, so the module can call back into the host from them.
 */
#include "core/host_core.h"

#include <algorithm>
#include <cstdio>

#include "core/entries/host_table.h"
#include "core/frame_decoding.h"
#include "core/record_check.h"
#include "core/transmission.h"

namespace {
// The cores alive in this process, so that an entry can tell a HostContext of its own from any
// other pointer without reading through it.
struct LiveCores {
  std::mutex mutex;
  std::vector<HostCore*> cores;
};

// Built on first use, so a core constructed during static initialisation finds the list ready, and
// the list outlives that core.
LiveCores& liveCores() {
  static LiveCores live;
  return live;
}
}  // namespace

HostCore::HostCore(ProjectDatabase project, HostClock& hostClock, HostOutputs& hostOutputs)
    : clock(hostClock), outputs(hostOutputs), table(makeHostTable()), db(std::move(project)) {
  LiveCores& live = liveCores();
  std::lock_guard<std::mutex> lock(live.mutex);
  // Listed last, when the members are complete, so that a look-up cannot find a half-built core.
  live.cores.push_back(this);
}

HostCore::~HostCore() {
  LiveCores& live = liveCores();
  std::lock_guard<std::mutex> lock(live.mutex);
  // Unlisted before the members are destroyed; from here on hostCoreOf answers null for this
  // address.
  live.cores.erase(std::remove(live.cores.begin(), live.cores.end(), this), live.cores.end());
}

HostCore* hostCoreOf(HostContext context) {
  LiveCores& live = liveCores();
  std::lock_guard<std::mutex> lock(live.mutex);
  for (HostCore* core : live.cores) {
    if (core == context) return core;
  }
  return nullptr;
}

void hostFault(HostCore& core, const std::string& what) {
  // The counter is atomic, so a fault can be counted without the core's lock.
  core.faults++;
  core.outputs.note("fault: " + what);
}

void noteOnce(HostCore& core, const std::string& line) {
  auto known = core.noteIndex.find(line);
  if (known != core.noteIndex.end()) {
    core.notesSaid[known->second].second++;
    return;
  }
  // The index stores a position, not a pointer, because notesSaid may reallocate as it grows. It
  // must be taken before the line is appended: the first note gets 0.
  core.noteIndex.emplace(line, core.notesSaid.size());
  core.notesSaid.emplace_back(line, 1);
  core.outputs.note(line);
}

void noteRepeats(HostCore& core) {
  // Takes the lock itself, so unlike noteOnce it must not be called with the lock held.
  std::lock_guard<std::mutex> lock(core.mutex);
  for (auto& [line, count] : core.notesSaid) {
    if (count > 1) core.outputs.note(line + " (" + std::to_string(count) + " times in all)");
    // Told; what comes after is counted anew.
    count = 1;
  }
}

const BoundObject* boundAt(const HostCore& core, int kind, uint32_t position) {
  uint32_t at = 0;
  for (const BoundObject& object : core.bound) {
    if (object.kind != kind) continue;
    // Only objects of the wanted kind are counted: with kinds A, B, A, B bound in turn, position 1
    // of B is the fourth entry.
    if (at++ == position) return &object;
  }
  return nullptr;
}

void faultOfEveryCore(const std::string& what) {
  std::vector<HostCore*> cores;
  {
    LiveCores& live = liveCores();
    std::lock_guard<std::mutex> lock(live.mutex);
    // Copied so that the outputs are called after the list's lock is released.
    cores = live.cores;
  }
  for (HostCore* core : cores) hostFault(*core, what);
}

bool checkModuleVersion(const VexloEntryPoints& module, const std::string& name,
                        std::string& error) {
  // Preset to values that the module must overwrite.
  int32_t first = -1;
  int32_t second = -1;
  int result = module.versionCheck(&first, &second);
  if (result == 1 && first == VEXLO_HOST_INTERFACE_VERSION &&
      second == VEXLO_MODULE_INTERFACE_VERSION) {
    return true;
  }
  error = "module '" + name + "' failed the version check: KPXVexloAPIVersionCheck returned " +
          std::to_string(result) + " and wrote " + std::to_string(first) + " and " +
          std::to_string(second) + " (expected 1, " + std::to_string(VEXLO_HOST_INTERFACE_VERSION) +
          " and " + std::to_string(VEXLO_MODULE_INTERFACE_VERSION) + ")";
  return false;
}

void initialiseModule(HostCore& core, const VexloEntryPoints& module) {
  {
    std::lock_guard<std::mutex> lock(core.mutex);
    // Done before the module starts, because deliverFrame later consults the index without the
    // lock.
    indexReceivingMessages(core.db);
    core.startMicros = core.clock.nowMicros();
    core.binding = true;
  }
  if (core.trace) core.outputs.trace("host calls KPXVexloExtensionInit");
  module.init(hostContextOf(core), &core.table);
  std::lock_guard<std::mutex> lock(core.mutex);
  core.binding = false;
  std::string names;
  size_t lacking = 0;
  for (const BoundObject& object : core.bound) {
    if (object.found) continue;
    // The counter is still 0 for the first name, which therefore gets no comma before it.
    names += (lacking++ ? ", " : "") + object.name;
  }
  if (lacking != 0) {
    core.outputs.note("the project lacks " + std::to_string(lacking) +
                      (lacking == 1 ? " object" : " objects") +
                      " that the module binds, answered \"not found\": " + names);
  }
  checkBoundRecords(core);
}

void deliverFrame(HostCore& core, const VexloEntryPoints& module, int32_t network, uint32_t id,
                  uint32_t flags, int64_t micros, const uint8_t* data, int32_t length) {
  // The index is fixed once the module is initialised, so a frame that no message takes (which
  // nothing decodes either) is told without the lock: nothing of the project changes for it.
  if (!core.db.receiversIndexed || anyReceivingMessage(core.db, network, id, flags)) {
    // The lock ends with this block, before the module is called. The bytes are stored first, so a
    // module that reads the message from its callback finds the new frame.
    std::lock_guard<std::mutex> lock(core.mutex);
    receiveFrame(core.db, network, id, flags, data, length);
    noteDecodedFrame(core, false, micros, network, id, flags, data, length);
  }
  // One thread delivers, so the count needs no locked add, which cost as much as the rest here.
  core.messagesIn.store(core.messagesIn.load(std::memory_order_relaxed) + 1,
                        std::memory_order_relaxed);
  module.everyMessage(network, id, micros, 0, length, flags, data);
}

void deliverErrorFrame(HostCore& core, const VexloEntryPoints& module, int32_t network,
                       uint32_t errorClass, const uint8_t* data) {
  uint32_t words[2] = {};
  // Bytes 1, 2, 3, 4 become 0x04030201 whatever the machine's byte order. Eight bytes must be
  // readable at data.
  for (int i = 0; i < 8; ++i) words[i / 4] |= uint32_t(data[i]) << (8 * (i % 4));
  if (core.trace) {
    char text[128];
    std::snprintf(text, sizeof text,
                  "host calls KPXVexloExtensionErrorFrame(network %d, class 0x%X, 0x%08X, 0x%08X)",
                  static_cast<int>(network), static_cast<unsigned>(errorClass),
                  static_cast<unsigned>(words[0]), static_cast<unsigned>(words[1]));
    core.outputs.trace(text);
  }
  module.errorFrame(network, static_cast<int32_t>(errorClass), static_cast<int32_t>(words[0]),
                    static_cast<int32_t>(words[1]));
}
