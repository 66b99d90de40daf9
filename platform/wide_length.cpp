#include "platform/platform.h"

// UTF-16 lengths need nothing of the system; both platforms share them.

int platformWideLength(const VexloWChar* text) {
  int length = 0;
  while (text[length] != 0) ++length;
  return length;
}

int platformWideLengthBounded(const VexloWChar* text, int limit) {
  int length = 0;
  while (length < limit && text[length] != 0) ++length;
  return length;
}
