#include <dlfcn.h>

#include "system.h"

void* systemLoadLibrary(const std::string& path, std::string& error) {
  // A path without a slash would be searched for on the library path, not taken as given.
  std::string file = path.find('/') == std::string::npos ? "./" + path : path;
  void* library = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    const char* reason = dlerror();
    error = reason ? reason : "unknown reason";
  }
  return library;
}

void* systemLibrarySymbol(void* library, const char* name) {
  return dlsym(library, name);
}
