/*
 * Checks the platform layer's last-error value and the system text it gives for an error code.
 * Expected texts come from systemText(), and expected codes from a value just set or from a real
 * failed file open. Areas are filled with a guard value beforehand, so that a terminator or an
 * untouched unit can be told from what was there before the call.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "tests/support/host_double.h"
#include "tests/support/system_text.h"

#if defined(_WIN32)
#include <windows.h>
#endif

namespace {

// Neither 0 nor a unit expected in the texts, so a write over it shows.
constexpr VexloWChar kGuard = 0x7777;

#if defined(_WIN32)
constexpr uint32_t kKnownCode = ERROR_FILE_NOT_FOUND;
// No system text exists for a code in the customer range.
constexpr uint32_t kUnknownCode = 0x2000ABCD;

// The system's own text, obtained independently of the code under test.
#else
constexpr uint32_t kKnownCode = ENOENT;
// Serves as a code for which platformErrorText must return 0.
constexpr uint32_t kUnknownCode = 987654;

#endif

// The second, different value shows that a later set replaces the earlier one.
TEST(LastError, SetAndReadBack) {
  platformSetLastError(kKnownCode);
  EXPECT_EQ(platformLastError(), kKnownCode);
  platformSetLastError(13);
  EXPECT_EQ(platformLastError(), 13u);
}

// The capacity counts the terminator, the returned length does not.
TEST(ErrorText, IsTheSystemsTextForAKnownCode) {
  const std::u16string expected = systemText(kKnownCode);
  ASSERT_FALSE(expected.empty());
  std::vector<VexloWChar> out(1024, kGuard);
  const int length = platformErrorText(kKnownCode, out.data(), static_cast<int>(out.size()));
  EXPECT_EQ(length, static_cast<int>(expected.size()));
  EXPECT_EQ(toU16(out.data()), expected);
}

// Requiring more than five units makes sure that the text really has to be cut. Capacity 5 then
// gives four units and a terminator in out[4], and out[5] must keep its guard. Capacity 1 leaves
// room for the terminator only.
TEST(ErrorText, IsCutToCapacityAndTerminated) {
  const std::u16string expected = systemText(kKnownCode);
  ASSERT_GT(expected.size(), 5u);
  VexloWChar out[8] = {kGuard, kGuard, kGuard, kGuard, kGuard, kGuard, kGuard, kGuard};
  EXPECT_EQ(platformErrorText(kKnownCode, out, 5), 4);
  EXPECT_EQ(toU16(out), expected.substr(0, 4));
  EXPECT_EQ(out[5], kGuard);
  EXPECT_EQ(platformErrorText(kKnownCode, out, 1), 0);
  EXPECT_EQ(out[0], 0);
}

// The guard in out[0] proves that the 0 found afterwards was written by the call.
TEST(ErrorText, UnknownCodeHasNone) {
  VexloWChar out[64];
  out[0] = kGuard;
  EXPECT_EQ(platformErrorText(kUnknownCode, out, 64), 0);
  EXPECT_EQ(out[0], 0) << "the area holds an empty text";
}

#if defined(_WIN32)
TEST(LastError, IsTheThreadsWin32Code) {
  HANDLE file =
      CreateFileW(L"no-such-file.txt", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_EQ(file, INVALID_HANDLE_VALUE);
  const DWORD expected = GetLastError();
  EXPECT_EQ(platformLastError(), expected);
}
#else
// errno is cleared first, so a stale ENOENT from earlier code cannot make the test pass.
TEST(LastError, IsErrno) {
  errno = 0;
  ASSERT_EQ(std::fopen("/no/such/directory/file.txt", "r"), nullptr);
  EXPECT_EQ(platformLastError(), static_cast<uint32_t>(ENOENT));
}
#endif

}  // namespace
