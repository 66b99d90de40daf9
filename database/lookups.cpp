// The catalogue lookups (LIN channel, numbering table); they call no host service.
#include "vexlo/catalogue.h"
#include "vexlo/host_table.h"

namespace {
// The numbering table, fixed when the module is generated and never written.
const int32_t kNumbering[2] = {0, 1};

// The networks of the catalogue, with their index variables, so that the LIN channel lookup finds
// the channel networks by name in whatever catalogue the module is built from.
struct CatalogueNetwork {
  const char* name;
  const ObjectIndex* index;
};
#define VEXLO_CATALOGUE_ENTRY(kind, position, identifier, name, signals, capacity, widths) \
  {kind == VEXLO_OBJECT_NETWORK ? name : nullptr, &identifier##_Index},
constexpr CatalogueNetwork kCatalogueObjects[] = {
#include "vexlo/catalogue_entries.inc"
};
#undef VEXLO_CATALOGUE_ENTRY

constexpr bool sameText(const char* a, const char* b) {
  while (*a != '\0' && *a == *b) {
    ++a;
    ++b;
  }
  return *a == *b;
}

// The network's index variable, or null when the catalogue has no such network; found while
// compiling.
constexpr const ObjectIndex* networkIndex(const char* name) {
  for (const CatalogueNetwork& object : kCatalogueObjects) {
    if (object.name != nullptr && sameText(object.name, name)) return object.index;
  }
  return nullptr;
}

constexpr const ObjectIndex* kLin2 = networkIndex("LIN2 (Velmo 3G)");
constexpr const ObjectIndex* kLin3 = networkIndex("LIN3 (Velmo 3G)");
constexpr const ObjectIndex* kLin4 = networkIndex("LIN4 (Velmo 3G)");

bool isNetwork(const ObjectIndex* variable, int32_t networkIndex) {
  return variable != nullptr && networkIndex == *variable;
}
}  // namespace

int32_t getLinChannel(int32_t networkIndex) {
  if (isNetwork(kLin2, networkIndex)) return 2;
  if (isNetwork(kLin3, networkIndex)) return 3;
  if (isNetwork(kLin4, networkIndex)) return 4;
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
