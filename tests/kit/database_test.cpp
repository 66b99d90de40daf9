// The kit's host lends a project database file's messages in place of the invented ones.
#include <gtest/gtest-spi.h>

#include <string>

#include "kit/vexlo_kit.h"

namespace {

TEST(KitDatabaseTest, DatabaseMessageTakesTheFilesIdentifierAndLength) {
  vexlo_kit::HostOptions options;
  options.databases = {std::string(VEXLO_KIT_TEST_DIR) + "/trigger_database.json"};
  vexlo_kit::LogicHost host(options);
  host.start();
  host.advance(1);
  EXPECT_EQ(host.output(), "Trigger 555 6\n");
}

TEST(KitDatabaseTest, WithoutADatabaseTheInventedMessageStays) {
  vexlo_kit::LogicHost host;
  host.start();
  host.advance(1);
  EXPECT_NE(host.output(), "Trigger 555 6\n");
  EXPECT_EQ(host.output().rfind("Trigger ", 0), 0u) << host.output();
}

TEST(KitDatabaseTest, AFileThatCannotBeReadFailsTheTest) {
  vexlo_kit::HostOptions options;
  options.databases = {std::string(VEXLO_KIT_TEST_DIR) + "/no_such_database.json"};
  EXPECT_NONFATAL_FAILURE(vexlo_kit::LogicHost host(options), "no_such_database.json");
}

}  // namespace
