// A built test module (printing_logic.cpp), loaded afresh for every test and driven through its
// exported entry points as the host drives it.
#include <gtest/gtest.h>
#include <inttypes.h>

#include <chrono>
#include <climits>
#include <cstdio>
#include <cstring>
#include <memory>
#include <thread>

#include "tests/support/host_double.h"
#include "tests/support/module_loader.h"

namespace {

using Clock = std::chrono::steady_clock;

long long msSince(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// FNV-1a over the bytes, with the same constants as hashOf in printing_logic.cpp; the two must
// stay equal, or every expected line stops matching. A length of zero or less reads nothing and
// gives the start value 2166136261.
uint32_t hashOf(const uint8_t* data, int32_t length) {
  uint32_t hash = 2166136261u;
  for (int32_t i = 0; i < length; ++i) hash = (hash ^ data[i]) * 16777619u;
  return hash;
}

// Builds the line that userMessage or userLongMessage in printing_logic.cpp prints, so the format
// must follow theirs. The length is the one expected in the record, not the one the host sent,
// since that many bytes of data are hashed. The fixed rest=zero demands that the shadow bytes and
// the data past the length are zero.
std::string lineOf(const char* handler, int32_t network, uint32_t id, int64_t v64, int32_t v32,
                   int32_t length, uint32_t flags, const uint8_t* data) {
  char line[256];
  std::snprintf(line, sizeof line,
                "%s network=%d id=%08" PRIX32 " v64=%" PRId64 " v32=%d length=%d flags=%" PRIX32
                " hash=%08" PRIX32 " rest=zero\n",
                handler, network, id, v64, v32, length, flags, hashOf(data, length));
  return line;
}

class ModuleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(loadModule(VEXLO_PRINTING_MODULE, module, error)) << error;
  }

  // gtest calls this even when SetUp failed to load, hence the check. Unloading here also means
  // the module is gone before the host member it calls into is destroyed.
  void TearDown() override {
    if (module.library != nullptr) {
      EXPECT_TRUE(unloadModule(module));
    }
  }

  // Clears what initialisation recorded, so that a test's expected output starts from its own
  // calls.
  void initialise() {
    int32_t hostVersion = 0, moduleVersion = 0;
    ASSERT_EQ(module.versionCheck(&hostVersion, &moduleVersion), 1);
    module.init(host.context(), &host.table);
    host.clear();
  }

  // One event through each of the six dropping entry points, and the lines they print.
  void sendSixEvents() {
    const uint8_t bytes[2] = {0x11, 0x22};
    module.everyMessage(4, 0x321, 0, 0, 2, 0, bytes);
    // The low 16 bits are the key, 0x0041 = 65, and the 3 above them is dropped; the second
    // argument 3 has bits 0 and 1 set, hence "keyPress 65 1 1".
    module.keyPress(0x30041, 3);
    module.processMs(25);
    module.processGUI();
    module.errorFrame(1, -2, 3, -4);
    module.errorState(-5, 6, -7, 8);
  }
  static std::string sixEventLines() {
    static const uint8_t bytes[2] = {0x11, 0x22};
    return lineOf("message", 4, 0x321, 0, 0, 2, 0, bytes) +
           "keyPress 65 1 1\n"
           "processMs 25\n"
           "processGUI\n"
           "errorFrame 1 -2 3 -4\n"
           "errorState -5 6 -7 8\n";
  }

  LoadedModule module;
  HostDouble host;
};

TEST_F(ModuleTest, ExportsTheTwelveEntryPointsAndNothingElseOfTheModule) {
  // SetUp has resolved every entry point by name; Windows resolves each by its ordinal as well.
#if defined(_WIN32)
  for (int i = 0; i < 12; ++i) {
    EXPECT_EQ(module.byOrdinal[i], module.byName[i]) << kEntryPointExports[i].name;
  }
#endif
  // Names of the module's inner functions and variables and of user logic: a lookup in the loaded
  // library must find none of them.
  for (const char* inner :
       {"setStartDelay", "getStartDelay", "userMain", "userMessage", "startDelay", "startDeadline",
        "hostServices", "outputPrintf", "dispatchMessage", "bindCatalogue"}) {
    EXPECT_EQ(moduleSymbol(module, inner), nullptr) << inner;
  }
}

TEST_F(ModuleTest, VersionCheckAndInitialisationWithATableThatIsGoneAfterwards) {
  // Both versions start at -1, so a call that left them unwritten would show; the second round
  // expects the same answer from a repeated call.
  for (int round = 0; round < 2; ++round) {
    int32_t hostVersion = -1, moduleVersion = -1;
    EXPECT_EQ(module.versionCheck(&hostVersion, &moduleVersion), 1);
    EXPECT_EQ(hostVersion, 2);
    EXPECT_EQ(moduleVersion, 1);
  }
  auto* lent = new HostFunctionTable(host.table);
  module.init(host.context(), lent);
  // Zeroed before it is freed, so that a module still holding the pointer cannot go on working by
  // luck with the old contents. The print from beforeStarted below then has to come through the
  // module's own copy of the table.
  std::memset(lent, 0, sizeof *lent);
  delete lent;
  const auto finds = host.callsTo<FindObjectCall>();
  ASSERT_FALSE(finds.empty());
  for (const auto& call : finds) EXPECT_EQ(call.context, host.context());

  host.clear();
  EXPECT_EQ(module.beforeStarted(), 1);
  EXPECT_EQ(host.printed(), "beforeStarted\n");
  EXPECT_EQ(contextOf(host.calls().at(0)), host.context());
}

// The gate is open until beforeStarted arms it with the 300 ms that the user logic sets. The test
// unloads with the gate still armed: if that state outlived the library, the events after the
// second load would be dropped too.
TEST_F(ModuleTest, EveryLoadStartsWithAnOpenGate) {
  initialise();
  sendSixEvents();
  EXPECT_EQ(host.printed(), sixEventLines());
  module.beforeStarted();
  host.clear();
  sendSixEvents();
  EXPECT_EQ(host.printed(), "");

  ASSERT_TRUE(unloadModule(module));
  std::string error;
  ASSERT_TRUE(loadModule(VEXLO_PRINTING_MODULE, module, error)) << error;
  initialise();
  sendSixEvents();
  EXPECT_EQ(host.printed(), sixEventLines());
}

TEST_F(ModuleTest, EventsDropUntilStartedHasWaitedForTheDelay) {
  initialise();
  const auto armed = Clock::now();
  EXPECT_EQ(module.beforeStarted(), 1);
  sendSixEvents();
  // The drop is checked only if all six events went out within 200 ms, well inside the 300 ms
  // delay. On a slow machine the delay may have run out by then, and some events would rightly be
  // printed.
  const bool sentInsideWindow = msSince(armed) < 200;
  if (sentInsideWindow) {
    EXPECT_EQ(host.printed(), "beforeStarted\n");
  }

  host.clear();
  module.started();
  const long long waited = msSince(armed);
  // The delay is 300 ms; the lower bound leaves 50 ms for timer tolerance, the upper one room for
  // a loaded machine.
  EXPECT_GE(waited, 250);
  EXPECT_LE(waited, 1200);
  // Nothing but the started line: events dropped during the delay are not kept and delivered
  // later.
  EXPECT_EQ(host.printed(), "started\n");

  host.clear();
  sendSixEvents();
  EXPECT_EQ(host.printed(), sixEventLines());

  // Stopping resets nothing: the gate stays open and the next run arms it again.
  host.clear();
  module.stopped();
  sendSixEvents();
  EXPECT_EQ(host.printed(), std::string("stopped\n") + sixEventLines());
  host.clear();
  const auto armedAgain = Clock::now();
  module.beforeStarted();
  sendSixEvents();
  if (msSince(armedAgain) < 200) {
    EXPECT_EQ(host.printed(), "beforeStarted\n");
  }
}

// started and main wait for the same deadline on two threads, so either handler may print first
// and both orders are accepted. The joins end because this module's userMain returns.
TEST_F(ModuleTest, StartedAndMainWaitingTogetherBothReachTheirHandlers) {
  initialise();
  const auto armed = Clock::now();
  module.beforeStarted();
  auto started = module.started;
  auto main = module.main;
  std::thread startedThread([started] { started(); });
  std::thread mainThread([main] { main(0); });
  startedThread.join();
  mainThread.join();
  EXPECT_GE(msSince(armed), 250);
  const std::string printed = host.printed();
  EXPECT_TRUE(printed == "beforeStarted\nstarted\nmain\n" ||
              printed == "beforeStarted\nmain\nstarted\n")
      << printed;
}

TEST_F(ModuleTest, KeyAndIntegerEventsReachTheirHandlersAsMapped) {
  initialise();
  // Key is the low 16 bits, the flags are bits 0 and 1 of the second argument: 0xFFFF0041 gives
  // 65, and 4 has neither bit set; 0x12345678 gives 0x5678 = 22136 with bit 0; 2 sets bit 1 alone.
  module.keyPress(static_cast<int32_t>(0xFFFF0041u), 4);
  module.keyPress(0x12345678, 1);
  module.keyPress(7, 2);
  module.processMs(INT32_MIN);
  module.errorFrame(INT32_MAX, 0, -1, 9);
  module.errorState(0, INT32_MIN, 2, 3);
  EXPECT_EQ(host.printed(),
            "keyPress 65 0 0\n"
            "keyPress 22136 1 0\n"
            "keyPress 7 0 1\n"
            "processMs -2147483648\n"
            "errorFrame 2147483647 0 -1 9\n"
            "errorState 0 -2147483648 2 3\n");
}

TEST_F(ModuleTest, MessagesReachTheHandlersThroughTheExportedEntryPoint) {
  struct Case {
    int32_t length;
    uint32_t flags;
    size_t hostBytes;
    int32_t shortLength;
    int32_t longLength;  // -1: no long record
  };
  // The short record takes at most 16 bytes. A long record follows when the length exceeds 16 or
  // flag 0x1000 is set, and takes at most 4096: 17 gives 16 and 17, 5000 gives 16 and 4096. A
  // negative length counts as 0. For INT_MAX the buffer holds just 4096 bytes, so the cut must
  // come before the copy.
  const Case cases[] = {
      {0, 0, 0, 0, -1},     {8, 0, 8, 8, -1},
      {16, 0, 16, 16, -1},  {17, 0, 17, 16, 17},
      {8, 0x1000, 8, 8, 8}, {5000, 0, 5000, 16, 4096},
      {-1, 0, 0, 0, -1},    {INT_MAX, 0, 4096, 16, 4096},
  };
  initialise();
  // Negative and wider than 32 bits, so a lost sign or a cut to 32 bits would change the printed
  // value.
  const int64_t v64 = -0x123456789LL;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    // Exactly what the host supplies, so that the sanitizer sees any read past it.
    std::unique_ptr<uint8_t[]> bytes(new uint8_t[c.hostBytes]);
    for (size_t i = 0; i < c.hostBytes; ++i) bytes[i] = static_cast<uint8_t>(i * 13 + 1);
    host.clear();
    // Flag 0x20 is added to every case to show that flags reach both records unchanged and that
    // this one does not call for a long record.
    module.everyMessage(2, 0x18DAF110, v64, -3, c.length, c.flags | 0x20, bytes.get());
    std::string expected =
        lineOf("message", 2, 0x18DAF110, v64, -3, c.shortLength, c.flags | 0x20, bytes.get());
    if (c.longLength >= 0) {
      expected +=
          lineOf("longMessage", 2, 0x18DAF110, v64, -3, c.longLength, c.flags | 0x20, bytes.get());
    }
    EXPECT_EQ(host.printed(), expected);
  }
}

}  // namespace
