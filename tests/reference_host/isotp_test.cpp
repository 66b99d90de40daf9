// ISO 15765-2 segments as the host sends and reassembles them.
#include "isotp/isotp.h"

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

#include "isotp/diagnostic_ids.h"

namespace {
std::vector<uint8_t> pattern(size_t length) {
  std::vector<uint8_t> data(length);
  for (size_t i = 0; i < length; ++i) data[i] = static_cast<uint8_t>(i * 7 + 1);
  return data;
}

std::vector<uint8_t> bytesOf(const CanFrame& frame) {
  return std::vector<uint8_t>(frame.data, frame.data + frame.length);
}

// Every frame of a message sent without block limit or gap.
std::vector<CanFrame> sendAll(IsoTpSender& sender) {
  std::vector<CanFrame> frames{isoTpFirstFrame(sender)};
  EXPECT_EQ(isoTpApplyFlowControl(sender, kIsoTpContinue, 0, 0), kIsoTpFlowGo);
  while (!isoTpFinished(sender)) frames.push_back(isoTpNextConsecutiveFrame(sender));
  return frames;
}

IsoTpSender senderOf(const std::vector<uint8_t>& message, bool fd) {
  IsoTpSender sender;
  sender.message = message;
  sender.id = 0x7E8;
  sender.fd = fd;
  return sender;
}

struct Segmentation {
  size_t length;
  bool fd;
  std::vector<int> frameLengths;  // of every frame, first to last
  size_t firstFrameHeader;        // 2, or 6 with the 32-bit length
};

void PrintTo(const Segmentation& c, std::ostream* out) {
  *out << c.length << " bytes on " << (c.fd ? "CAN FD" : "classic CAN");
}

class SegmentationTest : public testing::TestWithParam<Segmentation> {};

TEST_P(SegmentationTest, FramesHaveTheirLengthsAndReassembleToTheMessage) {
  const Segmentation& c = GetParam();
  std::vector<uint8_t> message = pattern(c.length);
  IsoTpSender sender = senderOf(message, c.fd);
  std::vector<CanFrame> frames = sendAll(sender);
  std::vector<int> lengths;
  for (const CanFrame& frame : frames) lengths.push_back(frame.length);
  EXPECT_EQ(lengths, c.frameLengths);

  const CanFrame& first = frames.front();
  EXPECT_EQ(first.data[0] >> 4, 1);
  if (c.firstFrameHeader == 2) {
    EXPECT_EQ((first.data[0] & 0x0F) << 8 | first.data[1], static_cast<int>(c.length));
  } else {
    EXPECT_EQ(first.data[0], 0x10);
    EXPECT_EQ(first.data[1], 0);
    EXPECT_EQ(first.data[2] << 24 | first.data[3] << 16 | first.data[4] << 8 | first.data[5],
              static_cast<int>(c.length));
  }
  // Sequence numbers count from 1 and wrap after 15 to 0.
  for (size_t i = 1; i < frames.size(); ++i) {
    EXPECT_EQ(frames[i].data[0], 0x20 | (i & 0x0F)) << "consecutive frame " << i;
    EXPECT_EQ(frames[i].fd, c.fd);
  }
  // The bytes after the message in the last frame are padding.
  size_t carried = (c.fd ? 64 : 8) - c.firstFrameHeader;
  size_t perFrame = (c.fd ? 64 : 8) - 1;
  size_t inLast = (c.length - carried) - (frames.size() - 2) * perFrame;
  const CanFrame& last = frames.back();
  for (size_t i = 1 + inLast; i < last.length; ++i) EXPECT_EQ(last.data[i], kPaddingByte);

  IsoTpReceiver receiver;
  for (size_t i = 0; i < frames.size(); ++i) {
    IsoTpReceived expected =
        i == 0 ? kIsoTpStarted : (i + 1 == frames.size() ? kIsoTpComplete : kIsoTpMore);
    ASSERT_EQ(isoTpReceive(receiver, frames[i], 4096), expected) << "frame " << i;
  }
  EXPECT_EQ(receiver.message, message);
}

INSTANTIATE_TEST_SUITE_P(
    Lengths, SegmentationTest,
    testing::Values(
        // Classic CAN: 6 bytes in the first frame, 7 in each consecutive one, padded to 8.
        Segmentation{9, false, {8, 8}, 2}, Segmentation{10, false, {8, 8}, 2},
        Segmentation{20, false, {8, 8, 8}, 2},
        // 111 consecutive frames: the sequence wraps several times.
        Segmentation{6 + 7 * 111, false, std::vector<int>(112, 8), 2},
        Segmentation{4095, false, std::vector<int>(1 + 585, 8), 2},
        // Above 4095 bytes the length takes 32 bits and the first frame carries 2 bytes.
        Segmentation{4096, false, std::vector<int>(1 + 585, 8), 6},
        // CAN FD: 62 bytes first, 63 then; the last frame padded to a CAN FD length, at least 8.
        Segmentation{65, true, {64, 8}, 2}, Segmentation{70, true, {64, 12}, 2},
        Segmentation{200, true, {64, 64, 64, 16}, 2},
        Segmentation{62 + 63 + 40, true, {64, 64, 48}, 2}));

TEST(IsoTpFdSegmentation, LongestMessageHasTheLongFirstFrameAndEndsInAPaddedFrame) {
  // 4096 bytes on CAN FD: 58 in the first frame after the 32-bit length, then 64 frames of 63,
  // and 6 bytes in a frame padded to 8.
  std::vector<uint8_t> message = pattern(4096);
  IsoTpSender sender = senderOf(message, true);
  std::vector<CanFrame> frames = sendAll(sender);
  ASSERT_EQ(frames.size(), 66u);
  EXPECT_EQ(bytesOf(frames[0]).size(), 64u);
  EXPECT_EQ(std::vector<uint8_t>(frames[0].data, frames[0].data + 6),
            (std::vector<uint8_t>{0x10, 0, 0, 0, 0x10, 0}));
  EXPECT_EQ(frames.back().length, 8);
  IsoTpReceiver receiver;
  for (const CanFrame& frame : frames) isoTpReceive(receiver, frame, 4096);
  EXPECT_EQ(receiver.message, message);
}

TEST(IsoTpFlowControl, BlockSizeStopsTheSenderUntilTheNextFlowControl) {
  IsoTpSender sender = senderOf(pattern(50), false);  // first frame and 7 consecutive frames
  isoTpFirstFrame(sender);
  EXPECT_TRUE(isoTpAwaitsFlowControl(sender));
  EXPECT_EQ(isoTpApplyFlowControl(sender, kIsoTpContinue, 3, 20), kIsoTpFlowGo);
  EXPECT_EQ(sender.separationMicros, 20000u);
  for (int i = 0; i < 3; ++i) {
    EXPECT_FALSE(isoTpAwaitsFlowControl(sender));
    isoTpNextConsecutiveFrame(sender);
  }
  EXPECT_TRUE(isoTpAwaitsFlowControl(sender));
  EXPECT_EQ(isoTpApplyFlowControl(sender, kIsoTpWait, 0, 0), kIsoTpFlowWait);
  EXPECT_TRUE(isoTpAwaitsFlowControl(sender));
  EXPECT_EQ(isoTpApplyFlowControl(sender, kIsoTpContinue, 0, 0), kIsoTpFlowGo);
  int rest = 0;
  while (!isoTpFinished(sender)) {
    EXPECT_FALSE(isoTpAwaitsFlowControl(sender));
    isoTpNextConsecutiveFrame(sender);
    ++rest;
  }
  EXPECT_EQ(rest, 4);
}

TEST(IsoTpFlowControl, OverflowUndefinedStatusAndEndlessWaitsEndTheMessage) {
  IsoTpSender sender = senderOf(pattern(20), false);
  isoTpFirstFrame(sender);
  EXPECT_EQ(isoTpApplyFlowControl(sender, kIsoTpOverflow, 0, 0), kIsoTpFlowAbort);
  EXPECT_EQ(isoTpApplyFlowControl(sender, 7, 0, 0), kIsoTpFlowAbort);
  int waits = 0;
  while (isoTpApplyFlowControl(sender, kIsoTpWait, 0, 0) == kIsoTpFlowWait) ++waits;
  EXPECT_EQ(waits, 16);
}

TEST(IsoTpFlowControl, FrameRoundTripsAndSeparationTimesDecode) {
  CanFrame frame = isoTpFlowControlFrame(0x7E0, false, false, kIsoTpWait, 4, 0xF3);
  EXPECT_EQ(bytesOf(frame), (std::vector<uint8_t>{0x31, 0x04, 0xF3, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC}));
  int status = -1;
  uint8_t blockSize = 0;
  uint8_t separation = 0;
  ASSERT_TRUE(isoTpParseFlowControl(frame, status, blockSize, separation));
  EXPECT_EQ(status, kIsoTpWait);
  EXPECT_EQ(blockSize, 4);
  EXPECT_EQ(separation, 0xF3);
  frame.data[0] = 0x21;
  EXPECT_FALSE(isoTpParseFlowControl(frame, status, blockSize, separation));

  const struct {
    uint8_t code;
    uint32_t micros;
  } kTimes[] = {{0x00, 0},      {0x01, 1000}, {0x7F, 127000}, {0x80, 127000},
                {0xF0, 127000}, {0xF1, 100},  {0xF9, 900},    {0xFA, 127000}};
  for (const auto& t : kTimes) EXPECT_EQ(isoTpSeparationMicros(t.code), t.micros) << +t.code;
}

CanFrame frameOf(std::vector<uint8_t> bytes) {
  return makeFrame(0x7E0, false, bytes.size() > 8, bytes.data(), static_cast<int>(bytes.size()),
                   static_cast<int>(bytes.size()));
}

TEST(IsoTpReception, BrokenSequencesAreDroppedAndStrayFramesIgnored) {
  IsoTpReceiver receiver;
  // A consecutive frame with nothing under way, and first frames the standard ignores.
  EXPECT_EQ(isoTpReceive(receiver, frameOf({0x21, 1, 2, 3, 4, 5, 6, 7}), 4096), kIsoTpStray);
  EXPECT_EQ(isoTpReceive(receiver, frameOf({0x10, 0x06, 1, 2, 3, 4, 5, 6}), 4096), kIsoTpStray);
  EXPECT_EQ(isoTpReceive(receiver, frameOf({0x10, 0x14, 1, 2, 3}), 4096), kIsoTpStray);
  EXPECT_EQ(isoTpReceive(receiver, frameOf({0x10, 0, 0, 0, 0x0F, 0xFF, 1, 2}), 4096), kIsoTpStray);
  // Too long for the module.
  EXPECT_EQ(isoTpReceive(receiver, frameOf({0x10, 0, 0, 0, 0x10, 0x01, 1, 2}), 4096),
            kIsoTpTooLong);
  // Out of sequence: the message is dropped, and its next frame is a stray one.
  EXPECT_EQ(isoTpReceive(receiver, frameOf({0x10, 0x14, 1, 2, 3, 4, 5, 6}), 4096), kIsoTpStarted);
  EXPECT_EQ(isoTpReceive(receiver, frameOf({0x22, 1, 2, 3, 4, 5, 6, 7}), 4096),
            kIsoTpOutOfSequence);
  EXPECT_EQ(isoTpReceive(receiver, frameOf({0x23, 1, 2, 3, 4, 5, 6, 7}), 4096), kIsoTpStray);
  // A single frame ends a message under way; so does a new first frame, which starts afresh.
  EXPECT_EQ(isoTpReceive(receiver, frameOf({0x10, 0x09, 1, 2, 3, 4, 5, 6}), 4096), kIsoTpStarted);
  EXPECT_EQ(isoTpReceive(receiver, frameOf({0x02, 0x10, 0x03}), 4096), kIsoTpNoSegment);
  EXPECT_EQ(isoTpReceive(receiver, frameOf({0x21, 7, 8, 9}), 4096), kIsoTpStray);
  EXPECT_EQ(isoTpReceive(receiver, frameOf({0x10, 0x09, 1, 2, 3, 4, 5, 6}), 4096), kIsoTpStarted);
  EXPECT_EQ(isoTpReceive(receiver, frameOf({0x10, 0x0A, 9, 8, 7, 6, 5, 4}), 4096), kIsoTpStarted);
  EXPECT_EQ(isoTpReceive(receiver, frameOf({0x21, 3, 2, 1, 0, 0xCC}), 4096), kIsoTpComplete);
  EXPECT_EQ(receiver.message, (std::vector<uint8_t>{9, 8, 7, 6, 5, 4, 3, 2, 1, 0}));
  // Flow control and empty frames are no segments.
  EXPECT_EQ(isoTpReceive(receiver, frameOf({0x30, 0, 0}), 4096), kIsoTpNoSegment);
  EXPECT_EQ(isoTpReceive(receiver, frameOf({}), 4096), kIsoTpNoSegment);
}

// A first frame of `frameLength` bytes announcing `announced` (up to 4095) bytes.
CanFrame firstFrame(int frameLength, size_t announced) {
  std::vector<uint8_t> bytes = pattern(static_cast<size_t>(frameLength));
  bytes[0] = static_cast<uint8_t>(0x10 | announced >> 8);
  bytes[1] = static_cast<uint8_t>(announced & 0xFF);
  return frameOf(bytes);
}

TEST(IsoTpReception, FirstFramesOfWhatASingleFrameCarriesAreIgnored) {
  // A single frame carries 7 bytes up to 8 bytes of frame, and 2 fewer than a longer frame.
  const struct {
    int frameLength;
    size_t announced;
    IsoTpReceived expected;
  } kCases[] = {{8, 7, kIsoTpStray},     {8, 8, kIsoTpStarted}, {12, 10, kIsoTpStray},
                {12, 11, kIsoTpStarted}, {64, 62, kIsoTpStray}, {64, 63, kIsoTpStarted},
                {64, 8, kIsoTpStray},    {16, 14, kIsoTpStray}, {16, 15, kIsoTpStarted}};
  for (const auto& c : kCases) {
    IsoTpReceiver receiver;
    EXPECT_EQ(isoTpReceive(receiver, firstFrame(c.frameLength, c.announced), 4096), c.expected)
        << c.announced << " bytes announced in a first frame of " << c.frameLength;
    EXPECT_EQ(receiver.active, c.expected == kIsoTpStarted);
  }
}

TEST(IsoTpReception, OnlyTheLastConsecutiveFrameMayBeShorterThanTheFirst) {
  IsoTpReceiver receiver;
  // 20 bytes with a consecutive frame of 3 bytes in the middle: padding would take the place of
  // the message's bytes, so the message is dropped and its further frames are stray ones.
  EXPECT_EQ(isoTpReceive(receiver, frameOf({0x10, 0x14, 0x22, 1, 2, 3, 4, 5}), 4096),
            kIsoTpStarted);
  EXPECT_EQ(isoTpReceive(receiver, frameOf({0x21, 6, 7}), 4096), kIsoTpShortSegment);
  EXPECT_FALSE(receiver.active);
  EXPECT_EQ(isoTpReceive(receiver, frameOf({0x22, 13, 14, 15, 16, 17, 18, 19}), 4096), kIsoTpStray);
  // A short last frame that holds the rest ends the message; one that holds less is dropped.
  EXPECT_EQ(isoTpReceive(receiver, frameOf({0x10, 0x09, 1, 2, 3, 4, 5, 6}), 4096), kIsoTpStarted);
  EXPECT_EQ(isoTpReceive(receiver, frameOf({0x21, 7, 8, 9}), 4096), kIsoTpComplete);
  EXPECT_EQ(receiver.message, (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8, 9}));
  EXPECT_EQ(isoTpReceive(receiver, frameOf({0x10, 0x0A, 1, 2, 3, 4, 5, 6}), 4096), kIsoTpStarted);
  EXPECT_EQ(isoTpReceive(receiver, frameOf({0x21, 7, 8, 9}), 4096), kIsoTpShortSegment);
  // CAN FD: the first frame's 64 bytes set the length of the frames before the last.
  std::vector<uint8_t> full = pattern(64);
  full[0] = 0x21;
  std::vector<uint8_t> shorter = pattern(48);
  shorter[0] = 0x22;
  EXPECT_EQ(isoTpReceive(receiver, firstFrame(64, 200), 4096), kIsoTpStarted);
  EXPECT_EQ(isoTpReceive(receiver, frameOf(full), 4096), kIsoTpMore);
  EXPECT_EQ(isoTpReceive(receiver, frameOf(shorter), 4096), kIsoTpShortSegment);
}
}  // namespace

namespace {
struct DiagnosticIdCase {
  const char* what;
  uint32_t id;
  bool extended;
  bool isDiagnostic;
  bool hasPartner;
  uint32_t partner;
};

void expectCase(const DiagnosticIds& ids, const DiagnosticIdCase& c) {
  SCOPED_TRACE(c.what);
  EXPECT_EQ(isDiagnosticId(ids, c.id, c.extended), c.isDiagnostic);
  uint32_t partner = 0xDEAD;
  EXPECT_EQ(flowControlIdOf(ids, c.id, c.extended, partner), c.hasPartner);
  if (c.hasPartner) {
    EXPECT_EQ(partner, c.partner);
  }
}
}  // namespace

TEST(DiagnosticIds, WithoutDeclaredOnesTheObdPairsAnswerEachOther) {
  DiagnosticIds none;
  const DiagnosticIdCase cases[] = {
      {"first request", 0x7E0, false, true, true, 0x7E8},
      {"last request", 0x7E7, false, true, true, 0x7EF},
      {"first response", 0x7E8, false, true, true, 0x7E0},
      {"last response", 0x7EF, false, true, true, 0x7E7},
      {"below the range", 0x7DF, false, false, false, 0},
      {"above the range", 0x7F0, false, false, false, 0},
      {"extended 0x7E0", 0x7E0, true, false, false, 0},
  };
  for (const DiagnosticIdCase& c : cases) expectCase(none, c);
}

TEST(DiagnosticIds, DeclaredOnesReplaceTheDefaultsAndKeepTheirOwnPartners) {
  DiagnosticIds declared;
  declared.declared = {{0x6F2, false, true, 0x6F1},
                       {0x6F1, false, true, 0x6F2},
                       {0x710, false, false, 0},
                       {0x18DA10F1, true, true, 0x18DAF110}};
  const DiagnosticIdCase cases[] = {
      {"request", 0x6F2, false, true, true, 0x6F1},
      {"response", 0x6F1, false, true, true, 0x6F2},
      {"unpaired request", 0x710, false, true, false, 0},
      {"extended request", 0x18DA10F1, true, true, true, 0x18DAF110},
      {"same number, standard", 0x6F2, true, false, false, 0},
      {"a default identifier", 0x7E0, false, false, false, 0},
  };
  for (const DiagnosticIdCase& c : cases) expectCase(declared, c);
}
