#include <conio.h>
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>

#include "platform/host_program.h"

namespace {
bool rawKeys = false;

bool isConsole(DWORD which) {
  DWORD mode = 0;
  return GetConsoleMode(GetStdHandle(which), &mode) != 0;
}

// The escape sequence that a terminal sends for a console scan code, so that one decoder serves
// both systems.
const char* sequenceOfScanCode(int scan) {
  static const char* const kFunctionKeys[] = {"\x1bOP",   "\x1bOQ",   "\x1bOR",   "\x1bOS",
                                              "\x1b[15~", "\x1b[17~", "\x1b[18~", "\x1b[19~",
                                              "\x1b[20~", "\x1b[21~"};
  if (scan >= 59 && scan <= 68) return kFunctionKeys[scan - 59];
  switch (scan) {
    case 133:
      return "\x1b[23~";
    case 134:
      return "\x1b[24~";
    case 72:
      return "\x1b[A";
    case 80:
      return "\x1b[B";
    case 77:
      return "\x1b[C";
    case 75:
      return "\x1b[D";
    default:
      return "";
  }
}
}  // namespace

void platformPrepareStreams() {
  // No CR LF translation: the output window's text and the logs are written as they are.
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
  if (isConsole(STD_OUTPUT_HANDLE) || isConsole(STD_ERROR_HANDLE)) SetConsoleOutputCP(CP_UTF8);
}

bool platformIsTerminal(int stream) {
  // _isatty also says yes for the NUL device; only a console counts.
  DWORD which =
      stream == 0 ? STD_INPUT_HANDLE : (stream == 1 ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
  return isConsole(which);
}

bool platformStartRawKeys() {
  rawKeys = isConsole(STD_INPUT_HANDLE);
  return rawKeys;
}

void platformStopRawKeys() {
  rawKeys = false;
}

int platformReadKeyBytes(uint8_t* out, int capacity) {
  int n = 0;
  while (rawKeys && n + 6 <= capacity && _kbhit()) {
    int c = _getch();
    if (c == 0 || c == 0xE0) {
      for (const char* s = sequenceOfScanCode(_getch()); *s; ++s) {
        out[n++] = static_cast<uint8_t>(*s);
      }
    } else {
      out[n++] = static_cast<uint8_t>(c);
    }
  }
  return n;
}
