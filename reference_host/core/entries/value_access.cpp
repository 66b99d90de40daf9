// hostValueAccess: one row per operation code of the public list. Each row has the frame that the
// list gives its code and the handler that serves it; a code without a row is unknown.
#include "vexlo/value_access.h"

#include <cinttypes>
#include <cmath>
#include <limits>

#include "core/entries/entry_call.h"
#include "core/entries/host_entries.h"
#include "core/entries/trace_text.h"
#include "text/text.h"

namespace {
// One call, as a handler sees it. The buffer is never null when the frame has one.
struct ValueCall {
  // The references point into the core, whose lock runEntry holds while the handler runs. A
  // ValueCall must not be kept after that.
  ValueStore& values;
  ProjectDatabase& db;
  uint32_t index;
  // Its type depends on the operation code; a handler reaches it through frame<T>.
  void* buffer;
  std::string& outcome;
};
using ValueHandler = int32_t (*)(ValueCall&);

// The cast is unchecked: T must match the frame that the public list gives the handler's code.
template <typename Frame>
Frame& frame(ValueCall& call) {
  return *static_cast<Frame*>(call.buffer);
}

// Plain values live in element 0 of the object. A number set here is also what getNumberAt reads
// with ElementIndex 0, and the reverse holds for setNumberAt.
int32_t setNumber(ValueCall& call) {
  double value = frame<double>(call);
  storeNumber(call.values, call.index, 0, value);
  call.outcome = format("set %g", value);
  return 1;
}

int32_t getNumber(ValueCall& call) {
  double value = storedNumber(call.values, call.index, 0);
  frame<double>(call) = value;
  call.outcome = format("got %g", value);
  return 1;
}

int32_t setText(ValueCall& call) {
  // The size of the text area is passed as the limit, since the text lies in a fixed area of the
  // module's memory.
  std::u16string text = wideText(static_cast<VexloWChar*>(call.buffer), VEXLO_TEXT_AREA_UNITS);
  storeText(call.values, call.index, 0, text);
  call.outcome = "set " + quoted(utf16ToUtf8(text));
  return 1;
}

// Writes into the same fixed area that setText reads, with the same limit.
int32_t getText(ValueCall& call) {
  std::u16string text = storedText(call.values, call.index, 0);
  writeWide(text, static_cast<VexloWChar*>(call.buffer), VEXLO_TEXT_AREA_UNITS);
  call.outcome = "got " + quoted(utf16ToUtf8(text));
  return 1;
}

int32_t setNumberAt(ValueCall& call) {
  // Both the element number and the value come from the module's frame, which setting leaves
  // unchanged.
  IndexedNumberFrame& element = frame<IndexedNumberFrame>(call);
  storeNumber(call.values, call.index, element.ElementIndex, element.Value);
  call.outcome = format("set [%d] %g", element.ElementIndex, element.Value);
  return 1;
}

int32_t getNumberAt(ValueCall& call) {
  IndexedNumberFrame& element = frame<IndexedNumberFrame>(call);
  // ElementIndex is the input and Value the output of one frame, so the reference must lead to the
  // module's memory and not to a copy.
  element.Value = storedNumber(call.values, call.index, element.ElementIndex);
  call.outcome = format("got [%d] %g", element.ElementIndex, element.Value);
  return 1;
}

int32_t setTextAt(ValueCall& call) {
  IndexedTextFrame& element = frame<IndexedTextFrame>(call);
  std::u16string text = wideText(element.Text, VEXLO_TEXT_AREA_UNITS);
  storeText(call.values, call.index, element.ElementIndex, text);
  call.outcome = format("set [%d] ", element.ElementIndex) + quoted(utf16ToUtf8(text));
  return 1;
}

int32_t getTextAt(ValueCall& call) {
  IndexedTextFrame& element = frame<IndexedTextFrame>(call);
  std::u16string text = storedText(call.values, call.index, element.ElementIndex);
  // The text goes back into the frame that named the element; ElementIndex stays as given.
  writeWide(text, element.Text, VEXLO_TEXT_AREA_UNITS);
  call.outcome = format("got [%d] ", element.ElementIndex) + quoted(utf16ToUtf8(text));
  return 1;
}

// A job's values are the object's number. As an integer it saturates (NaN reads as 0), since a
// stored number need not fit.
int32_t getJobInteger(ValueCall& call) {
  double number = storedNumber(call.values, call.index, 0);
  const double lowest = std::numeric_limits<int32_t>::min();
  const double highest = std::numeric_limits<int32_t>::max();
  // Limiting comes before the cast because casting a double outside the int32_t range is
  // undefined. 3e9 becomes 2147483647, -3e9 becomes -2147483648 and 2.9 becomes 2. NaN needs its
  // own test, since fmax would ignore it and yield the lowest value.
  int32_t value =
      std::isnan(number) ? 0 : static_cast<int32_t>(std::fmin(std::fmax(number, lowest), highest));
  frame<int32_t>(call) = value;
  call.outcome = format("job value %d", value);
  return 1;
}

// Reads the same stored number as getJobInteger, but unrounded and without limits.
int32_t getJobNumber(ValueCall& call) {
  double value = storedNumber(call.values, call.index, 0);
  frame<double>(call) = value;
  call.outcome = format("job value %g", value);
  return 1;
}

// Reports success without reading the buffer or storing anything, so it also works for a frame
// that lets null through.
int32_t acceptJobRequest(ValueCall& call) {
  call.outcome = "job request accepted";
  return 1;
}

int32_t acceptNetworkRequest(ValueCall& call) {
  call.outcome = "network request accepted";
  return 1;
}

// Sets one signal in the current bytes of the object's message.
int32_t setTxSignal(ValueCall& call) {
  TxSetSignalFrame& signal = frame<TxSetSignalFrame>(call);
  // Tested before the lookup: a frame without a signal succeeds even when the index names no
  // object.
  if (signal.Form == VEXLO_SIGNAL_FORM_NONE) {
    call.outcome = "no signal";
    return 1;
  }
  HostObject* message = findObjectByIndex(call.db, call.index);
  // The null test must stay first, since the later terms read the message. Signals count from 0,
  // so a message with 3 of them takes 0 to 2, and forms other than double and integer are refused.
  bool known =
      message != nullptr && signal.Signal >= 0 &&
      signal.Signal < static_cast<int32_t>(message->widths.size()) &&
      (signal.Form == VEXLO_SIGNAL_FORM_DOUBLE || signal.Form == VEXLO_SIGNAL_FORM_INTEGER);
  if (!known) {
    call.outcome = format("refused signal %d form %d", signal.Signal, signal.Form);
    return 0;
  }
  bool physical = signal.Form == VEXLO_SIGNAL_FORM_DOUBLE;
  // A physical value is passed by pointer; for the integer form that pointer is null and the raw
  // bits count. An Integer of -1 is passed as 0xffffffffffffffff.
  encodeSignal(*message, signal.Signal, physical ? &signal.Value.Double : nullptr,
               static_cast<uint64_t>(signal.Value.Integer));
  call.outcome = physical ? format("signal %d set to %g", signal.Signal, signal.Value.Double)
                          : format("signal %d set to raw 0x%" PRIx64, signal.Signal,
                                   static_cast<uint64_t>(signal.Value.Integer));
  return 1;
}

// The numbered requests mean nothing to this host: it answers 0 where the frame has a result.
int32_t answerInteger(ValueCall& call) {
  // The result in the frame is written even though the call returns 0, so the module does not read
  // an old value there.
  frame<int32_t>(call) = 0;
  call.outcome = "request answered 0";
  return 0;
}

int32_t answerRequest(ValueCall& call) {
  frame<HostRequestFrame>(call).Result = 0;
  call.outcome = "request answered 0";
  return 0;
}

int32_t answerRequestPair(ValueCall& call) {
  frame<HostRequestPairFrame>(call).Result = 0;
  call.outcome = "request answered 0";
  return 0;
}

// Leaves the buffer alone; only the return value tells the module of the refusal.
int32_t refuseRequest(ValueCall& call) {
  call.outcome = "request not supported";
  return 0;
}

// The frame that the public list gives a code.
constexpr VexloValueFrame listedFrame(VexloValueAccessCode code) {
// The list expands to a chain of tests that runs at compile time. A code that the list lacks would
// end at VEXLO_FRAME_NONE, with which a null buffer reaches the handler.
#define VEXLO_LISTED_FRAME(name, value, frameKind) \
  if (code == (value)) return frameKind;
  VEXLO_VALUE_ACCESS_OPERATIONS(VEXLO_LISTED_FRAME)
#undef VEXLO_LISTED_FRAME
  return VEXLO_FRAME_NONE;
}

struct ValueAccessRow {
  int32_t code;
  VexloValueFrame frame;
  ValueHandler handler;
};

// Takes the frame from the public list instead of repeating it in the row, so the null check
// follows a change of the list by itself.
constexpr ValueAccessRow serve(VexloValueAccessCode code, ValueHandler handler) {
  return {code, listedFrame(code), handler};
}

// Several codes may share a handler, but each handler must suit the frame of every code it serves.
constexpr ValueAccessRow kRows[] = {
    serve(VEXLO_VALUE_SET_NUMBER, setNumber),
    serve(VEXLO_VALUE_GET_NUMBER, getNumber),
    serve(VEXLO_NETWORK_REQUEST_16, acceptNetworkRequest),
    serve(VEXLO_NETWORK_REQUEST_21, acceptNetworkRequest),
    serve(VEXLO_VALUE_SET_TEXT, setText),
    serve(VEXLO_VALUE_GET_TEXT, getText),
    serve(VEXLO_HOST_REQUEST_34, refuseRequest),
    serve(VEXLO_HOST_REQUEST_35, refuseRequest),
    serve(VEXLO_JOB_GET_INT_36, getJobInteger),
    serve(VEXLO_JOB_GET_INT_37, getJobInteger),
    serve(VEXLO_JOB_GET_INT_38, getJobInteger),
    serve(VEXLO_JOB_GET_INT_39, getJobInteger),
    serve(VEXLO_JOB_GET_DOUBLE_40, getJobNumber),
    serve(VEXLO_JOB_GET_INT_41, getJobInteger),
    serve(VEXLO_JOB_GET_INT_42, getJobInteger),
    serve(VEXLO_JOB_GET_INT_43, getJobInteger),
    serve(VEXLO_JOB_REQUEST_44, acceptJobRequest),
    serve(VEXLO_JOB_REQUEST_45, acceptJobRequest),
    serve(VEXLO_JOB_REQUEST_46, acceptJobRequest),
    serve(VEXLO_TX_SET_SIGNAL, setTxSignal),
    serve(VEXLO_VALUE_SET_NUMBER_AT, setNumberAt),
    serve(VEXLO_VALUE_GET_NUMBER_AT, getNumberAt),
    serve(VEXLO_VALUE_SET_TEXT_AT, setTextAt),
    serve(VEXLO_VALUE_GET_TEXT_AT, getTextAt),
    serve(VEXLO_HOST_REQUEST_600, answerInteger),
    serve(VEXLO_HOST_REQUEST_601, answerInteger),
    serve(VEXLO_HOST_REQUEST_602, answerRequest),
    serve(VEXLO_HOST_REQUEST_603, answerRequestPair),
    serve(VEXLO_HOST_REQUEST_604, refuseRequest),
    serve(VEXLO_HOST_REQUEST_605, refuseRequest),
    serve(VEXLO_HOST_REQUEST_606, answerRequest),
    serve(VEXLO_HOST_REQUEST_607, answerInteger),
};

// Counts rows instead of stopping at the first, so a duplicate row fails the assertion below just
// as a missing one does.
constexpr int rowsOf(int32_t code) {
  int rows = 0;
  for (const ValueAccessRow& row : kRows) rows += row.code == code ? 1 : 0;
  return rows;
}

// A code added to the public list fails this build until it has a row here.
#define VEXLO_ASSERT_ONE_ROW(name, value, frameKind) \
  static_assert(rowsOf(value) == 1, #name " needs exactly one row in kRows");
VEXLO_VALUE_ACCESS_OPERATIONS(VEXLO_ASSERT_ONE_ROW)
#undef VEXLO_ASSERT_ONE_ROW

const ValueAccessRow* rowOf(int32_t code) {
  for (const ValueAccessRow& row : kRows) {
    if (row.code == code) return &row;
  }
  // Null tells hostValueAccess that the code is unknown.
  return nullptr;
}

// The host reads or writes every frame but these two: a null buffer passes through them.
bool framePassesNull(VexloValueFrame frame) {
  return frame == VEXLO_FRAME_NONE || frame == VEXLO_FRAME_POINTER;
}
}  // namespace

namespace host_entries {

int32_t VEXLO_CALL hostValueAccess(HostContext context, int32_t code, uint32_t index,
                                   void* buffer) {
  return runEntry(
      context, "hostValueAccess",
      [&](HostCore& core) {
        // No addresses: two runs of one test trace alike.
        return format("code %d, index %s, %s", code, describeIndex(core.db, index).c_str(),
                      buffer ? "buffer" : "no buffer");
      },
      [&](HostCore& core, std::string& outcome) -> int32_t {
        // The row must be found before the buffer is judged, because its frame decides whether
        // null is allowed.
        const ValueAccessRow* row = rowOf(code);
        if (row == nullptr) {
          noteOnce(core, format("hostValueAccess: unknown operation code %d", code));
          outcome = "unknown code";
          return 0;
        }
        // Handlers use their frames without a test of their own and depend on this refusal.
        if (buffer == nullptr && !framePassesNull(row->frame)) {
          outcome = "refused: null buffer";
          return 0;
        }
        // The initialisers follow the field order of ValueCall. Through the outcome reference the
        // handler's text reaches the trace line.
        ValueCall call{core.values, core.db, index, buffer, outcome};
        return row->handler(call);
      });
}

}  // namespace host_entries
