#include "platform/library.h"

#include <windows.h>

#include <cstdio>
#include <cstring>

const char platformPathSeparator = '\\';

int platformExecutablePath(char* out, int capacity) {
  if (out == nullptr || capacity <= 0) return 0;
  SetLastError(ERROR_SUCCESS);
  const DWORD length = GetModuleFileNameA(nullptr, out, static_cast<DWORD>(capacity));
  // A path that does not fit comes back cut (and, before Vista, unterminated).
  if (length == 0 || length >= static_cast<DWORD>(capacity) ||
      GetLastError() == ERROR_INSUFFICIENT_BUFFER) {
    out[0] = 0;
    return 0;
  }
  return static_cast<int>(length);
}

void* platformLoadLibrary(const char* path) {
  if (path == nullptr) return nullptr;
  return reinterpret_cast<void*>(LoadLibraryA(path));
}

int platformLoadLibraryError(char* out, int capacity) {
  if (out == nullptr || capacity <= 0) return 0;
  out[0] = 0;
  const DWORD code = GetLastError();
  if (code == ERROR_SUCCESS) return 0;
  wchar_t* text = nullptr;
  const DWORD flags =
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS;
  const DWORD units =
      FormatMessageW(flags, nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  char reason[1024] = {};
  // On failure the pointer is not the system's: it is neither read nor released.
  if (units != 0 && text != nullptr) {
    WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(units), reason, sizeof reason - 1,
                        nullptr, nullptr);
    LocalFree(text);
  }
  // The text ends in a line break, and some have an insert for the file, which callers name.
  size_t length = std::strlen(reason);
  while (length > 0 &&
         (reason[length - 1] == '\n' || reason[length - 1] == '\r' || reason[length - 1] == ' ')) {
    reason[--length] = 0;
  }
  char* insert = std::strstr(reason, "%1");
  char whole[1200];
  if (insert != nullptr) {
    *insert = 0;
    std::snprintf(whole, sizeof whole, "%sthe file%s (error %lu)", reason, insert + 2,
                  static_cast<unsigned long>(code));
  } else {
    std::snprintf(whole, sizeof whole, "%s%serror %lu%s", reason, length ? " (" : "",
                  static_cast<unsigned long>(code), length ? ")" : "");
  }
  int kept = static_cast<int>(std::strlen(whole));
  if (kept >= capacity) {
    kept = capacity - 1;
    // Never half a UTF-8 character: back over its continuation bytes and its lead byte.
    while (kept > 0 && (static_cast<unsigned char>(whole[kept]) & 0xC0) == 0x80) --kept;
  }
  std::memcpy(out, whole, static_cast<size_t>(kept));
  out[kept] = 0;
  return kept;
}

void* platformLibrarySymbol(void* library, const char* name) {
  if (library == nullptr || name == nullptr) return nullptr;
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), name));
}

void* platformLibraryOrdinal(void* library, int ordinal) {
  // Ordinals are 16 bits; anything wider would be read as the address of a name.
  if (library == nullptr || ordinal <= 0 || ordinal > 0xFFFF) return nullptr;
  return reinterpret_cast<void*>(
      GetProcAddress(static_cast<HMODULE>(library), MAKEINTRESOURCEA(ordinal)));
}

void platformFreeLibrary(void* library) {
  if (library != nullptr) FreeLibrary(static_cast<HMODULE>(library));
}

bool platformLibraryIsLoaded(const char* path) {
  return path != nullptr && GetModuleHandleA(path) != nullptr;
}
