// The entries on the project's objects and messages, and the frames that they send.
#include <algorithm>
#include <cstring>
#include <vector>

#include "core/entries/entry_call.h"
#include "core/entries/host_entries.h"
#include "core/entries/trace_text.h"
#include "core/record_check.h"
#include "core/transmission.h"
#include "text/text.h"
#include "vexlo/catalogue.h"
#include "vexlo/records.h"

namespace {
// A zero or negative length gives an empty string, so the trace line never reads bytes for it.
std::string describeData(const uint8_t* data, int32_t length) {
  return length > 0 ? hexBytes(data, length) : std::string();
}

// Both transmit entries: the values are encoded into a copy of the data, which goes out under the
// message's identifier and flags.
int32_t transmitObject(HostCore& core, const char* entry, HostObject& message, int32_t messageKind,
                       const uint8_t* data, int32_t dataLength, int32_t network,
                       const double* values, const uint64_t* raws, int32_t count) {
  // Encoding works on this copy, so neither the module's const buffer nor the bytes stored in the
  // message change when a frame is sent.
  std::vector<uint8_t> frame;
  // For this kind the data, length, values and raws of the call are all ignored, and no length
  // check is needed because nothing is read from the module.
  if (messageKind == VEXLO_MESSAGE_DEFAULT_BYTES) {
    // The transmit message as the project defines it, whatever the module passed.
    frame.assign(message.data.begin(), message.data.begin() + message.dataLength);
    // The network argument is replaced too: the frame goes out on the network that the project
    // gives the message.
    network = message.network;
  } else {
    // The check must come before the copy below, which reads dataLength bytes from the module. A
    // null pointer is accepted with length 0, which starts an empty frame.
    if (dataLength < 0 || dataLength > message.capacity || (dataLength > 0 && !data)) {
      noteOnce(core, format("%s: data length %d of %s is outside 0 to %d", entry, dataLength,
                            message.name.c_str(), message.capacity));
      // Nothing is sent after a refusal, and the module sees it as result 0.
      return 0;
    }
    // Signals that the values below do not cover keep the bits that the module passed here.
    frame.assign(data, data + dataLength);
    // Each caller passes null for one of the two arrays, so at most one encoding runs. It is given
    // the module's length, not the database length, because the frame still has only dataLength
    // bytes at this point.
    if (values) encodePhysical(message, values, count, frame.data(), dataLength);
    if (raws) encodeRaw(message, raws, count, frame.data(), dataLength);
    // A database message goes out with its database's length, zeros after the module's bytes.
    if (message.database) frame.resize(message.database->length, 0);
  }
  // The length comes from the frame, not from dataLength, since the resize may have changed it.
  // With a database length of 8, a call with 3 bytes sends 8, the last 5 of them zero; a call with
  // 10 bytes would send the first 8.
  return sendMessage(core, entry, network, message.id, message.flags, frame.data(),
                     static_cast<int32_t>(frame.size()));
}

// Both encode entries: 1 when the message has exactly `count` signals and the data was written.
int32_t encodeObject(const HostObject& message, const double* values, const uint64_t* raws,
                     int32_t count, uint8_t* data, int32_t dataLength, std::string& outcome) {
  // A wrong count is refused rather than cut: a message with 3 signals takes neither 2 nor 4
  // values. With count 0 both arrays may be null. All checks come before the encoding, so a
  // refused call leaves the module's buffer untouched. Unlike the transmit path, a refusal adds no
  // note and shows only as result 0.
  if (count != static_cast<int32_t>(message.widths.size()) || dataLength < 0 ||
      dataLength > message.capacity || (dataLength > 0 && data == nullptr) ||
      (count > 0 && values == nullptr && raws == nullptr)) {
    return 0;
  }
  // The signals are written into the bytes already in the module's buffer, which is not cleared
  // here first.
  if (values) encodePhysical(message, values, count, data, dataLength);
  if (raws) encodeRaw(message, raws, count, data, dataLength);
  // The buffer is an output, so the encoded bytes are shown as the outcome instead of among the
  // arguments.
  outcome = describeData(data, dataLength);
  return 1;
}
}  // namespace

namespace host_entries {

// Sends by network and identifier alone, without looking up a message of the project. That is why
// it goes through runEntry and not runMessageEntry.
int32_t VEXLO_CALL hostTransmitMessage(HostContext context, int32_t network, uint32_t id,
                                       int32_t dataLength, uint32_t flags, const uint8_t* data) {
  // The same name heads the trace line and is handed to sendMessage, so both speak of the same
  // entry.
  const char* entry = "hostTransmitMessage";
  return runEntry(
      context, entry,
      [&](HostCore& core) {
        return format("network %s, id 0x%X, length %d, flags 0x%X, data %s",
                      describeNetwork(core.db, network).c_str(), id, dataLength, flags,
                      describeData(data, dataLength).c_str());
      },
      [&](HostCore& core, std::string&) {
        // The module's arguments are passed on as they came; the length and the pointer are not
        // checked at this level.
        return sendMessage(core, entry, network, id, flags, data, dataLength);
      });
}

// Sends a message with physical values. The network argument counts for every kind except
// VEXLO_MESSAGE_DEFAULT_BYTES, where transmitObject takes the message's own.
int32_t VEXLO_CALL hostObjectTransmit(HostContext context, int32_t messageKind, uint32_t index,
                                      const uint8_t* data, int32_t dataLength, int32_t network,
                                      const double* values, int32_t count) {
  const char* entry = "hostObjectTransmit";
  return runMessageEntry(
      context, entry, messageKind, index,
      [&](HostCore& core) {
        return format("kind %d, index %s, data %s, length %d, network %s, values %s, count %d",
                      messageKind, describeIndex(core.db, index).c_str(),
                      describeData(data, dataLength).c_str(), dataLength,
                      describeNetwork(core.db, network).c_str(), listDoubles(values, count).c_str(),
                      count);
      },
      [&](HostCore& core, HostObject& message, std::string&) {
        // The null stands for the raw values, so transmitObject encodes only the physical ones.
        return transmitObject(core, entry, message, messageKind, data, dataLength, network, values,
                              nullptr, count);
      });
}

// The counterpart of hostObjectTransmit for raw signal values. Both share transmitObject, so
// length checks, padding and the handling of the default bytes stay the same for the two.
int32_t VEXLO_CALL hostObjectTransmitRaw(HostContext context, int32_t messageKind, uint32_t index,
                                         const uint8_t* data, int32_t dataLength, int32_t network,
                                         const uint64_t* rawValues, int32_t count) {
  const char* entry = "hostObjectTransmitRaw";
  return runMessageEntry(
      context, entry, messageKind, index,
      [&](HostCore& core) {
        return format("kind %d, index %s, data %s, length %d, network %s, raws %s, count %d",
                      messageKind, describeIndex(core.db, index).c_str(),
                      describeData(data, dataLength).c_str(), dataLength,
                      describeNetwork(core.db, network).c_str(), listRaws(rawValues, count).c_str(),
                      count);
      },
      [&](HostCore& core, HostObject& message, std::string&) {
        return transmitObject(core, entry, message, messageKind, data, dataLength, network, nullptr,
                              rawValues, count);
      });
}

// Looks up an object by kind and name and gives back its index, with which the module addresses it
// in later calls.
int32_t VEXLO_CALL hostFindObject(HostContext context, int32_t objectKind, const VexloWChar* name,
                                  ObjectIndex* index) {
  // Declared outside both lambdas because the body fills it and the argument text reads it
  // afterwards. This relies on runEntry asking for the arguments only after the body has run.
  std::u16string wide;
  return runEntry(
      context, "hostFindObject",
      [&](HostCore&) { return format("kind %d, ", objectKind) + quoted(utf16ToUtf8(wide)); },
      [&](HostCore& core, std::string& outcome) -> int32_t {
        wide = wideText(name);
        HostObject* object = findObject(core.db, objectKind, wide);
        // While binding, hits and misses alike are recorded in call order. addressedMessage later
        // uses these records to name an object that the module uses although it was not found.
        if (core.binding) core.bound.push_back({objectKind, utf16ToUtf8(wide), object != nullptr});
        if (object == nullptr) {
          // Names missed while binding are told in one line after the initialisation.
          if (!core.binding) {
            // Outside the binding phase no summary follows, so the miss is noted at once.
            noteOnce(core, format("hostFindObject: the project has no object of kind %d named ",
                                  objectKind) +
                               quoted(utf16ToUtf8(wide)));
          }
          outcome = "not found";
          // The module's index variable is not written on a miss and keeps the value it had before
          // the call.
          return 0;
        }
        // A null index pointer is allowed and turns the call into a plain test of whether the
        // object exists.
        if (index != nullptr) *index = static_cast<ObjectIndex>(object->index);
        outcome = format("index %u", object->index);
        return 1;
      });
}

// Loads a message's record into the module's variables. Each output pointer may be null and is
// then skipped, so the module can ask for just the parts it needs.
int32_t VEXLO_CALL hostObjectInit(HostContext context, int32_t messageKind, uint32_t index,
                                  void* hostBlock, int32_t* network, int32_t* dataLength,
                                  int32_t capacity, void* hostExtra, uint32_t* id, uint32_t* flags,
                                  uint8_t* data, double* values, int32_t valueCapacity,
                                  int32_t* countWritten, int64_t* hostValue64,
                                  int32_t* hostValue32) {
  const char* entry = "hostObjectInit";
  return runMessageEntry(
      context, entry, messageKind, index,
      [&](HostCore& core) {
        return format("kind %d, index %s, capacity %d, values %s, value capacity %d", messageKind,
                      describeIndex(core.db, index).c_str(), capacity, values ? "given" : "null",
                      valueCapacity);
      },
      [&](HostCore& core, HostObject& message, std::string& outcome) -> int32_t {
        // The defined bytes of a transmit message are something to send, not a record to load.
        if (messageKind == VEXLO_MESSAGE_DEFAULT_BYTES) {
          noteOnce(core, format("%s: message kind %d loads no record", entry, messageKind));
          // This return comes before the first write, so none of the module's outputs change.
          return 0;
        }
        // The reported length never exceeds the module's buffer and is never negative: 8 data
        // bytes with capacity 4 give 4, and capacity -1 gives 0.
        int32_t length = std::min<int32_t>(message.dataLength, std::max<int32_t>(capacity, 0));
        // The two host areas are cleared to their full fixed sizes, so the module must provide at
        // least that much room behind each pointer.
        if (hostBlock) std::memset(hostBlock, 0, VEXLO_HOST_BLOCK_SIZE);
        if (hostExtra) std::memset(hostExtra, 0, VEXLO_HOST_EXTRA_SIZE);
        if (network) *network = message.network;
        if (dataLength) *dataLength = length;
        if (id) *id = message.id;
        if (flags) *flags = message.flags;
        if (data && capacity > 0) {
          // Copies by capacity, not by current data length, so bytes past the length arrive too. A
          // 64-byte buffer for a message of capacity 8 gets 8 bytes and 56 zeros; a 4-byte buffer
          // gets the first 4. The copy relies on message.data holding at least message.capacity
          // bytes.
          int32_t copied = std::min<int32_t>(capacity, message.capacity);
          std::memcpy(data, message.data.data(), copied);
          std::memset(data + copied, 0, capacity - copied);
        }
        // Without a value array its capacity counts as 0 for the check, whatever number the module
        // passed.
        checkLoadedRecord(core, entry, message, capacity, values ? valueCapacity : 0);
        int32_t signals = static_cast<int32_t>(message.widths.size());
        // Decodes from the message's own bytes, not from the module's copy, so a small data buffer
        // does not cut off signals. At most valueCapacity values are written.
        if (values && valueCapacity > 0) {
          decodePhysical(message, message.data.data(), message.dataLength, values,
                         std::min(valueCapacity, signals));
        }
        // This is the number of signals in the message, not of values stored: 10 signals with room
        // for 4 store 4 values and report 10.
        if (countWritten) *countWritten = signals;
        if (hostValue64) *hostValue64 = 0;
        if (hostValue32) *hostValue32 = 0;
        outcome = format("network %s, length %d, id 0x%X, flags 0x%X, data %s, %d signals",
                         describeNetwork(core.db, message.network).c_str(), length, message.id,
                         message.flags, hexBytes(message.data.data(), length).c_str(), signals);
        return 1;
      });
}

// Reads the raw signal values from the message's current bytes, so it sees what hostObjectSetData
// stored before.
int32_t VEXLO_CALL hostObjectRawValues(HostContext context, int32_t messageKind, uint32_t index,
                                       uint64_t* rawValues, int32_t capacity,
                                       int32_t* countWritten) {
  return runMessageEntry(
      context, "hostObjectRawValues", messageKind, index,
      [&](HostCore& core) {
        return format("kind %d, index %s, capacity %d", messageKind,
                      describeIndex(core.db, index).c_str(), capacity);
      },
      [&](HostCore&, HostObject& message, std::string& outcome) -> int32_t {
        int32_t signals = static_cast<int32_t>(message.widths.size());
        // A negative capacity counts as 0, and a larger one is limited to the signals that exist:
        // 3 signals with capacity 8 decode 3.
        int32_t count = std::min(std::max<int32_t>(capacity, 0), signals);
        if (rawValues) {
          decodeRaw(message, message.data.data(), message.dataLength, rawValues, count);
        }
        // The full signal count is reported even if fewer values fit. A call with a null array can
        // therefore ask for the size first.
        if (countWritten) *countWritten = signals;
        // Only the values just decoded are listed; a null array shows as "null".
        outcome = listRaws(rawValues, rawValues ? count : 0);
        return 1;
      });
}

// Finds a message's name by its identifier. Searching follows the order of the project's objects,
// and the first match wins.
int32_t VEXLO_CALL hostMessageName(HostContext context, uint32_t id, int32_t secondKey,
                                   VexloWChar* buffer, int32_t capacity) {
  return runEntry(
      context, "hostMessageName",
      [&](HostCore&) { return format("id 0x%X, key %d, capacity %d", id, secondKey, capacity); },
      [&](HostCore& core, std::string& outcome) -> int32_t {
        ProjectDatabase& db = core.db;
        // The second key narrows the search to one network when it names one.
        bool byNetwork = findNetwork(db, secondKey) != nullptr;
        for (const HostObject& object : db.objects) {
          // A second key that names no network is ignored, so the search then covers the messages
          // of every network.
          if (!isMessage(object) || (byNetwork && object.network != secondKey)) continue;
          // An extended identifier is also found by its masked form.
          uint32_t masked = object.id & VEXLO_EXTENDED_ID_MASK;
          // A masked form of 0 is left out, so an identifier that is 0 after masking is found only
          // by its full value and does not answer a search for 0.
          if (object.id == id || (masked != 0 && masked == id)) {
            writeWide(utf8ToUtf16(object.name), buffer, capacity);
            outcome = quoted(object.name);
            return 1;
          }
        }
        // Without a match the name buffer stays as it was.
        return 0;
      });
}

// Replaces the stored bytes of a message; nothing is sent. Later loads and raw reads of the same
// message start from these bytes.
int32_t VEXLO_CALL hostObjectSetData(HostContext context, int32_t messageKind, uint32_t index,
                                     const uint8_t* data, int32_t dataLength) {
  const char* entry = "hostObjectSetData";
  return runMessageEntry(
      context, entry, messageKind, index,
      [&](HostCore& core) {
        return format("kind %d, index %s, data %s, length %d", messageKind,
                      describeIndex(core.db, index).c_str(), describeData(data, dataLength).c_str(),
                      dataLength);
      },
      [&](HostCore& core, HostObject& message, std::string&) -> int32_t {
        // Refusing before the first write keeps the old bytes and the old length together.
        if (dataLength < 0 || dataLength > message.capacity || (dataLength > 0 && !data)) {
          noteOnce(core, format("%s: data length %d of %s is outside 0 to %d", entry, dataLength,
                                message.name.c_str(), message.capacity));
          return 0;
        }
        // Clears everything first, so a shorter record leaves no old bytes behind: after 8 bytes,
        // storing 3 makes the other 5 zero. Decoding and record loads can look beyond the current
        // length.
        std::fill(message.data.begin(), message.data.end(), 0);
        // Length 0 may come with a null pointer, which memcpy must not be given even for zero
        // bytes.
        if (dataLength) std::memcpy(message.data.data(), data, dataLength);
        message.dataLength = dataLength;
        return 1;
      });
}

// Encodes physical values into the module's own buffer. The message serves only as the description
// of the signals, and its stored bytes stay unchanged.
int32_t VEXLO_CALL hostObjectEncode(HostContext context, int32_t messageKind, uint32_t index,
                                    const double* values, int32_t count, uint8_t* data,
                                    int32_t dataLength) {
  return runMessageEntry(
      context, "hostObjectEncode", messageKind, index,
      [&](HostCore& core) {
        return format("kind %d, index %s, values %s, count %d, length %d", messageKind,
                      describeIndex(core.db, index).c_str(), listDoubles(values, count).c_str(),
                      count, dataLength);
      },
      [&](HostCore&, HostObject& message, std::string& outcome) {
        return encodeObject(message, values, nullptr, count, data, dataLength, outcome);
      });
}

// Does the same with raw values; encodeObject applies the same checks to both entries.
int32_t VEXLO_CALL hostObjectEncodeRaw(HostContext context, int32_t messageKind, uint32_t index,
                                       const uint64_t* rawValues, int32_t count, uint8_t* data,
                                       int32_t dataLength) {
  return runMessageEntry(
      context, "hostObjectEncodeRaw", messageKind, index,
      [&](HostCore& core) {
        return format("kind %d, index %s, raws %s, count %d, length %d", messageKind,
                      describeIndex(core.db, index).c_str(), listRaws(rawValues, count).c_str(),
                      count, dataLength);
      },
      [&](HostCore&, HostObject& message, std::string& outcome) {
        return encodeObject(message, nullptr, rawValues, count, data, dataLength, outcome);
      });
}

}  // namespace host_entries
