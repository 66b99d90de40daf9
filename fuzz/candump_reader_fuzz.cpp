// A candump log read as the replay reads it, on any bytes: lines split out of reads of any size in
// a small buffer are the lines of the whole text (or are refused as too long), and every line the
// parser takes writes back as a line that parses to the same frame. Input: 1 byte of read size, 1
// byte of buffer size, then the log.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bus/candump.h"
#include "logs/input_blocks.h"

namespace {
void check(bool condition) {
  if (!condition) std::abort();
}

void checkLine(const char* line, size_t length) {
  if (isBlankCandumpLine(line, length)) return;
  CandumpFrame frame;
  std::string error;
  if (!parseCandumpLine(line, length, frame, error)) {
    check(!error.empty());
    return;
  }
  check(frame.length <= (frame.fd ? kFdMaxData : kClassicMaxData));
  check(frame.id <= (frame.extended ? 0x1FFFFFFFu : 0x7FFu));
  check(frame.interfaceLength > 0 && frame.interface >= line &&
        frame.interface + frame.interfaceLength <= line + length);
  if (frame.remote || frame.error) return;
  std::string interface(frame.interface, frame.interfaceLength);
  std::string written = formatCandumpLine(frame.micros, interface, frame.id, frame.extended,
                                          frame.fd, frame.data, frame.length);
  CandumpFrame again;
  check(parseCandumpLine(written.data(), written.size(), again, error));
  check(again.micros == frame.micros && again.id == frame.id && again.extended == frame.extended &&
        again.fd == frame.fd && again.length == frame.length &&
        std::memcmp(again.data, frame.data, frame.length) == 0 &&
        std::string(again.interface, again.interfaceLength) == interface);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  size_t piece = data[0] % 97 + 1;
  size_t capacity = data[1] % 200 + 2;
  const char* text = reinterpret_cast<const char*>(data + 2);
  size_t length = size - 2;

  // The lines of the whole text, as a plain split gives them.
  std::vector<std::string> expected;
  for (size_t at = 0; at < length;) {
    const void* found = std::memchr(text + at, '\n', length - at);
    size_t end = found ? static_cast<size_t>(static_cast<const char*>(found) - text) : length;
    std::string line(text + at, end - at);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    expected.push_back(line);
    at = end + 1;
  }

  InputBlocks input;
  startInputBlocks(input, capacity);
  size_t fed = 0;
  size_t taken = 0;
  for (;;) {
    const char* line = nullptr;
    size_t lineLength = 0;
    LineTake take = takeInputLine(input, line, lineLength);
    if (take == kLineNeedMore) {
      size_t room = 0;
      char* space = inputReadSpace(input, room);
      check(room > 0);
      size_t bytes = std::min(std::min(piece, room), length - fed);
      std::memcpy(space, text + fed, bytes);
      fed += bytes;
      inputReadDone(input, bytes);
      continue;
    }
    if (take == kLineEnd) break;
    if (take == kLineTooLong) {
      // Only a line that does not fit with its newline.
      check(taken < expected.size() && expected[taken].size() + 1 >= capacity);
      return 0;
    }
    check(taken < expected.size());
    check(lineLength < capacity && std::string(line, lineLength) == expected[taken]);
    check(input.lineNumber == static_cast<long long>(taken + 1));
    checkLine(line, lineLength);
    ++taken;
  }
  check(fed == length && taken == expected.size());
  return 0;
}
