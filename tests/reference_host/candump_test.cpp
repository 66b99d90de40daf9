// Candump lines near the shape that the one-pass reader takes: each is refused or parsed exactly
// as the careful parser does, and the common shape does take the one-pass way.
#include "bus/candump.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {
struct LineCase {
  std::string line;
  bool common;  // taken in one pass
  int64_t micros;
  std::string interface;
  uint32_t id;
  bool extended;
  bool error;
  bool fd;
  int fdFlags;
  bool remote;
  std::vector<uint8_t> data;
};

struct RefusedCase {
  std::string line;
  std::string reasonPart;
};

const std::string kFd64 = std::string(128, 'a');
const std::vector<uint8_t> kFd64Bytes(64, 0xAA);

// clang-format off
const LineCase kParsed[] = {
  // line, common, micros, interface, id, extended, error, fd, fdFlags, remote, data
  {"(1700000000.123456) can0 18DAF110#0102030405060708", true, 1700000000123456, "can0",
   0x18DAF110, true, false, false, 0, false, {1, 2, 3, 4, 5, 6, 7, 8}},
  {"(0.000001) vcan1 7FF#", true, 1, "vcan1", 0x7FF, false, false, false, 0, false, {}},
  {"(999999999999.999999) c 000#00", true, 999999999999999999, "c", 0, false, false, false, 0,
   false, {0}},
  {"(12345678.000010) can0 001#01", true, 12345678000010, "can0", 1, false, false, false, 0,
   false, {1}},
  // Lower-case hex everywhere, the error-frame bit kept apart from the identifier.
  {"(1.500000) can0 3fffffff#ab", true, 1500000, "can0", 0x1FFFFFFF, true, true, false, 0, false,
   {0xAB}},
  {"(1.000000) can8 1FFFFFFF##f" + kFd64, true, 1000000, "can8", 0x1FFFFFFF, true, false, true,
   15, false, kFd64Bytes},
  {"(1.000000) can0 123##1", true, 1000000, "can0", 0x123, false, false, true, 1, false, {}},
  {"(1.000000) can0 123#11 R", true, 1000000, "can0", 0x123, false, false, false, 0, false,
   {0x11}},
  {"(1.000000) can0 123#11 t", true, 1000000, "can0", 0x123, false, false, false, 0, false,
   {0x11}},
  // The careful way: a fraction of other than 6 digits cut or padded, blanks of any kind.
  {"(1.1234567) can0 123#11", false, 1123456, "can0", 0x123, false, false, false, 0, false,
   {0x11}},
  {"(1.5) can0 123#11", false, 1500000, "can0", 0x123, false, false, false, 0, false, {0x11}},
  {"(1.000000)\tcan0\t123#11", false, 1000000, "can0", 0x123, false, false, false, 0, false,
   {0x11}},
  {"(1.000000) can0  123#11 R ", false, 1000000, "can0", 0x123, false, false, false, 0, false,
   {0x11}},
  {"(1.000000) can0 123#11.22", false, 1000000, "can0", 0x123, false, false, false, 0, false,
   {0x11, 0x22}},
  {"(1.000000) can0 123#R", false, 1000000, "can0", 0x123, false, false, false, 0, true, {}},
};

// Refused, with the careful parser's reasons; the one-pass reader takes none of them.
const RefusedCase kRefused[] = {
  {"(1234567890123.000000) can0 123#11", "bad timestamp"},
  {"(.000000) can0 123#11", "bad timestamp"},
  {"(1.000000) can0 800#11", "out of range"},
  {"(1.000000) can0 40000000#11", "out of range"},
  {"(1.000000) can0 1234#11", "3 or 8 hex digits"},
  {"(1.000000) can0 123#001122334455667788", "more than 8 data bytes"},
  {"(1.000000) can0 123##1" + kFd64 + "00", "more than 64 data bytes"},
  {"(1.000000) can0 123##g11", "without a flags digit"},
  {"(1.000000) can0 123##", "without a flags digit"},
  {"(1.000000) can0 123#1122x", "'x' in the data is not a hex digit"},
  {"(1.000000) can0 123#112", "odd number of hex digits"},
  {"(1.000000) can0 123#11 X", "expected '(seconds) interface frame'"},
  {"(1.000000) can0 123#11 R x", "expected '(seconds) interface frame'"},
  {"(1.000000)can0 123#11", "expected '(seconds) interface frame'"},
};
// clang-format on

TEST(CandumpLine, ParsesNearTheCommonShapeAsTheCarefulParser) {
  for (const LineCase& expected : kParsed) {
    SCOPED_TRACE(expected.line);
    CandumpFrame common;
    EXPECT_EQ(parseCommonCandumpLine(expected.line.data(), expected.line.size(), common),
              expected.common);
    CandumpFrame frame;
    std::string error;
    ASSERT_TRUE(parseCandumpLine(expected.line.data(), expected.line.size(), frame, error))
        << error;
    EXPECT_EQ(frame.micros, expected.micros);
    EXPECT_EQ(std::string(frame.interface, frame.interfaceLength), expected.interface);
    EXPECT_EQ(frame.id, expected.id);
    EXPECT_EQ(frame.extended, expected.extended);
    EXPECT_EQ(frame.error, expected.error);
    EXPECT_EQ(frame.fd, expected.fd);
    EXPECT_EQ(frame.fdFlags, expected.fdFlags);
    EXPECT_EQ(frame.remote, expected.remote);
    EXPECT_EQ(std::vector<uint8_t>(frame.data, frame.data + frame.length), expected.data);
  }
}

TEST(CandumpLine, RefusesNearTheCommonShapeWithTheCarefulReasons) {
  for (const RefusedCase& refused : kRefused) {
    SCOPED_TRACE(refused.line);
    CandumpFrame frame;
    EXPECT_FALSE(parseCommonCandumpLine(refused.line.data(), refused.line.size(), frame));
    std::string error;
    ASSERT_FALSE(parseCandumpLine(refused.line.data(), refused.line.size(), frame, error));
    EXPECT_NE(error.find(refused.reasonPart), std::string::npos) << error;
  }
}

// A frame left over from the line before must not show through a shorter one.
TEST(CandumpLine, KeepsNothingOfTheLineBefore) {
  const std::string lines[] = {"(2.000000) can1 18DAF110##3" + kFd64, "(1.000000) can0 123#R",
                               "(1.000000) can0 123#"};
  CandumpFrame frame;
  std::string error;
  for (const std::string& line : lines) {
    ASSERT_TRUE(parseCandumpLine(line.data(), line.size(), frame, error)) << line;
  }
  EXPECT_FALSE(frame.fd || frame.remote || frame.extended || frame.error);
  EXPECT_EQ(frame.fdFlags, 0);
  EXPECT_EQ(frame.length, 0);
  EXPECT_EQ(frame.micros, 1000000);
}
}  // namespace
