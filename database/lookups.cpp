// The catalogue lookups (LIN channel, numbering table); they call no host service.
#include "vexlo/catalogue.h"

namespace {
// The numbering table, fixed when the module is generated and never written.
const int32_t kNumbering[2] = {0, 1};
}  // namespace

int32_t getLinChannel(int32_t networkIndex) {
  if (networkIndex == LIN2__Velmo_3G__Index) return 2;
  if (networkIndex == LIN3__Velmo_3G__Index) return 3;
  if (networkIndex == LIN4__Velmo_3G__Index) return 4;
  return 1;
}

int32_t numberingCount(void) {
  return 2;
}

int32_t numberAtPosition(int32_t position) {
  if (position >= 2 && position <= numberingCount()) return kNumbering[position - 1] + 1;
  return kNumbering[0] + 1;
}

int32_t positionOfNumber(int32_t number) {
  const int32_t count = numberingCount();
  for (int32_t i = 0; i < count; ++i) {
    if (kNumbering[i] + 1 == number) return i + 1;
  }
  return 1;
}
