#include "bus/candump.h"

#include <cinttypes>
#include <cstdio>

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

bool isDecimal(char c) {
  return c >= '0' && c <= '9';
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
  // Whole digit pairs first, the common case; dots, odd digits and faults go the careful way.
  while (end - at >= 2 && count < kFdMaxData) {
    int first = hexDigit(at[0]);
    int second = hexDigit(at[1]);
    if ((first | second) < 0) break;
    frame.data[count++] = static_cast<uint8_t>(first * 16 + second);
    at += 2;
  }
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
  frame.extended = digits == 8;
  frame.error = frame.extended && (value & 0x20000000u) != 0;
  frame.id = frame.extended ? value & 0x1FFFFFFFu : value;
  if ((!frame.extended && value > 0x7FF) || (frame.extended && (value & 0xC0000000u) != 0)) {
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
  char c = field.text[0];
  return field.length == 1 && (c == 'R' || c == 'T' || c == 'r' || c == 't');
}
}  // namespace

bool isBlankCandumpLine(const char* line, size_t length) {
  for (size_t i = 0; i < length; ++i) {
    if (line[i] != ' ' && line[i] != '\t') return false;
  }
  return true;
}

bool parseCandumpLine(const char* line, size_t length, CandumpFrame& frame, std::string& error) {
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
