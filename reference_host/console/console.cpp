#include "console/console.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "platform/host_program.h"

namespace {
std::mutex consoleMutex;
FILE* logFile = nullptr;
std::string logName;
bool statusEnabled = false;
unsigned long long logLines = 0;
size_t statusWidth = 0;
bool finished = false;  // what threads write after consoleFinish is dropped

// Called with the lock held.
void clearStatus() {
  if (statusWidth == 0) return;
  std::fprintf(stderr, "\r%*s\r", static_cast<int>(statusWidth), "");
  statusWidth = 0;
}
}  // namespace

bool consoleOpenLog(const std::string& path, std::string& error) {
  std::lock_guard<std::mutex> lock(consoleMutex);
  if (path == "-") {
    logFile = stdout;
    logName = "standard output";
    return true;
  }
  logFile = std::fopen(path.c_str(), "wb");
  if (logFile == nullptr) {
    error = "cannot write the transmission log '" + path + "': " + std::strerror(errno);
    return false;
  }
  logName = platformAbsolutePath(path);
  return true;
}

void consoleEnableStatus(bool enabled) {
  std::lock_guard<std::mutex> lock(consoleMutex);
  statusEnabled = enabled;
}

void consoleStatus(const std::string& text) {
  std::lock_guard<std::mutex> lock(consoleMutex);
  if (finished) return;
  if (!statusEnabled) return;
  // Pads over what was there, so that no escape sequences are needed.
  int pad = statusWidth > text.size() ? static_cast<int>(statusWidth - text.size()) : 0;
  std::fprintf(stderr, "\r%s%*s", text.c_str(), pad, "");
  std::fflush(stderr);
  statusWidth = text.size() + static_cast<size_t>(pad);
}

void consoleWindowText(const std::string& text) {
  std::lock_guard<std::mutex> lock(consoleMutex);
  if (finished) return;
  clearStatus();
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

void consoleNote(const std::string& line) {
  std::lock_guard<std::mutex> lock(consoleMutex);
  if (finished) return;
  clearStatus();
  std::fprintf(stderr, "vexlo_host: %s\n", line.c_str());
  std::fflush(stderr);
}

void consoleTrace(const std::string& line) {
  std::lock_guard<std::mutex> lock(consoleMutex);
  if (finished) return;
  clearStatus();
  std::fprintf(stderr, "trace: %s\n", line.c_str());
  std::fflush(stderr);
}

void consoleLogLine(const std::string& line) {
  std::lock_guard<std::mutex> lock(consoleMutex);
  if (finished) return;
  if (logFile == nullptr) return;
  if (logFile == stdout) clearStatus();
  std::fprintf(logFile, "%s\n", line.c_str());
  ++logLines;
  // Flushed line by line, so that the log is complete whenever the process ends.
  std::fflush(logFile);
}

unsigned long long consoleLogLines() {
  std::lock_guard<std::mutex> lock(consoleMutex);
  return logLines;
}

void consoleFinish(std::string (*finalNote)(unsigned long long lines, const std::string& logName)) {
  std::lock_guard<std::mutex> lock(consoleMutex);
  if (finished) return;
  finished = true;
  clearStatus();
  std::fflush(stdout);
  if (logFile != nullptr && logFile != stdout) std::fflush(logFile);
  if (finalNote != nullptr)
    std::fprintf(stderr, "vexlo_host: %s\n", finalNote(logLines, logName).c_str());
  std::fflush(stderr);
}
