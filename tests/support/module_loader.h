// Loads a built module the way the host does and resolves its twelve entry points: by name, and
// under Windows also by export ordinal.
#pragma once

#include <string>

#include "vexlo/entry_points.h"

struct EntryPointExport {
  const char* name;
  int ordinal;
};

// The twelve exports, in ordinal order.
extern const EntryPointExport kEntryPointExports[12];

struct LoadedModule : VexloEntryPoints {
  void* library = nullptr;
  std::string path;
  void* byName[12] = {};
  void* byOrdinal[12] = {};  // stays null where the system has no ordinals
};

// Loads the module file of that name from the test program's own directory. On failure returns
// false and says why in `error`; an entry point that cannot be resolved by name is a failure.
bool loadModule(const std::string& fileName, LoadedModule& module, std::string& error);
// Any other exported symbol of that name, or null.
void* moduleSymbol(const LoadedModule& module, const char* name);
// Unloads the module; true when it has really left the process, so the next load starts afresh.
bool unloadModule(LoadedModule& module);
