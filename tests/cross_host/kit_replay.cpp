// The kit's half of a comparison with vexlo_host: replays the capture that VEXLO_CROSS_CAPTURE
// names (candump, ASC, BLF or TRC) into the logic, with the project database files of
// VEXLO_CROSS_DATABASES (separated by
// ';'), and writes what the module sent and printed to VEXLO_CROSS_OUTPUT, for
// test_kit_agrees_with_host.py to hold against what vexlo_host did with the same capture.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "kit/vexlo_kit.h"

namespace {

std::string environment(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

std::string hexOf(const std::vector<uint8_t>& bytes) {
  std::string text;
  char pair[3];
  for (uint8_t byte : bytes) {
    std::snprintf(pair, sizeof pair, "%02X", byte);
    text += pair;
  }
  return text;
}

TEST(KitReplay, WritesWhatTheModuleDidWithTheCapture) {
  const std::string capturePath = environment("VEXLO_CROSS_CAPTURE");
  if (capturePath.empty()) GTEST_SKIP() << "run by test_kit_agrees_with_host.py";
  vexlo_kit::HostOptions options;
  std::stringstream databases(environment("VEXLO_CROSS_DATABASES"));
  for (std::string database; std::getline(databases, database, ';');) {
    if (!database.empty()) options.databases.push_back(database);
  }
  vexlo_kit::LogicHost host(options);
  host.start();
  ASSERT_GT(host.replayCapture(capturePath), 0u);
  // Past the capture's last frame, whatever its length.
  ASSERT_TRUE(host.advance(24 * 3600 * 1000));
  host.stop();

  std::ofstream out(environment("VEXLO_CROSS_OUTPUT"));
  for (const vexlo_kit::Transmission& sent : host.transmissions()) {
    out << "sent " << sent.frame.network << " " << std::hex << sent.frame.id << std::dec << " "
        << hexOf(sent.frame.data) << "\n";
  }
  out << "output\n" << host.output();
  ASSERT_TRUE(out.good());
}

}  // namespace
