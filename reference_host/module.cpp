#include "module.h"

#include "platform/library.h"

namespace {
template <typename Fn>
void resolve(void* library, const char* name, Fn& entry, std::string& missing) {
  entry = reinterpret_cast<Fn>(platformLibrarySymbol(library, name));
  if (entry == nullptr) missing += std::string(missing.empty() ? "" : ", ") + name;
}
}  // namespace

bool loadModule(const std::string& path, Module& module, std::string& error) {
  module = Module();
  module.path = path;
  // A bare file name is the file in the current directory, not one searched for on the
  // system's library path.
  std::string file = path.find_first_of("/\\") == std::string::npos
                         ? std::string(".") + platformPathSeparator + path
                         : path;
  module.library = platformLoadLibrary(file.c_str());
  if (module.library == nullptr) {
    char reason[512];
    bool told = platformLoadLibraryError(reason, sizeof reason) > 0;
    error = "cannot load module '" + path + "': " + (told ? reason : "unknown reason");
    return false;
  }
  void* library = module.library;
  std::string missing;
#define VEXLO_RESOLVE_ENTRY_POINT(ordinal, name, member) \
  resolve(library, #name, module.member, missing);
  VEXLO_ENTRY_POINTS(VEXLO_RESOLVE_ENTRY_POINT)
#undef VEXLO_RESOLVE_ENTRY_POINT
  if (!missing.empty()) {
    bool several = missing.find(',') != std::string::npos;
    error = "'" + path + "' is not a module: it lacks the entry point" + (several ? "s " : " ") +
            missing;
    return false;
  }
  return true;
}

bool checkModuleVersion(const Module& module, std::string& error) {
  // Preset to values that the module must overwrite.
  int32_t first = -1;
  int32_t second = -1;
  int result = module.versionCheck(&first, &second);
  if (result == 1 && first == VEXLO_HOST_INTERFACE_VERSION &&
      second == VEXLO_MODULE_INTERFACE_VERSION) {
    return true;
  }
  error = "module '" + module.path +
          "' failed the version check: KPXVexloAPIVersionCheck returned " + std::to_string(result) +
          " and wrote " + std::to_string(first) + " and " + std::to_string(second) +
          " (expected 1, " + std::to_string(VEXLO_HOST_INTERFACE_VERSION) + " and " +
          std::to_string(VEXLO_MODULE_INTERFACE_VERSION) + ")";
  return false;
}
