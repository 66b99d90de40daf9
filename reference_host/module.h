// The module as the host sees it: a loaded library and its twelve entry points, found by name.
#pragma once

#include <string>

#include "vexlo/entry_points.h"

struct Module : VexloEntryPoints {
  std::string path;
  void* library = nullptr;
};

// Loads the library and resolves every entry point; false with one message naming the file (and
// the missing entry points) in `error`.
bool loadModule(const std::string& path, Module& module, std::string& error);
