/*
 * Formats call arguments for trace lines and notes. The describe functions add an object's name to
 * its number, the list functions join array values, and all of them build their pieces with
 * format.
 */
#include "core/entries/trace_text.h"

#include <cinttypes>
#include <cstdarg>
#include <cstdio>

std::string format(const char* pattern, ...) {
  // vsnprintf cuts longer text and still ends it with a zero.
  char text[512];
  va_list arguments;
  va_start(arguments, pattern);
  std::vsnprintf(text, sizeof text, pattern, arguments);
  va_end(arguments);
  return text;
}

std::string describeIndex(ProjectDatabase& db, uint32_t index) {
  HostObject* object = findObjectByIndex(db, index);
  return object ? format("%u %s", index, object->name.c_str()) : format("%u (no object)", index);
}

std::string describeNetwork(ProjectDatabase& db, int32_t network) {
  HostObject* object = findNetwork(db, network);
  return object ? format("%d (%s)", network, object->name.c_str())
                : format("%d (no network)", network);
}

std::string listDoubles(const double* values, int count) {
  if (values == nullptr) return "null";
  std::string out = "[";
  // Each value is formatted separately, so the 511-byte limit does not cut the list. A count of 70
  // shows 64 values and ", ...", a negative count "[]".
  for (int i = 0; i < count && i < 64; ++i) out += format(i ? ", %g" : "%g", values[i]);
  return out + (count > 64 ? ", ...]" : "]");
}

std::string listRaws(const uint64_t* raws, int count) {
  if (raws == nullptr) return "null";
  std::string out = "[";
  for (int i = 0; i < count && i < 64; ++i) {
    out += format(i ? ", 0x%" PRIx64 : "0x%" PRIx64, raws[i]);
  }
  return out + (count > 64 ? ", ...]" : "]");
}
