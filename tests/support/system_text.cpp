/*
 * Fetches the platform's message for an error code as UTF-16; on Windows the system allocates the
 * buffer, hence the copy before LocalFree, and a failed lookup gives empty text.
 */
#include "tests/support/system_text.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <cstring>
#endif

#include "tests/support/host_double.h"

#if defined(_WIN32)
std::u16string systemText(uint32_t code) {
  wchar_t* text = nullptr;
  const DWORD length =
      FormatMessageW(0x1300, nullptr, code, 0x0400, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::u16string result = length ? toU16(text, length) : std::u16string();
  if (length) LocalFree(text);
  return result;
}
#else
std::u16string systemText(uint32_t code) {
  return u16(std::strerror(static_cast<int>(code)));
}
#endif
