/*
 * Moves message records between user logic and the host's service table. A load lets the host fill
 * the record's fields, copies Data into DataShadow, spreads the signal values over the slots and
 * masks the identifier last. The shadow is how later calls notice that user logic edited Data: the
 * transmit templates for messages with signals compare the two, hand changed bytes to the host and
 * load again before sending. Encoding runs the other way, from signal values to Data, and brings
 * the shadow along on success. The functions keep no state of their own; they work on the record
 * through MessageFields and on the host through hostServices and hostContext.
 */
#include "database/message_objects.h"

#include <cstring>

#include "host/host_services.h"
#include "host/id_mask.h"

namespace vexlo {

namespace {

// The slot of signal i holds a VexloSignal<W> of the signal's width W.
template <class Slot>
Slot* slotAt(unsigned char* slots, int32_t i) {
  // The stride is the same for every width, so slot i is found without knowing the widths of the
  // slots before it.
  return reinterpret_cast<Slot*>(slots + static_cast<size_t>(i) * VEXLO_SIGNAL_SLOT_SIZE);
}
template <class Slot>
const Slot* slotAt(const unsigned char* slots, int32_t i) {
  return reinterpret_cast<const Slot*>(slots + static_cast<size_t>(i) * VEXLO_SIGNAL_SLOT_SIZE);
}

// The low `width` bits of the host's raw value; the higher bits are dropped.
void storeRawValue(unsigned char* slots, int32_t i, uint8_t width, uint64_t raw) {
  // A width of 8 turns 0x1FF into 0xFF. Any width other than 8, 16 or 32 is stored as 64 bits.
  switch (width) {
    case 8:
      slotAt<VexloSignal8>(slots, i)->RawValue = static_cast<uint8_t>(raw);
      break;
    case 16:
      slotAt<VexloSignal16>(slots, i)->RawValue = static_cast<uint16_t>(raw);
      break;
    case 32:
      slotAt<VexloSignal32>(slots, i)->RawValue = static_cast<uint32_t>(raw);
      break;
    default:
      slotAt<VexloSignal64>(slots, i)->RawValue = raw;
      break;
  }
}

// Zero-extended, never sign-extended.
uint64_t loadRawValue(const unsigned char* slots, int32_t i, uint8_t width) {
  // The width must be the one the slot was stored with, since it selects the slot type; a 16-bit
  // 0x8000 comes back as 32768.
  switch (width) {
    case 8:
      return slotAt<VexloSignal8>(slots, i)->RawValue;
    case 16:
      return slotAt<VexloSignal16>(slots, i)->RawValue;
    case 32:
      return slotAt<VexloSignal32>(slots, i)->RawValue;
    default:
      return slotAt<VexloSignal64>(slots, i)->RawValue;
  }
}

// PhysicalValue is the first member of every slot type, so the slot's address is its address.
double* physicalAt(unsigned char* slots, int32_t i) {
  return reinterpret_cast<double*>(slots + static_cast<size_t>(i) * VEXLO_SIGNAL_SLOT_SIZE);
}
const double* physicalAt(const unsigned char* slots, int32_t i) {
  return reinterpret_cast<const double*>(slots + static_cast<size_t>(i) * VEXLO_SIGNAL_SLOT_SIZE);
}

void refreshShadow(const MessageFields& fields) {
  // Copies the whole capacity, not just DataLength bytes, because the raw transmit compares the
  // whole capacity and would take stale bytes at the end for an edit.
  std::memcpy(fields.dataShadow, fields.data, static_cast<size_t>(fields.capacity));
}

}  // namespace

void loadMessageRecord(int32_t messageKind, ObjectIndex index, const MessageFields& fields,
                       double* values, int32_t count, int32_t* actualCount) {
  hostServices.hostObjectInit(hostContext, messageKind, hostIndexOf(index), fields.hostBlock,
                              fields.network, fields.dataLength, fields.capacity, fields.hostExtra,
                              fields.id, fields.flags, fields.data, values, count, actualCount,
                              fields.hostValue64, fields.hostValue32);
  // Has to follow the host call, which receives Data to fill. Copied earlier, the shadow would
  // hold the old bytes and the next comparison would report the host's own data as a change.
  refreshShadow(fields);
}

// Needs Flags as well as Id, so it runs only after the host call that receives both.
void maskLoadedId(const MessageFields& fields) {
  *fields.id = maskedId(*fields.id, *fields.flags);
}

void loadSignalMessage(ObjectIndex index, const MessageFields& fields, unsigned char* slots,
                       const uint8_t* widths, int32_t count, double* dValues,
                       uint64_t* nRawValues) {
  for (int32_t i = 0; i < count; ++i) {
    // Zeroed so that an element the host leaves unwritten reaches its slot as 0 and not as
    // whatever was on the stack.
    dValues[i] = 0.0;
    nRawValues[i] = 0;
  }
  // Handed to the host twice; neither preset nor read.
  int32_t iActualSignalMaxCount;
  loadMessageRecord(VEXLO_MESSAGE_DATABASE, index, fields, dValues, count, &iActualSignalMaxCount);
  for (int32_t i = 0; i < count; ++i) *physicalAt(slots, i) = dValues[i];
  // Physical and raw values come from two separate calls; each fills its own array, and both end
  // up in the same slots.
  hostServices.hostObjectRawValues(hostContext, VEXLO_MESSAGE_DATABASE, hostIndexOf(index),
                                   nRawValues, count, &iActualSignalMaxCount);
  for (int32_t i = 0; i < count; ++i) storeRawValue(slots, i, widths[i], nRawValues[i]);
  maskLoadedId(fields);
}

void loadPlainMessage(int32_t messageKind, ObjectIndex index, const MessageFields& fields) {
  // The call needs somewhere to put the count; with no signals there is nothing to do with it.
  int32_t iActualSignalMaxCount;
  loadMessageRecord(messageKind, index, fields, nullptr, 0, &iActualSignalMaxCount);
  maskLoadedId(fields);
}

void readPhysicalValues(const unsigned char* slots, int32_t count, double* out) {
  // The host takes a plain array of doubles, while in the record the values lie one slot apart.
  for (int32_t i = 0; i < count; ++i) out[i] = *physicalAt(slots, i);
}

void readRawValues(const unsigned char* slots, const uint8_t* widths, int32_t count,
                   uint64_t* out) {
  for (int32_t i = 0; i < count; ++i) out[i] = loadRawValue(slots, i, widths[i]);
}

// The span decides which edits count. With DataLength 8 and a capacity of 16, an edit of Data[10]
// is missed by the physical transmit, which passes 8, but found by the raw one, which passes 16.
bool dataChangedWithin(const MessageFields& fields, int32_t span) {
  // DataLength outside 0..capacity is the caller's fault; cut here so that the
  // comparison never reads past the record. The host still receives DataLength unchanged.
  if (span <= 0) return false;
  if (span > fields.capacity) span = fields.capacity;
  // Negative spans have already returned; cast to size_t, -1 would become a huge length.
  return std::memcmp(fields.data, fields.dataShadow, static_cast<size_t>(span)) != 0;
}

void handChangedData(ObjectIndex index, const MessageFields& fields) {
  // Leaves the shadow as it is; the transmit templates reload the record right after, which renews
  // it. That reload also overwrites every signal slot, so signal values set together with edited
  // bytes are replaced.
  hostServices.hostObjectSetData(hostContext, VEXLO_MESSAGE_DATABASE, hostIndexOf(index),
                                 fields.data, *fields.dataLength);
}

int32_t transmitPhysical(int32_t messageKind, ObjectIndex index, const MessageFields& fields,
                         const double* values, int32_t count) {
  // Length and network are read through the pointers at this moment, so after a reload the
  // reloaded values are sent although the caller built `fields` before it.
  return hostServices.hostObjectTransmit(hostContext, messageKind, hostIndexOf(index), fields.data,
                                         *fields.dataLength, *fields.network, values, count);
}

int32_t transmitRaw(int32_t messageKind, ObjectIndex index, const MessageFields& fields,
                    const uint64_t* rawValues, int32_t count) {
  return hostServices.hostObjectTransmitRaw(hostContext, messageKind, hostIndexOf(index),
                                            fields.data, *fields.dataLength, *fields.network,
                                            rawValues, count);
}

int32_t encodePhysical(ObjectIndex index, const MessageFields& fields, const double* values,
                       int32_t count) {
  // On 0 the shadow stays untouched, so any difference between it and Data remains visible to the
  // next comparison.
  if (hostServices.hostObjectEncode(hostContext, VEXLO_MESSAGE_DATABASE, hostIndexOf(index), values,
                                    count, fields.data, *fields.dataLength) == 0) {
    return 0;
  }
  // Without this the next transmit would take the encoded bytes for an edit by user logic and
  // reload the record over its signal values.
  refreshShadow(fields);
  return 1;
}

int32_t encodeRaw(ObjectIndex index, const MessageFields& fields, const uint64_t* rawValues,
                  int32_t count) {
  if (hostServices.hostObjectEncodeRaw(hostContext, VEXLO_MESSAGE_DATABASE, hostIndexOf(index),
                                       rawValues, count, fields.data, *fields.dataLength) == 0) {
    return 0;
  }
  // As in encodePhysical, the shadow follows only a successful encode.
  refreshShadow(fields);
  return 1;
}

int32_t transmitDefaultBytes(ObjectIndex index) {
  // There is no record here, so no shadow, reload or identifier mask is involved; the bytes exist
  // only for the duration of the call.
  uint8_t bt_DefaultBytes[8] = {0, 0, 0, 0, 0, 0, 0, 0};
  return hostServices.hostObjectTransmit(hostContext, VEXLO_MESSAGE_DEFAULT_BYTES,
                                         hostIndexOf(index), bt_DefaultBytes, 8, 0, nullptr, 0);
}

}  // namespace vexlo
