// A capture of several thousand requests replayed at its own timing in virtual time: each answer
// goes out exactly the delay after its request that the logic computes.
#include <gtest/gtest-spi.h>

#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <tuple>

#include "kit/candump_text.h"
#include "kit/vexlo_kit.h"
#include "logs/blf.h"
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

// One capture in each format that the kit replays: requests on channel 1 (HS CAN) and, every
// fifth, on channel 2 (MS CAN), 2 to 6 ms apart, with a remote frame among them, which is skipped.
struct Request {
  uint64_t offsetUs;
  int channel;
  uint8_t data[3];
};

std::vector<Request> requests() {
  std::vector<Request> out;
  uint64_t atUs = 0;
  for (int k = 0; k < 300; ++k) {
    out.push_back({atUs,
                   k % 5 == 4 ? 2 : 1,
                   {static_cast<uint8_t>(delayOf(k)), static_cast<uint8_t>(k >> 8),
                    static_cast<uint8_t>(k & 0xFF)}});
    atUs += 2000 + static_cast<uint64_t>(k % 5) * 1000 + 250;
  }
  return out;
}

std::string asCandump(const std::vector<Request>& all) {
  std::string text;
  char line[96];
  for (const Request& r : all) {
    uint64_t us = 1700000000ull * 1000000 + r.offsetUs;
    std::snprintf(line, sizeof line, "(%" PRIu64 ".%06" PRIu64 ") can%d 100#%02X%02X%02X\n",
                  us / 1000000, us % 1000000, r.channel - 1, r.data[0], r.data[1], r.data[2]);
    text += line;
  }
  return text;
}

// As CANoe writes it, with events that are no frames.
std::string asAsc(const std::vector<Request>& all) {
  std::string text =
      "date Tue Nov 14 10:13:20.123 pm 2023\n"
      "base hex  timestamps absolute\n"
      "internal events logged\n"
      "Begin Triggerblock Tue Nov 14 10:13:20.123 pm 2023\n"
      "   0.000000 Start of measurement\n";
  char line[128];
  for (size_t k = 0; k < all.size(); ++k) {
    const Request& r = all[k];
    std::snprintf(line, sizeof line,
                  "%4" PRIu64 ".%06" PRIu64 " %d  100             Rx   d 3 %02X %02X %02X\n",
                  r.offsetUs / 1000000, r.offsetUs % 1000000, r.channel, r.data[0], r.data[1],
                  r.data[2]);
    text += line;
    if (k == 7)
      text += "   0.020000 1  123             Rx   r 2\n   0.020000 1  Statistic: D 0 R 0\n";
  }
  return text + "End TriggerBlock\n";
}

// Version 2.1, as PCAN-View and python-can write it.
std::string asTrc(const std::vector<Request>& all) {
  std::string text =
      ";$FILEVERSION=2.1\r\n"
      ";$STARTTIME=45244.9258347106\r\n"
      ";$COLUMNS=N,O,T,B,I,d,R,L,D\r\n";
  char line[128];
  for (size_t k = 0; k < all.size(); ++k) {
    const Request& r = all[k];
    std::snprintf(line, sizeof line, "%7zu %13.3f DT %2d     0100 Rx -  3    %02X %02X %02X\r\n",
                  k + 1, static_cast<double>(r.offsetUs) / 1000.0, r.channel, r.data[0], r.data[1],
                  r.data[2]);
    text += line;
  }
  return text;
}

std::string asBlfFile(const std::vector<Request>& all) {
  CaptureStart start;
  start.known = true;
  start.epochMicros = 1700000000123000;
  BlfWriter writer;
  startBlfWriter(writer, start);
  for (const Request& r : all) {
    LoggedFrame frame;
    frame.micros = static_cast<int64_t>(r.offsetUs);
    frame.id = 0x100;
    frame.channel = static_cast<uint16_t>(r.channel);
    frame.length = 3;
    std::copy(r.data, r.data + 3, frame.data);
    writeBlfFrame(writer, frame);
  }
  finishBlfWriter(writer);
  const std::string path = ::testing::TempDir() + "kit_requests.blf";
  std::ofstream file(path, std::ios::binary);
  file.write(reinterpret_cast<const char*>(writer.output.data()),
             static_cast<std::streamsize>(writer.output.size()));
  return path;
}

using Answers = std::vector<std::tuple<uint64_t, std::string, uint32_t, std::vector<uint8_t>>>;

template <typename Replay>
Answers answersTo(Replay replay, size_t& scheduled) {
  LogicHost host;
  host.start();
  host.advance(10);
  const uint64_t replayStart = host.now();
  scheduled = replay(host);
  EXPECT_TRUE(host.advance(2000));
  Answers answers;
  for (const vexlo_kit::Transmission& sent : host.transmissions()) {
    answers.emplace_back(sent.timeMs - replayStart, sent.frame.network, sent.frame.id,
                         sent.frame.data);
  }
  return answers;
}

// The same requests as candump, ASC, TRC and BLF: each format's frames reach the logic at the same
// virtual times on the same networks, so that its answers are the same.
TEST(ReplayTest, CapturesOfEveryFormatAreAnsweredAsTheirCandumpTwin) {
  const std::vector<Request> all = requests();
  size_t scheduled = 0;
  const Answers expected =
      answersTo([&](LogicHost& host) { return host.replayCandump(asCandump(all)); }, scheduled);
  ASSERT_EQ(scheduled, all.size());
  ASSERT_EQ(expected.size(), all.size());
  // Every fifth request came on channel 2, and is answered there.
  EXPECT_EQ(std::count_if(expected.begin(), expected.end(),
                          [](const auto& answer) { return std::get<1>(answer) == "MS CAN"; }),
            static_cast<long>(all.size() / 5));
  EXPECT_EQ(std::get<0>(expected[0]), delayOf(0));

  const std::string blf = asBlfFile(all);
  const std::string asc = asAsc(all);
  const std::string trc = asTrc(all);
  struct Case {
    const char* name;
    std::function<size_t(LogicHost&)> replay;
  } cases[] = {
      {"ASC text", [&](LogicHost& host) { return host.replayAsc(asc); }},
      {"TRC text", [&](LogicHost& host) { return host.replayTrc(trc); }},
      {"BLF file", [&](LogicHost& host) { return host.replayCapture(blf); }},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(answersTo(c.replay, scheduled), expected) << c.name;
    EXPECT_EQ(scheduled, all.size()) << c.name;
  }
}

// What the capture formats' readers refuse is a test failure that names the capture and where.
TEST(ReplayTest, UnreadableCaptureRecordIsAFailureNamingItsPosition) {
  LogicHost host;
  EXPECT_NONFATAL_FAILURE(host.replayAsc("base hex  timestamps absolute\n"
                                         "   0.001000 1  100             Rx   d 3 01 02\n"),
                          "ASC capture: line 2: ");
  EXPECT_NONFATAL_FAILURE(host.replayTrc(";$FILEVERSION=2.1\n;$COLUMNS=N,O,T,B,I,d,R,L,D\n"
                                         "      1         0.000 DT 40     0100 Rx -  1    01\n"),
                          "TRC capture: no network uses channel 40 (interface can39)");
  std::vector<Request> all = requests();
  const std::string blf = asBlfFile(all);
  std::ifstream whole(blf, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(whole)),
                          std::istreambuf_iterator<char>());
  const std::string cut = ::testing::TempDir() + "kit_requests_cut.blf";
  std::ofstream(cut, std::ios::binary) << bytes.substr(0, bytes.size() - 40);
  EXPECT_NONFATAL_FAILURE(host.replayCapture(cut), "the file ends inside");
  EXPECT_NONFATAL_FAILURE(host.replayCapture(::testing::TempDir() + "no_such_capture.blf"),
                          "cannot read the capture");
}

}  // namespace
