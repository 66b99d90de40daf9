#include "database/binding.h"

#include "database/binding_table.h"
#include "host/host_services.h"

namespace vexlo {

// One hostFindObject per entry, in catalogue order. The context and the entry are read
// from module state at every call; no result is tested and nothing is repeated.
void bindCatalogue() {
  for (size_t i = 0; i < kCatalogueBindingCount; ++i) {
    const CatalogueBinding& entry = kCatalogueBindings[i];
    hostServices.hostFindObject(hostContext, entry.objectKind, entry.name, entry.variable);
  }
}

}  // namespace vexlo
