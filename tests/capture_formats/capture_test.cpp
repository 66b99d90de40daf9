/*
 * Runs opening bytes and a path through detectCaptureFormat, one table row per case, then checks
 * which format captureWriteFormat picks from a path alone. Recognised content outranks the
 * extension; the name decides when the bytes are empty or match nothing, and its letter case does
 * not matter.
 */
#include "logs/capture.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {
TEST(CaptureFormat, IsKnownByTheFirstBytesElseByTheName) {
  struct Case {
    const char* head;
    const char* path;
    CaptureFormat format;
  } cases[] = {
      {"LOGG\x90\0\0\0", "capture.asc", CaptureFormat::kBlf},
      {"date Tue Nov 14 10:13:20.123 pm 2023\nbase hex  timestamps absolute\n", "x.blf",
       CaptureFormat::kAsc},
      {"   0.001000 1  123             Rx   d 1 00\n", "x", CaptureFormat::kAsc},
      {"\n\n   0.001000 CANFD   1 Rx 123 0 0 1 1 00\n", "x", CaptureFormat::kAsc},
      {";$FILEVERSION=2.1\r\n", "x.asc", CaptureFormat::kTrc},
      {"     1)      1841  0123     3  01 02 03\r\n", "x", CaptureFormat::kTrc},
      {"      1         0.000 DT  1     0123 Rx -  3    01 02 03\n", "x", CaptureFormat::kTrc},
      {"(1700000000.000100) can0 123#0102\n", "x.asc", CaptureFormat::kCandump},
      {"", "Capture.ASC", CaptureFormat::kAsc},
      {"", "dir.blf/capture.trc", CaptureFormat::kTrc},
      {"\x01\x02", "capture.blf", CaptureFormat::kBlf},
      {"", "capture.log", CaptureFormat::kCandump},
      {"something else\n", "capture", CaptureFormat::kUnknown},
  };
  for (const Case& c : cases) {
    // The BLF head contains zero bytes, so strlen would stop at 5 and drop the last three. It is
    // the one head that starts with L, and gets its full 8 bytes here.
    size_t length = c.head[0] == 'L' ? 8 : std::strlen(c.head);
    EXPECT_EQ(detectCaptureFormat(c.head, length, c.path), c.format) << c.head << " " << c.path;
  }
  EXPECT_EQ(captureWriteFormat("out.BLF"), CaptureFormat::kBlf);
  EXPECT_EQ(captureWriteFormat("out.asc"), CaptureFormat::kAsc);
  EXPECT_EQ(captureWriteFormat("out.trc"), CaptureFormat::kUnknown);
}
}  // namespace
