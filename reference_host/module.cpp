/*
 * Loads the extension module's library and fills in the Module's entry points by name. The module
 * is usable only after loadModule returns true; otherwise `error` holds the message for the user.
 */
#include "module.h"

#include "platform/library.h"

namespace {
template <typename Fn>
void resolve(void* library, const char* name, Fn& entry, std::string& missing) {
  entry = reinterpret_cast<Fn>(platformLibrarySymbol(library, name));
  // Collects missing names instead of stopping at the first, so that one message lists them all.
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
    // Asked for directly after the failed load, before another platform call could replace the
    // reason.
    bool told = platformLoadLibraryError(reason, sizeof reason) > 0;
    error = "cannot load module '" + path + "': " + (told ? reason : "unknown reason");
    return false;
  }
  void* library = module.library;
  std::string missing;
// Expanded once per entry in VEXLO_ENTRY_POINTS: the name is looked up as text and stored in its
// member; the ordinal is not used here.
#define VEXLO_RESOLVE_ENTRY_POINT(ordinal, name, member) \
  resolve(library, #name, module.member, missing);
  VEXLO_ENTRY_POINTS(VEXLO_RESOLVE_ENTRY_POINT)
#undef VEXLO_RESOLVE_ENTRY_POINT
  if (!missing.empty()) {
    // Names are joined with ", ", so a comma means more than one.
    bool several = missing.find(',') != std::string::npos;
    error = "'" + path + "' is not a module: it lacks the entry point" + (several ? "s " : " ") +
            missing;
    return false;
  }
  return true;
}
