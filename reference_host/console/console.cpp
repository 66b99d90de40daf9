/*
 * Serialises what the host's threads write to the terminal and to its log files. The writing
 * functions take the console's mutex, drop their text once `finished` is set, and wipe the status
 * line before they print where it may stand. The ASC and BLF writers only gather bytes in memory;
 * drainLogWriter moves those to the file, after the header, after each frame and at the end. The
 * logs are opened first, and consoleFinish closes the sequence by completing the transmission log.
 */
#include "console/console.h"

#include <cerrno>
#include <cstring>

#include "bus/candump.h"
#include "bus/interface_map.h"
#include "logs/capture.h"
#include "platform/host_program.h"

namespace {
// Called with the lock held.
void clearStatus(Console& console) {
  // A width of zero means that no status line is on the screen.
  if (console.statusWidth == 0) return;
  // Back to the start of the line, statusWidth spaces over the old text, and back again, so that
  // the next output begins in the first column.
  std::fprintf(stderr, "\r%*s\r", static_cast<int>(console.statusWidth), "");
  console.statusWidth = 0;
}

// Writes what the log's writer has made. Called with the lock held.
void drainLogWriter(Console& console) {
  if (!console.asc.output.empty()) {
    std::fwrite(console.asc.output.data(), 1, console.asc.output.size(), console.log);
    // Emptied once written, or the next drain would write the same bytes again.
    console.asc.output.clear();
  }
  if (!console.blf.output.empty()) {
    std::fwrite(console.blf.output.data(), 1, console.blf.output.size(), console.log);
    console.blf.output.clear();
  }
}

// The last line of an ASC log; the last container of a BLF log, and its header again with the
// totals that Vector's tools want. Called with the lock held.
void finishLogWriter(Console& console) {
  if (console.log == nullptr) return;
  if (console.logFormat == CaptureFormat::kAsc) finishAscWriter(console.asc);
  if (console.logFormat == CaptureFormat::kBlf) finishBlfWriter(console.blf);
  // The closing bytes have to reach the file before the seek below; drained after it, they would
  // land on top of the header.
  drainLogWriter(console);
  if (console.logFormat == CaptureFormat::kBlf) {
    // Built after finishBlfWriter, so that the totals count the last container as well.
    std::vector<uint8_t> header = blfFileHeader(console.blf);
    // A log that cannot seek keeps the header of zero totals, which python-can reads.
    if (std::fseek(console.log, 0, SEEK_SET) == 0) {
      std::fwrite(header.data(), 1, header.size(), console.log);
    }
  }
}

FILE* openOutput(const std::string& path, std::string& error, const char* what) {
  // Binary mode keeps line ends as they are written on platforms that would translate them.
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr)
    error = std::string("cannot write ") + what + " '" + path + "': " + std::strerror(errno);
  return file;
}
}  // namespace

bool consoleOpenLog(Console& console, const std::string& path, int64_t startMicros,
                    std::string& error) {
  std::lock_guard<std::mutex> lock(console.mutex);
  if (path == "-") {
    // Returning here leaves logFormat at candump, so standard output carries text lines.
    console.log = stdout;
    console.logName = "standard output";
    return true;
  }
  console.log = openOutput(path, error, "the transmission log");
  if (console.log == nullptr) return false;
  console.logName = platformAbsolutePath(path);
  CaptureFormat format = captureWriteFormat(path);
  // An extension that names no capture format keeps candump, which needs no header and logs the
  // frame's own time.
  if (format == CaptureFormat::kUnknown) return true;
  console.logFormat = format;
  // Both headers hold their start to the millisecond: frames count from there, so that their
  // times read back as they were.
  int64_t millis = startMicros / 1000 - (startMicros % 1000 < 0 ? 1 : 0);
  console.logStartMicros = millis * 1000;
  CaptureStart start;
  start.known = true;
  start.epochMicros = console.logStartMicros;
  if (format == CaptureFormat::kAsc) startAscWriter(console.asc, start);
  if (format == CaptureFormat::kBlf) startBlfWriter(console.blf, start);
  drainLogWriter(console);
  std::fflush(console.log);
  return true;
}

bool consoleOpenDecodeLog(Console& console, const std::string& path, std::string& error) {
  std::lock_guard<std::mutex> lock(console.mutex);
  if (path == "-") {
    console.decodeToOutput = true;
    return true;
  }
  console.decodeLog = openOutput(path, error, "the decode log");
  return console.decodeLog != nullptr;
}

void consoleEnableStatus(Console& console, bool enabled) {
  std::lock_guard<std::mutex> lock(console.mutex);
  console.statusEnabled = enabled;
}

void consoleStatus(Console& console, const std::string& text) {
  std::lock_guard<std::mutex> lock(console.mutex);
  if (console.finished || !console.statusEnabled) return;
  // Pads over what was there, so that no escape sequences are needed.
  int pad =
      console.statusWidth > text.size() ? static_cast<int>(console.statusWidth - text.size()) : 0;
  std::fprintf(stderr, "\r%s%*s", text.c_str(), pad, "");
  std::fflush(stderr);
  // The padding counts as part of the width. After 20 columns, a text of 12 gets 8 spaces and the
  // width stays 20, so it shrinks only when clearStatus resets it.
  console.statusWidth = text.size() + static_cast<size_t>(pad);
}

void consoleWindowText(Console& console, const std::string& text) {
  std::lock_guard<std::mutex> lock(console.mutex);
  if (console.finished) return;
  // The status line is not redrawn here; it comes back with the next consoleStatus.
  clearStatus(console);
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

void consoleNote(Console& console, const std::string& line) {
  std::lock_guard<std::mutex> lock(console.mutex);
  if (console.finished) return;
  clearStatus(console);
  std::fprintf(stderr, "vexlo_host: %s\n", line.c_str());
  std::fflush(stderr);
}

void consoleTrace(Console& console, const std::string& line) {
  std::lock_guard<std::mutex> lock(console.mutex);
  if (console.finished) return;
  clearStatus(console);
  std::fprintf(stderr, "trace: %s\n", line.c_str());
  std::fflush(stderr);
}

void consoleDecodeLine(Console& console, const std::string& line) {
  std::lock_guard<std::mutex> lock(console.mutex);
  if (console.finished) return;
  // Standard output wins over a file. Null means that no decode log was asked for, and the line is
  // dropped.
  FILE* out = console.decodeToOutput ? stdout : console.decodeLog;
  if (out == nullptr) return;
  // A decode log in a file does not touch the terminal line, so the status can stay.
  if (out == stdout) clearStatus(console);
  std::fputs(line.c_str(), out);
  std::fputc('\n', out);
  // The host ends with platformExitNow, which flushes nothing.
  std::fflush(out);
}

void Console::logFrame(const std::string& interface, const CanFrame& frame) {
  // logFormat and logStartMicros are read before the lock is taken, which relies on the log being
  // opened before frames are logged.
  if (logFormat != CaptureFormat::kCandump) {
    LoggedFrame logged;
    logged.micros = frame.micros - logStartMicros;
    logged.id = frame.id;
    logged.channel = static_cast<uint16_t>(channelOfInterface(interface));
    logged.length = frame.length;
    logged.extended = frame.extended;
    logged.fd = frame.fd;
    logged.bitrateSwitch = (frame.fdFlags & kFdBitRateSwitch) != 0;
    logged.errorStateIndicator = (frame.fdFlags & kFdErrorState) != 0;
    logged.transmitted = true;
    std::memcpy(logged.data, frame.data, frame.length);
    // The conversion above works on locals, so the lock covers only the shared writers, the file
    // and the counter.
    std::lock_guard<std::mutex> lock(mutex);
    // Checked under the lock: a frame that waited while consoleFinish ran would otherwise follow
    // the log's closing bytes.
    if (finished || log == nullptr) return;
    if (logFormat == CaptureFormat::kAsc) writeAscFrame(asc, logged);
    if (logFormat == CaptureFormat::kBlf) writeBlfFrame(blf, logged);
    drainLogWriter(*this);
    ++logLines;
    std::fflush(log);
    return;
  }
  std::string line = formatCandumpLine(frame.micros, interface, frame.id, frame.extended, frame.fd,
                                       frame.data, frame.length);
  std::lock_guard<std::mutex> lock(mutex);
  if (finished || log == nullptr) return;
  if (log == stdout) clearStatus(*this);
  std::fprintf(log, "%s\n", line.c_str());
  ++logLines;
  // Flushed line by line, so that the log is complete whenever the process ends.
  std::fflush(log);
}

unsigned long long consoleLogLines(Console& console) {
  std::lock_guard<std::mutex> lock(console.mutex);
  return console.logLines;
}

void consoleFinish(Console& console,
                   const std::function<std::string(unsigned long long lines,
                                                   const std::string& logName)>& finalNote) {
  std::lock_guard<std::mutex> lock(console.mutex);
  // A second call must not close the log twice or repeat the final note.
  if (console.finished) return;
  // Set under the lock that the writing functions also take, so a thread waiting for it sees the
  // flag as soon as it gets in.
  console.finished = true;
  clearStatus(console);
  finishLogWriter(console);
  std::fflush(stdout);
  // The decode log needs no flush here, since consoleDecodeLine flushes each line.
  if (console.log != nullptr && console.log != stdout) std::fflush(console.log);
  if (finalNote) {
    // The callback runs with the mutex held. It must not call the console functions, which would
    // lock the same mutex again; the line count and log name are passed in for that reason.
    std::fprintf(stderr, "vexlo_host: %s\n", finalNote(console.logLines, console.logName).c_str());
  }
  std::fflush(stderr);
}
