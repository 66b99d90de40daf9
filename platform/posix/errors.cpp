#include <cerrno>
#include <cstring>

#include "platform/platform.h"

namespace {

// strerror_r is the XSI one (int) or the GNU one (char*) depending on the C library.
[[maybe_unused]] const char* chosenText(int result, const char* buffer) {
  return result == 0 ? buffer : nullptr;
}
[[maybe_unused]] const char* chosenText(const char* result, const char*) {
  return result;
}

}  // namespace

uint32_t platformLastError() {
  return static_cast<uint32_t>(errno);
}

void platformSetLastError(uint32_t code) {
  errno = static_cast<int>(code);
}

int platformErrorText(uint32_t code, VexloWChar* out, int capacity) {
  if (out == nullptr || capacity <= 0) return 0;
  out[0] = 0;
  char buffer[256] = {};
  const char* text = chosenText(strerror_r(static_cast<int>(code), buffer, sizeof buffer), buffer);
  // The C library names codes it does not know "Unknown error N": that is no text for them.
  if (text == nullptr || text[0] == 0 || std::strncmp(text, "Unknown error", 13) == 0) return 0;
  const int units = platformAnsiToWide(text, -1, out, capacity - 1);
  out[units] = 0;
  return units;
}
