#include <stdlib.h>
#include <windows.h>

#include "platform/host_program.h"

std::string platformAbsolutePath(const std::string& path) {
  // _fullpath does not ask whether the file exists.
  char full[MAX_PATH];
  return _fullpath(full, path.c_str(), sizeof full) ? std::string(full) : path;
}
