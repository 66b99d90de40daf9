/*
 * Loads a built module from the running program's directory and binds its entry points. One macro
 * list feeds both the export table and the typed members, so loadModule looks up every name first
 * and assigns the members only once all are found. unloadModule resets the struct, and pointers
 * copied out of it must not be called afterwards.
 */
#include "tests/support/module_loader.h"

#include <cstring>

#include "platform/library.h"

const EntryPointExport kEntryPointExports[12] = {
#define VEXLO_ENTRY_POINT_EXPORT(ordinal, name, member) {#name, ordinal},
    VEXLO_ENTRY_POINTS(VEXLO_ENTRY_POINT_EXPORT)
#undef VEXLO_ENTRY_POINT_EXPORT
};

namespace {

// Keeps the trailing separator: with '/', "/a/b/test" gives "/a/b/". If there is none, npos + 1
// wraps to 0 and the result is empty.
std::string programDirectory() {
  char path[4096];
  const int length = platformExecutablePath(path, sizeof path);
  if (length == 0) return std::string(".") + platformPathSeparator;
  std::string directory(path, static_cast<size_t>(length));
  return directory.substr(0, directory.rfind(platformPathSeparator) + 1);
}

template <class Fn>
void assign(Fn& entry, void* address) {
  std::memcpy(&entry, &address, sizeof entry);
}

}  // namespace

bool loadModule(const std::string& fileName, LoadedModule& module, std::string& error) {
  module = LoadedModule{};
  module.path = programDirectory() + fileName;
  module.library = platformLoadLibrary(module.path.c_str());
  if (module.library == nullptr) {
    char reason[512];
    const bool told = platformLoadLibraryError(reason, sizeof reason) > 0;
    error = "cannot load " + module.path + ": " + (told ? reason : "no reason given");
    return false;
  }
  for (int i = 0; i < 12; ++i) {
    module.byName[i] = platformLibrarySymbol(module.library, kEntryPointExports[i].name);
    module.byOrdinal[i] = platformLibraryOrdinal(module.library, kEntryPointExports[i].ordinal);
    if (module.byName[i] == nullptr) {
      error = std::string("no export named ") + kEntryPointExports[i].name;
      return false;
    }
  }
// Ordinal 1 reads byName[0], so the list must run in order from 1 to 12.
#define VEXLO_ASSIGN_ENTRY_POINT(ordinal, name, member) \
  assign(module.member, module.byName[(ordinal)-1]);
  VEXLO_ENTRY_POINTS(VEXLO_ASSIGN_ENTRY_POINT)
#undef VEXLO_ASSIGN_ENTRY_POINT
  return true;
}

void* moduleSymbol(const LoadedModule& module, const char* name) {
  return platformLibrarySymbol(module.library, name);
}

bool unloadModule(LoadedModule& module) {
  if (module.library == nullptr) return true;
  platformFreeLibrary(module.library);
  // Asked before the reset below, which clears the path.
  const bool gone = !platformLibraryIsLoaded(module.path.c_str());
  module = LoadedModule{};
  return gone;
}
