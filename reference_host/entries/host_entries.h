// The entries of the host's table that the module may call, in table order. Each checks the
// HostContext, serves the call from the project under the host's lock, and traces it.
#pragma once

#include "vexlo/host_table.h"

// value_access.cpp: the values of objects, kept in the host's value store.
int32_t VEXLO_CALL hostValueAccess(HostContext context, int32_t code, uint32_t index, void* buffer);

// window_entries.cpp: the output window, commands and panels.
int32_t VEXLO_CALL hostPrint(HostContext context, const VexloWChar* text, int32_t zero1,
                             int32_t zero2);
// The answer goes back through `response` and `capacity`. An unknown command gives an empty answer
// and the result 0.
int32_t VEXLO_CALL hostCommand(HostContext context, const VexloWChar* command, VexloWChar* response,
                               int32_t capacity);
// Hands both names to the value store and returns 1; neither name is checked against the project.
int32_t VEXLO_CALL hostWindowPanel(HostContext context, const VexloWChar* windowName,
                                   const VexloWChar* panelName);
// `value` is untyped, so `valueKind` decides whether it may be read: only a non-null pointer of
// kind VEXLO_PANEL_VALUE_TEXT is.
int32_t VEXLO_CALL hostPanelControl(HostContext context, const VexloWChar* panelName,
                                    const VexloWChar* controlTag, int32_t valueKind,
                                    const void* value);

// message_entries.cpp: the project's objects and messages, and frames sent on its networks.
int32_t VEXLO_CALL hostTransmitMessage(HostContext context, int32_t network, uint32_t id,
                                       int32_t dataLength, uint32_t flags, const uint8_t* data);
// The data comes before the values here, while the encode entries take the values first.
int32_t VEXLO_CALL hostObjectTransmit(HostContext context, int32_t messageKind, uint32_t index,
                                      const uint8_t* data, int32_t dataLength, int32_t network,
                                      const double* values, int32_t count);
// Takes an object kind and a UTF-16 name; `index` is the output.
int32_t VEXLO_CALL hostFindObject(HostContext context, int32_t objectKind, const VexloWChar* name,
                                  ObjectIndex* index);
// Two capacities bound the outputs: `capacity` belongs to `data` and `valueCapacity` to `values`.
int32_t VEXLO_CALL hostObjectInit(HostContext context, int32_t messageKind, uint32_t index,
                                  void* hostBlock, int32_t* network, int32_t* dataLength,
                                  int32_t capacity, void* hostExtra, uint32_t* id, uint32_t* flags,
                                  uint8_t* data, double* values, int32_t valueCapacity,
                                  int32_t* countWritten, int64_t* hostValue64,
                                  int32_t* hostValue32);
// Gives 64-bit raw values where hostObjectInit gives doubles.
int32_t VEXLO_CALL hostObjectRawValues(HostContext context, int32_t messageKind, uint32_t index,
                                       uint64_t* rawValues, int32_t capacity,
                                       int32_t* countWritten);
// Has the parameters of hostObjectTransmit in the same order, except that the values are raw.
int32_t VEXLO_CALL hostObjectTransmitRaw(HostContext context, int32_t messageKind, uint32_t index,
                                         const uint8_t* data, int32_t dataLength, int32_t network,
                                         const uint64_t* rawValues, int32_t count);
// Addresses a message by identifier and second key, not by kind and index as its neighbours do.
int32_t VEXLO_CALL hostMessageName(HostContext context, uint32_t id, int32_t secondKey,
                                   VexloWChar* buffer, int32_t capacity);
// `data` is input here, and no network is named.
int32_t VEXLO_CALL hostObjectSetData(HostContext context, int32_t messageKind, uint32_t index,
                                     const uint8_t* data, int32_t dataLength);
// `data` is the output here, unlike the const input of the transmit entries.
int32_t VEXLO_CALL hostObjectEncode(HostContext context, int32_t messageKind, uint32_t index,
                                    const double* values, int32_t count, uint8_t* data,
                                    int32_t dataLength);
// Differs from hostObjectEncode only in the type of the values, so the two signatures should
// change together.
int32_t VEXLO_CALL hostObjectEncodeRaw(HostContext context, int32_t messageKind, uint32_t index,
                                       const uint64_t* rawValues, int32_t count, uint8_t* data,
                                       int32_t dataLength);
