// Every database message of the catalogue as a row of function pointers over `void*` records,
// built from the X-macro list, so that one test body runs against every generated family.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "database/message_objects.h"
#include "vexlo/catalogue.h"

// Turns each database message in the generated list into a table row that binds its typed
// functions behind void* signatures, so one test loop can drive records of different types. The
// entry macro picks an expansion by kind, and the message expansion picks one by signal count; the
// table is built on first use. A row's functions accept only records from that row's make, because
// they cast without checking. Rows without signals hold null in the last four pointers, so test
// one before calling.
struct MessageCase {
  std::string identifier;
  int32_t position;
  int32_t signalCount;
  int32_t dataCapacity;
  std::vector<int> widths;
  ObjectIndex* variable;
  std::shared_ptr<void> (*make)();  // a zeroed record
  vexlo::MessageFields (*fields)(void*);
  void (*init)(void*);
  int32_t (*transmit)(void*);
  int32_t (*transmitRaw)(void*);
  // Null for a message without signals, which has only the three operations above.
  void (*getRawValues)(const void*, uint64_t*);
  void (*getPhysicalValues)(const void*, double*);
  int32_t (*updateBytesFromRaw)(void*);
  int32_t (*updateBytesFromPhysical)(void*);
};

// Five lambdas in the order of MessageCase's members from make to transmitRaw; the row is filled
// by position, so both must change together. new identifier() zeroes the record, and the deleter
// casts back because deleting through void* is undefined.
#define VEXLO_CASE_COMMON(identifier)                                                  \
  [] {                                                                                 \
    return std::shared_ptr<void>(new identifier(),                                     \
                                 [](void* r) { delete static_cast<identifier*>(r); }); \
  },                                                                                   \
      [](void* r) { return vexlo::messageFieldsOf(static_cast<identifier*>(r)); },     \
      [](void* r) { identifier##_Init(static_cast<identifier*>(r)); },                 \
      [](void* r) { return identifier##_Transmit(static_cast<identifier*>(r)); },      \
      [](void* r) { return identifier##_TransmitRaw(static_cast<identifier*>(r)); }

#define VEXLO_CASE_SIGNALS(identifier)                                                      \
  [](const void* r, uint64_t* v) {                                                          \
    identifier##_GetRawValues(static_cast<const identifier*>(r), v);                        \
  },                                                                                        \
      [](const void* r, double* v) {                                                        \
        identifier##_GetPhysicalValues(static_cast<const identifier*>(r), v);               \
      },                                                                                    \
      [](void* r) { return identifier##_UpdateBytesFromRaw(static_cast<identifier*>(r)); }, \
      [](void* r) { return identifier##_UpdateBytesFromPhysical(static_cast<identifier*>(r)); }
#define VEXLO_CASE_NO_SIGNALS(identifier) nullptr, nullptr, nullptr, nullptr

// The preprocessor cannot test a number; a message with more signals than listed here fails to
// compile, which is the place to add a line.
#define VEXLO_CASE_OPS_0 VEXLO_CASE_NO_SIGNALS
// Chosen by pasting the count onto the name: an entry with 3 signals uses VEXLO_CASE_OPS_3 and
// gets the four extra operations, one with 0 gets four nulls.
#define VEXLO_CASE_OPS_1 VEXLO_CASE_SIGNALS
#define VEXLO_CASE_OPS_2 VEXLO_CASE_SIGNALS
#define VEXLO_CASE_OPS_3 VEXLO_CASE_SIGNALS
#define VEXLO_CASE_OPS_4 VEXLO_CASE_SIGNALS
#define VEXLO_CASE_OPS_5 VEXLO_CASE_SIGNALS
#define VEXLO_CASE_OPS_6 VEXLO_CASE_SIGNALS
#define VEXLO_CASE_OPS_7 VEXLO_CASE_SIGNALS
#define VEXLO_CASE_OPS_8 VEXLO_CASE_SIGNALS
#define VEXLO_CASE_OPS_9 VEXLO_CASE_SIGNALS
#define VEXLO_CASE_OPS_10 VEXLO_CASE_SIGNALS
#define VEXLO_CASE_OPS_11 VEXLO_CASE_SIGNALS
#define VEXLO_CASE_OPS_12 VEXLO_CASE_SIGNALS
#define VEXLO_CASE_OPS_13 VEXLO_CASE_SIGNALS
#define VEXLO_CASE_OPS_14 VEXLO_CASE_SIGNALS

// Strips the parentheses from a width list: an entry's (8, 32, 8) arrives as one argument and
// becomes { 8, 32, 8 }.
#define VEXLO_CASE_WIDTHS(...) \
  { __VA_ARGS__ }

// Other kinds expand to nothing, so they add no row; a kind with no macro here fails to compile.
// These are catalogue kinds: a database message is kind 1 here but reaches the host as messageKind
// 0.
#define VEXLO_CASE_KIND_0(identifier, position, signalCount, dataCapacity, widths)
#define VEXLO_CASE_KIND_2(identifier, position, signalCount, dataCapacity, widths)
#define VEXLO_CASE_KIND_3(identifier, position, signalCount, dataCapacity, widths)
#define VEXLO_CASE_KIND_6(identifier, position, signalCount, dataCapacity, widths)
#define VEXLO_CASE_KIND_1(identifier, position, signalCount, dataCapacity, widths)            \
  cases.push_back(MessageCase{#identifier, position, signalCount, dataCapacity,               \
                              std::vector<int> VEXLO_CASE_WIDTHS widths, &identifier##_Index, \
                              VEXLO_CASE_COMMON(identifier),                                  \
                              VEXLO_CASE_OPS_##signalCount(identifier)});

// The local static is filled once, in list order, and the returned reference stays valid until the
// process exits.
inline const std::vector<MessageCase>& messageCases() {
  static const std::vector<MessageCase> all = [] {
    std::vector<MessageCase> cases;
#define VEXLO_CATALOGUE_ENTRY(kind, position, identifier, name, signalCount, dataCapacity, widths) \
  VEXLO_CASE_KIND_##kind(identifier, position, signalCount, dataCapacity, widths)
#include "vexlo/catalogue_entries.inc"
#undef VEXLO_CATALOGUE_ENTRY
    return cases;
  }();
  return all;
}
