#include <windows.h>

#include "platform/platform.h"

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

void* platformLibrarySymbol(void* library, const char* name) {
  if (library == nullptr || name == nullptr) return nullptr;
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), name));
}

void platformFreeLibrary(void* library) {
  if (library != nullptr) FreeLibrary(static_cast<HMODULE>(library));
}
