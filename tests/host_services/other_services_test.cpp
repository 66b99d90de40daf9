/*
 * Drives the panel, window and command functions against a host double that records each call and
 * answers through handlers set by the test. Narrow texts must arrive as UTF-16, while the wide
 * variants must hand on the caller's own pointers. Command responses travel the other way: the
 * host fills an area of 1024 units, and the caller gets a narrow, terminated copy within its own
 * capacity. Texts above 1023 units must be refused with a printed line before the service entry is
 * reached. Handlers have to be set before the function under test is called, and the records are
 * read after it.
 */
#include "vexlo/other_services.h"

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "tests/host_services/host_fixture.h"

namespace {

TEST_F(HostServicesTest, PanelTextValueIsConverted) {
  host.onPanelControl = [](const VexloWChar*, const VexloWChar*, int32_t, const void*) {
    return 12;
  };
  // Kind 4 marks the value as a text, so it is converted like the two names. The host's 12 must
  // come back as the result.
  EXPECT_EQ(setPanelControlValue("Dash", "Gear", 4, "On"), 12);
  const auto calls = host.callsTo<PanelControlCall>();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].valueKind, 4);
  EXPECT_EQ(calls[0].panelName, u"Dash");
  EXPECT_EQ(calls[0].controlTag, u"Gear");
  EXPECT_EQ(calls[0].valueText, u"On");
}

TEST_F(HostServicesTest, PanelValueOfOtherKindsPassesUnread) {
  // Not a text and not even readable: the module must hand the pointer on untouched.
  const void* opaque = reinterpret_cast<const void*>(static_cast<uintptr_t>(0x10));
  for (int32_t kind : {1, 0, 5, -4}) {
    // Clearing the records lets the count of one call below apply to the current kind alone.
    host.clear();
    EXPECT_EQ(setPanelControlValue("Dash", "Speed", kind, opaque), 0);
    const auto calls = host.callsTo<PanelControlCall>();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].valueKind, kind);
    // The address itself is compared, because reading through it would crash.
    EXPECT_EQ(calls[0].value, opaque);
  }
}

TEST_F(HostServicesTest, WideTwinsPassArgumentsUnchanged) {
  const VexloWChar panel[] = VEXLO_W("P\u00e9");
  const VexloWChar tag[] = VEXLO_W("T");
  const VexloWChar value[] = VEXLO_W("V");
  // Keeps the raw address the host was given. Comparing text alone could not tell the caller's
  // array from an equal copy.
  const VexloWChar* seenPanel = nullptr;
  host.onPanelControl = [&](const VexloWChar* p, const VexloWChar*, int32_t, const void*) {
    seenPanel = p;
    return -8;
  };
  host.onWindowPanel = [](const VexloWChar*, const VexloWChar*) { return 21; };
  EXPECT_EQ(setPanelControlValueW(panel, tag, 4, value), -8);
  EXPECT_EQ(seenPanel, panel);
  EXPECT_EQ(host.callsTo<PanelControlCall>().at(0).value, value);
  EXPECT_EQ(windowPanelRequestW(panel, tag), 21);
  const auto window = host.callsTo<WindowPanelCall>().at(0);
  EXPECT_EQ(window.windowName, u"P\u00e9");
  EXPECT_EQ(window.panelName, u"T");
}

TEST_F(HostServicesTest, WindowPanelRequestConvertsBothNames) {
  host.onWindowPanel = [](const VexloWChar*, const VexloWChar*) { return 3; };
  EXPECT_EQ(windowPanelRequest("Main", "Brakes"), 3);
  const auto calls = host.callsTo<WindowPanelCall>();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].windowName, u"Main");
  EXPECT_EQ(calls[0].panelName, u"Brakes");
}

TEST_F(HostServicesTest, NullNarrowTextReachesTheHostAsNull) {
  bool windowWasNull = false;
  host.onWindowPanel = [&](const VexloWChar* window, const VexloWChar*) {
    // Null is tested inside the handler, on the raw pointer, where it can still be told apart from
    // an empty text.
    windowWasNull = window == nullptr;
    return 0;
  };
  windowPanelRequest(nullptr, "Brakes");
  EXPECT_TRUE(windowWasNull);
}

// ---- sendCommand ----

struct CommandCase {
  const char* name;
  std::u16string response;
  // False leaves out the zero after the response, so that sendCommand has to find the end by the
  // size of the area.
  bool terminated;
  int32_t capacity;  // sendCommand's third argument
  // For a positive capacity this equals the capacity, so a single byte too many would run past the
  // buffer.
  size_t bufferSize;
  std::string expectedBytes;  // terminator included; every later byte untouched
};

// Failures name the case instead of dumping its bytes.
void PrintTo(const CommandCase& c, std::ostream* out) {
  *out << c.name;
}

std::vector<CommandCase> commandCases() {
  using namespace std::string_literals;
  // 1023 units and a terminator exactly fill the area of 1024 units. The unterminated cases add
  // one more unit in place of the terminator.
  const std::u16string full(1023, u'R');
  return {
      {"EmptyResponseWritesOneZeroByte", u"", true, 0, 8, "\0"s},
      {"ShortResponse", u"OK", true, 0, 8, "OK\0"s},
      {"PositiveCapacityBoundsTheCopy", u"Hello", true, 3, 3, "He\0"s},
      {"CapacityOneWritesTerminatorOnly", u"Hello", true, 1, 1, "\0"s},
      {"CapacityLargeEnough", u"Hello", true, 6, 6, "Hello\0"s},
      {"FullResponse", full, true, 0, 1024, std::string(1023, 'R') + "\0"s},
      // A service that fills the whole area without a terminator: cut at 1023 units.
      {"UnterminatedResponse", full + u"R", false, 0, 1024, std::string(1023, 'R') + "\0"s},
      {"UnterminatedResponseBounded", full + u"R", false, 100, 100, std::string(99, 'R') + "\0"s},
  };
}

class SendCommandTest : public HostServicesTest,
                        public ::testing::WithParamInterface<CommandCase> {};

// Capacity 3 with the response "Hello" shows the rule: two bytes of text and a zero, "He\0", are
// copied, and the host's result 5 is returned although the text was cut.
TEST_P(SendCommandTest, ResponseComesBackTerminatedWithinBounds) {
  const CommandCase& c = GetParam();
  host.onCommand = [&](const VexloWChar*, VexloWChar* response, int32_t capacity) {
    // The host is offered 1024 units whatever the caller's capacity is. The caller's bound applies
    // to the narrow copy made afterwards.
    EXPECT_EQ(capacity, 1024);
    writeUnits(response, c.response, c.terminated);
    return 5;
  };
  std::vector<char> buffer = filledBuffer(c.bufferSize);
  EXPECT_EQ(sendCommand("status all", buffer.data(), c.capacity), 5);
  EXPECT_EQ(std::string(buffer.data(), c.expectedBytes.size()), c.expectedBytes);
  // The prefilled bytes after the terminator must be intact, so the rest of the buffer may not be
  // padded or cleared.
  EXPECT_EQ(untouchedFrom(buffer, c.expectedBytes.size()), buffer.size() - c.expectedBytes.size());
  const auto calls = host.callsTo<CommandCall>();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].command, u"status all");
  EXPECT_EQ(calls[0].capacity, 1024);
}

// The case name becomes part of the test name, so it must be unique in this list and made of
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Cases, SendCommandTest, ::testing::ValuesIn(commandCases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(HostServicesTest, SendCommandWPassesItsAreaAndCapacity) {
  VexloWChar response[40];
  host.onCommand = [&](const VexloWChar*, VexloWChar* area, int32_t capacity) {
    // Unlike the narrow function, the wide one lets the host write straight into the caller's
    // array, with the caller's capacity.
    EXPECT_EQ(area, response);
    EXPECT_EQ(capacity, 40);
    writeUnits(area, u"done");
    return -1;
  };
  EXPECT_EQ(sendCommandW(VEXLO_W("go"), response, 40), -1);
  EXPECT_EQ(toU16(response), u"done");
  EXPECT_EQ(host.callsTo<CommandCall>().at(0).command, u"go");
}

// ---- overlong inputs ----

struct OverlongCase {
  // Name of the function under test. It is also the start of the expected message, so it must
  // match the printed text exactly.
  const char* name;
  // Puts the given text into one argument of the function and short, valid values into the other
  // text arguments.
  std::function<int32_t(const char* text)> call;
  // Name under which the host double lists the service entry in entries().
  const char* entry;
  // The argument that carries the text, from the one call of the entry.
  std::function<std::u16string(const HostDouble& host)> passedText;
};

void PrintTo(const OverlongCase& c, std::ostream* out) {
  *out << c.name;
}

std::vector<OverlongCase> overlongCases() {
  // The first two cases use kind 1, so the value is handed on unread although it is the same long
  // text. Only the name or the tag can then cause the refusal. The third uses kind 4 to make the
  // value the text that is measured.
  return {
      {"setPanelControlValue", [](const char* t) { return setPanelControlValue(t, "Tag", 1, t); },
       "hostPanelControl",
       [](const HostDouble& h) { return h.callsTo<PanelControlCall>().at(0).panelName; }},
      {"setPanelControlValue", [](const char* t) { return setPanelControlValue("P", t, 1, t); },
       "hostPanelControl",
       [](const HostDouble& h) { return h.callsTo<PanelControlCall>().at(0).controlTag; }},
      {"setPanelControlValue", [](const char* t) { return setPanelControlValue("P", "T", 4, t); },
       "hostPanelControl",
       [](const HostDouble& h) { return h.callsTo<PanelControlCall>().at(0).valueText; }},
      {"windowPanelRequest", [](const char* t) { return windowPanelRequest(t, "P"); },
       "hostWindowPanel",
       [](const HostDouble& h) { return h.callsTo<WindowPanelCall>().at(0).windowName; }},
      {"windowPanelRequest", [](const char* t) { return windowPanelRequest("W", t); },
       "hostWindowPanel",
       [](const HostDouble& h) { return h.callsTo<WindowPanelCall>().at(0).panelName; }},
      {"sendCommand",
       [](const char* t) {
         char response[1024];
         return sendCommand(t, response, 1024);
       },
       "hostCommand", [](const HostDouble& h) { return h.callsTo<CommandCall>().at(0).command; }},
  };
}

class OverlongInputTest : public HostServicesTest,
                          public ::testing::WithParamInterface<OverlongCase> {};

TEST_P(OverlongInputTest, RefusedWithALineAnd1023UnitsStillPass) {
  const OverlongCase& c = GetParam();
  // The handlers all answer 7, so a result of 0 can only come from the refusal.
  host.onPanelControl = [](const VexloWChar*, const VexloWChar*, int32_t, const void*) {
    return 7;
  };
  host.onWindowPanel = [](const VexloWChar*, const VexloWChar*) { return 7; };
  host.onCommand = [](const VexloWChar*, VexloWChar* response, int32_t) {
    response[0] = 0;
    return 7;
  };
  const std::string fits(1023, 'n');
  EXPECT_EQ(c.call(fits.c_str()), 7);
  // This must be an assertion that stops the test, because passedText reads the first record with
  // at(0), which throws when there is none.
  ASSERT_EQ(host.entries(), std::vector<std::string>{c.entry});
  EXPECT_EQ(c.passedText(host), std::u16string(1023, u'n'));

  host.clear();
  // One unit above the limit: 1023 passes and 1024 is refused.
  const std::string overlong(1024, 'n');
  EXPECT_EQ(c.call(overlong.c_str()), 0);
  // The printed line is the sole host call, which shows that the service entry was not reached.
  EXPECT_EQ(host.entries(), std::vector<std::string>{"hostPrint"});
  EXPECT_EQ(host.printed(),
            std::string(c.name) + " was passed a text longer than 1023 UTF-16 units\n");
}

INSTANTIATE_TEST_SUITE_P(Cases, OverlongInputTest, ::testing::ValuesIn(overlongCases()),
                         [](const auto& info) {
                           // Several cases share a function name, so the index is added to keep
                           // the test names unique.
                           return std::string(info.param.name) + std::to_string(info.index);
                         });

TEST_F(HostServicesTest, RefusedCommandLeavesAnEmptyResponse) {
  const std::string overlong(2000, 'c');
  // The old content shows how much a refusal writes: "stale" becomes a zero followed by "tale", so
  // just the first byte changes.
  char response[8] = "stale";
  EXPECT_EQ(sendCommand(overlong.c_str(), response, 8), 0);
  EXPECT_STREQ(response, "");
  EXPECT_EQ(response[1], 't');
}

}  // namespace
