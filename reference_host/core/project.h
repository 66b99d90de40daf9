// The host's project: every catalogue object with an index of the host's own numbering, for each
// network its interface name and whether it carries CAN FD, and for each message its network,
// identifier, flags and current data bytes. Every database message is described as a project
// database describes it, so that one codec serves them all.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "database/project_file.h"
#include "vexlo/records.h"

struct HostObject {
  int kind = 0;  // VEXLO_OBJECT_*
  int position = 0;
  std::string name;
  std::u16string wideName;
  uint32_t index = 0;
  // Networks only.
  std::string interface;  // in logs and for socketcand: can<position> of the catalogue
  bool fd = false;        // CAN FD frames of up to 64 bytes; else classic ones of up to 8
  // Messages (database messages, message objects and transmit messages) only.
  int32_t network = 0;  // the host index of the network
  uint32_t id = 0;
  uint32_t flags = 0;
  int32_t dataLength = 0;
  int capacity = 0;
  std::vector<uint8_t> data;  // capacity bytes
  std::vector<int> widths;    // of the signal slots in the module's record: 8, 16, 32 or 64 bits
  // Database messages: the layout of their signals, from a project database file, from the
  // catalogue where it describes its messages, or, for the messages the catalogue invents,
  // little-endian by slot width from bit 0 with factor 1.
  std::shared_ptr<const DatabaseMessage> database;
  std::string layoutSource;  // the file that describes it, "the catalogue", or empty (invented)
  // Whether the module's record of the message has been held against it (core/record_check.h).
  bool recordChecked = false;
};

// A message that receives frames, under the key that a received frame is looked up by.
struct ReceiverEntry {
  int32_t network = 0;
  uint32_t id = 0;
  bool extended = false;
  HostObject* object = nullptr;
};

struct ProjectDatabase {
  std::vector<HostObject> objects;
  // Sorted by key once the project is complete (indexReceivingMessages), so that a received frame
  // finds its messages without a look at every object; until then every object is looked at.
  std::vector<ReceiverEntry> receivers;
  bool receiversIndexed = false;
  // A bit for each key that the index holds (receiverKeyBit), so that most frames that no message
  // takes are told so without a search.
  std::array<uint64_t, 64> receiverKeys{};
};

// The bit of a received frame's key in ProjectDatabase::receiverKeys; keys may share one.
inline unsigned receiverKeyBit(int32_t network, uint32_t id, bool extended) {
  uint32_t key = id ^ (static_cast<uint32_t>(network) << 7) ^ (extended ? 0x5A5u : 0u);
  return (key ^ (key >> 12) ^ (key >> 24)) & 4095u;
}

// Each kind counts from its own base (networks 1000, database messages 2000, MG_ 3000, TX_ 4000,
// diagnostic jobs 7000), so an index sent under the wrong kind is caught.
uint32_t hostIndexBase(int kind);
// Object kind of a message kind (VEXLO_MESSAGE_*) of the message-object entries; -1 when there
// is none.
int objectKindOfMessageKind(int messageKind);
// Database messages, message objects and transmit messages have identifiers and data.
bool isMessage(const HostObject& object);

// The project of the catalogue that the host is built with: its database messages as the
// catalogue describes them, or invented where it does not.
ProjectDatabase buildProjectDatabase();

// A name made a C identifier: other than ASCII letters, digits and underscores, every character
// becomes an underscore (the catalogue generator's rule).
std::string identifierOf(const std::string& name);
// The name under which the host offers a database message, and a retargeted catalogue binds it.
std::string databaseObjectName(const std::string& message, const std::string& network);
// A database message laid out as its database describes it: on `network`, with its identifier,
// flags and length, a record of 16 data bytes (4096 for a longer message), all bytes zero.
void describeMessage(HostObject& object, const DatabaseMessage& message, const HostObject& network,
                     const std::string& source);

// A network as the bus side knows it: its name, interface name and frames.
struct NetworkInterface {
  std::string name;
  std::string interface;
  bool fd = false;
  int32_t index = 0;
};
// The project's networks, in catalogue order.
std::vector<NetworkInterface> projectNetworks(const ProjectDatabase& db);

HostObject* findObject(ProjectDatabase& db, int kind, const std::u16string& name);
HostObject* findObjectByIndex(ProjectDatabase& db, uint32_t index);
HostObject* findMessage(ProjectDatabase& db, int messageKind, uint32_t index);
HostObject* findNetwork(ProjectDatabase& db, int32_t network);
HostObject* findNetworkByName(ProjectDatabase& db, const std::string& name);
// Database messages and message objects that receive frames of this identifier on this network.
bool receivesFrame(const HostObject& object, int32_t network, uint32_t id, uint32_t flags);
std::vector<HostObject*> receivingMessages(ProjectDatabase& db, int32_t network, uint32_t id,
                                           uint32_t flags);
// Indexes the messages that receive frames; objects must not be added or moved after it.
void indexReceivingMessages(ProjectDatabase& db);
// The index's entries of this key, as [first, last).
std::pair<const ReceiverEntry*, const ReceiverEntry*> indexedReceivers(const ProjectDatabase& db,
                                                                       int32_t network, uint32_t id,
                                                                       uint32_t flags);
// Whether the index holds a message of this key; read without the host's lock, since the index
// does not change once it is made.
inline bool anyReceivingMessage(const ProjectDatabase& db, int32_t network, uint32_t id,
                                uint32_t flags) {
  unsigned bit = receiverKeyBit(network, id, (flags & VEXLO_FLAG_EXTENDED_ID) != 0);
  if ((db.receiverKeys[bit / 64] & (uint64_t(1) << (bit % 64))) == 0) return false;
  auto range = indexedReceivers(db, network, id, flags);
  return range.first != range.second;
}
// The same without a list, for every received frame.
template <typename Visit>
void forEachReceivingMessage(ProjectDatabase& db, int32_t network, uint32_t id, uint32_t flags,
                             Visit visit) {
  if (db.receiversIndexed) {
    auto range = indexedReceivers(db, network, id, flags);
    for (const ReceiverEntry* entry = range.first; entry != range.second; ++entry) {
      visit(*entry->object);
    }
    return;
  }
  for (HostObject& object : db.objects) {
    if (receivesFrame(object, network, id, flags)) visit(object);
  }
}

// Signal access on a message's own data, through its database description.
void decodePhysical(const HostObject& message, const uint8_t* data, int dataLength, double* values,
                    int count);
void decodeRaw(const HostObject& message, const uint8_t* data, int dataLength, uint64_t* raws,
               int count);
void encodePhysical(const HostObject& message, const double* values, int count, uint8_t* data,
                    int dataLength);
void encodeRaw(const HostObject& message, const uint64_t* raws, int count, uint8_t* data,
               int dataLength);
// One signal into the message's current bytes, from a physical or (when `physical` is null) a raw
// value.
void encodeSignal(HostObject& message, int signal, const double* physical, uint64_t raw);
