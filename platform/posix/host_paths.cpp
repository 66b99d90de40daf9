#include <unistd.h>

#include <climits>
#include <cstdlib>

#include "platform/host_program.h"

std::string platformAbsolutePath(const std::string& path) {
  char resolved[PATH_MAX];
  if (realpath(path.c_str(), resolved) != nullptr) return resolved;
  // A file that does not exist yet lies where the current directory says.
  if (!path.empty() && path[0] == '/') return path;
  char directory[PATH_MAX];
  return getcwd(directory, sizeof directory) ? std::string(directory) + "/" + path : path;
}
