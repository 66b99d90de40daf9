// Built modules whose user logic writes only what it needs: one that defines userMessage alone
// (message_only_logic.c), and one that uses names the module uses inside (user_names_logic.cpp).
// Each is loaded afresh and driven through its exported entry points as the host drives it.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "tests/support/host_double.h"
#include "tests/support/module_loader.h"

namespace {

using Clock = std::chrono::steady_clock;

long long msSince(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

class UserLogicModule : public ::testing::Test {
 protected:
  void load(const char* fileName) {
    std::string error;
    ASSERT_TRUE(loadModule(fileName, module, error)) << error;
    int32_t hostVersion = 0, moduleVersion = 0;
    ASSERT_EQ(module.versionCheck(&hostVersion, &moduleVersion), 1);
    module.init(host.context(), &host.table);
  }
  void TearDown() override {
    if (module.library != nullptr) {
      EXPECT_TRUE(unloadModule(module));
    }
  }

  LoadedModule module;
  HostDouble host;
};

TEST_F(UserLogicModule, OnlyUserMessageIsDefinedAndEveryOtherHandlerIsTheDefault) {
  ASSERT_NO_FATAL_FAILURE(load(VEXLO_MESSAGE_ONLY_MODULE));
  host.clear();
  EXPECT_EQ(module.beforeStarted(), 1);
  module.started();
  // The default userMain returns at once, so main does too.
  module.main(0);
  module.keyPress(0x41, 3);
  module.processMs(25);
  module.processGUI();
  module.errorFrame(1, 2, 3, 4);
  module.errorState(5, 6, 7, 8);
  EXPECT_EQ(host.printed(), "");

  const uint8_t bytes[20] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20};
  module.everyMessage(3, 0x123, 0, 0, 8, 0, bytes);
  // Longer than a MessageRecord: userMessage gets 16 bytes, the default userLongMessage the rest.
  module.everyMessage(4, 0x18DAF110, 0, 0, 20, 0x20, bytes);
  module.stopped();
  EXPECT_EQ(host.printed(),
            "message network=3 id=123 length=8\n"
            "message network=4 id=18DAF110 length=16\n");
}

TEST_F(UserLogicModule, NamesThatTheModuleUsesInsideAreFreeForUserLogic) {
  host.findIndices = {{u"HS CAN", 4242}};
  ASSERT_NO_FATAL_FAILURE(load(VEXLO_USER_NAMES_MODULE));
  host.clear();
  const auto armed = Clock::now();
  // The module's gate takes the 300 ms that userBeforeStarted set, not the user's startDelay.
  EXPECT_EQ(module.beforeStarted(), 1);
  const uint8_t bytes[2] = {0x11, 0x22};
  module.everyMessage(1, 0x7E0, 0, 0, 2, 0, bytes);
  if (msSince(armed) < 200) {
    EXPECT_EQ(host.printed(), "");
  }

  module.started();
  EXPECT_GE(msSince(armed), 250);
  module.everyMessage(1, 0x7E1, 0, 0, 2, 0, bytes);
  // Initialisation stored the services and bound HS CAN through the module's own functions; the
  // user's were called only where the user logic calls them.
  EXPECT_EQ(host.printed(),
            "started gate=300 own=1 HS_CAN=4242 calls=0\n"
            "message id=7E1 calls=1\n");
}

}  // namespace
