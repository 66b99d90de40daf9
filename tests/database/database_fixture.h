// The catalogue as the tests see it, read from the generated X-macro list, and a fixture that
// installs a host double and puts every ObjectIndex variable back at its position, so that tests
// do not depend on the order in which they run (module state lives as long as the process).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "host/host_services.h"
#include "host/id_mask.h"
#include "tests/support/host_double.h"
#include "vexlo/catalogue.h"

struct CatalogueEntryInfo {
  int32_t kind;
  int32_t position;
  std::string identifier;
  std::string name;
  int32_t signalCount;
  int32_t dataCapacity;
  std::vector<int> widths;
  ObjectIndex* variable;
};

#define VEXLO_TEST_WIDTH_LIST(...) \
  { __VA_ARGS__ }

inline const std::vector<CatalogueEntryInfo>& catalogueEntries() {
  static const std::vector<CatalogueEntryInfo> entries = {
#define VEXLO_CATALOGUE_ENTRY(kind, position, identifier, name, signalCount, dataCapacity, widths) \
  {kind,                                                                                           \
   position,                                                                                       \
   #identifier,                                                                                    \
   name,                                                                                           \
   signalCount,                                                                                    \
   dataCapacity,                                                                                   \
   std::vector<int>                                                                                \
       VEXLO_TEST_WIDTH_LIST widths,                                                               \
   &identifier##_Index},
#include "vexlo/catalogue_entries.inc"
#undef VEXLO_CATALOGUE_ENTRY
  };
  return entries;
}

inline std::vector<CatalogueEntryInfo> catalogueEntriesOfKind(int32_t kind) {
  std::vector<CatalogueEntryInfo> matching;
  for (const auto& entry : catalogueEntries()) {
    if (entry.kind == kind) matching.push_back(entry);
  }
  return matching;
}

inline void resetCatalogueVariables() {
  for (const auto& entry : catalogueEntries()) *entry.variable = entry.position;
}

struct DatabaseTest : ::testing::Test {
  HostDouble host;
  void SetUp() override {
    vexlo::storeHostServices(host.context(), &host.table);
    resetCatalogueVariables();
    vexlo::idMaskEnabled.store(0, std::memory_order_relaxed);
  }
  void TearDown() override { vexlo::idMaskEnabled.store(0, std::memory_order_relaxed); }
};
