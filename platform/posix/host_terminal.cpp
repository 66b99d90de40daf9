/*
 * Switches the terminal on standard input to single keys without echo, and back. The saved
 * settings count only while `rawKeys` is true, and a second start leaves them alone, or it would
 * save the raw mode as the one to restore.
 */
#include <termios.h>
#include <unistd.h>

#include "platform/host_program.h"

namespace {
termios savedTerminal;
bool rawKeys = false;
}  // namespace

void platformPrepareStreams() {}

bool platformIsTerminal(int stream) {
  return isatty(stream) == 1;
}

bool platformStartRawKeys() {
  if (rawKeys || !isatty(0) || tcgetattr(0, &savedTerminal) != 0) return rawKeys;
  termios raw = savedTerminal;
  // ISIG is left as it was, so Ctrl+C can still raise SIGINT.
  raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
  // Reads return at once, with what has been typed.
  raw.c_cc[VMIN] = 0;
  raw.c_cc[VTIME] = 0;
  rawKeys = tcsetattr(0, TCSANOW, &raw) == 0;
  return rawKeys;
}

void platformStopRawKeys() {
  if (rawKeys) tcsetattr(0, TCSANOW, &savedTerminal);
  rawKeys = false;
}

int platformReadKeyBytes(uint8_t* out, int capacity) {
  if (!rawKeys) return 0;
  ssize_t n = read(0, out, static_cast<size_t>(capacity));
  return n > 0 ? static_cast<int>(n) : 0;
}
