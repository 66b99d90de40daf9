/*
 * Reads and writes CAN logs in the ASC text format, one line per frame. On the way in,
 * takeAscFrame pulls lines from the reader's input and hands each to readLine, which either
 * updates the reader's start, number base and time mode or fills a LoggedFrame through the classic
 * or CAN FD parser. Those settings carry over to later lines, so lines must be read in file order.
 * On the way out, startAscWriter puts the header into the output, writeAscFrame appends frames and
 * finishAscWriter closes the block, in that order.
 */
#include "logs/asc.h"

#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "logs/log_text.h"

namespace {
// A CAN FD line holds 64 data bytes and about 20 other fields.
const int kMostFields = 100;

// Bits of the flags field of CAN FD lines, as BLF has them too.
const uint32_t kFlagRemote = 0x10;
const uint32_t kFlagFd = 0x1000;
const uint32_t kFlagBitrateSwitch = 0x2000;
const uint32_t kFlagErrorState = 0x4000;

// Tells event lines, which begin with a time, from header lines. A field with a leading sign
// counts as a header, so such a line is passed over rather than reported as bad.
bool isDecimalStart(const Field& field) {
  return field.length > 0 && field.text[0] >= '0' && field.text[0] <= '9';
}

bool isDirection(const Field& field) {
  return field.isNoCase("Rx") || field.isNoCase("Tx");
}

// The month of an English or German month name.
int monthOf(const Field& field) {
  // Only the German names that differ from the English ones are listed. Each maps to its English
  // name, which the second call finds in the first loop, so the recursion is one level deep. The
  // German names must match in exact case.
  static const char* const kGerman[][2] = {
      {"Mär", "Mar"}, {"Mai", "May"}, {"Okt", "Oct"}, {"Dez", "Dec"}};
  for (int m = 0; m < 12; ++m) {
    if (field.isNoCase(kMonthNames[m])) return m + 1;
  }
  for (const auto& name : kGerman) {
    if (field.is(name[0])) return monthOf(Field{name[1], 3});
  }
  return 0;
}

// "<weekday> <month> <day> <h>:<m>:<s>[.<ms>] [am|pm] <year>", as the tools write the start.
bool parseDate(const Field* fields, int count, CaptureStart& start) {
  // Five fields are the least a date can have, which makes fields[4] safe to look at below before
  // it is known whether it holds am/pm or the year.
  if (count < 5) return false;
  int month = monthOf(fields[1]);
  uint64_t day = 0;
  if (month == 0 || !parseNumber(fields[2], 10, 31, day)) return false;
  // "h:m:s" with an optional fraction of the second.
  uint64_t parts[3] = {0, 0, 0};
  int micros = 0;
  const char* at = fields[3].text;
  const char* end = at + fields[3].length;
  for (int part = 0; part < 3; ++part) {
    const char* begin = at;
    while (at < end && *at >= '0' && *at <= '9') ++at;
    if (at == begin || at - begin > 2 ||
        !parseNumber(Field{begin, size_t(at - begin)}, 10, 60, parts[part])) {
      return false;
    }
    // The test itself steps over the colon. After the third part none is expected, so `at` stays
    // on the dot or at the end.
    if (part < 2 && (at == end || *at++ != ':')) return false;
  }
  if (at < end) {
    if (*at++ != '.') return false;
    int digits = 0;
    for (; at < end; ++at, ++digits) {
      if (*at < '0' || *at > '9') return false;
      // Digits past the sixth are checked but dropped, and the loop below pads shorter fractions:
      // ".123" gives 123, then 123000 microseconds.
      if (digits < 6) micros = micros * 10 + (*at - '0');
    }
    for (; digits < 6; ++digits) micros *= 10;
  }
  int hour = static_cast<int>(parts[0]);
  int minute = static_cast<int>(parts[1]);
  int second = static_cast<int>(parts[2]);
  int next = 4;
  if (fields[next].isNoCase("am") || fields[next].isNoCase("pm")) {
    if (hour < 1 || hour > 12) return false;
    // 12 is taken as 0 before the half day is added: 12 am becomes 0, 12 pm becomes 12 and 10 pm
    // becomes 22.
    hour = hour % 12 + (fields[next].isNoCase("pm") ? 12 : 0);
    ++next;
  }
  uint64_t year = 0;
  if (next >= count || !parseNumber(fields[next], 10, 9999, year)) return false;
  int64_t epoch = 0;
  if (!localEpochMicros(static_cast<int>(year), month, static_cast<int>(day), hour, minute, second,
                        micros, epoch)) {
    return false;
  }
  // Written only once all has been parsed, so a date that fails leaves the caller's start as it
  // was.
  start.known = true;
  start.epochMicros = epoch;
  return true;
}

// A trailing 'x' marks a 29-bit identifier and is cut off before the number is read; it is no hex
// digit, so it cannot be part of the number. "123x" is extended 0x123 in base 16, while "800"
// without the 'x' exceeds 0x7FF and fails.
bool parseIdentifier(const Field& field, int base, LoggedFrame& frame) {
  Field digits = field;
  frame.extended = digits.length > 1 &&
                   (digits.text[digits.length - 1] == 'x' || digits.text[digits.length - 1] == 'X');
  if (frame.extended) --digits.length;
  uint64_t id = 0;
  if (!parseNumber(digits, base, frame.extended ? 0x1FFFFFFF : 0x7FF, id)) return false;
  frame.id = static_cast<uint32_t>(id);
  return true;
}

bool parseBytes(const Field* fields, int count, int first, int bytes, int base, LoggedFrame& frame,
                std::string& reason) {
  // `first` may lie beyond `count` when the line ends early; the difference is then negative and
  // is reported as 0 found.
  if (count - first < bytes) {
    reason = std::to_string(bytes) + " data bytes expected, " +
             std::to_string(count > first ? count - first : 0) + " found";
    return false;
  }
  for (int i = 0; i < bytes; ++i) {
    uint64_t value = 0;
    if (!parseNumber(fields[first + i], base, 255, value)) {
      reason = "data byte '" + fields[first + i].str() + "' is not a byte";
      return false;
    }
    frame.data[i] = static_cast<uint8_t>(value);
  }
  return true;
}

bool parseChannel(const Field& field, LoggedFrame& frame) {
  uint64_t channel = 0;
  if (!parseNumber(field, 10, 0xFFFF, channel)) return false;
  frame.channel = static_cast<uint16_t>(channel);
  return true;
}

// "<channel> <id> Rx|Tx d <dlc> <bytes>" or "... r [<dlc>]", from the channel on.
bool parseClassicLine(const Field* f, int count, int base, LoggedFrame& frame,
                      std::string& reason) {
  // readLine has already made sure of four fields, so f[2] and f[3] exist here.
  if (!parseIdentifier(f[2], base, frame)) {
    reason = "identifier '" + f[2].str() + "' is not one";
    return false;
  }
  frame.transmitted = f[3].isNoCase("Tx");
  if (count < 5 || (!f[4].isNoCase("d") && !f[4].isNoCase("r"))) {
    reason = "'d' or 'r' expected after the direction";
    return false;
  }
  uint64_t dlc = 0;
  if (f[4].isNoCase("r")) {
    frame.remote = true;
    // The DLC of a remote frame came later to the format; older lines end at the 'r'.
    if (count > 5 && parseNumber(f[5], base, 15, dlc)) {
      frame.length = static_cast<uint8_t>(dlc > 8 ? 8 : dlc);
    }
    return true;
  }
  if (count < 6 || !parseNumber(f[5], base, 15, dlc)) {
    reason = "DLC expected after 'd'";
    return false;
  }
  // A classic frame holds at most 8 bytes, though its DLC may run to 15: DLC 9 to 15 all mean 8
  // bytes.
  frame.length = static_cast<uint8_t>(dlc > 8 ? 8 : dlc);
  return parseBytes(f, count, 6, frame.length, base, frame, reason);
}

// "CANFD <channel> Rx|Tx <id> [<name>] <brs> <esi> <dlc> <length> <bytes> <duration> <bits>
// <flags> ...", from "CANFD" on.
bool parseFdLine(const Field* f, int count, int base, LoggedFrame& frame, std::string& reason) {
  frame.transmitted = f[3].isNoCase("Tx");
  if (count < 5 || !parseIdentifier(f[4], base, frame)) {
    reason = "identifier '" + (count < 5 ? std::string() : f[4].str()) + "' is not one";
    return false;
  }
  int at = 5;
  // A symbolic name stands between the identifier and the bit-rate switch when the tool knew one.
  if (at < count && !f[at].is("0") && !f[at].is("1")) ++at;
  // Counted from `at`, which has moved on by one if a name was there: at least 9 fields without a
  // name, 10 with one.
  if (count < at + 4) {
    reason = "bit-rate switch, error state, DLC and data length expected after the identifier";
    return false;
  }
  uint64_t brs = 0, esi = 0, dlc = 0, length = 0;
  if (!parseNumber(f[at], 10, 1, brs) || !parseNumber(f[at + 1], 10, 1, esi)) {
    reason = "bit-rate switch and error state must be 0 or 1";
    return false;
  }
  if (!parseNumber(f[at + 2], base, 15, dlc)) {
    reason = "DLC '" + f[at + 2].str() + "' is not one";
    return false;
  }
  // The data length is decimal whatever the file's base, unlike the DLC before it: in a hex file a
  // full frame reads "f 64".
  if (!parseNumber(f[at + 3], 10, 64, length)) {
    reason = "data length '" + f[at + 3].str() + "' is not 0 to 64";
    return false;
  }
  int first = at + 4;
  if (!parseBytes(f, count, first, static_cast<int>(length), base, frame, reason)) return false;
  // The flags follow the message's duration and bit count; older lines stop before them.
  int flagsAt = first + static_cast<int>(length) + 2;
  // With no name and 8 data bytes, `first` is 9, the bytes fill 9 to 16, duration and bit count
  // are 17 and 18, and the flags are field 19. They are read as hex in either base.
  uint64_t flags = 0;
  bool haveFlags = flagsAt < count && parseNumber(f[flagsAt], 16, 0xFFFFFFFF, flags);
  // Flags without the FD bit make this a classic frame, even on a CANFD line. A line without
  // readable flags is taken as FD.
  frame.fd = haveFlags ? (flags & kFlagFd) != 0 : true;
  frame.remote = haveFlags && !frame.fd && (flags & kFlagRemote) != 0;
  frame.bitrateSwitch = brs == 1 || (haveFlags && (flags & kFlagBitrateSwitch) != 0);
  frame.errorStateIndicator = esi == 1 || (haveFlags && (flags & kFlagErrorState) != 0);
  // Must come before the length check below: a remote frame with DLC 8 and data length 0 is valid,
  // and would be refused there.
  if (frame.remote) {
    frame.length = static_cast<uint8_t>(dlc > 8 ? 8 : dlc);
    return true;
  }
  // The same DLC means different lengths: 9 stands for 12 bytes in an FD frame but 8 in a classic
  // one.
  int expected =
      frame.fd ? fdLengthOfDlc(static_cast<int>(dlc)) : (dlc > 8 ? 8 : static_cast<int>(dlc));
  if (static_cast<int>(length) != expected) {
    reason = "DLC " + f[at + 2].str() + " means " + std::to_string(expected) +
             " data bytes, the data length says " + std::to_string(length);
    return false;
  }
  frame.length = static_cast<uint8_t>(length);
  return true;
}

// kNoFrame lines are counted and passed over, while a kBadLine ends the reading with a fault.
enum LineKind { kNoFrame, kFrameLine, kBadLine };

LineKind readLine(AscReader& reader, const char* line, size_t length, LoggedFrame& frame,
                  std::string& reason) {
  Field f[kMostFields];
  int count = splitFields(line, length, f, kMostFields);
  if (count == 0) return kNoFrame;
  // splitFields may report more fields than it was given room for; without this cap the parsers
  // would index past `f`.
  if (count > kMostFields) count = kMostFields;
  if (!isDecimalStart(f[0])) {
    // The header's lines may come again, as each trigger block repeats them.
    if (f[0].isNoCase("date")) {
      if (!reader.start.known) parseDate(f + 1, count - 1, reader.start);
    } else if (f[0].isNoCase("base") && count >= 2) {
      if (f[1].isNoCase("hex")) reader.base = 16;
      if (f[1].isNoCase("dec")) reader.base = 10;
      if (count >= 4 && f[2].isNoCase("timestamps")) {
        reader.relativeTimes = f[3].isNoCase("relative");
      }
    } else if (f[0].isNoCase("begin") && count >= 3 && f[1].isNoCase("triggerblock")) {
      CaptureStart trigger;
      // The first trigger block with a readable date replaces the start taken from a "date" line;
      // later blocks leave it alone.
      if (!reader.startOfTrigger && parseDate(f + 2, count - 2, trigger)) {
        reader.start = trigger;
        reader.startOfTrigger = true;
      }
    }
    return kNoFrame;
  }
  int64_t micros = 0;
  if (!parseDecimalTime(f[0], 1000000, micros)) {
    reason = "time '" + f[0].str() + "' is not a number of seconds";
    return kBadLine;
  }
  micros = reader.relativeTimes ? reader.lastMicros + micros : micros;
  // Kept before the tests that pass lines over, since a relative time counts from the line before,
  // frame or not: 0.5 then 0.25 gives 500000, then 750000.
  reader.lastMicros = micros;
  if (count < 3) return kNoFrame;
  // Clears what the previous frame left, as the parsers set only the fields their line speaks of.
  frame = LoggedFrame();
  frame.micros = micros;
  if (f[1].is("CANFD")) {
    if (count < 5 || !parseChannel(f[2], frame)) return kNoFrame;
    // Tested before the direction, because an error frame's line has its keyword where other CANFD
    // lines have the identifier.
    if (f[4].isNoCase("ErrorFrame")) {
      frame.errorFrame = true;
      return kFrameLine;
    }
    if (!isDirection(f[3])) return kNoFrame;  // a transmit request, or another event
    return parseFdLine(f, count, reader.base, frame, reason) ? kFrameLine : kBadLine;
  }
  if (!parseChannel(f[1], frame)) return kNoFrame;  // another bus, or an event of the measurement
  if (f[2].isNoCase("ErrorFrame")) {
    frame.errorFrame = true;
    return kFrameLine;
  }
  if (count < 4 || !isDirection(f[3])) return kNoFrame;  // statistics, status, requests
  return parseClassicLine(f, count, reader.base, frame, reason) ? kFrameLine : kBadLine;
}

// Declared apart from its definition to carry the attribute, which lets the compiler check the
// arguments against the format.
void appendf(std::string& out, const char* format, ...) __attribute__((format(printf, 2, 3)));
void appendf(std::string& out, const char* format, ...) {
  char buffer[256];
  va_list arguments;
  va_start(arguments, format);
  int length = std::vsnprintf(buffer, sizeof buffer, format, arguments);
  va_end(arguments);
  // vsnprintf returns the length the whole text would have had, so a longer text is cut to the 255
  // characters that the buffer holds.
  if (length > 0)
    out.append(buffer, static_cast<size_t>(length) < sizeof buffer ? static_cast<size_t>(length)
                                                                   : sizeof buffer - 1);
}

// As python-can writes it, which asc2log and CANoe read: "Tue Nov 14 10:13:20.123 PM 2023".
std::string dateText(const CaptureStart& start) {
  LocalTime t{};
  // An unknown start, or one that cannot be converted, is written as the epoch, so the header
  // still has a date.
  if (!localTimeOf(start.known ? start.epochMicros : 0, t)) localTimeOf(0, t);
  // Hours 0 and 12 both show as 12, and 13 shows as 1; AM or PM tells them apart.
  int hour12 = t.hour % 12 == 0 ? 12 : t.hour % 12;
  char text[64];
  std::snprintf(text, sizeof text, "%s %s %02d %02d:%02d:%02d.%03d %s %d", kWeekdayNames[t.weekday],
                kMonthNames[t.month - 1], t.day, hour12, t.minute, t.second, t.micros / 1000,
                t.hour < 12 ? "AM" : "PM", t.year);
  return text;
}

void appendTime(std::string& out, int64_t micros) {
  // A negative time would print a sign in both parts, and the reader here would take such a line
  // for a header.
  if (micros < 0) micros = 0;
  appendf(out, "%2" PRId64 ".%06" PRId64 " ", micros / 1000000, micros % 1000000);
}

std::string identifierText(const LoggedFrame& frame) {
  char text[16];
  std::snprintf(text, sizeof text, frame.extended ? "%" PRIX32 "x" : "%" PRIX32, frame.id);
  return text;
}
}  // namespace

void startAscReader(AscReader& reader, size_t capacity) {
  reader = AscReader();
  startInputBlocks(reader.input, capacity);
}

CaptureTake takeAscFrame(AscReader& reader, LoggedFrame& frame) {
  // A fault is final: further calls give it again until startAscReader resets the reader.
  if (!reader.fault.empty()) return kCaptureFault;
  for (;;) {
    const char* line = nullptr;
    size_t length = 0;
    LineTake take = takeInputLine(reader.input, line, length);
    if (take == kLineNeedMore) return kCaptureNeedMore;
    if (take == kLineEnd) return kCaptureEnd;
    if (take == kLineTooLong) {
      reader.fault = tooLongLineFault(reader.input);
      return kCaptureFault;
    }
    std::string reason;
    // May overwrite `frame` even when the line yields none, so the caller can use it only after
    // kCaptureFrame.
    LineKind kind = readLine(reader, line, length, frame, reason);
    if (kind == kFrameLine) return kCaptureFrame;
    if (kind == kBadLine) {
      reader.fault = "line " + std::to_string(reader.input.lineNumber) + ": " + reason;
      return kCaptureFault;
    }
    ++reader.passedOver;
  }
}

void startAscWriter(AscWriter& writer, const CaptureStart& start) {
  writer.start = start;
  std::string date = dateText(start);
  writer.output += "date " + date + "\n";
  // Binds writeAscFrame to hex identifiers, DLCs and data bytes, and to times counted from the
  // start.
  writer.output += "base hex  timestamps absolute\n";
  writer.output += "internal events logged\n";
  writer.output += "Begin Triggerblock " + date + "\n";
  appendTime(writer.output, 0);
  writer.output += "Start of measurement\n";
}

void writeAscFrame(AscWriter& writer, const LoggedFrame& frame) {
  std::string& out = writer.output;
  appendTime(out, frame.micros);
  unsigned channel = frame.channel;
  if (frame.errorFrame) {
    appendf(out, "%u  ErrorFrame\n", channel);
    return;
  }
  const char* direction = frame.transmitted ? "Tx" : "Rx";
  std::string id = identifierText(frame);
  // Keeps the loops below within the frame's data, whatever length the caller set.
  int length = frame.length > kLoggedFrameMaxData ? kLoggedFrameMaxData : frame.length;
  if (frame.fd) {
    uint32_t flags = kFlagFd | (frame.bitrateSwitch ? kFlagBitrateSwitch : 0) |
                     (frame.errorStateIndicator ? kFlagErrorState : 0);
    // The 32 blanks are the empty name column. The DLC is written in hex and the length in
    // decimal, as parseFdLine reads them.
    appendf(out, "CANFD %3u %-4s %8s  %32s %d %d %x %2d", channel, direction, id.c_str(), "",
            frame.bitrateSwitch ? 1 : 0, frame.errorStateIndicator ? 1 : 0, dlcOfLength(length),
            length);
    for (int i = 0; i < length; ++i) appendf(out, " %02X", frame.data[i]);
    // The first two zeros are duration and bit count; they must stay, as the reader finds the
    // flags by their position after them. An FD frame with bit-rate switch alone gets 3000.
    appendf(out, " %8d %4d %8" PRIX32 " %8d %8d %8d %8d %8d\n", 0, 0, flags, 0, 0, 0, 0, 0);
    return;
  }
  if (length > 8) length = 8;
  appendf(out, "%u  %-15s %-4s %s %x", channel, id.c_str(), direction, frame.remote ? "r" : "d",
          length);
  // A remote frame ends at its DLC: it asks for that many bytes but carries none.
  if (!frame.remote) {
    for (int i = 0; i < length; ++i) appendf(out, " %02X", frame.data[i]);
  }
  out += '\n';
}

void finishAscWriter(AscWriter& writer) {
  writer.output += "End TriggerBlock\n";
}
