// Parsing one candump line as the replay's reader does: a classic frame of 8 bytes, a CAN FD
// frame of 64, and a varied log read line after line. No floor: the figure to hold it against is
// the time of a whole replayed frame (bench/replay/replay_rate.py).
#include <benchmark/benchmark.h>

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "bus/candump.h"

namespace {
void parseLines(benchmark::State& state, const char* line, int length) {
  size_t size = std::strlen(line);
  CandumpFrame frame;
  std::string error;
  for (auto _ : state) {
    bool parsed = parseCandumpLine(line, size, frame, error);
    benchmark::DoNotOptimize(parsed);
    benchmark::DoNotOptimize(frame);
  }
  if (frame.length != length) state.SkipWithError("the line did not parse");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
}

void BM_CandumpLine_Classic(benchmark::State& state) {
  parseLines(state, "(1700000000.123456) can0 18DAF110#0102030405060708", 8);
}
void BM_CandumpLine_Fd64(benchmark::State& state) {
  static const std::string line = "(1700000000.123456) can8 1FFFFFFF##1" + std::string(128, 'A');
  parseLines(state, line.c_str(), 64);
}

struct LineSpan {
  size_t offset;
  size_t length;
};

// The log that bench/replay/replay_rate.py generates: 3- and 8-digit identifiers, 0 to 8 data
// bytes, two interfaces, laid out one after another as the reader sees them.
void generateMixedLog(size_t lines, std::string& text, std::vector<LineSpan>& spans) {
  std::mt19937 random(static_cast<unsigned>(lines));
  std::vector<std::string> payloads;
  for (int bytes : {0, 1, 2, 4, 8, 8, 8, 8}) {
    std::string hex;
    for (int i = 0; i < bytes; ++i) {
      char pair[3];
      std::snprintf(pair, sizeof pair, "%02X", static_cast<unsigned>(random() & 0xFF));
      hex += pair;
    }
    payloads.push_back(hex);
  }
  for (size_t i = 0; i < lines; ++i) {
    char head[64];
    unsigned long long seconds = 1700000000ull + i / 1000;
    const char* channel = i % 3 ? "can0" : "can1";
    if (i % 5 == 4) {
      std::snprintf(head, sizeof head, "(%llu.%06zu) %s %08" PRIX32 "#", seconds, i % 1000 * 1000,
                    channel, static_cast<uint32_t>(0x18DA0000u + i) & 0x1FFFFFFFu);
    } else {
      std::snprintf(head, sizeof head, "(%llu.%06zu) %s %03zX#", seconds, i % 1000 * 1000, channel,
                    i & 0x7FF);
    }
    std::string line = head + payloads[i % payloads.size()];
    spans.push_back({text.size(), line.size()});
    text += line;
    text += '\n';
  }
}

void BM_CandumpLine_Mixed(benchmark::State& state) {
  std::string text;
  std::vector<LineSpan> spans;
  generateMixedLog(4093, text, spans);
  CandumpFrame frame;
  std::string error;
  size_t next = 0;
  size_t bytes = 0;
  bool allParsed = true;
  for (auto _ : state) {
    const LineSpan& span = spans[next];
    bool parsed = parseCandumpLine(text.data() + span.offset, span.length, frame, error);
    allParsed &= parsed;
    benchmark::DoNotOptimize(frame);
    bytes += span.length;
    if (++next == spans.size()) next = 0;
  }
  if (!allParsed) state.SkipWithError("a line did not parse");
  state.SetBytesProcessed(static_cast<int64_t>(bytes));
}
}  // namespace

BENCHMARK(BM_CandumpLine_Classic);
BENCHMARK(BM_CandumpLine_Fd64);
BENCHMARK(BM_CandumpLine_Mixed);
