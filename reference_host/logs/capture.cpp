/*
 * Recognises a capture's format from its first bytes or its name, and gives the BLF, TRC and ASC
 * readers one interface. startCaptureReader settles the format, and each later call switches on it
 * to reach the reader it started. A caller alternates between feeding blocks through
 * captureReadSpace and captureReadDone and taking frames, so the start must come first. The input,
 * start time, fault text and counts all stay inside the chosen reader.
 */
#include "logs/capture.h"

#include <cctype>
#include <cstring>

#include "logs/log_text.h"

namespace {
// The BLF reader's buffer of decompressed objects: a container's payload fits it whole.
const size_t kBlfInnerBytes = 256 * 1024;

// The default case agrees with startCaptureReader, which stores kAsc for whatever is neither BLF
// nor TRC; the switches below rely on the same rule.
InputBlocks& inputOf(CaptureReader& reader) {
  switch (reader.format) {
    case CaptureFormat::kBlf:
      return reader.blf.input;
    case CaptureFormat::kTrc:
      return reader.trc.input;
    default:
      return reader.asc.input;
  }
}

std::string lowerExtension(const std::string& path) {
  size_t slash = path.find_last_of("/\\");
  size_t dot = path.find_last_of('.');
  // A dot before the last slash belongs to a directory: "runs.asc/trace" has no extension, while
  // "runs/trace.ASC" gives ".asc", dot included.
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
  std::string extension = path.substr(dot);
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return extension;
}

// The format that one line of text shows, if any.
CaptureFormat formatOfLine(const char* line, size_t length) {
  // Four fields are enough, as no test below looks past the third.
  Field f[4];
  int count = splitFields(line, length, f, 4);
  if (count == 0) return CaptureFormat::kUnknown;
  if (f[0].text[0] == ';') return CaptureFormat::kTrc;
  if (f[0].text[0] == '(' && f[0].length > 2 && f[0].text[f[0].length - 1] == ')') {
    return CaptureFormat::kCandump;
  }
  // Words that open the header, comment and trigger block lines of an ASC file. They are compared
  // without regard to case.
  if (f[0].isNoCase("date") || f[0].isNoCase("base") || f[0].startsNoCase("//") ||
      (f[0].isNoCase("begin") && count > 1 && f[1].isNoCase("triggerblock")) ||
      (f[0].isNoCase("no") && count > 1 && f[1].isNoCase("internal")) ||
      f[0].isNoCase("internal")) {
    return CaptureFormat::kAsc;
  }
  // Must follow the candump test, since a time in parentheses also ends in ')'. What is left is a
  // message number such as "1)".
  if (f[0].length > 1 && f[0].text[f[0].length - 1] == ')') return CaptureFormat::kTrc;
  int64_t micros = 0;
  if (count >= 2 && parseDecimalTime(f[0], 1000000, micros)) {
    uint64_t number = 0;
    // The channel is tested before TRC's leading number, because both kinds of line have passed
    // the time test by now. "0.0157 1 ..." is ASC by its second field.
    if (f[1].is("CANFD") || parseNumber(f[1], 10, 0xFFFF, number)) return CaptureFormat::kAsc;
    // Version 2 of TRC: number, time offset, type.
    if (count >= 3 && parseNumber(f[0], 10, UINT32_MAX, number)) return CaptureFormat::kTrc;
  }
  return CaptureFormat::kUnknown;
}
}  // namespace

CaptureFormat detectCaptureFormat(const char* head, size_t length, const std::string& path) {
  // The binary signature is tried before any text, so the line tests don't run over a BLF header.
  if (length >= 4 && std::memcmp(head, "LOGG", 4) == 0) return CaptureFormat::kBlf;
  size_t at = 0;
  // Lines that show nothing, blank ones included, are passed over, up to 20 of them.
  for (int lines = 0; lines < 20 && at < length; ++lines) {
    const void* newline = std::memchr(head + at, '\n', length - at);
    size_t end = newline ? static_cast<size_t>(static_cast<const char*>(newline) - head) : length;
    CaptureFormat format = formatOfLine(head + at, end - at);
    if (format != CaptureFormat::kUnknown) return format;
    // Without a newline, end is length, so this steps past it and ends the loop.
    at = end + 1;
  }
  // The name counts only when the content decided nothing: a TRC file named "x.asc" is still read
  // as TRC.
  std::string extension = lowerExtension(path);
  if (extension == ".asc") return CaptureFormat::kAsc;
  if (extension == ".blf") return CaptureFormat::kBlf;
  if (extension == ".trc") return CaptureFormat::kTrc;
  if (extension == ".log") return CaptureFormat::kCandump;
  return CaptureFormat::kUnknown;
}

const char* captureFormatName(CaptureFormat format) {
  switch (format) {
    case CaptureFormat::kCandump:
      return "candump";
    case CaptureFormat::kAsc:
      return "ASC";
    case CaptureFormat::kBlf:
      return "BLF";
    case CaptureFormat::kTrc:
      return "TRC";
    default:
      return "unknown";
  }
}

void startCaptureReader(CaptureReader& reader, CaptureFormat format, size_t capacity) {
  reader.format = format;
  switch (format) {
    case CaptureFormat::kBlf:
      startBlfReader(reader.blf, capacity, kBlfInnerBytes);
      break;
    case CaptureFormat::kTrc:
      startTrcReader(reader.trc, capacity);
      break;
    default:
      // Unknown and candump are read as ASC too, and the format is overwritten so that
      // reader.format names the reader really started.
      reader.format = CaptureFormat::kAsc;
      startAscReader(reader.asc, capacity);
      break;
  }
}

char* captureReadSpace(CaptureReader& reader, size_t& capacity) {
  return inputReadSpace(inputOf(reader), capacity);
}

void captureReadDone(CaptureReader& reader, size_t bytes) {
  inputReadDone(inputOf(reader), bytes);
}

CaptureTake takeCapturedFrame(CaptureReader& reader, LoggedFrame& frame) {
  switch (reader.format) {
    case CaptureFormat::kBlf:
      return takeBlfFrame(reader.blf, frame);
    case CaptureFormat::kTrc:
      return takeTrcFrame(reader.trc, frame);
    default:
      return takeAscFrame(reader.asc, frame);
  }
}

const CaptureStart& captureStart(const CaptureReader& reader) {
  switch (reader.format) {
    case CaptureFormat::kBlf:
      return reader.blf.start;
    case CaptureFormat::kTrc:
      return reader.trc.start;
    default:
      return reader.asc.start;
  }
}

const std::string& captureFault(const CaptureReader& reader) {
  switch (reader.format) {
    case CaptureFormat::kBlf:
      return reader.blf.fault;
    case CaptureFormat::kTrc:
      return reader.trc.fault;
    default:
      return reader.asc.fault;
  }
}

bool captureRecordsWhole(const CaptureReader& reader) {
  switch (reader.format) {
    case CaptureFormat::kBlf:
      return blfReaderBetweenObjects(reader.blf);
    case CaptureFormat::kTrc:
      // For text, a byte still unread after kCaptureNeedMore belongs to a line whose newline has
      // not come.
      return inputAvailable(reader.trc.input) == 0;
    default:
      return inputAvailable(reader.asc.input) == 0;
  }
}

long long capturePassedOver(const CaptureReader& reader) {
  switch (reader.format) {
    case CaptureFormat::kBlf:
      return reader.blf.passedOver;
    case CaptureFormat::kTrc:
      return reader.trc.passedOver;
    default:
      return reader.asc.passedOver;
  }
}

// Narrower than detection: ".trc" and ".log" can be recognised for reading but give kUnknown here.
CaptureFormat captureWriteFormat(const std::string& path) {
  std::string extension = lowerExtension(path);
  if (extension == ".asc") return CaptureFormat::kAsc;
  if (extension == ".blf") return CaptureFormat::kBlf;
  return CaptureFormat::kUnknown;
}
