#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>

#include "platform/platform.h"

namespace {

bool isHighSurrogate(VexloWChar unit) {
  return unit >= 0xD800 && unit <= 0xDBFF;
}

// Length of text[0..count) without a last character that a cut left incomplete.
int wholeAnsiPrefix(const char* text, int count) {
  int position = 0;
  while (position < count) {
    const int size = IsDBCSLeadByte(static_cast<BYTE>(text[position])) ? 2 : 1;
    if (position + size > count) return position;
    position += size;
  }
  return count;
}

}  // namespace

int platformAnsiToWide(const char* text, int length, VexloWChar* out, int capacity) {
  if (text == nullptr) return 0;
  if (length < 0) length = static_cast<int>(std::strlen(text));
  if (length == 0) return 0;
  if (out == nullptr) return MultiByteToWideChar(CP_ACP, 0, text, length, nullptr, 0);
  if (capacity <= 0) return 0;
  const int written = MultiByteToWideChar(CP_ACP, 0, text, length, out, capacity);
  if (written > 0 || GetLastError() != ERROR_INSUFFICIENT_BUFFER) return written;
  // The system refuses a short buffer outright: convert whole, then keep what fits.
  const int needed = MultiByteToWideChar(CP_ACP, 0, text, length, nullptr, 0);
  auto* whole =
      static_cast<VexloWChar*>(std::malloc(static_cast<size_t>(needed) * sizeof(VexloWChar)));
  // Without memory for the whole text nothing is written, rather than a guess.
  if (whole == nullptr) return 0;
  MultiByteToWideChar(CP_ACP, 0, text, length, whole, needed);
  int kept = capacity < needed ? capacity : needed;
  if (kept < needed && isHighSurrogate(whole[kept - 1])) --kept;
  std::memcpy(out, whole, static_cast<size_t>(kept) * sizeof(VexloWChar));
  std::free(whole);
  return kept;
}

int platformWideToAnsi(const VexloWChar* text, int length, char* out, int capacity) {
  if (text == nullptr) return 0;
  if (length < 0) length = platformWideLength(text);
  if (length == 0) return 0;
  if (out == nullptr)
    return WideCharToMultiByte(CP_ACP, 0, text, length, nullptr, 0, nullptr, nullptr);
  if (capacity <= 0) return 0;
  const int written = WideCharToMultiByte(CP_ACP, 0, text, length, out, capacity, nullptr, nullptr);
  if (written > 0 || GetLastError() != ERROR_INSUFFICIENT_BUFFER) return written;
  // Too long: measure character by character and convert the whole characters that fit.
  int units = 0;
  int bytes = 0;
  while (units < length) {
    const int size = isHighSurrogate(text[units]) && units + 1 < length ? 2 : 1;
    const int characterBytes =
        WideCharToMultiByte(CP_ACP, 0, text + units, size, nullptr, 0, nullptr, nullptr);
    if (bytes + characterBytes > capacity) break;
    bytes += characterBytes;
    units += size;
  }
  if (units == 0) return 0;
  return WideCharToMultiByte(CP_ACP, 0, text, units, out, capacity, nullptr, nullptr);
}

// mingw's formatters return -1 or the would-be length on overflow, and may leave the buffer
// unterminated: both are terminated here and answer what is actually in the buffer.
int platformFormat(char* out, int capacity, const char* format, va_list arguments) {
  if (out == nullptr || capacity <= 0) return 0;
  out[0] = 0;
  const int wanted = vsnprintf(out, static_cast<size_t>(capacity), format, arguments);
  if (wanted >= 0 && wanted < capacity) {
    out[wanted] = 0;
    return wanted;
  }
  out[capacity - 1] = 0;
  const int kept = wholeAnsiPrefix(out, static_cast<int>(std::strlen(out)));
  out[kept] = 0;
  return kept;
}

int platformFormatWide(VexloWChar* out, int capacity, const VexloWChar* format, va_list arguments) {
  if (out == nullptr || capacity <= 0) return 0;
  out[0] = 0;
  const int wanted = vsnwprintf(out, static_cast<size_t>(capacity), format, arguments);
  if (wanted >= 0 && wanted < capacity) {
    out[wanted] = 0;
    return wanted;
  }
  out[capacity - 1] = 0;
  int kept = platformWideLength(out);
  if (kept > 0 && isHighSurrogate(out[kept - 1])) --kept;
  out[kept] = 0;
  return kept;
}
