// A capture of several thousand requests replayed at its own timing in virtual time: each answer
// goes out exactly the delay after its request that the logic computes.
#include <gtest/gtest-spi.h>

#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <map>

#include "kit/candump_text.h"
#include "kit/vexlo_kit.h"
#include "vexlo/records.h"

namespace {

using vexlo_kit::LogicHost;

constexpr int kRequests = 4000;

// 5 to 27 ms: the logic looks at least every 5 ms.
uint32_t delayOf(int k) {
  return 5 + static_cast<uint32_t>((k * 7) % 23);
}

// Requests 2 to 8 ms apart, from a timestamp far from 0, with sub-millisecond parts that round
// to the millisecond.
std::string requestCapture(std::map<int, uint64_t>& offsetMs) {
  std::string capture;
  uint64_t atUs = 1700000000ull * 1000000 + 123000;
  char line[96];
  for (int k = 0; k < kRequests; ++k) {
    offsetMs[k] = (atUs - (1700000000ull * 1000000 + 123000) + 500) / 1000;
    std::snprintf(line, sizeof line, "(%" PRIu64 ".%06" PRIu64 ") can0 100#%02X%02X%02X\n",
                  atUs / 1000000, atUs % 1000000, delayOf(k), k >> 8, k & 0xFF);
    capture += line;
    atUs += 2000 + static_cast<uint64_t>(k % 7) * 1000 + (k % 3 == 0 ? 400 : 0);
  }
  return capture;
}

TEST(ReplayTest, EveryAnswerFollowsItsRequestByExactlyItsDelay) {
  std::map<int, uint64_t> offsetMs;
  const std::string capture = requestCapture(offsetMs);
  LogicHost host;
  host.start();
  host.advance(10);
  const uint64_t replayStart = host.now();
  ASSERT_EQ(host.replayCandump(capture), static_cast<size_t>(kRequests));

  const uint64_t durationMs = offsetMs[kRequests - 1] + 30;
  const auto began = std::chrono::steady_clock::now();
  ASSERT_TRUE(host.advance(durationMs));
  const auto tookMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                          std::chrono::steady_clock::now() - began)
                          .count();
  // The capture's own duration is about twenty seconds.
  EXPECT_LT(static_cast<uint64_t>(tookMs), durationMs);
  ::testing::Test::RecordProperty("real_ms", std::to_string(tookMs));

  const std::vector<vexlo_kit::Transmission> answers = host.transmissions();
  ASSERT_EQ(answers.size(), static_cast<size_t>(kRequests));
  std::map<int, bool> answered;
  for (const vexlo_kit::Transmission& answer : answers) {
    ASSERT_EQ(answer.frame.id, 0x200u);
    ASSERT_EQ(answer.frame.network, "HS CAN");
    ASSERT_EQ(answer.frame.data.size(), 2u);
    const int k = answer.frame.data[0] << 8 | answer.frame.data[1];
    ASSERT_LT(k, kRequests);
    EXPECT_FALSE(answered[k]) << k;
    answered[k] = true;
    EXPECT_EQ(answer.timeMs - (replayStart + offsetMs[k]), delayOf(k)) << "request " << k;
  }
}

// The flags a capture's frames reach user logic with are those the reference host gives the same
// lines: 8 identifier digits and CAN FD each show.
TEST(ReplayTest, CaptureFramesCarryTheirIdentifierFormatAndCanFdFlags) {
  std::vector<vexlo_kit::CaptureFrame> frames;
  std::string error;
  ASSERT_TRUE(
      vexlo_kit::readCandump("(1.000000) can0 123#11\n"
                             "(1.001000) can0 18DAF110#22\n"
                             "(1.002000) can2 123##1AABB\n"
                             "(1.003000) can2 1FFFFFFF##0\n",
                             frames, error))
      << error;
  const uint32_t expected[] = {0, VEXLO_FLAG_EXTENDED_ID, VEXLO_FLAG_LONG_FORMAT,
                               VEXLO_FLAG_EXTENDED_ID | VEXLO_FLAG_LONG_FORMAT};
  ASSERT_EQ(frames.size(), 4u);
  for (size_t i = 0; i < frames.size(); ++i) EXPECT_EQ(frames[i].frame.flags, expected[i]) << i;
}

TEST(ReplayTest, UnreadableCaptureLineIsAFailureNamingTheLine) {
  LogicHost host;
  EXPECT_NONFATAL_FAILURE(host.replayCandump("(1.000000) can0 100#01\n(1.001000) can0 1x0#01\n"),
                          "capture line 2");
  EXPECT_NONFATAL_FAILURE(host.replayCandump("(1.000000) nosuchbus 100#01\n"),
                          "no network uses interface nosuchbus");
}

}  // namespace
