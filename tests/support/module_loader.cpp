#include "tests/support/module_loader.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#include <unistd.h>
#endif

#include <cstring>

const EntryPointExport kEntryPointExports[12] = {
#define VEXLO_ENTRY_POINT_EXPORT(ordinal, name, member) {#name, ordinal},
    VEXLO_ENTRY_POINTS(VEXLO_ENTRY_POINT_EXPORT)
#undef VEXLO_ENTRY_POINT_EXPORT
};

namespace {

std::string programDirectory() {
  char path[4096];
#if defined(_WIN32)
  const DWORD length = GetModuleFileNameA(nullptr, path, sizeof path);
  if (length == 0 || length >= sizeof path) return ".\\";
#else
  const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
  if (length <= 0) return "./";
#endif
  std::string directory(path, static_cast<size_t>(length));
  return directory.substr(0, directory.find_last_of("/\\") + 1);
}

std::string lastLoaderError() {
#if defined(_WIN32)
  return "error " + std::to_string(GetLastError());
#else
  const char* text = dlerror();
  return text ? text : "unknown error";
#endif
}

void* symbolByName(void* library, const char* name) {
#if defined(_WIN32)
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), name));
#else
  return dlsym(library, name);
#endif
}

void* symbolByOrdinal(void* library, int ordinal) {
#if defined(_WIN32)
  return reinterpret_cast<void*>(
      GetProcAddress(static_cast<HMODULE>(library), MAKEINTRESOURCEA(ordinal)));
#else
  (void)library;
  (void)ordinal;
  return nullptr;
#endif
}

template <class Fn>
void assign(Fn& entry, void* address) {
  std::memcpy(&entry, &address, sizeof entry);
}

}  // namespace

bool loadModule(const std::string& fileName, LoadedModule& module, std::string& error) {
  module = LoadedModule{};
  module.path = programDirectory() + fileName;
#if defined(_WIN32)
  module.library = LoadLibraryA(module.path.c_str());
#else
  module.library = dlopen(module.path.c_str(), RTLD_NOW | RTLD_LOCAL);
#endif
  if (module.library == nullptr) {
    error = "cannot load " + module.path + ": " + lastLoaderError();
    return false;
  }
  for (int i = 0; i < 12; ++i) {
    module.byName[i] = symbolByName(module.library, kEntryPointExports[i].name);
    module.byOrdinal[i] = symbolByOrdinal(module.library, kEntryPointExports[i].ordinal);
    if (module.byName[i] == nullptr) {
      error = std::string("no export named ") + kEntryPointExports[i].name;
      return false;
    }
  }
#define VEXLO_ASSIGN_ENTRY_POINT(ordinal, name, member) \
  assign(module.member, module.byName[(ordinal)-1]);
  VEXLO_ENTRY_POINTS(VEXLO_ASSIGN_ENTRY_POINT)
#undef VEXLO_ASSIGN_ENTRY_POINT
  return true;
}

void* moduleSymbol(const LoadedModule& module, const char* name) {
  return symbolByName(module.library, name);
}

bool unloadModule(LoadedModule& module) {
  if (module.library == nullptr) return true;
#if defined(_WIN32)
  FreeLibrary(static_cast<HMODULE>(module.library));
  const bool gone = GetModuleHandleA(module.path.c_str()) == nullptr;
#else
  dlclose(module.library);
  void* again = dlopen(module.path.c_str(), RTLD_NOW | RTLD_NOLOAD);
  const bool gone = again == nullptr;
  if (again != nullptr) dlclose(again);
#endif
  module = LoadedModule{};
  return gone;
}
