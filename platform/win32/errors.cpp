/*
 * Carries the calling thread's last-error code in and out and turns a code into text. The system
 * allocates the message; it is copied into the caller's buffer and released here. Without a
 * message the result is 0 and an empty string.
 */
#include <windows.h>

#include "platform/platform.h"

uint32_t platformLastError() {
  return GetLastError();
}

void platformSetLastError(uint32_t code) {
  SetLastError(code);
}

int platformErrorText(uint32_t code, VexloWChar* out, int capacity) {
  if (out == nullptr || capacity <= 0) return 0;
  out[0] = 0;
  wchar_t* text = nullptr;
  const DWORD flags =
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_FROM_SYSTEM;
  const DWORD length =
      FormatMessageW(flags, nullptr, code, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT),
                     reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  // On failure the pointer is not the system's: it is neither read nor released.
  if (length == 0 || text == nullptr) return 0;
  int kept = static_cast<int>(length) < capacity - 1 ? static_cast<int>(length) : capacity - 1;
  // Only a shortened copy can split a surrogate pair, so a full one is left alone.
  if (kept < static_cast<int>(length) && kept > 0 && text[kept - 1] >= 0xD800 &&
      text[kept - 1] <= 0xDBFF) {
    --kept;
  }
  for (int i = 0; i < kept; ++i) out[i] = text[i];
  out[kept] = 0;
  LocalFree(text);
  return kept;
}
