// The kit's host lends a project database file's messages in place of the invented ones.
#include <gtest/gtest-spi.h>

#include <sstream>
#include <string>
#include <vector>

#include "kit/vexlo_kit.h"

namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// userStarted prints the identifier in hexadecimal, so 555 is the 1365 that other tests here
// receive.
TEST(KitDatabaseTest, DatabaseMessageTakesTheFilesIdentifierAndLength) {
  vexlo_kit::HostOptions options;
  options.databases = {std::string(VEXLO_KIT_TEST_DIR) + "/trigger_database.json"};
  vexlo_kit::LogicHost host(options);
  host.start();
  host.advance(1);
  EXPECT_EQ(host.output(), "Trigger 555 6\n");
}

// The part before "=" names the network that the file's messages belong to. Output equal to that
// of the JSON file shows that the conversion kept identifier and length.
TEST(KitDatabaseTest, ADbcFileIsConvertedOnTheWay) {
#ifdef _WIN32
  GTEST_SKIP() << "no python converts a DBC file under Wine";
#endif
  vexlo_kit::HostOptions options;
  options.databases = {"Velmo=" + std::string(VEXLO_KIT_TEST_DIR) + "/trigger.dbc"};
  vexlo_kit::LogicHost host(options);
  host.start();
  host.advance(1);
  EXPECT_EQ(host.output(), "Trigger 555 6\n");
  EXPECT_EQ(host.notes().find("does not fit"), std::string::npos) << host.notes();
}

// The same line is still printed, with other values; rfind from position 0 tests for the prefix.
TEST(KitDatabaseTest, WithoutADatabaseTheInventedMessageStays) {
  vexlo_kit::LogicHost host;
  host.start();
  host.advance(1);
  EXPECT_NE(host.output(), "Trigger 555 6\n");
  EXPECT_EQ(host.output().rfind("Trigger ", 0), 0u) << host.output();
}

// Returns the lines of text that contain part, in their order and without line ends, so that a
// test can check both wording and number of notes.
std::vector<std::string> linesWith(const std::string& text, const std::string& part) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (line.find(part) != std::string::npos) lines.push_back(line);
  }
  return lines;
}

// The note is there once the host is constructed, before start. The module's slots add up to 8 +
// 32 + 8 = 48 bits, the project's to 8 + 16 = 24, which is why three bytes are received below.
TEST(KitDatabaseTest, ARecordThatTheDatabaseLaysOutOtherwiseIsNamedAtInitialisation) {
  vexlo_kit::HostOptions options;
  options.databases = {std::string(VEXLO_KIT_TEST_DIR) + "/changed_trigger_database.json"};
  vexlo_kit::LogicHost host(options);
  EXPECT_THAT(linesWith(host.notes(), "DB_Trigger_Velmo"),
              ElementsAre(HasSubstr(
                  "DB_Trigger_Velmo: the module's record does not fit the project's message (" +
                  options.databases[0] +
                  "): 3 signal slots (8, 32, 8 bits) in the module, 2 signal slots (8, 16 bits) "
                  "for the project")));
  // Said once: the loads that follow do not say it again.
  host.start();
  host.receive("Velmo", 1365, {1, 2, 3});
  EXPECT_EQ(linesWith(host.notes(), "DB_Trigger_Velmo").size(), 1u) << host.notes();
}

// The receive makes userMessage load the message a second time, so the absence of notes covers
// loads as well as initialisation.
TEST(KitDatabaseTest, TheSameDatabaseAsTheCatalogueGivesNoNote) {
  vexlo_kit::HostOptions options;
  options.databases = {std::string(VEXLO_KIT_TEST_DIR) + "/trigger_database.json"};
  vexlo_kit::LogicHost host(options);
  host.start();
  host.receive("Velmo", 1365, {1, 2, 3, 4, 5, 6});
  EXPECT_EQ(linesWith(host.notes(), "DB_Trigger_Velmo"), std::vector<std::string>());
}

TEST(KitDatabaseTest, LoadsOfAnUnboundMessageAreNamedOnceAndCounted) {
  vexlo_kit::HostOptions options;
  // Its one message becomes DB_Trigger_HS_CAN: the project lacks DB_Trigger_Velmo.
  options.databases = {"HS CAN=" + std::string(VEXLO_KIT_TEST_DIR) + "/trigger_database.json"};
  vexlo_kit::LogicHost host(options);
  host.start();  // one load
  // Each received message makes userMessage load the trigger once, though it is another message: 1
  // + 399 = 400 loads. Every load makes two host calls, hostObjectInit and hostObjectRawValues, so
  // there are two notes, each given at the first load; the totals are read after stop.
  for (int i = 0; i < 399; ++i) host.receive("HS CAN", 1365, {1});
  const std::string unbound =
      "DB_Trigger_Velmo, which the module could not bind: the project lacks it (its index is "
      "still its catalogue position, 42)";
  EXPECT_THAT(linesWith(host.notes(), "DB_Trigger_Velmo, which"),
              ElementsAre("hostObjectInit: " + unbound, "hostObjectRawValues: " + unbound));
  host.stop();
  EXPECT_THAT(linesWith(host.notes(), "times in all"),
              ElementsAre("hostObjectInit: " + unbound + " (400 times in all)",
                          "hostObjectRawValues: " + unbound + " (400 times in all)"));
  EXPECT_EQ(host.notes().find("no message of"), std::string::npos) << host.notes();
}

// The macro intercepts the failure that the constructor reports and passes only if there is
// exactly one, non-fatal, whose text contains the file name.
TEST(KitDatabaseTest, AFileThatCannotBeReadFailsTheTest) {
  vexlo_kit::HostOptions options;
  options.databases = {std::string(VEXLO_KIT_TEST_DIR) + "/no_such_database.json"};
  EXPECT_NONFATAL_FAILURE(vexlo_kit::LogicHost host(options), "no_such_database.json");
}

}  // namespace
