/*
 * Opens, reads and measures program input as raw bytes, with "-" standing for standard input.
 */
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <climits>

#include "platform/host_program.h"

int platformOpenInput(const std::string& path) {
  if (path == "-") {
    // Text mode would turn CR LF into LF and end at Ctrl-Z.
    _setmode(0, _O_BINARY);
    return 0;
  }
  return _open(path.c_str(), _O_RDONLY | _O_BINARY);
}

long platformReadInput(int handle, char* out, size_t capacity) {
  unsigned size = capacity > INT_MAX ? INT_MAX : static_cast<unsigned>(capacity);
  return _read(handle, out, size);
}

long long platformInputSize(int handle) {
  struct _stat64 status;
  // Pipes and consoles have no fixed size and give -1.
  if (_fstat64(handle, &status) != 0 || (status.st_mode & _S_IFREG) == 0) return -1;
  return static_cast<long long>(status.st_size);
}
