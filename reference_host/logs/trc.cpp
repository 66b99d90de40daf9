/*
 * Turns the lines of a TRC capture into logged frames, one per call. Lines starting with ';' set
 * the version, start time and columns in the reader, and these decide how later lines are parsed,
 * so they must come before the frames they describe. Other lines go to the parser for 1.x, with
 * fixed positions, or for 2.x, driven by the column letters. A parser returns false with a reason
 * for a fault, and true with isFrame false for a line to pass over.
 */
#include "logs/trc.h"

#include "logs/log_text.h"

namespace {
// Room for 64 data bytes and the columns before them.
const int kMostFields = 100;
const int64_t kMicrosPerDay = 86400LL * 1000000;
// $STARTTIME counts days from 1899-12-30, the day before 1970-01-01 is day 25568.
const int64_t kDaysBefore1970 = 25569;

bool parseIdentifier(const Field& field, LoggedFrame& frame) {
  uint64_t id = 0;
  // The number of digits, not the value, decides the kind: "0123" is a standard identifier,
  // "00000123" an extended one.
  frame.extended = field.length > 4;
  if (!parseNumber(field, 16, frame.extended ? 0x1FFFFFFF : 0x7FF, id)) return false;
  frame.id = static_cast<uint32_t>(id);
  return true;
}

bool parseDirection(const Field& field, LoggedFrame& frame) {
  if (!field.is("Rx") && !field.is("Tx")) return false;
  frame.transmitted = field.is("Tx");
  return true;
}

bool parseBytes(const Field* fields, int count, int first, int bytes, LoggedFrame& frame,
                std::string& reason) {
  // `first` may lie past `count`, which makes the difference negative; the message then says 0
  // found. Fields after the expected bytes are ignored.
  if (count - first < bytes) {
    reason = std::to_string(bytes) + " data bytes expected, " +
             std::to_string(count > first ? count - first : 0) + " found";
    return false;
  }
  for (int i = 0; i < bytes; ++i) {
    uint64_t value = 0;
    if (fields[first + i].length != 2 || !parseNumber(fields[first + i], 16, 255, value)) {
      reason = "data byte '" + fields[first + i].str() + "' is not two hex digits";
      return false;
    }
    frame.data[i] = static_cast<uint8_t>(value);
  }
  return true;
}

void takeHeaderLine(TrcReader& reader, const char* line, size_t length) {
  std::string text(line, length);
  auto value = [&](const char* key) -> std::string {
    size_t at = text.find(key);
    // The key must directly follow the ';' at index 0; the same words further on in a comment do
    // not count.
    if (at != 1) return std::string();
    std::string rest = text.substr(1 + std::string(key).size());
    while (!rest.empty() && (rest.back() == ' ' || rest.back() == '\t')) rest.pop_back();
    return rest;
  };
  std::string version = value("$FILEVERSION=");
  if (!version.empty()) {
    // A version not listed here leaves reader.version unchanged; if it is still 0, the first frame
    // line is read as 1.0.
    if (version == "1.0") reader.version = 10;
    if (version == "1.1") reader.version = 11;
    if (version == "1.2") reader.version = 12;
    if (version == "1.3") reader.version = 13;
    if (version == "2.0") reader.version = 20;
    if (version == "2.1") reader.version = 21;
    return;
  }
  std::string start = value("$STARTTIME=");
  if (!start.empty()) {
    int64_t local = 0;
    Field field{start.data(), start.size()};
    // Day 25569.5 leaves half a day after the subtraction, which is 12:00 on 1970-01-01 by the
    // local clock. An earlier or unreadable start leaves `start` as it was.
    if (parseDecimalTime(field, kMicrosPerDay, local) && local >= kDaysBefore1970 * kMicrosPerDay) {
      reader.start.known =
          localClockEpochMicros(local - kDaysBefore1970 * kMicrosPerDay, reader.start.epochMicros);
    }
    return;
  }
  std::string columns = value("$COLUMNS=");
  if (!columns.empty()) {
    reader.columns.clear();
    for (char c : columns) {
      // Without separators, a letter's index in the string is also the index of its field in a
      // line: 'T' in "N,O,T" is at 2.
      if (c != ',' && c != ' ') reader.columns += c;
    }
  }
}

// Versions 1.x: the number with its ')', then fixed columns.
bool parseVersion1(const TrcReader& reader, const Field* f, int count, LoggedFrame& frame,
                   bool& isFrame, std::string& reason) {
  int at = 1;
  // Four fields cover the fixed reads below up to the direction; from the identifier on, `at` is
  // compared with `count` again.
  if (count < 4) {
    reason = "too few fields for a frame";
    return false;
  }
  if (!parseDecimalTime(f[at++], 1000, frame.micros)) {
    reason = "time offset '" + f[1].str() + "' is not a number of milliseconds";
    return false;
  }
  frame.channel = 1;
  if (reader.version >= 12) {
    uint64_t bus = 0;
    if (!parseNumber(f[at], 10, 0xFFFF, bus)) {
      reason = "bus '" + f[at].str() + "' is not a number";
      return false;
    }
    frame.channel = static_cast<uint16_t>(bus);
    ++at;
  }
  if (reader.version >= 11) {
    // Warnings and errors of the controller are passed over.
    if (!parseDirection(f[at++], frame)) return isFrame = false, true;
  }
  if (at >= count) {
    reason = "identifier expected";
    return false;
  }
  // Must come before parseIdentifier, which would refuse this value as above 0x1FFFFFFF and end
  // the reading with a fault.
  if (reader.version == 10 && f[at].is("FFFFFFFF")) return isFrame = false, true;  // bus status
  if (!parseIdentifier(f[at], frame)) {
    reason = "identifier '" + f[at].str() + "' is not one";
    return false;
  }
  ++at;
  // May step past the last field; the test of `at` before the DLC catches that.
  if (reader.version >= 12) ++at;  // reserved
  uint64_t dlc = 0;
  if (at >= count || !parseNumber(f[at], 10, 8, dlc)) {
    reason = "DLC expected, 0 to 8";
    return false;
  }
  ++at;
  frame.length = static_cast<uint8_t>(dlc);
  isFrame = true;
  // A remote frame keeps its DLC as the length but has no bytes, so parseBytes, which would miss
  // them, is not reached.
  if (at < count && f[at].is("RTR")) {
    frame.remote = true;
    return true;
  }
  return parseBytes(f, count, at, frame.length, frame, reason);
}

// Versions 2.x: the columns by their letters; the data, if any, last.
bool parseVersion2(const TrcReader& reader, const Field* f, int count, LoggedFrame& frame,
                   bool& isFrame, std::string& reason) {
  const std::string& columns = reader.columns;
  // The type is looked up before the other columns because `fd` decides how the DLC is decoded.
  // Without a 'T' column, npos becomes -1 in the cast.
  int typeAt = static_cast<int>(columns.find('T'));
  if (typeAt < 0 || typeAt >= count) {
    reason = "no message type";
    return false;
  }
  const Field& type = f[typeAt];
  isFrame = true;
  if (type.is("DT")) {
  } else if (type.is("FD") || type.is("FB") || type.is("FE") || type.is("BI")) {
    frame.fd = true;
    frame.bitrateSwitch = type.is("FB") || type.is("BI");
    frame.errorStateIndicator = type.is("FE") || type.is("BI");
  } else if (type.is("RR")) {
    frame.remote = true;
  } else if (type.is("ER")) {
    frame.errorFrame = true;
  } else {
    isFrame = false;  // status, error counters, events
    return true;
  }
  frame.channel = 1;
  if (frame.errorFrame) {
    // Its identifier, length and data are the error's details, in columns that may be empty:
    // only the time and the bus are taken.
    for (int i = 0; i < static_cast<int>(columns.size()) && i < count; ++i) {
      uint64_t bus = 0;
      if (columns[static_cast<size_t>(i)] == 'O' && !parseDecimalTime(f[i], 1000, frame.micros)) {
        reason = "time offset '" + f[i].str() + "' is not a number of milliseconds";
        return false;
      }
      // An unreadable bus is no fault here, unlike in other frames; the channel stays 1.
      if (columns[static_cast<size_t>(i)] == 'B' && parseNumber(f[i], 10, 0xFFFF, bus)) {
        frame.channel = static_cast<uint16_t>(bus);
      }
    }
    return true;
  }
  int length = -1;
  int dataAt = -1;
  for (int i = 0; i < static_cast<int>(columns.size()); ++i) {
    char column = columns[static_cast<size_t>(i)];
    // Tested before the field count, since a frame without data has no field in this column.
    // Columns after 'D' are not looked at.
    if (column == 'D') {
      dataAt = i;
      break;
    }
    if (i >= count) {
      reason = std::string("column '") + column + "' missing";
      return false;
    }
    const Field& field = f[i];
    uint64_t value = 0;
    switch (column) {
      case 'O':
        if (!parseDecimalTime(field, 1000, frame.micros)) {
          reason = "time offset '" + field.str() + "' is not a number of milliseconds";
          return false;
        }
        break;
      case 'B':
        if (!parseNumber(field, 10, 0xFFFF, value)) {
          reason = "bus '" + field.str() + "' is not a number";
          return false;
        }
        frame.channel = static_cast<uint16_t>(value);
        break;
      case 'I':
        if (!parseIdentifier(field, frame)) {
          reason = "identifier '" + field.str() + "' is not one";
          return false;
        }
        break;
      case 'd':
        if (!parseDirection(field, frame)) {
          reason = "direction '" + field.str() + "' is not Rx or Tx";
          return false;
        }
        break;
      case 'L':
        if (!parseNumber(field, 10, 15, value)) {
          reason = "DLC '" + field.str() + "' is not 0 to 15";
          return false;
        }
        // 'L' holds a DLC: 9 means 12 bytes in an FD frame, while 9 to 15 mean 8 in a classic one.
        // 'l' below holds the byte count itself.
        length = frame.fd ? fdLengthOfDlc(static_cast<int>(value)) : (value > 8 ? 8 : int(value));
        break;
      case 'l':
        if (!parseNumber(field, 10, 64, value)) {
          reason = "data length '" + field.str() + "' is not 0 to 64";
          return false;
        }
        length = static_cast<int>(value);
        break;
      default:
        break;  // the number, reserved columns
    }
  }
  if (length < 0) {
    reason = "no data length";
    return false;
  }
  // Catches an 'l' column above 8 in a classic frame, for example 12 with type DT.
  if (length > (frame.fd ? kLoggedFrameMaxData : 8)) {
    reason = std::to_string(length) + " data bytes in a classic frame";
    return false;
  }
  frame.length = static_cast<uint8_t>(length);
  if (frame.remote) return true;
  // With no 'D' column there are no fields to take data from, so only a length of 0 passes
  // parseBytes.
  if (dataAt < 0) dataAt = count;
  return parseBytes(f, count, dataAt, length, frame, reason);
}
}  // namespace

void startTrcReader(TrcReader& reader, size_t capacity) {
  // Replaces the whole reader, so the version, columns and fault of an earlier capture do not
  // carry over.
  reader = TrcReader();
  startInputBlocks(reader.input, capacity);
}

CaptureTake takeTrcFrame(TrcReader& reader, LoggedFrame& frame) {
  // A fault is final: each later call reports it again until startTrcReader clears it.
  if (!reader.fault.empty()) return kCaptureFault;
  for (;;) {
    const char* line = nullptr;
    size_t length = 0;
    LineTake take = takeInputLine(reader.input, line, length);
    // No line has been taken yet, so the caller can feed a block and call again; header values
    // found so far stay in the reader.
    if (take == kLineNeedMore) return kCaptureNeedMore;
    if (take == kLineEnd) return kCaptureEnd;
    if (take == kLineTooLong) {
      reader.fault = tooLongLineFault(reader.input);
      return kCaptureFault;
    }
    Field f[kMostFields];
    int count = splitFields(line, length, f, kMostFields);
    if (count == 0) continue;
    if (f[0].text[0] == ';') {
      // Passes the line from its ';' on, without leading blanks, because takeHeaderLine expects
      // the key at index 1.
      takeHeaderLine(reader, f[0].text, length - static_cast<size_t>(f[0].text - line));
      continue;
    }
    // splitFields also counts fields it did not store; without the clamp the parsers would index
    // past `f`.
    if (count > kMostFields) count = kMostFields;
    if (reader.version == 0) reader.version = 10;
    if (reader.version >= 20 && reader.columns.empty()) {
      reader.columns = reader.version == 20 ? "NOTIdlD" : "NOTBIdRLD";
    }
    // Clears the flags and values that an earlier frame or a passed-over line left behind.
    frame = LoggedFrame();
    std::string reason;
    bool isFrame = false;
    bool read = false;
    if (reader.version < 20) {
      bool numbered = f[0].length > 1 && f[0].text[f[0].length - 1] == ')';
      read = numbered ? parseVersion1(reader, f, count, frame, isFrame, reason) : false;
      if (!numbered) reason = "message number with ')' expected";
    } else {
      read = parseVersion2(reader, f, count, frame, isFrame, reason);
    }
    if (!read) {
      reader.fault = "line " + std::to_string(reader.input.lineNumber) + ": " + reason;
      return kCaptureFault;
    }
    if (isFrame) return kCaptureFrame;
    // Counts status and event lines; blank lines and ';' lines have already continued above.
    ++reader.passedOver;
  }
}
