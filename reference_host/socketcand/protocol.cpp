/*
 * Cuts a byte stream into bracketed elements, turns the text of one into a command, and writes the
 * elements that go the other way. socketcandFeed appends received bytes to the reader;
 * socketcandTake is then called until it stops returning elements, since one read may hold several
 * or just part of one. The trimmed text goes to parseSocketcandElement, which picks the verb from
 * the first word and hands the word list to that verb's parser. The reader's buffer and start
 * offset are the sole state kept between calls. The writers build on append helpers whose output
 * these parsers can read back.
 */
#include "socketcand/protocol.h"

#include <cinttypes>
#include <cstdio>
#include <vector>

const char kSocketcandHiElement[] = "< hi >";
const char kSocketcandOkElement[] = "< ok >";
const char kSocketcandEchoElement[] = "< echo >";
const char kSocketcandRawModeElement[] = "< rawmode >";

namespace {
const char kHexDigits[] = "0123456789ABCDEF";

// The four separators, inside elements and between them. Vertical tab and form feed are not among
// them, so socketcandTake rejects those as control characters.
bool isSpace(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Takes either case; -1 marks a character that is no hex digit, so callers must test the sign
// before using the result.
int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::vector<std::string> splitWords(const std::string& text) {
  std::vector<std::string> words;
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && isSpace(text[i])) ++i;
    size_t begin = i;
    while (i < text.size() && !isSpace(text[i])) ++i;
    // Runs of whitespace give no empty words; the test fails just when trailing whitespace has led
    // to the end of the text.
    if (i > begin) words.push_back(text.substr(begin, i - begin));
  }
  return words;
}

// A hex number of 1 to `maxDigits` digits.
bool parseHex(const std::string& text, size_t maxDigits, uint32_t& value) {
  // The digit limit also prevents overflow: callers pass at most 8, which fills 32 bits exactly.
  // On failure `value` may hold the digits read so far.
  if (text.empty() || text.size() > maxDigits) return false;
  value = 0;
  for (char c : text) {
    int digit = hexValue(c);
    if (digit < 0) return false;
    value = value * 16 + static_cast<uint32_t>(digit);
  }
  return true;
}

bool parseIdentifier(const std::string& text, CanFrame& frame, std::string& error) {
  uint32_t id = 0;
  // Eight digits can express more than 29 bits, hence the separate range test: 1FFFFFFF passes,
  // 20000000 does not.
  if (!parseHex(text, 8, id) || id > 0x1FFFFFFFu) {
    error = "identifier '" + text + "' is not 1 to 8 hex digits up to 1FFFFFFF";
    return false;
  }
  frame.id = id;
  // The written width counts as well as the value: "123" is an 11-bit identifier, "0123" a 29-bit
  // one with the same number, and "800" is 29-bit because it exceeds 7FF.
  frame.extended = text.size() > 3 || id > 0x7FF;
  return true;
}

// A decimal number of 1 to `maxDigits` digits.
bool parseDecimal(const std::string& text, size_t maxDigits, uint32_t& value) {
  if (text.empty() || text.size() > maxDigits) return false;
  value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<uint32_t>(c - '0');
  }
  return true;
}

// "B0 B1 ...": `count` bytes of 1 or 2 hex digits each, from words[first] on.
bool parseByteWords(const std::vector<std::string>& words, size_t first, uint32_t count,
                    CanFrame& frame, std::string& error) {
  // Callers have already checked that exactly `count` words follow `first` and that `count` is
  // within kFdMaxData, so neither index is tested here. A bad byte leaves the earlier ones in
  // frame.data but frame.length unset.
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t byte = 0;
    if (!parseHex(words[first + i], 2, byte)) {
      error = "data byte '" + words[first + i] + "' is not 1 or 2 hex digits";
      return false;
    }
    frame.data[i] = static_cast<uint8_t>(byte);
  }
  frame.length = static_cast<uint8_t>(count);
  return true;
}

// "send 123 2 AA 5" gives identifier 0x123, length 2 and the bytes AA 05. A length above 8 is
// accepted without setting frame.fd.
bool parseSend(const std::vector<std::string>& words, CanFrame& frame, std::string& error) {
  if (words.size() < 3) {
    error = "send needs an identifier, a length and the bytes";
    return false;
  }
  if (!parseIdentifier(words[1], frame, error)) return false;
  uint32_t length = 0;
  // The length is read as hex here, so "10" announces 16 bytes; parseFdSend would read the same
  // word as ten.
  if (!parseHex(words[2], 2, length) || length > kFdMaxData) {
    error = "length '" + words[2] + "' is not a hex number up to 40 (64 bytes)";
    return false;
  }
  // The subtraction cannot wrap, since at least three words are present. Missing and surplus bytes
  // are both refused.
  if (words.size() - 3 != length) {
    error = "length " + words[2] + " announces " + std::to_string(length) + " bytes, " +
            std::to_string(words.size() - 3) + " follow";
    return false;
  }
  return parseByteWords(words, 3, length, frame, error);
}

// "fdsend ID FLAGS LEN B0 B1 ...", the length in decimal.
bool parseFdSend(const std::vector<std::string>& words, CanFrame& frame, std::string& error) {
  if (words.size() < 4) {
    error = "fdsend needs an identifier, the flags, a length and the bytes";
    return false;
  }
  if (!parseIdentifier(words[1], frame, error)) return false;
  uint32_t flags = 0;
  if (!parseHex(words[2], 2, flags)) {
    error = "flags '" + words[2] + "' are not 1 or 2 hex digits";
    return false;
  }
  uint32_t length = 0;
  if (!parseDecimal(words[3], 2, length) || length > kFdMaxData) {
    error = "length '" + words[3] + "' is not a decimal number up to 64";
    return false;
  }
  if (words.size() - 4 != length) {
    error = "length " + words[3] + " announces " + std::to_string(length) + " bytes, " +
            std::to_string(words.size() - 4) + " follow";
    return false;
  }
  frame.fd = true;
  // Flag bits other than these two are dropped without an error, so a peer may send more than the
  // host knows.
  frame.fdFlags = static_cast<uint8_t>(flags & (kFdBitRateSwitch | kFdErrorState));
  return parseByteWords(words, 4, length, frame, error);
}

// Turns seconds with an optional fraction into whole microseconds, using integers so that no
// precision is lost to rounding. "12.5" becomes 12500000. `micros` is written only on success.
bool parseTimestamp(const std::string& text, int64_t& micros) {
  size_t dot = text.find('.');
  // Without a dot, substr(0, npos) takes the whole text, so plain seconds are valid too.
  std::string whole = text.substr(0, dot);
  std::string fraction = dot == std::string::npos ? "" : text.substr(dot + 1);
  // Twelve digits of seconds stay below 10^12, which times a million still fits in 64 bits. An
  // empty fraction, as in "12.", counts as zero.
  if (whole.empty() || whole.size() > 12 || fraction.size() > 9) return false;
  int64_t seconds = 0;
  for (char c : whole) {
    if (c < '0' || c > '9') return false;
    seconds = seconds * 10 + (c - '0');
  }
  int64_t part = 0;
  for (size_t i = 0; i < 6; ++i) {
    // Short fractions are padded on the right to six digits: ".5" is read as 500000 microseconds,
    // not 5.
    char c = i < fraction.size() ? fraction[i] : '0';
    if (c < '0' || c > '9') return false;
    part = part * 10 + (c - '0');
  }
  // Digits seven to nine are checked but cut off, not rounded: ".1234569" gives 123456.
  for (size_t i = 6; i < fraction.size(); ++i) {
    if (fraction[i] < '0' || fraction[i] > '9') return false;
  }
  micros = seconds * 1000000 + part;
  return true;
}

// Data as one run of hex digits, or as several, from words[first] on.
bool parseHexRun(const std::vector<std::string>& words, size_t first, CanFrame& frame,
                 std::string& error) {
  int length = 0;
  for (size_t w = first; w < words.size(); ++w) {
    const std::string& digits = words[w];
    // The even count is what makes digits[i + 1] valid in the loop below.
    if (digits.size() % 2 != 0) {
      error = "data '" + digits + "' has an odd number of hex digits";
      return false;
    }
    for (size_t i = 0; i < digits.size(); i += 2) {
      int high = hexValue(digits[i]);
      int low = hexValue(digits[i + 1]);
      if (high < 0 || low < 0) {
        error = "data '" + digits + "' is not hexadecimal";
        return false;
      }
      // Tested before the store, so byte 64 is accepted and a 65th fails without being written.
      if (length == kFdMaxData) {
        error = "more than 64 data bytes";
        return false;
      }
      frame.data[length++] = static_cast<uint8_t>(high * 16 + low);
    }
  }
  frame.length = static_cast<uint8_t>(length);
  return true;
}

// "frame ID SECS.USECS HEX".
bool parseFrame(const std::vector<std::string>& words, CanFrame& frame, std::string& error) {
  if (words.size() < 3) {
    error = "frame needs an identifier and a timestamp";
    return false;
  }
  if (!parseIdentifier(words[1], frame, error)) return false;
  if (!parseTimestamp(words[2], frame.micros)) {
    error = "timestamp '" + words[2] + "' is not SECONDS.MICROSECONDS";
    return false;
  }
  return parseHexRun(words, 3, frame, error);
}

// "fdframe ID FLAGS SECS.USECS HEX", or with the timestamp before the flags.
bool parseFdFrame(const std::vector<std::string>& words, CanFrame& frame, std::string& error) {
  if (words.size() < 4) {
    error = "fdframe needs an identifier, the flags and a timestamp";
    return false;
  }
  if (!parseIdentifier(words[1], frame, error)) return false;
  // Neither order is assumed from the flags' value. If words[2] has no dot it is taken as the
  // flags, and words[3] may then be a time in whole seconds.
  bool timeFirst = words[2].find('.') != std::string::npos;
  const std::string& flagsText = timeFirst ? words[3] : words[2];
  const std::string& time = timeFirst ? words[2] : words[3];
  uint32_t flags = 0;
  if (!parseHex(flagsText, 2, flags)) {
    error = "flags '" + flagsText + "' are not 1 or 2 hex digits";
    return false;
  }
  if (!parseTimestamp(time, frame.micros)) {
    error = "timestamp '" + time + "' is not SECONDS.MICROSECONDS";
    return false;
  }
  frame.fd = true;
  frame.fdFlags = static_cast<uint8_t>(flags & (kFdBitRateSwitch | kFdErrorState));
  return parseHexRun(words, 4, frame, error);
}

// "error CLASS [SECS.USECS] [HEX...]": what a daemon forwards of an error frame, not a complaint.
bool isErrorFrameReport(const std::vector<std::string>& words, uint32_t& errorClass) {
  uint32_t value = 0;
  if (words.size() < 2 || !parseHex(words[1], 8, value)) return false;
  for (size_t w = 2; w < words.size(); ++w) {
    int64_t ignored = 0;
    bool isTime = words[w].find('.') != std::string::npos && parseTimestamp(words[w], ignored);
    bool isHex = words[w].size() % 2 == 0 && words[w].size() <= 2 * kFdMaxData &&
                 words[w].find_first_not_of("0123456789abcdefABCDEF") == std::string::npos;
    if (!isTime && !isHex) return false;
  }
  errorClass = value;
  return true;
}

// The width carries the frame format: 0x123 is written as "123" for an 11-bit frame and "00000123"
// for a 29-bit one, which parseIdentifier tells apart by the digit count. The masks keep the
// number within those widths.
void appendIdentifier(std::string& out, const CanFrame& frame) {
  char text[16];
  std::snprintf(text, sizeof text, frame.extended ? "%08" PRIX32 : "%03" PRIX32,
                frame.extended ? frame.id & 0x1FFFFFFFu : frame.id & 0x7FFu);
  out += text;
}
// " SECS.USECS HEX >"
void appendTimeAndData(std::string& out, const CanFrame& frame) {
  char time[48];
  // The fraction needs its leading zeros: 1000005 microseconds must become "1.000005", since "1.5"
  // would be read as half a second more.
  std::snprintf(time, sizeof time, " %" PRId64 ".%06" PRId64 " ", frame.micros / 1000000,
                frame.micros % 1000000);
  out += time;
  for (int i = 0; i < frame.length; ++i) {
    out += kHexDigits[frame.data[i] >> 4];
    out += kHexDigits[frame.data[i] & 15];
  }
  out += " >";
}

// Two digits, of which the first is a constant 0 because the mask leaves at most the value 3.
void appendFlags(std::string& out, const CanFrame& frame) {
  out += " 0";
  out += kHexDigits[frame.fdFlags & (kFdBitRateSwitch | kFdErrorState)];
}
}  // namespace

void socketcandFeed(SocketcandReader& reader, const char* data, size_t size) {
  // What was taken is dropped once it outweighs what is left, so that the buffer stays small.
  if (reader.start > 0 && reader.start * 2 >= reader.buffer.size()) {
    reader.buffer.erase(0, reader.start);
    reader.start = 0;
  }
  reader.buffer.append(data, size);
}

// Returns at most one element per call and sets `element` only then. After a malformed result
// `start` stays at the offending text, so a further call reports the same error; nothing skips
// ahead to the next element.
SocketcandTake socketcandTake(SocketcandReader& reader, std::string& element, std::string& error) {
  const std::string& text = reader.buffer;
  size_t i = reader.start;
  while (i < text.size() && isSpace(text[i])) ++i;
  // Separators are consumed even when no element follows. An unfinished element keeps `start` at
  // its '<' and is scanned again from there once more bytes are fed.
  reader.start = i;
  if (i == text.size()) return kSocketcandNeedMore;
  if (text[i] != '<') {
    error = "text outside '< >'";
    return kSocketcandMalformed;
  }
  size_t end = i + 1;
  for (; end < text.size() && text[end] != '>'; ++end) {
    char c = text[end];
    if (c == '<') {
      error = "'<' inside an element";
      return kSocketcandMalformed;
    }
    if ((static_cast<unsigned char>(c) < 0x20 && !isSpace(c)) ||
        static_cast<unsigned char>(c) >= 0x7F) {
      error = "a control or non-ASCII character inside an element";
      return kSocketcandMalformed;
    }
    if (end - i >= kSocketcandMaxElement) break;
  }
  // The distance counts the '<', so with both brackets an element may have 1024 characters.
  // Checking before the need-more return stops a peer that never sends '>' from growing the buffer
  // without end.
  if (end - i >= kSocketcandMaxElement) {
    error = "an element longer than " + std::to_string(kSocketcandMaxElement) + " characters";
    return kSocketcandMalformed;
  }
  if (end == text.size()) return kSocketcandNeedMore;
  size_t first = i + 1;
  size_t last = end;
  while (first < last && isSpace(text[first])) ++first;
  while (last > first && isSpace(text[last - 1])) --last;
  element.assign(text, first, last - first);
  reader.start = end + 1;
  return kSocketcandElement;
}

// Expects text trimmed as socketcandTake leaves it. The word and verb are set before the arguments
// are checked, so after a failure the caller can still see which command was meant.
bool parseSocketcandElement(const std::string& element, SocketcandCommand& command,
                            std::string& error) {
  // Clears what an earlier element left, such as fd or errorClass, which the parsers below do not
  // reset.
  command = SocketcandCommand();
  std::vector<std::string> words = splitWords(element);
  if (words.empty()) {
    error = "an empty element";
    return false;
  }
  command.word = words[0];
  const std::string& word = words[0];
  auto noArguments = [&](SocketcandVerb verb) {
    command.verb = verb;
    if (words.size() == 1) return true;
    error = word + " takes no arguments";
    return false;
  };
  if (word == "hi") return noArguments(kSocketcandHi);
  if (word == "ok") return noArguments(kSocketcandOk);
  if (word == "echo") return noArguments(kSocketcandEcho);
  if (word == "rawmode") return noArguments(kSocketcandRawMode);
  if (word == "bcmmode") return noArguments(kSocketcandBcmMode);
  if (word == "open") {
    command.verb = kSocketcandOpen;
    if (words.size() != 2) {
      error = "open needs one bus name";
      return false;
    }
    command.text = words[1];
    return true;
  }
  if (word == "error") {
    command.verb =
        isErrorFrameReport(words, command.errorClass) ? kSocketcandErrorFrame : kSocketcandError;
    // Cut from the element rather than joined from the words, so spacing inside the message
    // survives. The offset is right because the element begins with the word itself.
    size_t at = element.find_first_not_of(" \t\r\n", word.size());
    command.text = at == std::string::npos ? "" : element.substr(at);
    return true;
  }
  if (word == "send") {
    command.verb = kSocketcandSend;
    return parseSend(words, command.frame, error);
  }
  if (word == "fdsend") {
    command.verb = kSocketcandFdSend;
    return parseFdSend(words, command.frame, error);
  }
  if (word == "frame") {
    command.verb = kSocketcandFrame;
    return parseFrame(words, command.frame, error);
  }
  if (word == "fdframe") {
    command.verb = kSocketcandFdFrame;
    return parseFdFrame(words, command.frame, error);
  }
  // An unknown word is not an error: the result is true and its arguments go unchecked.
  command.verb = kSocketcandOther;
  return true;
}

std::string socketcandFrameElement(const CanFrame& frame) {
  std::string out = " < frame ";
  appendIdentifier(out, frame);
  appendTimeAndData(out, frame);
  return out;
}

std::string socketcandFdFrameElement(const CanFrame& frame) {
  std::string out = " < fdframe ";
  appendIdentifier(out, frame);
  appendFlags(out, frame);
  appendTimeAndData(out, frame);
  return out;
}

std::string socketcandSendElement(const CanFrame& frame) {
  // Length alone can force "fdsend": a 12-byte frame with fd false is written as one, with the
  // flags its fdFlags hold.
  bool fd = frame.fd || frame.length > kClassicMaxData;
  std::string out = fd ? "< fdsend " : "< send ";
  appendIdentifier(out, frame);
  if (fd) appendFlags(out, frame);
  // Decimal, as a daemon reads it; up to 8, python-can's hex is the same.
  out += ' ';
  out += std::to_string(frame.length);
  for (int i = 0; i < frame.length; ++i) {
    out += ' ';
    out += kHexDigits[frame.data[i] >> 4];
    out += kHexDigits[frame.data[i] & 15];
  }
  out += " >";
  return out;
}

// "bad <id>" becomes "bad (id)". Control and non-ASCII bytes turn into '?', as socketcandTake
// would refuse them; a UTF-8 letter of two bytes gives two.
std::string socketcandErrorElement(const std::string& text) {
  std::string clean = text;
  for (char& c : clean) {
    if (c == '<') c = '(';
    if (c == '>') c = ')';
    if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7F) c = '?';
  }
  return " < error " + clean + " >";
}

// The name goes in unchanged, so it must be one word without angle brackets:
// parseSocketcandElement takes exactly one argument to "open".
std::string socketcandOpenElement(const std::string& bus) {
  return "< open " + bus + " >";
}
