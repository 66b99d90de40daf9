#include "platform/library.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cstring>

const char platformPathSeparator = '/';

int platformExecutablePath(char* out, int capacity) {
  if (out == nullptr || capacity <= 0) return 0;
  const ssize_t length = readlink("/proc/self/exe", out, static_cast<size_t>(capacity));
  // readlink cuts silently: a result that fills the buffer may have been cut.
  if (length <= 0 || length >= capacity) {
    out[0] = 0;
    return 0;
  }
  out[length] = 0;
  return static_cast<int>(length);
}

void* platformLoadLibrary(const char* path) {
  if (path == nullptr) return nullptr;
  return dlopen(path, RTLD_NOW | RTLD_LOCAL);
}

int platformLoadLibraryError(char* out, int capacity) {
  if (out == nullptr || capacity <= 0) return 0;
  // dlerror keeps one text per thread and forgets it once read.
  const char* reason = dlerror();
  int length = reason != nullptr ? static_cast<int>(std::strlen(reason)) : 0;
  if (length >= capacity) {
    length = capacity - 1;
    // Never half a UTF-8 character: back over its continuation bytes and its lead byte.
    while (length > 0 && (static_cast<unsigned char>(reason[length]) & 0xC0) == 0x80) --length;
  }
  if (length > 0) std::memcpy(out, reason, static_cast<size_t>(length));
  out[length] = 0;
  return length;
}

void* platformLibrarySymbol(void* library, const char* name) {
  // dlsym with a null handle would search the whole process.
  if (library == nullptr || name == nullptr) return nullptr;
  return dlsym(library, name);
}

void* platformLibraryOrdinal(void*, int) {
  return nullptr;
}

void platformFreeLibrary(void* library) {
  if (library != nullptr) dlclose(library);
}

bool platformLibraryIsLoaded(const char* path) {
  if (path == nullptr) return false;
  // RTLD_NOLOAD finds a loaded library without loading it; the reference it takes goes back.
  void* library = dlopen(path, RTLD_NOW | RTLD_NOLOAD);
  if (library != nullptr) dlclose(library);
  return library != nullptr;
}
