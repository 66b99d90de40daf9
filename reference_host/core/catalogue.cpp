#include "core/catalogue.h"

#define VEXLO_HOST_WIDTHS(...) \
  std::vector<int> {           \
    __VA_ARGS__                \
  }
#define VEXLO_CATALOGUE_ENTRY(kind, position, identifier, name, signals, capacity, widths) \
  {kind, position, #identifier, name, signals, capacity, VEXLO_HOST_WIDTHS widths},

const std::vector<CatalogueEntry>& catalogueEntries() {
  static const std::vector<CatalogueEntry> entries = {
#include "vexlo/catalogue_entries.inc"
  };
  return entries;
}
