#include "bus/candump.h"

#include <cinttypes>
#include <cstdio>
#include <sstream>

namespace {
int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool parseTimestamp(const std::string& text, int64_t& micros) {
  if (text.size() < 3 || text.front() != '(' || text.back() != ')') return false;
  std::string body = text.substr(1, text.size() - 2);
  size_t dot = body.find('.');
  std::string whole = body.substr(0, dot);
  std::string fraction = dot == std::string::npos ? "" : body.substr(dot + 1);
  if (whole.empty() || whole.size() > 12) return false;
  int64_t seconds = 0;
  for (char c : whole) {
    if (c < '0' || c > '9') return false;
    seconds = seconds * 10 + (c - '0');
  }
  int64_t part = 0;
  for (size_t i = 0; i < fraction.size(); ++i) {
    char c = fraction[i];
    if (c < '0' || c > '9') return false;
    if (i < 6) part = part * 10 + (c - '0');
  }
  for (size_t i = fraction.size(); i < 6; ++i) part *= 10;
  micros = seconds * 1000000 + part;
  return true;
}

bool parseHexData(const std::string& text, std::vector<uint8_t>& data, std::string& error) {
  int high = -1;
  for (char c : text) {
    if (c == '.') continue;
    int digit = hexDigit(c);
    if (digit < 0) {
      error = std::string("'") + c + "' in the data is not a hex digit";
      return false;
    }
    if (high < 0) {
      high = digit;
    } else {
      data.push_back(static_cast<uint8_t>(high * 16 + digit));
      high = -1;
    }
  }
  if (high >= 0) {
    error = "odd number of hex digits in the data";
    return false;
  }
  return true;
}

bool parseFrame(const std::string& text, CandumpFrame& frame, std::string& error) {
  size_t hash = text.find('#');
  if (hash == std::string::npos) {
    error = "frame '" + text + "' has no '#'";
    return false;
  }
  std::string id = text.substr(0, hash);
  if (id.size() != 3 && id.size() != 8) {
    error = "identifier '" + id + "' must have 3 or 8 hex digits";
    return false;
  }
  uint32_t value = 0;
  for (char c : id) {
    int digit = hexDigit(c);
    if (digit < 0) {
      error = "identifier '" + id + "' is not hexadecimal";
      return false;
    }
    value = value * 16 + static_cast<uint32_t>(digit);
  }
  frame.extended = id.size() == 8;
  frame.error = frame.extended && (value & 0x20000000u) != 0;
  frame.id = frame.extended ? value & 0x1FFFFFFFu : value;
  if ((!frame.extended && value > 0x7FF) || (frame.extended && (value & 0xC0000000u) != 0)) {
    error = "identifier '" + id + "' is out of range";
    return false;
  }
  std::string rest = text.substr(hash + 1);
  if (!rest.empty() && rest[0] == '#') {
    frame.fd = true;
    if (rest.size() < 2 || hexDigit(rest[1]) < 0) {
      error = "CAN FD frame without a flags digit after '##'";
      return false;
    }
    frame.fdFlags = hexDigit(rest[1]);
    if (!parseHexData(rest.substr(2), frame.data, error)) return false;
    if (frame.data.size() > kFdMaxData) {
      error = "more than 64 data bytes in a CAN FD frame";
      return false;
    }
    return true;
  }
  if (!rest.empty() && (rest[0] == 'R' || rest[0] == 'r')) {
    frame.remote = true;
    for (size_t i = 1; i < rest.size(); ++i) {
      if (rest[i] < '0' || rest[i] > '9') {
        error = "remote frame '" + text + "' has a bad length";
        return false;
      }
    }
    return true;
  }
  if (!parseHexData(rest, frame.data, error)) return false;
  if (frame.data.size() > kClassicMaxData) {
    error = "more than 8 data bytes in a classic frame (CAN FD frames use '##')";
    return false;
  }
  return true;
}
}  // namespace

bool parseCandumpLine(const std::string& line, CandumpFrame& frame, std::string& error) {
  frame = CandumpFrame();
  std::istringstream fields(line);
  std::string timestamp, interface, body, direction, extra;
  fields >> timestamp >> interface >> body >> direction >> extra;
  if (body.empty() || !extra.empty() ||
      !(direction.empty() || direction == "R" || direction == "T" || direction == "r" ||
        direction == "t")) {
    error = "expected '(seconds) interface frame'";
    return false;
  }
  if (!parseTimestamp(timestamp, frame.micros)) {
    error = "bad timestamp '" + timestamp + "'";
    return false;
  }
  frame.interface = interface;
  return parseFrame(body, frame, error);
}

std::string formatCandumpLine(int64_t micros, const std::string& interface, uint32_t id,
                              bool extended, bool fd, const uint8_t* data, int length) {
  char head[96];
  std::snprintf(head, sizeof head,
                extended ? "(%" PRId64 ".%06" PRId64 ") %s %08" PRIX32 "#"
                         : "(%" PRId64 ".%06" PRId64 ") %s %03" PRIX32 "#",
                micros / 1000000, micros % 1000000, interface.c_str(),
                extended ? id & 0x1FFFFFFFu : id & 0x7FFu);
  std::string out = head;
  if (fd) out += "#0";
  static const char kDigits[] = "0123456789ABCDEF";
  for (int i = 0; i < length; ++i) {
    out += kDigits[data[i] >> 4];
    out += kDigits[data[i] & 15];
  }
  return out;
}
