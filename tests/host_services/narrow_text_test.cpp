// Narrow texts through the platform's ANSI code page: UTF-8 off Windows, code page 1252 under
// Wine (the test is registered with a locale that selects it). U+00E9 is one byte there and two
// in UTF-8, so the expectations follow the width of one encoded character.
#include <algorithm>
#include <string>
#include <vector>

#include "tests/host_services/host_fixture.h"
#include "vexlo/message_transmit.h"
#include "vexlo/other_services.h"
#include "vexlo/value_access.h"

namespace {

#if defined(_WIN32)
const std::string kE = "\xE9";
#else
const std::string kE = "\xC3\xA9";
#endif
// Bytes per encoded character, 1 or 2. The byte counts expected below are derived from it, so the
// same assertions hold for both encodings.
const int kWidth = static_cast<int>(kE.size());

std::string times(const std::string& piece, int count) {
  std::string all;
  for (int i = 0; i < count; ++i) all += piece;
  return all;
}

TEST_F(HostServicesTest, NarrowWrappersConvertUpperHalfCharacters) {
  const std::string panel = "caf" + kE, tag = "t" + kE, value = kE + "t" + kE;
  setPanelControlValue(panel.c_str(), tag.c_str(), 4, value.c_str());
  windowPanelRequest(panel.c_str(), tag.c_str());
  ASSERT_EQ(host.callsTo<PanelControlCall>().size(), 1u);
  const auto control = host.callsTo<PanelControlCall>()[0];
  EXPECT_EQ(control.panelName, u"caf\u00e9");
  EXPECT_EQ(control.controlTag, u"t\u00e9");
  EXPECT_EQ(control.valueText, u"\u00e9t\u00e9");
  const auto window = host.callsTo<WindowPanelCall>().at(0);
  EXPECT_EQ(window.windowName, u"caf\u00e9");
  EXPECT_EQ(window.panelName, u"t\u00e9");
}

TEST_F(HostServicesTest, SendCommandConvertsBothWays) {
  host.onCommand = [](const VexloWChar*, VexloWChar* response, int32_t) {
    writeUnits(response, u"\u00e9\u00e9!");
    return 2;
  };
  char response[16];
  EXPECT_EQ(sendCommand(("go" + kE).c_str(), response, 0), 2);
  EXPECT_EQ(std::string(response), kE + kE + "!");
  EXPECT_EQ(host.callsTo<CommandCall>().at(0).command, u"go\u00e9");
  // A bounded copy keeps whole characters only.
  std::vector<char> bounded = filledBuffer(3);
  sendCommand("go", bounded.data(), 3);
  // A capacity of 3 includes the terminator, which leaves 2 bytes of text. Rounding down to a
  // multiple of kWidth gives 2 in both encodings: two one-byte characters or one two-byte
  // character.
  const int kept = (2 / kWidth) * kWidth;
  // The compared length is kept + 1, so the terminator has to follow the last whole character
  // directly.
  EXPECT_EQ(std::string(bounded.data(), kept + 1), times(kE, kept / kWidth) + std::string(1, '\0'));
}

TEST_F(HostServicesTest, GetValueTextConvertsWholeCharacters) {
  std::u16string hostText;
  // hostText is captured by reference, so assigning it later changes what the host answers without
  // installing a new handler.
  host.onValueAccess = [&](int32_t, uint32_t, void* buffer) {
    writeUnits(static_cast<VexloWChar*>(buffer), hostText);
    return 0;
  };
  hostText = u"\u00e9\u00e9\u00e9";
  // The size given to getValueText excludes the terminator, so size 2 needs 3 bytes. The capacity
  // of sendCommand includes it.
  std::vector<char> buffer = filledBuffer(3);
  const int kept = (2 / kWidth) * kWidth;
  EXPECT_EQ(getValueText(1, buffer.data(), 2), kept);
  EXPECT_EQ(std::string(buffer.data(), kept + 1), times(kE, kept / kWidth) + std::string(1, '\0'));

  // Size 0 takes the whole text, capped at 1023 bytes and cut at a character boundary.
  hostText = std::u16string(600, u'\u00e9');
  std::vector<char> whole = filledBuffer(1024);
  // With two-byte characters the text needs 1200 bytes and is cut to 511 * 2 = 1022, because byte
  // 1023 would be half a character. With one-byte characters all 600 fit.
  const int expected = std::min(600 * kWidth, (1023 / kWidth) * kWidth);
  EXPECT_EQ(getValueText(1, whole.data(), 0), expected);
  EXPECT_EQ(std::string(whole.data(), expected), times(kE, expected / kWidth));
  EXPECT_EQ(whole[expected], 0);
}

TEST_F(HostServicesTest, UpperHalfBytesTravelConvertedNotAsHex) {
  const std::string data = kE + "t";
  // Length and result count narrow bytes, 3 in UTF-8 and 2 in code page 1252, while the host gets
  // two UTF-16 units either way.
  EXPECT_EQ(setValueText(1, data.c_str(), static_cast<int32_t>(data.size())),
            static_cast<int32_t>(data.size()));
  EXPECT_EQ(host.callsTo<ValueAccessCall>().at(0).text, u"\u00e9t");
}

TEST_F(HostServicesTest, GetMessageNameNeedsRoomForTheConvertedName) {
  host.onMessageName = [](uint32_t, int32_t, VexloWChar* buffer, int32_t) {
    writeUnits(buffer, u"\u00e9\u00e9\u00e9");
    return 1;
  };
  // Three characters and a terminator: 7 bytes in UTF-8, 4 in code page 1252.
  const int needed = 3 * kWidth + 1;
  std::vector<char> tooSmall = filledBuffer(needed - 1);
  EXPECT_EQ(getMessageName(0x100, 0, tooSmall.data(), needed - 1), 0);
  // One byte too few means that nothing is written, not even a terminator, and that the host's
  // result 1 is replaced by 0.
  EXPECT_EQ(untouchedFrom(tooSmall, 0), tooSmall.size());
  std::vector<char> fits = filledBuffer(needed);
  EXPECT_EQ(getMessageName(0x100, 0, fits.data(), needed), 1);
  EXPECT_EQ(std::string(fits.data()), times(kE, 3));
}

}  // namespace
