// Everything the host writes: the module's output window on standard output, notes, traces and
// the status line on standard error, and the transmission log. One lock keeps lines whole.
#pragma once

#include <string>

// Opens (truncates) the log; "-" is standard output.
bool consoleOpenLog(const std::string& path, std::string& error);

void consoleEnableStatus(bool enabled);
// Redraws the status line in place; nothing when it is off.
void consoleStatus(const std::string& text);

// Text of the module's output window, UTF-8.
void consoleWindowText(const std::string& text);
// One line on standard error, prefixed "vexlo_host: ".
void consoleNote(const std::string& line);
// One line on standard error, prefixed "trace: ".
void consoleTrace(const std::string& line);
// One line of the transmission log.
void consoleLogLine(const std::string& line);
// Lines written to the log so far.
unsigned long long consoleLogLines();

// Clears the status line, flushes everything, prints the note that `finalNote` makes from the
// number of logged lines and the log's name, and drops whatever is written after it, so that
// threads that still run write nothing more before the process ends.
void consoleFinish(std::string (*finalNote)(unsigned long long lines, const std::string& logName));
