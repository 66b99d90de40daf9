#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/platform.h"
#include "tests/output/output_fixture.h"
#include "tests/support/system_text.h"
#include "vexlo/output.h"

#if defined(_WIN32)
#include <windows.h>
#endif

namespace {

const VexloWChar kOperation[] = {'O', 'p', 'e', 'n', 'T', 'h', 'i', 'n', 'g', 0};

#if defined(_WIN32)
// Fails for real and leaves the code in the thread's last error.
uint32_t failAndLeaveCode() {
  HANDLE file =
      CreateFileW(L"no-such-file.txt", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  EXPECT_EQ(file, INVALID_HANDLE_VALUE);
  return GetLastError();
}

#else
uint32_t failAndLeaveCode() {
  errno = 0;
  std::FILE* file = std::fopen("/no/such/directory/file.txt", "r");
  EXPECT_EQ(file, nullptr);
  return static_cast<uint32_t>(errno);
}

#endif

std::u16string decimal(uint32_t code) {
  return u16(std::to_string(static_cast<int>(code)).c_str());
}

TEST_F(OutputTest, ReportsARealFailureWithTheOperationName) {
  const uint32_t code = failAndLeaveCode();
  ASSERT_NE(code, 0u);
  reportLastError(kOperation);
  const std::u16string text = systemText(code);
  ASSERT_FALSE(text.empty());
  EXPECT_EQ(onlyPrint(), u"OpenThing failed with error " + decimal(code) + u": " + text + u"\n");
}

TEST_F(OutputTest, ReportsARealFailureWithoutAName) {
  const uint32_t code = failAndLeaveCode();
  ASSERT_NE(code, 0u);
  reportLastError(nullptr);
  const std::u16string text = systemText(code);
  ASSERT_FALSE(text.empty());
  EXPECT_EQ(onlyPrint(), u"Error " + decimal(code) + u": " + text + u"\n");
}

// Looking up a code that has no text fails in turn and changes the last error on Windows: the code
// shown must still be the one current on entry. The stand-in text ends in a line break as the
// system's texts do, and the message adds its own.
TEST_F(OutputTest, CodeWithoutSystemTextIsReportedAsCurrentOnEntry) {
  const uint32_t code = 0x2000ABCD;
  platformSetLastError(code);
  reportLastError(kOperation);
  EXPECT_EQ(onlyPrint(), u"OpenThing failed with error " + decimal(code) +
                             u": (no system text for this error)\n");
  host.clear();
  platformSetLastError(code);
  reportLastError(nullptr);
  EXPECT_EQ(onlyPrint(), u"Error " + decimal(code) + u": (no system text for this error)\n");
}

TEST_F(OutputTest, CodeSetByTheCallerIsReported) {
  const uint32_t code = failAndLeaveCode();
  const uint32_t other = code == 5 ? 13 : 5;
  platformSetLastError(other);
  reportLastError(kOperation);
  EXPECT_EQ(onlyPrint(),
            u"OpenThing failed with error " + decimal(other) + u": " + systemText(other) + u"\n");
}

}  // namespace
