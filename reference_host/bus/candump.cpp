#include "bus/candump.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "vexlo/records.h"

namespace {
struct Field {
  const char* text = nullptr;
  size_t length = 0;
  std::string str() const { return std::string(text, length); }
};

// -1 for anything but a hex digit.
struct HexTable {
  int8_t value[256];
  constexpr HexTable() : value() {
    for (int c = 0; c < 256; ++c) {
      value[c] = c >= '0' && c <= '9'   ? static_cast<int8_t>(c - '0')
                 : c >= 'a' && c <= 'f' ? static_cast<int8_t>(c - 'a' + 10)
                 : c >= 'A' && c <= 'F' ? static_cast<int8_t>(c - 'A' + 10)
                                        : int8_t(-1);
    }
  }
};
constexpr HexTable kHex;

int hexDigit(char c) {
  return kHex.value[static_cast<uint8_t>(c)];
}

// Space, tab, newline, vertical tab, form feed and carriage return; one comparison for the rest.
bool isBlank(char c) {
  return static_cast<unsigned char>(c) <= ' ' && (c == ' ' || (c >= '\t' && c <= '\r'));
}

bool isAboveSpace(char c) {
  return static_cast<unsigned char>(c) > ' ';
}

bool isDecimal(char c) {
  return c >= '0' && c <= '9';
}

// 3 digits hold 11 bits; 8 digits hold 29 bits with the error-frame bit above them.
bool takeIdentifier(uint32_t value, bool extended, CandumpFrame& frame) {
  if (extended ? (value & 0xC0000000u) != 0 : value > 0x7FF) return false;
  frame.extended = extended;
  frame.error = extended && (value & 0x20000000u) != 0;
  frame.id = extended ? value & 0x1FFFFFFFu : value;
  return true;
}

// A direction after the frame: received or transmitted, in either case.
bool isDirectionLetter(char c) {
  return c == 'R' || c == 'T' || c == 'r' || c == 't';
}

bool parseTimestamp(Field text, int64_t& micros) {
  if (text.length < 3 || text.text[0] != '(' || text.text[text.length - 1] != ')') return false;
  const char* at = text.text + 1;
  const char* end = text.text + text.length - 1;
  int64_t seconds = 0;
  int whole = 0;
  for (; at < end && *at != '.'; ++at, ++whole) {
    if (!isDecimal(*at) || whole == 12) return false;
    seconds = seconds * 10 + (*at - '0');
  }
  if (whole == 0) return false;
  int64_t part = 0;
  int digits = 0;
  if (at < end) ++at;  // the dot
  for (; at < end; ++at) {
    if (!isDecimal(*at)) return false;
    if (digits < 6) part = part * 10 + (*at - '0'), ++digits;
  }
  for (; digits < 6; ++digits) part *= 10;
  micros = seconds * 1000000 + part;
  return true;
}

// Every byte is counted, the first `capacity` kept, so that a long frame is refused for its
// length only once all its digits are known good.
bool parseHexData(const char* at, const char* end, CandumpFrame& frame, size_t& count,
                  std::string& error) {
  int high = -1;
  count = 0;
  for (; at < end; ++at) {
    if (*at == '.') continue;
    int digit = hexDigit(*at);
    if (digit < 0) {
      error = std::string("'") + *at + "' in the data is not a hex digit";
      return false;
    }
    if (high < 0) {
      high = digit;
    } else {
      if (count < kFdMaxData) frame.data[count] = static_cast<uint8_t>(high * 16 + digit);
      ++count;
      high = -1;
    }
  }
  if (high >= 0) {
    error = "odd number of hex digits in the data";
    return false;
  }
  return true;
}

bool parseFrame(Field text, CandumpFrame& frame, std::string& error) {
  const char* begin = text.text;
  const char* end = begin + text.length;
  const char* hash = begin;
  while (hash < end && *hash != '#') ++hash;
  if (hash == end) {
    error = "frame '" + text.str() + "' has no '#'";
    return false;
  }
  size_t digits = static_cast<size_t>(hash - begin);
  if (digits != 3 && digits != 8) {
    error = "identifier '" + std::string(begin, digits) + "' must have 3 or 8 hex digits";
    return false;
  }
  uint32_t value = 0;
  for (const char* c = begin; c < hash; ++c) {
    int digit = hexDigit(*c);
    if (digit < 0) {
      error = "identifier '" + std::string(begin, digits) + "' is not hexadecimal";
      return false;
    }
    value = value * 16 + static_cast<uint32_t>(digit);
  }
  if (!takeIdentifier(value, digits == 8, frame)) {
    error = "identifier '" + std::string(begin, digits) + "' is out of range";
    return false;
  }
  const char* rest = hash + 1;
  size_t count = 0;
  if (rest < end && *rest == '#') {
    frame.fd = true;
    if (end - rest < 2 || hexDigit(rest[1]) < 0) {
      error = "CAN FD frame without a flags digit after '##'";
      return false;
    }
    frame.fdFlags = hexDigit(rest[1]);
    if (!parseHexData(rest + 2, end, frame, count, error)) return false;
    if (count > kFdMaxData) {
      error = "more than 64 data bytes in a CAN FD frame";
      return false;
    }
    frame.length = static_cast<uint8_t>(count);
    return true;
  }
  if (rest < end && (*rest == 'R' || *rest == 'r')) {
    frame.remote = true;
    for (const char* c = rest + 1; c < end; ++c) {
      if (!isDecimal(*c)) {
        error = "remote frame '" + text.str() + "' has a bad length";
        return false;
      }
    }
    return true;
  }
  if (!parseHexData(rest, end, frame, count, error)) return false;
  if (count > kClassicMaxData) {
    error = "more than 8 data bytes in a classic frame (CAN FD frames use '##')";
    return false;
  }
  frame.length = static_cast<uint8_t>(count);
  return true;
}

bool isDirection(Field field) {
  if (field.length == 0) return true;
  return field.length == 1 && isDirectionLetter(field.text[0]);
}
}  // namespace

bool isBlankCandumpLine(const char* line, size_t length) {
  for (size_t i = 0; i < length; ++i) {
    if (line[i] != ' ' && line[i] != '\t') return false;
  }
  return true;
}

namespace {
// Eight bytes of the line at once, the first in the lowest byte: the hosts are little-endian.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "loadEight expects little-endian");
uint64_t loadEight(const char* at) {
  uint64_t chunk;
  std::memcpy(&chunk, at, sizeof chunk);
  return chunk;
}

// Every byte '0' to '9': a high nibble of 3, and still 3 after adding 6 to the low one.
bool isEightDecimals(uint64_t chunk) {
  const uint64_t high = 0xF0F0F0F0F0F0F0F0u;
  return ((chunk & high) | (((chunk + 0x0606060606060606u) & high) >> 4)) == 0x3333333333333333u;
}

// Eight decimal digits, first the most significant, folded pairwise instead of digit by digit.
uint32_t eightDecimalsValue(uint64_t chunk) {
  chunk -= 0x3030303030303030u;
  chunk = (chunk * 10 + (chunk >> 8)) & 0x00FF00FF00FF00FFu;
  chunk = (chunk * 100 + (chunk >> 16)) & 0x0000FFFF0000FFFFu;
  return static_cast<uint32_t>(chunk * 10000 + (chunk >> 32));
}

constexpr uint64_t kEachByte = 0x0101010101010101u;

// 0x80 in each byte from lowest to highest (all below 0x80), 0 in the others.
uint64_t bytesWithin(uint64_t chunk, uint8_t lowest, uint8_t highest) {
  return (chunk + (128 - lowest) * kEachByte) & ~(chunk + (127 - highest) * kEachByte) &
         0x80 * kEachByte;
}

// Eight hex digits of either case as the four bytes they spell, in the line's order; false when
// any is not a hex digit.
bool eightHexDigits(uint64_t chunk, uint32_t& bytes) {
  if (chunk & 0x80 * kEachByte) return false;
  uint64_t decimals = bytesWithin(chunk, '0', '9');
  uint64_t letters = bytesWithin(chunk | 0x20 * kEachByte, 'a', 'f');
  if ((decimals | letters) != 0x80 * kEachByte) return false;
  uint64_t nibbles = (chunk & 0x0F * kEachByte) + (letters >> 7) * 9;
  uint64_t pairs = ((nibbles << 4) | (nibbles >> 8)) & 0x00FF00FF00FF00FFu;
  uint64_t packed = (pairs | (pairs >> 8)) & 0x0000FFFF0000FFFFu;
  bytes = static_cast<uint32_t>(packed | (packed >> 16));
  return true;
}
}  // namespace

// The shape loggers write, in one forward pass: "(DIGITS.DDDDDD) IFACE ID#HEX" or
// "ID##<flag>HEX", single spaces, an optional direction, nothing after. Anything else, faults
// included, is left to the careful parser, which alone words the errors.
bool parseCommonCandumpLine(const char* line, size_t length, CandumpFrame& frame) {
  const char* at = line;
  const char* end = line + length;
  if (at == end || *at != '(') return false;
  ++at;
  const char* whole = at;
  const char* wholeEnd = end - at > 12 ? at + 12 : end;
  // Scanned byte by byte: eight at a time measured no faster.
  while (at < wholeEnd && isDecimal(*at)) ++at;
  // A 13th digit lands here too: neither a dot nor the end of the seconds.
  if (at == whole || end - at < 9 || at[0] != '.') return false;
  int64_t seconds = 0;
  const char* lowEight = at - whole >= 8 ? at - 8 : at;
  for (const char* c = whole; c < lowEight; ++c) seconds = seconds * 10 + (*c - '0');
  if (lowEight < at) seconds = seconds * 100000000 + eightDecimalsValue(loadEight(lowEight));
  // The fraction has exactly 6 digits and then ") "; other lines go the careful way.
  uint64_t fraction = loadEight(at + 1);
  if (fraction >> 48 != (uint64_t{' '} << 8 | ')')) return false;
  uint64_t fractionAsEight = fraction << 16 | 0x3030u;
  if (!isEightDecimals(fractionAsEight)) return false;
  int64_t part = eightDecimalsValue(fractionAsEight);
  at += 9;

  const char* interface = at;
  // Control bytes, blanks among them, send the line the careful way.
  while (at < end && isAboveSpace(*at)) ++at;
  if (at == interface || at == end || *at != ' ') return false;
  size_t interfaceLength = static_cast<size_t>(at - interface);
  ++at;

  uint32_t value = 0;
  bool extended;
  if (end - at >= 4 && at[3] == '#') {
    int a = hexDigit(at[0]), b = hexDigit(at[1]), c = hexDigit(at[2]);
    if ((a | b | c) < 0) return false;
    value = static_cast<uint32_t>(a << 8 | b << 4 | c);
    extended = false;
    at += 4;
  } else if (end - at >= 9 && at[8] == '#') {
    uint32_t bytes;
    if (!eightHexDigits(loadEight(at), bytes)) return false;
    value = __builtin_bswap32(bytes);
    extended = true;
    at += 9;
  } else {
    return false;
  }
  if (!takeIdentifier(value, extended, frame)) return false;

  bool fd = false;
  int fdFlags = 0;
  size_t capacity = kClassicMaxData;
  if (at < end && *at == '#') {
    if (end - at < 2 || hexDigit(at[1]) < 0) return false;
    fd = true;
    fdFlags = hexDigit(at[1]);
    capacity = kFdMaxData;
    at += 2;
  }
  size_t count = 0;
  // Four bytes a step while whole steps fit; the pairs below finish the data.
  uint32_t four;
  while (end - at >= 8 && count + 4 <= capacity && eightHexDigits(loadEight(at), four)) {
    std::memcpy(frame.data + count, &four, sizeof four);
    count += 4;
    at += 8;
  }
  while (end - at >= 2) {
    int high = hexDigit(at[0]);
    int low = hexDigit(at[1]);
    if ((high | low) < 0) break;
    if (count == capacity) return false;
    frame.data[count++] = static_cast<uint8_t>(high << 4 | low);
    at += 2;
  }
  if (at != end) {
    // Only a direction may follow; lower case too, as the careful parser takes it.
    if (end - at != 2 || at[0] != ' ' || !isDirectionLetter(at[1])) return false;
  }

  frame.micros = seconds * 1000000 + part;
  frame.interface = interface;
  frame.interfaceLength = interfaceLength;
  frame.fd = fd;
  frame.fdFlags = fdFlags;
  frame.remote = false;
  frame.length = static_cast<uint8_t>(count);
  return true;
}

bool parseCandumpLine(const char* line, size_t length, CandumpFrame& frame, std::string& error) {
  return parseCommonCandumpLine(line, length, frame) ||
         parseCandumpLineCarefully(line, length, frame, error);
}

bool parseCandumpLineCarefully(const char* line, size_t length, CandumpFrame& frame,
                               std::string& error) {
  frame.micros = 0;
  frame.id = 0;
  frame.extended = frame.fd = frame.remote = frame.error = false;
  frame.fdFlags = 0;
  frame.length = 0;
  // Timestamp, interface, frame, direction, and one more to tell that nothing follows.
  Field fields[5];
  const char* at = line;
  const char* end = line + length;
  for (Field& field : fields) {
    while (at < end && isBlank(*at)) ++at;
    field.text = at;
    while (at < end && !isBlank(*at)) ++at;
    field.length = static_cast<size_t>(at - field.text);
  }
  if (fields[2].length == 0 || fields[4].length != 0 || !isDirection(fields[3])) {
    error = "expected '(seconds) interface frame'";
    return false;
  }
  if (!parseTimestamp(fields[0], frame.micros)) {
    error = "bad timestamp '" + fields[0].str() + "'";
    return false;
  }
  frame.interface = fields[1].text;
  frame.interfaceLength = fields[1].length;
  return parseFrame(fields[2], frame, error);
}

std::string formatCandumpLine(int64_t micros, const std::string& interface, uint32_t id,
                              bool extended, bool fd, const uint8_t* data, int length) {
  char time[48];
  std::snprintf(time, sizeof time, "(%" PRId64 ".%06" PRId64 ") ", micros / 1000000,
                micros % 1000000);
  char ident[16];
  std::snprintf(ident, sizeof ident, extended ? " %08" PRIX32 "#" : " %03" PRIX32 "#",
                extended ? id & 0x1FFFFFFFu : id & 0x7FFu);
  // The interface as it is, whatever bytes it holds, so that the line reads back the same.
  std::string out = time + interface + ident;
  if (fd) out += "#0";
  static const char kDigits[] = "0123456789ABCDEF";
  for (int i = 0; i < length; ++i) {
    out += kDigits[data[i] >> 4];
    out += kDigits[data[i] & 15];
  }
  return out;
}

uint32_t recordFlagsOf(const CandumpFrame& frame) {
  uint32_t flags = 0;
  if (frame.extended) flags |= VEXLO_FLAG_EXTENDED_ID;
  if (frame.fd) flags |= VEXLO_FLAG_LONG_FORMAT;
  return flags;
}
