// The binding table: one row per catalogue entry, in catalogue order, generated from
// database/catalogue.txt into generated/database/catalogue_objects.cpp.
#pragma once

#include <cstddef>
#include <cstdint>

#include "vexlo/abi.h"

namespace vexlo {

struct CatalogueBinding {
  int32_t objectKind;      // 0 network, 1 database message, 2 MG_, 3 TX_, 6 DG_ job
  const VexloWChar* name;  // NUL-terminated UTF-16, exactly as the host knows it
  ObjectIndex* variable;   // the entry's ObjectIndex variable, which the host writes
};

extern const CatalogueBinding kCatalogueBindings[];
extern const size_t kCatalogueBindingCount;

}  // namespace vexlo
