// Run with LC_ALL=ja_JP.UTF-8, which gives Wine the double-byte code page 932: the bytes 0x82 0xA0
// are one character, U+3042.
#include <string>
#include <vector>

#include "platform/platform.h"
#include "tests/host_services/host_fixture.h"
#include "vexlo/message_transmit.h"
#include "vexlo/other_services.h"
#include "vexlo/value_access.h"

namespace {

const std::string kA = "\x82\xA0";  // U+3042
const std::string kI = "\x82\xA2";  // U+3044

// Installs the host double first, then probes the code page. A fatal failure in SetUp keeps the
// test body from running, so a wrong locale shows up as one clear message instead of many
// mismatched texts.
struct CodePage932Test : HostServicesTest {
  void SetUp() override {
    HostServicesTest::SetUp();
    VexloWChar unit[4] = {0, 0, 0, 0};
    // The count leaves out the terminator. A single-byte code page would turn the two bytes into
    // two units and fail here.
    ASSERT_EQ(platformAnsiToWide(kA.c_str(), -1, unit, 4), 1) << "code page 932 is not active";
    ASSERT_EQ(static_cast<uint16_t>(unit[0]), 0x3042);
  }
};

TEST_F(CodePage932Test, DoubleByteCharacterArrivesAsOneUnit) {
  const std::string value = kA + kI;
  setPanelControlValue(kA.c_str(), "t", 4, value.c_str());
  windowPanelRequest(kI.c_str(), kA.c_str());
  const auto panel = host.callsTo<PanelControlCall>().at(0);
  EXPECT_EQ(panel.panelName, u"\u3042");
  EXPECT_EQ(panel.controlTag, u"t");
  EXPECT_EQ(panel.valueText, u"\u3042\u3044");
  const auto window = host.callsTo<WindowPanelCall>().at(0);
  EXPECT_EQ(window.windowName, u"\u3044");
  EXPECT_EQ(window.panelName, u"\u3042");
}

TEST_F(CodePage932Test, SetValueTextKeepsLengthInUnits) {
  const std::string text = kA + kI;
  EXPECT_EQ(setValueText(1, text.c_str(), 2), 4);  // both bytes of U+3042 are not below 32
  // The limit counts UTF-16 units, not bytes, so 1 keeps the whole first character. The result
  // still covers the full text, 4 bytes, and not the shortened one.
  EXPECT_EQ(setValueText(1, text.c_str(), 1), 4);
  const auto calls = host.callsTo<ValueAccessCall>();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].text, u"\u3042\u3044");
  EXPECT_EQ(calls[1].text, u"\u3042");
}

TEST_F(CodePage932Test, ReadTextsAreCutAtCharacterBoundaries) {
  host.onValueAccess = [](int32_t, uint32_t, void* buffer) {
    writeUnits(static_cast<VexloWChar*>(buffer), u"\u3042\u3044");
    return 0;
  };
  std::vector<char> three = filledBuffer(4);
  // Three bytes hold one two-byte character and the terminator. The second character would need
  // five, so it is dropped whole and the fourth byte stays untouched.
  EXPECT_EQ(getValueText(1, three.data(), 3), 2);
  EXPECT_EQ(std::string(three.data(), 3), kA + std::string(1, '\0'));
  EXPECT_EQ(static_cast<unsigned char>(three[3]), kFiller);
  std::vector<char> whole = filledBuffer(1024);
  // A size of 0 means no limit here: all 4 bytes arrive, followed by the terminator.
  EXPECT_EQ(getValueText(1, whole.data(), 0), 4);
  EXPECT_EQ(std::string(whole.data()), kA + kI);

  host.onCommand = [](const VexloWChar*, VexloWChar* response, int32_t) {
    writeUnits(response, u"\u3042");
    return 0;
  };
  std::vector<char> two = filledBuffer(2);
  // The character alone would fill both bytes and leave no room for the terminator, so the result
  // is an empty string.
  sendCommand("x", two.data(), 2);
  EXPECT_EQ(two[0], 0);
  EXPECT_EQ(static_cast<unsigned char>(two[1]), kFiller);
  char response[8];
  sendCommand("x", response, 0);
  EXPECT_EQ(std::string(response), kA);
}

TEST_F(CodePage932Test, MessageNameNeedsTwoBytesPerCharacter) {
  host.onMessageName = [](uint32_t, int32_t, VexloWChar* buffer, int32_t) {
    writeUnits(buffer, u"\u3042\u3044");
    return 1;
  };
  std::vector<char> four = filledBuffer(4);
  // Unlike the texts above, a name is never shortened: 4 bytes of text and a terminator need 5, so
  // with 4 the call returns 0 and writes nothing.
  EXPECT_EQ(getMessageName(1, 0, four.data(), 4), 0);
  EXPECT_EQ(untouchedFrom(four, 0), 4u);
  char five[5];
  EXPECT_EQ(getMessageName(1, 0, five, 5), 1);
  EXPECT_EQ(std::string(five), kA + kI);
}

}  // namespace
