// The host of one module: the 24 entries of its table, the project (networks, messages with their
// current bytes, the value store, the one signal codec) and the trace. Its address is the
// HostContext that the module is handed. The clock and where the outputs go belong to the front
// end that runs it: vexlo_host puts a console, the replay, the live bus and a run loop around it,
// the kit a virtual clock and a recorder, so that a module meets the same answers in both.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/project.h"
#include "core/value_store.h"
#include "vexlo/entry_points.h"
#include "vexlo/host_table.h"

// The time base of what the host stamps: the wall clock on a live bus, virtual time in the kit.
// Called from any thread.
struct HostClock {
  virtual ~HostClock() = default;
  virtual int64_t nowMicros() = 0;
};

// A message that the module transmits, checked and encoded, whole: a network may still cut it into
// frames.
struct SentMessage {
  const HostObject* network = nullptr;  // the project's network
  uint32_t id = 0;
  uint32_t flags = 0;  // VEXLO_FLAG_EXTENDED_ID, VEXLO_FLAG_LONG_FORMAT
  const uint8_t* data = nullptr;
  int32_t length = 0;
  int64_t micros = 0;  // on the host's clock
};

// A frame of a project database message, decoded: `signals` as "Speed=12.5 km/h Gear=3 \"D\"".
struct DecodedFrame {
  bool sent = false;  // by the module; else received
  int64_t micros = 0;
  std::string interface;
  std::string message;
  std::string signals;
};

// Where a host's outputs go. Called from the module's threads, some with the host's lock held: an
// implementation neither takes the host's lock nor calls its entries.
struct HostOutputs {
  virtual ~HostOutputs() = default;
  // Text of the module's output window, UTF-8.
  virtual void windowText(const std::string& text) = 0;
  // One line of what the host has to say: a refused call, a fault.
  virtual void note(const std::string& line) = 0;
  // One line per host call, and per decoded frame, while tracing.
  virtual void trace(const std::string& line) = 0;
  // A message that the module transmits.
  virtual void transmit(const SentMessage& message) = 0;
  // Every frame of a project database message, received or sent, while decoding.
  virtual void decoded(const DecodedFrame&) {}
};

// An object that the module asked for while it bound its catalogue, in the order of its catalogue.
struct BoundObject {
  int kind = 0;  // VEXLO_OBJECT_*
  std::string name;
  bool found = false;
};

struct HostCore {
  HostCore(ProjectDatabase project, HostClock& clock, HostOutputs& outputs);
  ~HostCore();
  HostCore(const HostCore&) = delete;
  HostCore& operator=(const HostCore&) = delete;

  HostClock& clock;
  HostOutputs& outputs;
  HostFunctionTable table;  // the 24 entries, lent to the module at initialisation

  // Guards the project and the values: the module calls in from several threads.
  std::mutex mutex;
  ProjectDatabase db;
  ValueStore values;

  // Set before the module is initialised.
  bool trace = false;
  bool decode = false;
  int64_t startMicros = 0;  // the clock at initialisation, for the "time" command

  // While the module binds at initialisation: every name it asks for, found or not. An object it
  // could not bind keeps its catalogue position as its index, so that the list names it later.
  bool binding = false;
  std::vector<BoundObject> bound;
  // Notes said once (noteOnce), in the order they came, with how many times each came.
  std::vector<std::pair<std::string, unsigned long long>> notesSaid;
  std::unordered_map<std::string, size_t> noteIndex;
  std::atomic<int> faults{0};
  std::atomic<unsigned long long> messagesIn{0};  // written by the thread that delivers
};

inline HostContext hostContextOf(HostCore& core) {
  return &core;
}
// The core that a HostContext stands for; null when it stands for none that is alive.
HostCore* hostCoreOf(HostContext context);

// A note of the module's doing: said the first time, counted after that, so that a fault that the
// module repeats with every frame makes one line; noteRepeats tells the counts. Called with the
// host's lock held.
void noteOnce(HostCore& core, const std::string& line);
// One line for each note that came again since it was said, with how many times it came; at the
// end of a run.
void noteRepeats(HostCore& core);
// What the module asked for at `position` of `kind` while it bound, or null.
const BoundObject* boundAt(const HostCore& core, int kind, uint32_t position);

// A call that the module must never make: counted (the exit status tells) and noted at once.
void hostFault(HostCore& core, const std::string& what);
// A fault of a call that names no core: every core alive is told.
void faultOfEveryCore(const std::string& what);

// Calls the version check; false with a message naming `module` when it does not answer 1, 2 and 1.
bool checkModuleVersion(const VexloEntryPoints& module, const std::string& name,
                        std::string& error);

// Initialises the module with the core's table: it binds its objects by name. The project being
// complete, received frames find their messages through an index from here on; what the module
// binds that the project lacks is noted in one line, and its records are held against the
// project's messages (core/record_check.h).
void initialiseModule(HostCore& core, const VexloEntryPoints& module);

// A frame received on a network (`network` is its index): the messages that listen for it take its
// bytes, it is decoded while tracing or decoding, and the module's message entry point gets it
// with `micros` as its 64-bit host value. Called from one thread (the run loop, the kit's driver).
void deliverFrame(HostCore& core, const VexloEntryPoints& module, int32_t network, uint32_t id,
                  uint32_t flags, int64_t micros, const uint8_t* data, int32_t length);

// An error frame that a network's interface reports, in the module's error-frame entry point:
// the network's index, the error class bits of its identifier, and its eight bytes as two 32-bit
// numbers, bytes 0-3 and 4-7 with the lower byte in the lower bits (SocketCAN's error frame:
// byte 1 the controller's state, 2 and 3 the protocol violation and where, 6 and 7 the error
// counters).
void deliverErrorFrame(HostCore& core, const VexloEntryPoints& module, int32_t network,
                       uint32_t errorClass, const uint8_t* data);
