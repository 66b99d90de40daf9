/*
 * Checks the ASC reader and writer against texts whose frames and faults are written out by hand.
 * The reader's tests hand a text to readCapture and compare the frames as strings, the capture's
 * start and the fault, which is empty when all went well. The writer's test drives the reader
 * itself to get the frames, writes them and reads the result again. A frame string holds
 * microseconds, channel, hex identifier, flag letters or '-', length and hex data or '-'.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "capture_fixture.h"
#include "logs/log_text.h"

namespace {
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// As CANoe and python-can write it: events that are no frames among the frames.
const char* const kHexAbsolute =
    "date Tue Nov 14 10:13:20.123 pm 2023\n"
    "base hex  timestamps absolute\n"
    "internal events logged\n"
    "// version 13.0.0\n"
    "Begin Triggerblock Tue Nov 14 10:13:20.123 pm 2023\n"
    "   0.000000 Start of measurement\n"
    "   0.001000 1  123             Rx   d 3 01 02 03  Length = 0 BitCount = 0 ID = 291\n"
    "   0.001500 2  18DAF110x       Tx   d 8 A0 A1 A2 A3 A4 A5 A6 A7\n"
    "   0.002000 1  7FF             Rx   d 0\n"
    "   0.002500 1  456             Rx   r\n"
    "   0.002600 1  457             Rx   r 4\n"
    "   0.003000 1  ErrorFrame\n"
    "   0.003500 1  123             TxRq d 1 00\n"
    "   0.004000 1  Statistic: D 0 R 0 XD 0 XR 0 E 0 O 0 B 0.00%\n"
    "   0.004500 CANFD   1 Rx        200                                   1 0 9 12 00 01 02 03 "
    "04 05 06 07 08 09 0A 0B        0    0     3000        0        0        0        0        0\n"
    "   0.005000 CANFD   2 Tx   1F000000x  EngineData   0 1 2  2 AA BB   130000  130     5000 0 0 "
    "0 0 0\n"
    "   0.005500 CANFD   1 Rx        202                                   0 0 0  0        0    0"
    "     1000        0        0        0        0        0\n"
    "   0.006000 CANFD   1 Rx        203                                   0 0 3  0        0    0"
    "       10        0        0        0        0        0\n"
    "   0.006500 CANFD   1 Rx        204                                   0 0 8  8 01 02 03 04 "
    "05 06 07 08        0    0        0        0        0        0        0        0\n"
    "   0.007000 CANFD   1 Rx ErrorFrame ECC: 10100010 flags = 0x1000\n"
    "   0.008000 1  Chip status: error active\n"
    "End TriggerBlock\n";

// Twelve frames are expected; the lines for the start of measurement, TxRq, Statistic and Chip
// status give none. A CANFD line need not be a CAN FD frame: with flags 1000 it reads as one, with
// 10 as a remote request, with 0 as a classic frame.
TEST(AscReader, ReadsFramesOfEveryKindAndPassesOverOtherEvents) {
  for (size_t piece : {size_t(1), size_t(7), size_t(64), SIZE_MAX}) {
    CaptureRead read = readCapture(CaptureFormat::kAsc, kHexAbsolute, piece);
    EXPECT_THAT(read.fault, IsEmpty());
    // Among the letters X is an extended identifier, F CAN FD, B the bit-rate switch, E the error
    // state, T sent, R a remote request and ! an error frame. A request has a length but no data.
    EXPECT_THAT(read.frames,
                ElementsAre("1000 1 123 - 3 010203", "1500 2 18DAF110 XT 8 A0A1A2A3A4A5A6A7",
                            "2000 1 7FF - 0 -", "2500 1 456 R 0 -", "2600 1 457 R 4 -",
                            "3000 1 0 ! 0 -", "4500 1 200 FB 12 000102030405060708090A0B",
                            "5000 2 1F000000 XFET 2 AABB", "5500 1 202 F 0 -", "6000 1 203 R 3 -",
                            "6500 1 204 - 8 0102030405060708", "7000 1 0 ! 0 -"))
        << "in pieces of " << piece;
    int64_t expected = 0;
    ASSERT_TRUE(localEpochMicros(2023, 11, 14, 22, 13, 20, 123000, expected));
    EXPECT_TRUE(read.start.known);
    EXPECT_EQ(read.start.epochMicros, expected);
  }
}

// The base holds for identifiers and data alike: 291 reads as 123 in hex, 4660x as the extended
// 1234, and 255 as FF. The date line has German names, no fraction and no am or pm.
TEST(AscReader, ReadsDecimalBaseAndRelativeTimes) {
  // Relative times count from the event before, whatever it is.
  const char* text =
      "date Mi Okt 4 09:05:07 2023\n"
      "base dec  timestamps relative\n"
      "   0.100000 1  291             Rx   d 3 1 2 255\n"
      "   0.050000 1  Statistic: D 0 R 0\n"
      "   0.000250 3  4660x           Tx   d 1 16\n"
      "   1.000000 CANFD   1 Rx        512                                   1 0 9 12 0 1 2 3 4 "
      "5 6 7 8 9 10 11        0    0     3000        0        0        0        0        0\n";
  // The Statistic line gives no frame but moves the time: 0.1 s plus its 0.05 s plus 0.00025 s
  // puts the second frame at 150250, and 1 s more puts the third at 1150250.
  CaptureRead read = readCapture(CaptureFormat::kAsc, text);
  EXPECT_THAT(read.fault, IsEmpty());
  EXPECT_THAT(read.frames, ElementsAre("100000 1 123 - 3 0102FF", "150250 3 1234 XT 1 10",
                                       "1150250 1 200 FB 12 000102030405060708090A0B"));
  int64_t expected = 0;
  ASSERT_TRUE(localEpochMicros(2023, 10, 4, 9, 5, 7, 0, expected));
  EXPECT_EQ(read.start.epochMicros, expected);
}

// The capture starts at its first trigger block where it names one: python-can dates the file when
// it writes it and the trigger block at the first frame's time, whose offsets count from there.
TEST(AscReader, StartsAtTheFirstTriggerBlockRatherThanTheFileDate) {
  const char* text =
      "date Thu Dec 17 05:14:36.566 PM 2026\n"
      "base hex  timestamps absolute\n"
      "Begin Triggerblock Tue Nov 14 10:13:20.250 PM 2023\n"
      "   0.001000 1  123             Rx   d 1 01\n"
      "End TriggerBlock\n"
      "Begin Triggerblock Wed Nov 15 10:13:20.000 PM 2023\n"
      "   0.002000 1  123             Rx   d 1 02\n"
      "End TriggerBlock\n";
  CaptureRead read = readCapture(CaptureFormat::kAsc, text);
  EXPECT_THAT(read.fault, IsEmpty());
  // The second block is dated a day later, yet its frame keeps the 2000 microseconds written: only
  // the first block sets the start, and the later one shifts no times.
  EXPECT_THAT(read.frames, ElementsAre("1000 1 123 - 1 01", "2000 1 123 - 1 02"));
  int64_t expected = 0;
  ASSERT_TRUE(localEpochMicros(2023, 11, 14, 22, 13, 20, 250000, expected));
  EXPECT_TRUE(read.start.known);
  EXPECT_EQ(read.start.epochMicros, expected);
}

// Some of the limits behind the cases: 800 is past 7FF, the largest identifier without an x, 1FF
// does not fit a byte, and DLC 9 stands for 12 bytes, so a data length of 11 contradicts it.
TEST(AscReader, RefusesABrokenFrameLineByItsNumberAfterTheFramesBeforeIt) {
  struct Case {
    const char* line;
    const char* reason;
  } cases[] = {
      {"   0.002000 1  1G3             Rx   d 1 00", "identifier '1G3'"},
      {"   0.002000 1  800             Rx   d 1 00", "identifier '800'"},
      {"   0.002000 1  123             Rx   d 8 01 02", "8 data bytes expected, 2 found"},
      {"   0.002000 1  123             Rx   d 2 01 1FF", "data byte '1FF'"},
      {"   0.002000 1  123             Rx   q 2 01 02", "'d' or 'r' expected"},
      {"   0.002000 1  123             Rx   d", "DLC expected"},
      {"   0.00x000 1  123             Rx   d 0", "time '0.00x000'"},
      {"   0.002000 CANFD   1 Rx        200  1 0 9 11 00 01 02 03 04 05 06 07 08 09 0A",
       "DLC 9 means 12 data bytes, the data length says 11"},
      {"   0.002000 CANFD   1 Rx        200  1 0 9", "data length expected"},
      {"   0.002000 CANFD   1 Rx        200  1 0 F 64 00", "64 data bytes expected, 1 found"},
  };
  for (const Case& c : cases) {
    // The base line and a good frame come first, which makes the broken line the third; the good
    // frame after it must not come out.
    std::string text = std::string("base hex  timestamps absolute\n") +
                       "   0.001000 1  123             Rx   d 1 55\n" + c.line + "\n" +
                       "   0.003000 1  124             Rx   d 1 66\n";
    CaptureRead read = readCapture(CaptureFormat::kAsc, text, 5);
    EXPECT_THAT(read.frames, ElementsAre("1000 1 123 - 1 55")) << c.line;
    EXPECT_THAT(read.fault, HasSubstr("line 3: ")) << c.line;
    EXPECT_THAT(read.fault, HasSubstr(c.reason)) << c.line;
    EXPECT_THAT(read.fault, ::testing::Not(HasSubstr("and then more")));
  }
}

// The comment line has 203 bytes where 127 are allowed. Though such a line holds no frame it is
// refused, and the frame behind it is not read.
TEST(AscReader, RefusesALineLongerThanItsBuffer) {
  std::string text = "   0.001000 1  123             Rx   d 1 55\n// " + std::string(200, 'x') +
                     "\n   0.002000 1  123             Rx   d 1 56\n";
  CaptureRead read = readCapture(CaptureFormat::kAsc, text, SIZE_MAX, 128);
  EXPECT_THAT(read.frames, ElementsAre("1000 1 123 - 1 55"));
  EXPECT_EQ(read.fault, "line 2: longer than 127 bytes");
}

TEST(AscWriter, WritesWhatItsReaderReadsBack) {
  // Every kind of frame, through the writer and back: the same frames.
  CaptureStart start;
  start.known = true;
  start.epochMicros = 1700000000123000;
  CaptureRead original = readCapture(CaptureFormat::kAsc, kHexAbsolute);
  AscWriter writer;
  startAscWriter(writer, start);
  CaptureReader reader;
  startCaptureReader(reader, CaptureFormat::kAsc, 4096);
  std::string text = kHexAbsolute;
  size_t room = 0;
  char* space = captureReadSpace(reader, room);
  // The loop below stops at the first answer that is no frame, a want of more input included, so
  // the whole text must be in the buffer before it starts.
  ASSERT_GE(room, text.size());
  std::copy(text.begin(), text.end(), space);
  captureReadDone(reader, text.size());
  // A length of 0 tells the reader that the input has ended.
  captureReadDone(reader, 0);
  LoggedFrame frame;
  while (takeCapturedFrame(reader, frame) == kCaptureFrame) writeAscFrame(writer, frame);
  finishAscWriter(writer);
  CaptureRead back = readCapture(CaptureFormat::kAsc, writer.output);
  EXPECT_THAT(back.fault, IsEmpty());
  EXPECT_EQ(back.frames, original.frames);
  EXPECT_TRUE(back.start.known);
  EXPECT_EQ(back.start.epochMicros, start.epochMicros);
  EXPECT_THAT(writer.output, HasSubstr("\nEnd TriggerBlock\n"));
}
}  // namespace
