// The operations of database messages and long message objects, written once. Every generated
// accessor of a database message, of the message object and of the transmit message is a one-line
// call into a template below, parameterised by the object's ObjectIndex variable (read at every
// call), its raw widths (and through them N) and its record type (and through it the data
// capacity).
//
// The templates only pick the record's fields and allocate the value arrays of exactly N elements
// on the stack; the behaviour lives in the non-template functions of message_objects.cpp.
#pragma once

#include <cstddef>
#include <cstdint>

#include "vexlo/catalogue.h"
#include "vexlo/host_table.h"

namespace vexlo {

// Pointers to the fields of one message record: the MessageRecord or LongMessageRecord fields,
// HostBlock and HostExtra. `capacity` is the size of Data (16 or 4096).
struct MessageFields {
  int32_t* network;
  uint32_t* id;
  int64_t* hostValue64;
  int32_t* hostValue32;
  int32_t* dataLength;
  uint32_t* flags;
  uint8_t* data;
  uint8_t* dataShadow;
  void* hostBlock;
  void* hostExtra;
  int32_t capacity;
};

template <class Record>
MessageFields messageFieldsOf(Record* record) {
  return {&record->Network,
          &record->Id,
          &record->HostValue64,
          &record->HostValue32,
          &record->DataLength,
          &record->Flags,
          record->Data,
          record->DataShadow,
          record->HostBlock,
          record->HostExtra,
          static_cast<int32_t>(sizeof record->Data)};
}

template <class Record>
unsigned char* signalSlotsOf(Record* record) {
  return reinterpret_cast<unsigned char*>(record) + offsetof(Record, Signal0);
}
template <class Record>
const unsigned char* signalSlotsOf(const Record* record) {
  return reinterpret_cast<const unsigned char*>(record) + offsetof(Record, Signal0);
}

// --- The behaviour, written once (message_objects.cpp). ---

// hostObjectInit with the sixteen arguments of every load, then all `capacity` bytes of
// Data into DataShadow. `values` is null and `count` 0 for an object without signals.
void loadMessageRecord(int32_t messageKind, ObjectIndex index, const MessageFields& fields,
                       double* values, int32_t count, int32_t* actualCount);
// The identifier mask, the last step of every _Init.
void maskLoadedId(const MessageFields& fields);
// _Init of a database message with signals, with the caller's arrays of `count` elements.
void loadSignalMessage(ObjectIndex index, const MessageFields& fields, unsigned char* slots,
                       const uint8_t* widths, int32_t count, double* dValues, uint64_t* nRawValues);
void loadPlainMessage(int32_t messageKind, ObjectIndex index, const MessageFields& fields);

void readPhysicalValues(const unsigned char* slots, int32_t count, double* out);
void readRawValues(const unsigned char* slots, const uint8_t* widths, int32_t count, uint64_t* out);

// True when a byte of the first `span` bytes of Data differs from DataShadow. The span is cut to
// 0..capacity, so that a DataLength outside it never reads past the record.
bool dataChangedWithin(const MessageFields& fields, int32_t span);
// hostObjectSetData with Data and DataLength.
void handChangedData(ObjectIndex index, const MessageFields& fields);

int32_t transmitPhysical(int32_t messageKind, ObjectIndex index, const MessageFields& fields,
                         const double* values, int32_t count);
int32_t transmitRaw(int32_t messageKind, ObjectIndex index, const MessageFields& fields,
                    const uint64_t* rawValues, int32_t count);

// hostObjectEncode / hostObjectEncodeRaw; on success DataShadow takes all of Data. 1 or 0.
int32_t encodePhysical(ObjectIndex index, const MessageFields& fields, const double* values,
                       int32_t count);
int32_t encodeRaw(ObjectIndex index, const MessageFields& fields, const uint64_t* rawValues,
                  int32_t count);

// Message kind 4, the transmit message's index, eight zero bytes, length 8, network 0.
int32_t transmitDefaultBytes(ObjectIndex index);

// --- Database messages with signals (N = number of raw widths). ---

template <int N, class Record>
void dbMessageInit(ObjectIndex index, const uint8_t (&widths)[N], Record* record) {
  double dValues[N];
  uint64_t nRawValues[N];
  loadSignalMessage(index, messageFieldsOf(record), signalSlotsOf(record), widths, N, dValues,
                    nRawValues);
}

template <int N, class Record>
void dbMessageGetRawValues(const uint8_t (&widths)[N], const Record* record, uint64_t* values) {
  readRawValues(signalSlotsOf(record), widths, N, values);
}

template <int N, class Record>
void dbMessageGetPhysicalValues(const uint8_t (&)[N], const Record* record, double* values) {
  readPhysicalValues(signalSlotsOf(record), N, values);
}

// Changed bytes within the first DataLength bytes are handed over first, and the record reloaded.
template <int N, class Record>
int32_t dbMessageTransmit(ObjectIndex index, const uint8_t (&widths)[N], Record* record) {
  const MessageFields fields = messageFieldsOf(record);
  if (dataChangedWithin(fields, *fields.dataLength)) {
    handChangedData(index, fields);
    dbMessageInit(index, widths, record);
  }
  double dArray[N];
  readPhysicalValues(signalSlotsOf(record), N, dArray);
  return transmitPhysical(VEXLO_MESSAGE_DATABASE, index, fields, dArray, N);
}

// Changed bytes anywhere in the capacity are handed over first, and the record reloaded.
template <int N, class Record>
int32_t dbMessageTransmitRaw(ObjectIndex index, const uint8_t (&widths)[N], Record* record) {
  const MessageFields fields = messageFieldsOf(record);
  if (dataChangedWithin(fields, fields.capacity)) {
    handChangedData(index, fields);
    dbMessageInit(index, widths, record);
  }
  uint64_t nRawValues[N];
  readRawValues(signalSlotsOf(record), widths, N, nRawValues);
  return transmitRaw(VEXLO_MESSAGE_DATABASE, index, fields, nRawValues, N);
}

template <int N, class Record>
int32_t dbMessageUpdateBytesFromRaw(ObjectIndex index, const uint8_t (&widths)[N], Record* record) {
  uint64_t nRawValues[N];
  readRawValues(signalSlotsOf(record), widths, N, nRawValues);
  return encodeRaw(index, messageFieldsOf(record), nRawValues, N);
}

template <int N, class Record>
int32_t dbMessageUpdateBytesFromPhysical(ObjectIndex index, const uint8_t (&)[N], Record* record) {
  double dArray[N];
  readPhysicalValues(signalSlotsOf(record), N, dArray);
  return encodePhysical(index, messageFieldsOf(record), dArray, N);
}

// --- Database messages without signals: no comparison, no reload. ---

template <class Record>
void dbMessageInit(ObjectIndex index, Record* record) {
  loadPlainMessage(VEXLO_MESSAGE_DATABASE, index, messageFieldsOf(record));
}

template <class Record>
int32_t dbMessageTransmit(ObjectIndex index, Record* record) {
  return transmitPhysical(VEXLO_MESSAGE_DATABASE, index, messageFieldsOf(record), nullptr, 0);
}

template <class Record>
int32_t dbMessageTransmitRaw(ObjectIndex index, Record* record) {
  return transmitRaw(VEXLO_MESSAGE_DATABASE, index, messageFieldsOf(record), nullptr, 0);
}

// --- The message object (kind 1) and the transmit message (kind 2). ---

template <class Record>
void longObjectInit(int32_t messageKind, ObjectIndex index, Record* record) {
  loadPlainMessage(messageKind, index, messageFieldsOf(record));
}

template <class Record>
int32_t longObjectTransmit(int32_t messageKind, ObjectIndex index, Record* record) {
  return transmitPhysical(messageKind, index, messageFieldsOf(record), nullptr, 0);
}

template <class Record>
int32_t longObjectTransmitRaw(int32_t messageKind, ObjectIndex index, Record* record) {
  return transmitRaw(messageKind, index, messageFieldsOf(record), nullptr, 0);
}

}  // namespace vexlo
