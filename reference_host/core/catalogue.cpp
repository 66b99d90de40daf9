/*
 * Builds the host's view of the project from two generated includes, one expanded through macros
 * into a list of objects, the other compiled in as text and parsed as a project file. Each is
 * built once, on first use, and lives until the program ends, so references and pointers into them
 * stay valid.
 */
#include "core/catalogue.h"

#include <cstdio>
#include <cstdlib>

#include "core/project.h"

#define VEXLO_HOST_WIDTHS(...) \
  std::vector<int> {           \
    __VA_ARGS__                \
  }
// `widths` arrives in its own parentheses, which keep its commas out of the argument list and turn
// VEXLO_HOST_WIDTHS into a macro call: (8, 16) becomes a vector of 8 and 16.
#define VEXLO_CATALOGUE_ENTRY(kind, position, identifier, name, signals, capacity, widths) \
  {kind, position, #identifier, name, signals, capacity, VEXLO_HOST_WIDTHS widths},

const std::vector<CatalogueEntry>& catalogueEntries() {
  static const std::vector<CatalogueEntry> entries = {
#include "vexlo/catalogue_entries.inc"
  };
  return entries;
}

namespace {
const char kCatalogueDescription[] =
#include "vexlo/catalogue_database.inc"
    ;
}  // namespace

const ProjectFile& catalogueDescription() {
  static const ProjectFile description = [] {
    ProjectFile file;
    std::string error;
    if (kCatalogueDescription[0] != '\0' &&
        !parseProjectFile(kCatalogueDescription, "the catalogue", file, error)) {
      // The generator writes what this host reads; a build whose two halves disagree is broken.
      std::fprintf(stderr, "the catalogue's description of its messages cannot be read: %s\n",
                   error.c_str());
      std::abort();
    }
    return file;
  }();
  return description;
}

const DatabaseMessage* catalogueMessage(const std::string& objectName, std::string* network) {
  for (const DatabaseNetwork& described : catalogueDescription().networks) {
    for (const DatabaseMessage& message : described.messages) {
      // Compares the composed object name, and the first match wins. `network` is written only on
      // a match.
      if (databaseObjectName(message.name, described.name) != objectName) continue;
      if (network != nullptr) *network = described.name;
      return &message;
    }
  }
  return nullptr;
}
