// The project's objects as the module's catalogue lists them, read from the generated list so that
// the host and the module cannot drift apart.
#pragma once

#include <string>
#include <vector>

#include "database/project_file.h"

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

// The database messages that the catalogue describes, as a project database file holds them; no
// networks when it describes none.
const ProjectFile& catalogueDescription();
// The message that the catalogue describes under that object name (DB_<message>_<network>), and
// the name of its network; null when it describes none of that name.
const DatabaseMessage* catalogueMessage(const std::string& objectName,
                                        std::string* network = nullptr);
