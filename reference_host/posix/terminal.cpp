/*
 * Switches the terminal on standard input to unbuffered keys without echo, reads them without
 * waiting and restores the saved settings afterwards.
 */
#include <termios.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>

#include "system.h"

namespace {
termios savedTerminal;
bool rawKeys = false;
}  // namespace

void systemPrepareStreams() {}

bool systemIsTerminal(int stream) {
  return isatty(stream) == 1;
}

bool systemStartRawKeys() {
  // When already raw, this returns before tcgetattr could overwrite the saved settings with the
  // raw ones.
  if (rawKeys || !isatty(0) || tcgetattr(0, &savedTerminal) != 0) return rawKeys;
  termios raw = savedTerminal;
  // ISIG stays set, so Ctrl-C still raises SIGINT.
  raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
  // Reads return at once, with what has been typed.
  raw.c_cc[VMIN] = 0;
  raw.c_cc[VTIME] = 0;
  rawKeys = tcsetattr(0, TCSANOW, &raw) == 0;
  return rawKeys;
}

void systemStopRawKeys() {
  if (rawKeys) tcsetattr(0, TCSANOW, &savedTerminal);
  rawKeys = false;
}

int systemReadKeyBytes(uint8_t* out, int capacity) {
  if (!rawKeys) return 0;
  ssize_t n = read(0, out, static_cast<size_t>(capacity));
  return n > 0 ? static_cast<int>(n) : 0;
}

std::string systemAbsolutePath(const std::string& path) {
  char resolved[PATH_MAX];
  return realpath(path.c_str(), resolved) ? std::string(resolved) : path;
}
