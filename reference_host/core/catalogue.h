// The project's objects as the module's catalogue lists them, read from the generated list so that
// the host and the module cannot drift apart.
#pragma once

#include <vector>

struct CatalogueEntry {
  int kind;  // VEXLO_OBJECT_*
  int position;
  const char* identifier;
  const char* name;
  int signalCount;
  int dataCapacity;
  std::vector<int> widths;  // raw value width of each signal, in bits
};

// In catalogue order.
const std::vector<CatalogueEntry>& catalogueEntries();
