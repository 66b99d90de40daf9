// A host double installed as the module's host for each test, with helpers that play the host's
// part in the text areas.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "host/host_services.h"
#include "tests/support/host_double.h"

struct HostServicesTest : ::testing::Test {
  HostDouble host;
  void SetUp() override { vexlo::storeHostServices(host.context(), &host.table); }
};

// Writes `text` into a host-side area as the host would; `terminate` false leaves it open.
inline void writeUnits(VexloWChar* area, const std::u16string& text, bool terminate = true) {
  for (size_t i = 0; i < text.size(); ++i) area[i] = static_cast<VexloWChar>(text[i]);
  if (terminate) area[text.size()] = 0;
}

// A caller's buffer with a known filler, so that every byte written or left alone is seen.
constexpr unsigned char kFiller = 0xAA;
inline std::vector<char> filledBuffer(size_t size) {
  return std::vector<char>(size, static_cast<char>(kFiller));
}
inline size_t untouchedFrom(const std::vector<char>& buffer, size_t from) {
  size_t count = 0;
  for (size_t i = from; i < buffer.size(); ++i) {
    if (static_cast<unsigned char>(buffer[i]) == kFiller) ++count;
  }
  return count;
}
