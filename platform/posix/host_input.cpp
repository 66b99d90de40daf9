/*
 * Opens, reads and sizes an input by descriptor, where the path "-" means standard input.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/host_program.h"

int platformOpenInput(const std::string& path) {
  if (path == "-") return 0;
  return open(path.c_str(), O_RDONLY | O_CLOEXEC);
}

long platformReadInput(int handle, char* out, size_t capacity) {
  for (;;) {
    ssize_t n = read(handle, out, capacity);
    if (n >= 0 || errno != EINTR) return static_cast<long>(n);
  }
}

// Pipes and terminals have no size to tell and give -1.
long long platformInputSize(int handle) {
  struct stat status;
  if (fstat(handle, &status) != 0 || !S_ISREG(status.st_mode)) return -1;
  return static_cast<long long>(status.st_size);
}
