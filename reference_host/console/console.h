// Everything vexlo_host writes: the module's output window on standard output, notes, traces and
// the status line on standard error, the transmission log (candump, ASC or BLF) and the decode
// log. One lock keeps lines whole.
#pragma once

#include <cstdio>
#include <functional>
#include <mutex>
#include <string>

#include "bus/frame_log.h"
#include "logs/asc.h"
#include "logs/blf.h"

struct Console : FrameLog {
  std::mutex mutex;
  FILE* log = nullptr;  // the transmission log
  std::string logName;
  CaptureFormat logFormat = CaptureFormat::kCandump;
  int64_t logStartMicros = 0;  // what ASC and BLF logs count from
  AscWriter asc;
  BlfWriter blf;
  unsigned long long logLines = 0;  // frames logged
  FILE* decodeLog = nullptr;
  bool decodeToOutput = false;
  bool statusEnabled = false;
  size_t statusWidth = 0;
  bool finished = false;  // what threads write after consoleFinish is dropped

  // One frame of the transmission log, in its format: a transmitted frame on the interface's
  // channel.
  void logFrame(const std::string& interface, const CanFrame& frame) override;
};

// Opens (truncates) the transmission log; "-" is standard output. Its extension chooses the
// format: .asc and .blf write those, anything else candump. ASC and BLF logs start at
// `startMicros` on the host's clock, to the millisecond below, as their headers hold it.
bool consoleOpenLog(Console& console, const std::string& path, int64_t startMicros,
                    std::string& error);
// Opens (truncates) the decode log; "-" is standard output, among the output window's text.
bool consoleOpenDecodeLog(Console& console, const std::string& path, std::string& error);

void consoleEnableStatus(Console& console, bool enabled);
// Redraws the status line in place; nothing when it is off.
void consoleStatus(Console& console, const std::string& text);

// Text of the module's output window, UTF-8.
void consoleWindowText(Console& console, const std::string& text);
// One line on standard error, prefixed "vexlo_host: ".
void consoleNote(Console& console, const std::string& line);
// One line on standard error, prefixed "trace: ".
void consoleTrace(Console& console, const std::string& line);
// One line of the decode log.
void consoleDecodeLine(Console& console, const std::string& line);
// Lines written to the transmission log so far.
unsigned long long consoleLogLines(Console& console);

// Clears the status line, completes the transmission log (ASC's last line; BLF's last container
// and the totals in its header), flushes everything, prints the note that `finalNote` makes from
// the number of logged frames and the log's name, and drops whatever is written after it, so that
// threads that still run write nothing more before the process ends.
void consoleFinish(Console& console,
                   const std::function<std::string(unsigned long long lines,
                                                   const std::string& logName)>& finalNote);
