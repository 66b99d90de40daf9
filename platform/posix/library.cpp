#include <dlfcn.h>
#include <unistd.h>

#include "platform/platform.h"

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

void* platformLibrarySymbol(void* library, const char* name) {
  // dlsym with a null handle would search the whole process.
  if (library == nullptr || name == nullptr) return nullptr;
  return dlsym(library, name);
}

void platformFreeLibrary(void* library) {
  if (library != nullptr) dlclose(library);
}
