// The one-pass candump reader against the careful parser: every line the one-pass reader takes
// parses to the same frame the careful way, and parseCandumpLine answers as the careful parser
// does, frame or reason. The input mostly steers a line builder towards the common shape and its
// near misses (random bytes alone seldom look like a candump line); with the first byte's high
// bit set, the rest is the line as it is.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bus/candump.h"

namespace {
void check(bool condition) {
  if (!condition) std::abort();
}

struct Input {
  const uint8_t* at;
  const uint8_t* end;
  uint8_t next() { return at < end ? *at++ : 0; }
  // Once in 32, and never once the input runs out, which then builds the common shape.
  bool rarely() { return next() % 32 == 31; }
};

void appendFrom(std::string& line, Input& input, const char* alphabet, size_t count) {
  size_t size = std::strlen(alphabet);
  for (size_t i = 0; i < count; ++i) line += alphabet[input.next() % size];
}

const char kDecimals[] = "0123456789";
const char kHex[] = "0123456789ABCDEFabcdef";
// Hex digits of both cases, seldom something else.
const char kHexish[] = "0123456789abcdefABCDEF0123456789ABCDEF0123456789abcdef0123456789ABCDEFg.";

std::string buildLine(Input& input) {
  std::string line = input.rarely() ? " " : "(";
  appendFrom(line, input, input.rarely() ? "0123456789x" : kDecimals,
             input.rarely() ? input.next() % 14 : input.next() % 12 + 1);
  if (!input.rarely()) line += '.';
  appendFrom(line, input, kDecimals, input.rarely() ? input.next() % 9 : 6);
  if (!input.rarely()) line += ')';
  const char* blanks[] = {"  ", "\t", "", "\r"};
  line += input.rarely() ? blanks[input.next() % 4] : " ";
  appendFrom(line, input, input.rarely() ? "can0#(.\x01\x7f\xe9" : "can01v", input.next() % 5 + 1);
  line += input.rarely() ? blanks[input.next() % 4] : " ";
  // Identifiers mostly in range: the first digit decides that.
  bool extended = input.next() % 2;
  if (input.rarely()) {
    appendFrom(line, input, kHexish, input.next() % 10);
  } else {
    appendFrom(line, input, extended ? "0000001123" : "01234567", 1);
    appendFrom(line, input, kHex, extended ? 7 : 2);
  }
  bool fd = input.next() % 4 == 0;
  if (fd) {
    line += "##";
    appendFrom(line, input, input.rarely() ? kHexish : kHex, 1);
  } else {
    if (input.rarely()) line += input.next() % 2 ? "#r" : "#R";
    line += '#';
  }
  // Mostly whole bytes up to the most a frame holds; now and then any count of digits.
  size_t dataDigits = input.rarely() ? input.next() % 140 : 2 * (input.next() % (fd ? 65 : 9));
  appendFrom(line, input, input.rarely() ? kHexish : kHex, dataDigits);
  const char* endings[] = {"", " R", " T", " r", " t", " X", " R ", " ", "\r", " R x"};
  line += endings[input.rarely() ? input.next() % 10 : input.next() % 5];
  // A few bytes replaced anywhere.
  for (int faults = input.rarely() ? input.next() % 3 : 0; faults > 0 && !line.empty(); --faults) {
    size_t position = input.next() % line.size();
    line[position] = static_cast<char>(input.next());
  }
  return line;
}

bool sameFrame(const CandumpFrame& a, const CandumpFrame& b) {
  return a.micros == b.micros && a.interface == b.interface &&
         a.interfaceLength == b.interfaceLength && a.id == b.id && a.extended == b.extended &&
         a.fd == b.fd && a.fdFlags == b.fdFlags && a.remote == b.remote && a.error == b.error &&
         a.length == b.length && std::memcmp(a.data, b.data, a.length) == 0;
}

// Garbage in every field, so that one the one-pass reader forgets to set shows.
CandumpFrame staleFrame() {
  CandumpFrame frame;
  frame.micros = -1;
  frame.interface = "stale";
  frame.interfaceLength = 5;
  frame.id = 0xFFFFFFFFu;
  frame.extended = frame.fd = frame.remote = frame.error = true;
  frame.fdFlags = -1;
  frame.length = 0xFF;
  std::memset(frame.data, 0xA5, sizeof frame.data);
  return frame;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  Input input{data + 1, data + size};
  std::string built = data[0] & 0x80
                          ? std::string(reinterpret_cast<const char*>(data + 1), size - 1)
                          : buildLine(input);
  // A buffer of the line's exact size, so that a read past its end is caught.
  std::vector<char> line(built.begin(), built.end());
  const char* text = line.data();
  size_t length = line.size();

  CandumpFrame common = staleFrame();
  bool taken = parseCommonCandumpLine(text, length, common);
  CandumpFrame careful = staleFrame();
  std::string reason;
  bool parsed = parseCandumpLineCarefully(text, length, careful, reason);
  if (taken) check(parsed && sameFrame(common, careful));

  CandumpFrame either = staleFrame();
  std::string eitherReason;
  check(parseCandumpLine(text, length, either, eitherReason) == parsed);
  if (parsed) {
    check(sameFrame(either, careful));
  } else {
    check(eitherReason == reason && !reason.empty());
  }
  return 0;
}
