/*
 * Builds the project from the catalogue and answers questions about it: which object has a name or
 * index, which messages a frame is for, and what their bytes mean. Objects are created first, then
 * each message gets its network, identifier, length and description, and indexReceivingMessages
 * finally sorts the listeners for quick look-up. The index keeps pointers into the object list, so
 * adding objects or changing a message's network or identifier calls for building it again.
 * Decoding and encoding go through the description attached to a message and do nothing without
 * one.
 */
#include "core/project.h"

#include <algorithm>

#include "core/catalogue.h"
#include "database/signal_codec.h"
#include "text/text.h"
#include "vexlo/host_table.h"
#include "vexlo/records.h"

namespace {
// Messages that are not database messages are put on this network; invented database messages on
// it get short identifiers.
const char kDiagnosticNetwork[] = "HS CAN";
// The ABS module's diagnostic response identifier.
const uint32_t kDiagnosticResponseId = 0x7E8;
// A ReadDTCInformation response with three DTC records: the message objects' default bytes.
const uint8_t kDiagnosticDefaultData[] = {0x59, 0x02, 0xFF, 0xC1, 0x23, 0x08, 0x09, 0xC0,
                                          0x73, 0x00, 0x08, 0xC1, 0x00, 0x00, 0x08, 0x00};

// The network whose identifier ends a word of the message name last, e.g. "..._HS_CAN".
const HostObject* networkOfMessage(const ProjectDatabase& db, const std::string& name) {
  const HostObject* best = nullptr;
  size_t bestAt = 0;
  size_t bestLength = 0;
  for (const HostObject& object : db.objects) {
    if (object.kind != VEXLO_OBJECT_NETWORK) continue;
    // "HS CAN" is looked for as "_HS_CAN".
    std::string word = "_" + identifierOf(object.name);
    size_t at = name.rfind(word);
    while (at != std::string::npos) {
      size_t end = at + word.size();
      // The match must end a word: "_CAN" is refused in "Speed_CAN2", where a 2 follows, and the
      // search goes on to the left.
      if (end == name.size() || name[end] == '_') break;
      // At position 0 nothing is left to search, and at - 1 would wrap around to the largest size.
      at = at == 0 ? std::string::npos : name.rfind(word, at - 1);
    }
    if (at == std::string::npos) continue;
    // The rightmost match wins, and from the same start the longer one: in "Speed_HS_CAN" both
    // "_HS" and "_HS_CAN" start at 5, and the second is taken.
    if (best == nullptr || at > bestAt || (at == bestAt && word.size() > bestLength)) {
      best = &object;
      bestAt = at;
      bestLength = word.size();
    }
  }
  return best;
}

// The description of a message that the catalogue invents: its signals follow each other by their
// slot widths, little-endian from bit 0 of byte 0, with factor 1; bits beyond the data length are
// neither read nor written.
std::shared_ptr<const DatabaseMessage> inventedDescription(const HostObject& message) {
  // Identifier, flags and data length are copied from the message, so the caller must have settled
  // them before.
  DatabaseMessage description;
  description.name = message.name;
  description.id = message.id;
  description.extended = (message.flags & VEXLO_FLAG_EXTENDED_ID) != 0;
  description.fd = (message.flags & VEXLO_FLAG_LONG_FORMAT) != 0;
  description.length = message.dataLength;
  int startBit = 0;
  for (size_t i = 0; i < message.widths.size(); ++i) {
    description.signals.push_back(
        plainDatabaseSignal("Signal" + std::to_string(i), startBit, message.widths[i]));
    // Widths 8, 16 and 8 start at bits 0, 8 and 24.
    startBit += message.widths[i];
  }
  finishDatabaseMessage(description);
  return std::make_shared<const DatabaseMessage>(std::move(description));
}

// The raw value slot that holds the signal in a module's record: 8, 16, 32 or 64 bits.
int slotWidth(const DatabaseSignal& signal) {
  // Doubles until the signal fits: 12 bits take a slot of 16, 33 bits one of 64, and 8 bits stay
  // at 8.
  int width = 8;
  while (width < signal.length) width *= 2;
  return width;
}

const HostObject* networkNamed(const ProjectDatabase& db, const std::string& name) {
  for (const HostObject& object : db.objects) {
    if (object.kind == VEXLO_OBJECT_NETWORK && object.name == name) return &object;
  }
  return nullptr;
}

// Gives a message its identity and bytes in one of three ways: from the catalogue's description
// when its network exists, as a diagnostic message when it is not a database message, or else with
// an invented identifier and layout. Networks must already be in db.
void setUpMessage(const ProjectDatabase& db, HostObject& message, const CatalogueEntry& entry) {
  std::string networkName;
  const DatabaseMessage* described = entry.kind == VEXLO_OBJECT_DATABASE_MESSAGE
                                         ? catalogueMessage(entry.name, &networkName)
                                         : nullptr;
  // The generator makes sure that the network of a described message is the catalogue's.
  const HostObject* describedNetwork = described ? networkNamed(db, networkName) : nullptr;
  if (describedNetwork != nullptr) {
    describeMessage(message, *described, *describedNetwork, "the catalogue");
    return;
  }
  message.capacity = entry.dataCapacity;
  message.data.assign(message.capacity, 0);
  message.widths = entry.widths;
  if (entry.kind != VEXLO_OBJECT_DATABASE_MESSAGE) {
    const HostObject* network = networkNamed(db, kDiagnosticNetwork);
    // Without the network the message gets 0, which is no index that hostIndexBase leads to, so
    // findNetwork finds nothing for it.
    message.network = network ? static_cast<int32_t>(network->index) : 0;
    message.id = kDiagnosticResponseId;
    // The 16 default bytes exceed the 8 that a classic CAN frame carries.
    message.flags = VEXLO_FLAG_LONG_FORMAT;
    message.dataLength = static_cast<int32_t>(sizeof kDiagnosticDefaultData);
    // The copy does not check for room: the catalogue must give these kinds a capacity of at least
    // 16 bytes.
    std::copy(std::begin(kDiagnosticDefaultData), std::end(kDiagnosticDefaultData),
              message.data.begin());
    return;
  }
  const HostObject* network = networkOfMessage(db, entry.name);
  message.network = network ? static_cast<int32_t>(network->index) : 0;
  if (network != nullptr && network->name == kDiagnosticNetwork) {
    // Position 5 becomes 0x105, a standard identifier; those end at 0x7FF.
    message.id = 0x100 + entry.position;
  } else {
    // Extended identifiers that differ above bit 10, so that name look-ups of the masked
    // identifier stay unique.
    message.id = 0x18F00000u + (static_cast<uint32_t>(entry.position) << 11);
    message.flags |= VEXLO_FLAG_EXTENDED_ID;
  }
  if (message.capacity > VEXLO_SHORT_DATA_SIZE) message.flags |= VEXLO_FLAG_LONG_FORMAT;
  int bits = 0;
  for (int width : message.widths) bits += width;
  // Rounded up to whole bytes: widths 8, 16 and 1 make 25 bits and so 4 bytes. A message without
  // signals gets 8, and the capacity limits both.
  int length = message.widths.empty() ? 8 : (bits + 7) / 8;
  message.dataLength = std::min(length, message.capacity);
  // Comes after the identifier, flags and length, which the description copies, and before the
  // defaults, which encodeSignal cannot write without it.
  message.database = inventedDescription(message);
  // Signal i holds i + 1 by default, so that a load decodes something visible.
  for (size_t i = 0; i < message.widths.size(); ++i) {
    encodeSignal(message, static_cast<int>(i), nullptr, i + 1);
  }
}

// Whether the catalogue marks each network CAN FD.
std::vector<bool> fdNetworks() {
  std::vector<bool> fd;
// The included list expands to one push_back for each network. The result is later read by
// position, so the list must name the networks in the order of their positions.
#define VEXLO_CATALOGUE_NETWORK(position, name, canFd) fd.push_back(canFd != 0);
#include "vexlo/catalogue_networks.inc"
#undef VEXLO_CATALOGUE_NETWORK
  return fd;
}
}  // namespace

// Keeps ASCII letters and digits and the length in bytes: "HS CAN" becomes "HS_CAN", while a
// letter of two UTF-8 bytes becomes two underscores.
std::string identifierOf(const std::string& name) {
  std::string out = name;
  for (char& c : out) {
    bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (!keep) c = '_';
  }
  return out;
}

std::string databaseObjectName(const std::string& message, const std::string& network) {
  // "Speed" on "HS CAN" gives "DB_Speed_HS_CAN"; only the network's part is rewritten, the message
  // name is used as it is.
  return "DB_" + message + "_" + identifierOf(network);
}

// Replaces a message's identity, layout and bytes but leaves its kind, name and index alone. Used
// on a project that is already indexed, it makes the receiver index out of date.
void describeMessage(HostObject& object, const DatabaseMessage& message, const HostObject& network,
                     const std::string& source) {
  object.network = static_cast<int32_t>(network.index);
  object.id = message.id;
  object.flags = 0;
  if (message.extended) object.flags |= VEXLO_FLAG_EXTENDED_ID;
  if (message.fd) object.flags |= VEXLO_FLAG_LONG_FORMAT;
  // The module's records hold 16 data bytes, or 4096 for what is longer.
  object.capacity =
      message.length <= VEXLO_SHORT_DATA_SIZE ? VEXLO_SHORT_DATA_SIZE : VEXLO_LONG_DATA_SIZE;
  object.dataLength = message.length;
  // The current bytes are lost: the new layout starts from zeros over the whole capacity.
  object.data.assign(object.capacity, 0);
  object.widths.clear();
  for (const DatabaseSignal& signal : message.signals) object.widths.push_back(slotWidth(signal));
  // A copy of its own, so the caller's description need not outlive the object.
  object.database = std::make_shared<const DatabaseMessage>(message);
  object.layoutSource = source;
}

uint32_t hostIndexBase(int kind) {
  // Each kind has a block of 1000: kind 2 starts at 3000, so its position 7 has index 3007.
  // Positions must stay below 1000 or the blocks overlap.
  return 1000u * static_cast<uint32_t>(kind + 1);
}

int objectKindOfMessageKind(int messageKind) {
  switch (messageKind) {
    case VEXLO_MESSAGE_DATABASE:
      return VEXLO_OBJECT_DATABASE_MESSAGE;
    case VEXLO_MESSAGE_OBJECT:
      return VEXLO_OBJECT_MESSAGE_OBJECT;
    case VEXLO_MESSAGE_TRANSMIT:
    case VEXLO_MESSAGE_DEFAULT_BYTES:
      return VEXLO_OBJECT_TRANSMIT_MESSAGE;
    default:
      // Matches no object's kind, so findMessage answers null for an unknown message kind.
      return -1;
  }
}

bool isMessage(const HostObject& object) {
  return object.kind == VEXLO_OBJECT_DATABASE_MESSAGE ||
         object.kind == VEXLO_OBJECT_MESSAGE_OBJECT || object.kind == VEXLO_OBJECT_TRANSMIT_MESSAGE;
}

ProjectDatabase buildProjectDatabase() {
  ProjectDatabase db;
  const std::vector<CatalogueEntry>& entries = catalogueEntries();
  const std::vector<bool> fd = fdNetworks();
  // The objects are pushed in the order of the entries, which lets the second loop pair them by
  // the same i.
  db.objects.reserve(entries.size());
  for (const CatalogueEntry& entry : entries) {
    HostObject object;
    object.kind = entry.kind;
    object.position = entry.position;
    object.name = entry.name;
    object.wideName = utf8ToUtf16(entry.name);
    object.index = hostIndexBase(entry.kind) + static_cast<uint32_t>(entry.position);
    if (entry.kind == VEXLO_OBJECT_NETWORK) {
      object.interface = "can" + std::to_string(entry.position);
      // A position beyond the list of networks throws instead of reading past its end.
      object.fd = fd.at(static_cast<size_t>(entry.position));
    }
    db.objects.push_back(object);
  }
  // Networks first, so that messages find theirs.
  for (size_t i = 0; i < entries.size(); ++i) {
    if (isMessage(db.objects[i])) setUpMessage(db, db.objects[i], entries[i]);
  }
  return db;
}

std::vector<NetworkInterface> projectNetworks(const ProjectDatabase& db) {
  std::vector<NetworkInterface> networks;
  for (const HostObject& object : db.objects) {
    if (object.kind != VEXLO_OBJECT_NETWORK) continue;
    networks.push_back({object.name, object.interface, object.fd, int32_t(object.index)});
  }
  return networks;
}

HostObject* findObject(ProjectDatabase& db, int kind, const std::u16string& name) {
  for (HostObject& object : db.objects) {
    // Kind and name must both match, exactly and with case; of duplicates the first is returned.
    if (object.kind == kind && object.wideName == name) return &object;
  }
  return nullptr;
}

HostObject* findObjectByIndex(ProjectDatabase& db, uint32_t index) {
  for (HostObject& object : db.objects) {
    if (object.index == index) return &object;
  }
  return nullptr;
}

HostObject* findMessage(ProjectDatabase& db, int messageKind, uint32_t index) {
  int kind = objectKindOfMessageKind(messageKind);
  HostObject* object = findObjectByIndex(db, index);
  // An index that belongs to an object of another kind is refused, not just one that does not
  // exist.
  return object != nullptr && object->kind == kind ? object : nullptr;
}

HostObject* findNetwork(ProjectDatabase& db, int32_t network) {
  // A negative number turns into a very large index, which no object has.
  HostObject* object = findObjectByIndex(db, static_cast<uint32_t>(network));
  return object != nullptr && object->kind == VEXLO_OBJECT_NETWORK ? object : nullptr;
}

HostObject* findNetworkByName(ProjectDatabase& db, const std::string& name) {
  for (HostObject& object : db.objects) {
    if (object.kind == VEXLO_OBJECT_NETWORK && object.name == name) return &object;
  }
  return nullptr;
}

// Transmit messages never listen. Of the flags only the extended bit counts, since standard 0x100
// and extended 0x100 are different identifiers; the long format makes no difference.
bool receivesFrame(const HostObject& object, int32_t network, uint32_t id, uint32_t flags) {
  bool listens =
      object.kind == VEXLO_OBJECT_DATABASE_MESSAGE || object.kind == VEXLO_OBJECT_MESSAGE_OBJECT;
  return listens && object.network == network && object.id == id &&
         (object.flags & VEXLO_FLAG_EXTENDED_ID) == (flags & VEXLO_FLAG_EXTENDED_ID);
}

namespace {
// Orders by network, then identifier, then standard before extended. Sorting and searching must
// share this order, or equal_range gives wrong answers.
bool receiverBefore(const ReceiverEntry& a, const ReceiverEntry& b) {
  if (a.network != b.network) return a.network < b.network;
  if (a.id != b.id) return a.id < b.id;
  return a.extended < b.extended;
}
}  // namespace

void indexReceivingMessages(ProjectDatabase& db) {
  db.receivers.clear();
  db.receiverKeys.fill(0);
  for (HostObject& object : db.objects) {
    ReceiverEntry entry;
    entry.network = object.network;
    entry.id = object.id;
    entry.extended = (object.flags & VEXLO_FLAG_EXTENDED_ID) != 0;
    entry.object = &object;
    // The entry is compared with the object it was made from, so only the kind can exclude it.
    if (!receivesFrame(object, entry.network, entry.id, object.flags)) continue;
    db.receivers.push_back(entry);
    unsigned bit = receiverKeyBit(entry.network, entry.id, entry.extended);
    // Bit 130 is bit 2 of word 2. A key whose bit is clear has no listener, so such a frame needs
    // no search.
    db.receiverKeys[bit / 64] |= uint64_t(1) << (bit % 64);
  }
  // Stable, so that messages of one key are visited in the objects' order, as without the index.
  std::stable_sort(db.receivers.begin(), db.receivers.end(), receiverBefore);
  db.receiversIndexed = true;
}

// The range is half-open, and both pointers are equal when nothing listens. It is meaningful only
// after indexReceivingMessages has sorted the entries.
std::pair<const ReceiverEntry*, const ReceiverEntry*> indexedReceivers(const ProjectDatabase& db,
                                                                       int32_t network, uint32_t id,
                                                                       uint32_t flags) {
  ReceiverEntry key;
  key.network = network;
  key.id = id;
  key.extended = (flags & VEXLO_FLAG_EXTENDED_ID) != 0;
  const ReceiverEntry* begin = db.receivers.data();
  const ReceiverEntry* end = begin + db.receivers.size();
  return std::equal_range(begin, end, key, receiverBefore);
}

std::vector<HostObject*> receivingMessages(ProjectDatabase& db, int32_t network, uint32_t id,
                                           uint32_t flags) {
  std::vector<HostObject*> out;
  // The pointers lead into db.objects and hold only as long as that list is not changed.
  forEachReceivingMessage(db, network, id, flags,
                          [&](HostObject& object) { out.push_back(&object); });
  return out;
}

namespace {
// Decodes a message whole; the module asks for its first `count` values.
void decodeDatabaseMessage(const HostObject& message, const uint8_t* data, int dataLength,
                           double* values, uint64_t* raws, int count) {
  if (!message.database) return;
  size_t signals = message.database->signals.size();
  // Sized by the description and not by count, because decodeMessage fills in a value for every
  // signal.
  std::vector<uint64_t> allRaws(signals);
  std::vector<double> allValues(signals);
  decodeMessage(*message.database, data, dataLength, allRaws.data(), allValues.data());
  // Asked for 5 values of a message with 3 signals, it writes three and leaves the last two as the
  // caller had them.
  for (int i = 0; i < count && i < static_cast<int>(signals); ++i) {
    if (values) values[i] = allValues[i];
    if (raws) raws[i] = allRaws[i];
  }
}
}  // namespace

void decodePhysical(const HostObject& message, const uint8_t* data, int dataLength, double* values,
                    int count) {
  // The null array tells the shared decoder which of the two results is not wanted.
  decodeDatabaseMessage(message, data, dataLength, values, nullptr, count);
}

void decodeRaw(const HostObject& message, const uint8_t* data, int dataLength, uint64_t* raws,
               int count) {
  decodeDatabaseMessage(message, data, dataLength, nullptr, raws, count);
}

void encodePhysical(const HostObject& message, const double* values, int count, uint8_t* data,
                    int dataLength) {
  // Exactly one of the two arrays is given, here the physical values and in encodeRaw the raw
  // ones. Without a description the bytes stay unchanged.
  if (message.database) encodeMessage(*message.database, values, nullptr, count, data, dataLength);
}

void encodeRaw(const HostObject& message, const uint64_t* raws, int count, uint8_t* data,
               int dataLength) {
  if (message.database) encodeMessage(*message.database, nullptr, raws, count, data, dataLength);
}

// Writes one signal into the message's own current bytes. A physical value takes precedence over
// raw, which is ignored when one is given.
void encodeSignal(HostObject& message, int signal, const double* physical, uint64_t raw) {
  if (!message.database) return;
  // The signal number is not checked, so it must lie within the description's signals.
  const DatabaseSignal& layout = message.database->signals[signal];
  ::encodeRaw(layout, physical ? rawOfPhysical(layout, *physical) : raw, message.data.data(),
              message.dataLength);
}
