// The reference host's value-access entry, called as the module calls it: every listed code is
// served as its frame says, values come back from the store, unknown codes and foreign contexts
// are refused.
#include "vexlo/value_access.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "core/host_core.h"

namespace {

// One row of the operation list. The frame kind is kept because it decides whether a null buffer
// is acceptable for the code, and the name only serves to identify a failing row.
struct ListedOperation {
  const char* name;
  int32_t code;
  VexloValueFrame frame;
};

// Expanding the shared list macro means that an operation added to the list is tested without an
// edit here; #name turns its identifier into the printed name.
const ListedOperation kListed[] = {
#define LISTED_OPERATION(name, code, frame) {#name, code, frame},
    VEXLO_VALUE_ACCESS_OPERATIONS(LISTED_OPERATION)
#undef LISTED_OPERATION
};

// What the core says, as vexlo_host would print it.
struct WrittenOutputs : HostOutputs {
  // Window text is appended as it comes, with no prefix or newline, while notes and traces each
  // become a line of their own.
  void windowText(const std::string& text) override { written += text; }
  void note(const std::string& line) override { written += "vexlo_host: " + line + "\n"; }
  void trace(const std::string& line) override { written += "trace: " + line + "\n"; }
  void transmit(const SentMessage&) override {}
  std::string written;
};

// Time stays at 0, so no result in these tests can depend on when they run.
struct StillClock : HostClock {
  int64_t nowMicros() override { return 0; }
};

class HostValueAccess : public ::testing::Test {
 protected:
  // Goes through the function pointer in the table with the core's own context, so a wrongly
  // filled table fails here too.
  int32_t access(int32_t code, uint32_t index, void* buffer) {
    return core.table.hostValueAccess(hostContextOf(core), code, index, buffer);
  }

  // The result, and what the call wrote (its trace line and notes).
  int32_t accessTraced(int32_t code, uint32_t index, void* buffer, std::string& written) {
    // Tracing is on for this one call, and the text is cleared first, so that a search in written
    // cannot match what an earlier call left behind.
    core.trace = true;
    outputs.written.clear();
    int32_t result = access(code, index, buffer);
    written = outputs.written;
    core.trace = false;
    return result;
  }

  // The name must exist in the project database. The result refers to the core's own object, so a
  // test sees its bytes change after a call.
  HostObject& message(const char16_t* name) {
    HostObject* object = findObject(core.db, VEXLO_OBJECT_DATABASE_MESSAGE, name);
    EXPECT_NE(object, nullptr);
    return *object;
  }

  // The clock and the outputs must stay declared before core: members are initialised in
  // declaration order, and core is constructed from both.
  StillClock clock;
  WrittenOutputs outputs;
  HostCore core{buildProjectDatabase(), clock, outputs};
};

TEST_F(HostValueAccess, NumbersComeBackByIndexAndElement) {
  double whole = 2.5;
  EXPECT_EQ(access(VEXLO_VALUE_SET_NUMBER, 7, &whole), 1);
  // Element 3 is stored beside the whole value of index 7, not over it: the reads below still find
  // 2.5 as the whole and 7.25 in the element.
  IndexedNumberFrame element = {3, {}, 7.25};
  EXPECT_EQ(access(VEXLO_VALUE_SET_NUMBER_AT, 7, &element), 1);

  double read = 0;
  EXPECT_EQ(access(VEXLO_VALUE_GET_NUMBER, 7, &read), 1);
  EXPECT_EQ(read, 2.5);
  IndexedNumberFrame readElement = {0, {}, -1};
  EXPECT_EQ(access(VEXLO_VALUE_GET_NUMBER_AT, 7, &readElement), 1);
  EXPECT_EQ(readElement.Value, 2.5) << "element 0 is the whole value";
  readElement.ElementIndex = 3;
  EXPECT_EQ(access(VEXLO_VALUE_GET_NUMBER_AT, 7, &readElement), 1);
  EXPECT_EQ(readElement.Value, 7.25);
  // The variable still holds 2.5 from the read above, so the 0 proves that the call wrote to it.
  EXPECT_EQ(access(VEXLO_VALUE_GET_NUMBER, 8, &read), 1);
  EXPECT_EQ(read, 0) << "a value never set reads as 0";

  // The job codes read the same stored number: index 7 gives 2.5 as a double and 2 as an integer,
  // the fraction being dropped.
  double jobNumber = 0;
  int32_t jobInteger = -1;
  EXPECT_EQ(access(VEXLO_JOB_GET_DOUBLE_40, 7, &jobNumber), 1);
  EXPECT_EQ(access(VEXLO_JOB_GET_INT_36, 7, &jobInteger), 1);
  EXPECT_EQ(jobNumber, 2.5);
  EXPECT_EQ(jobInteger, 2);
}

TEST_F(HostValueAccess, JobIntegersSaturate) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Converting an out-of-range double or a NaN to int32_t is undefined in C++, so the host has to
  // choose a result: 1e12 gives the largest integer, -1e12 the smallest and NaN gives 0. In range
  // the fraction is cut toward zero, so -3.75 reads as -3, not -4.
  const struct {
    double stored;
    int32_t read;
  } kCases[] = {{1e12, std::numeric_limits<int32_t>::max()},
                {-1e12, std::numeric_limits<int32_t>::min()},
                {nan, 0},
                {-3.75, -3}};
  for (const auto& c : kCases) {
    double stored = c.stored;
    ASSERT_EQ(access(VEXLO_VALUE_SET_NUMBER, 9, &stored), 1);
    // No case expects 12345, so a call that returns 1 without writing its result fails, even where
    // 0 is expected.
    int32_t read = 12345;
    EXPECT_EQ(access(VEXLO_JOB_GET_INT_43, 9, &read), 1);
    EXPECT_EQ(read, c.read) << c.stored;
  }
}

TEST_F(HostValueAccess, TextsComeBackWholeOrCutToAnArea) {
  VexloWChar area[VEXLO_TEXT_AREA_UNITS];
  const std::u16string abc = u"abc\u00e9";
  // Four characters and the terminator make five units; the last character lies outside ASCII, so
  // a conversion to narrow text would show.
  std::memcpy(area, abc.c_str(), (abc.size() + 1) * sizeof(VexloWChar));
  EXPECT_EQ(access(VEXLO_VALUE_SET_TEXT, 5, area), 1);
  IndexedTextFrame element = {2, area};
  // The area just handed over is overwritten on purpose: index 5 must still read back as the first
  // text, which shows that the host copied it instead of keeping the pointer.
  std::memcpy(area, u"two", 4 * sizeof(VexloWChar));
  EXPECT_EQ(access(VEXLO_VALUE_SET_TEXT_AT, 5, &element), 1);

  VexloWChar read[VEXLO_TEXT_AREA_UNITS];
  EXPECT_EQ(access(VEXLO_VALUE_GET_TEXT, 5, read), 1);
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(read)), abc);
  // The frame carries a pointer to the area, so the text arrives in read and replaces the one from
  // the previous call.
  IndexedTextFrame readElement = {2, read};
  EXPECT_EQ(access(VEXLO_VALUE_GET_TEXT_AT, 5, &readElement), 1);
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(read)), u"two");

  // An area without a terminator is read no further than its end; the text comes back cut to
  // what an area holds with its terminator.
  for (VexloWChar& unit : area) unit = u'x';
  EXPECT_EQ(access(VEXLO_VALUE_SET_TEXT, 6, area), 1);
  EXPECT_EQ(access(VEXLO_VALUE_GET_TEXT, 6, read), 1);
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(read)),
            std::u16string(VEXLO_TEXT_AREA_UNITS - 1, u'x'));
}

TEST_F(HostValueAccess, TransmitSignalsAreSetInTheMessageBytes) {
  // Signals of 8, 32 and 8 bits, packed from bit 0.
  HostObject& trigger = message(u"DB_Trigger_Velmo");
  // A copy, because trigger refers to the live object and would show any change on both sides of
  // the comparison.
  const std::vector<uint8_t> before = trigger.data;
  TxSetSignalFrame none = {0, VEXLO_SIGNAL_FORM_NONE, {}};
  EXPECT_EQ(access(VEXLO_TX_SET_SIGNAL, trigger.index, &none), 1);
  EXPECT_EQ(trigger.data, before);

  // Signal 1 starts at bit 8, after the 8 bits of signal 0, and fills bytes 1 to 4 with the lowest
  // byte first: 0x12345678 becomes 78 56 34 12.
  TxSetSignalFrame integer = {1, VEXLO_SIGNAL_FORM_INTEGER, {}};
  integer.Value.Integer = 0x12345678;
  EXPECT_EQ(access(VEXLO_TX_SET_SIGNAL, trigger.index, &integer), 1);
  TxSetSignalFrame number = {2, VEXLO_SIGNAL_FORM_DOUBLE, {}};
  number.Value.Double = 300;  // clamped to the 8-bit signal
  EXPECT_EQ(access(VEXLO_TX_SET_SIGNAL, trigger.index, &number), 1);
  // Byte 0 belongs to signal 0, which was only addressed with the empty form and so keeps its old
  // value. Signal 2 starts at bit 40, which is byte 5, and 300 is limited to 255 there.
  const std::vector<uint8_t> expected = {before[0], 0x78, 0x56, 0x34, 0x12, 0xFF};
  EXPECT_EQ(std::vector<uint8_t>(trigger.data.begin(), trigger.data.begin() + 6), expected);

  // The message has signals 0 to 2, so 3 and -1 miss on either side; the last row names a valid
  // signal but a form the host does not accept.
  const TxSetSignalFrame kRefused[] = {
      {3, VEXLO_SIGNAL_FORM_INTEGER, {}}, {-1, VEXLO_SIGNAL_FORM_INTEGER, {}}, {0, 7, {}}};
  for (TxSetSignalFrame refused : kRefused) {
    EXPECT_EQ(access(VEXLO_TX_SET_SIGNAL, trigger.index, &refused), 0)
        << refused.Signal << " form " << refused.Form;
  }
  // The frame is the one accepted above, which leaves the object index as the only reason for the
  // refusal.
  TxSetSignalFrame onNothing = integer;
  EXPECT_EQ(access(VEXLO_TX_SET_SIGNAL, 999999, &onNothing), 0);
}

TEST_F(HostValueAccess, NumberedRequestsAnswerZeroInTheirResult) {
  // For these codes a return of 0 is the answer and not a refusal, so the preset 55 is what shows
  // that the result field was really written.
  int32_t integer = 55;
  EXPECT_EQ(access(VEXLO_HOST_REQUEST_600, 0, &integer), 0);
  EXPECT_EQ(integer, 0);
  HostRequestFrame request = {9, 55};
  EXPECT_EQ(access(VEXLO_HOST_REQUEST_602, 0, &request), 0);
  EXPECT_EQ(request.Argument, 9);
  EXPECT_EQ(request.Result, 0);
  HostRequestPairFrame pair = {8, 9, 55};
  EXPECT_EQ(access(VEXLO_HOST_REQUEST_603, 0, &pair), 0);
  EXPECT_EQ(pair.FirstArgument, 8);
  EXPECT_EQ(pair.SecondArgument, 9);
  EXPECT_EQ(pair.Result, 0);
}

TEST_F(HostValueAccess, EveryListedCodeIsServedAndNullIsRefusedByFrame) {
  for (const ListedOperation& operation : kListed) {
    std::string written;
    int32_t result = accessTraced(operation.code, 0, nullptr, written);
    // Operations without a buffer, or with a bare pointer, take null as a legal value. Their
    // result is not checked, only that no null-buffer note appears; the other frames must give the
    // note and return 0.
    bool passesNull = operation.frame == VEXLO_FRAME_NONE || operation.frame == VEXLO_FRAME_POINTER;
    EXPECT_EQ(written.find("unknown"), std::string::npos) << operation.name << ": " << written;
    EXPECT_EQ(written.find("refused: null buffer") == std::string::npos, passesNull)
        << operation.name << ": " << written;
    if (!passesNull) {
      EXPECT_EQ(result, 0) << operation.name;
    }
  }
}

TEST_F(HostValueAccess, UnknownCodesAreRefusedWithANote) {
  const int faults = core.faults;
  // None of these numbers may be in the operation list; an operation that is given one of them has
  // to be taken out here.
  for (int32_t code : {-1, 2, 22, 65, 71, 599, 608, 100000}) {
    // The buffer is not null, so the refusal can only come from the code.
    double buffer[4] = {1, 2, 3, 4};
    std::string written;
    EXPECT_EQ(accessTraced(code, 0, buffer, written), 0) << code;
    EXPECT_NE(written.find("unknown operation code " + std::to_string(code)), std::string::npos)
        << written;
    EXPECT_EQ(buffer[0], 1) << "the buffer of an unknown code is not touched";
  }
  EXPECT_EQ(core.faults, faults) << "an unknown code is the module's business, no fault";
}

TEST_F(HostValueAccess, AForeignContextIsAFault) {
  // Faults are compared with the count before the call, so the test does not depend on the core
  // starting at zero.
  const int faults = core.faults;
  double value = 4;
  int other = 0;
  outputs.written.clear();
  // Calls the table directly because access() supplies the right context; the address of a local
  // variable can never be the core's.
  EXPECT_EQ(core.table.hostValueAccess(&other, VEXLO_VALUE_SET_NUMBER, 7, &value), 0);
  std::string written = outputs.written;
  EXPECT_EQ(core.faults, faults + 1);
  EXPECT_NE(written.find("fault: hostValueAccess was called with HostContext"), std::string::npos)
      << written;
  // Had the foreign call been served, index 7 would now read 4; had this read written nothing, it
  // would stay -1.
  double read = -1;
  EXPECT_EQ(access(VEXLO_VALUE_GET_NUMBER, 7, &read), 1);
  EXPECT_EQ(read, 0) << "the foreign call stored nothing";
}

}  // namespace
