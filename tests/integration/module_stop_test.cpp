// The built default module stopped as a host stops it: its main thread ends, the module leaves
// the process, and a fresh load runs again.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <thread>

#include "tests/support/host_double.h"
#include "tests/support/module_loader.h"

namespace {

using Clock = std::chrono::steady_clock;

struct ModuleRun {
  LoadedModule module;
  HostDouble host;
  std::mutex mutex;
  int transmissions = 0;
  std::thread main;
  std::atomic<bool> mainReturned{false};
};

void start(ModuleRun& run) {
  std::string error;
  ASSERT_TRUE(loadModule(VEXLO_DEFAULT_MODULE, run.module, error)) << error;
  run.host.findIndices = {{u"TX_DTC_Resp_ABS_HS_CAN", 0x0BEE}};
  run.host.onObjectTransmit = [&run](int32_t, uint32_t, const uint8_t*, int32_t, int32_t,
                                     const void*, int32_t) {
    std::lock_guard<std::mutex> lock(run.mutex);
    ++run.transmissions;
    return 0;
  };
  int32_t hostVersion = 0, moduleVersion = 0;
  run.module.versionCheck(&hostVersion, &moduleVersion);
  run.module.init(run.host.context(), &run.host.table);
  ASSERT_EQ(run.module.beforeStarted(), 1);
  run.module.started();
  run.main = std::thread([&run] {
    run.module.main(0);
    run.mainReturned = true;
  });
}

int transmissions(ModuleRun& run) {
  std::lock_guard<std::mutex> lock(run.mutex);
  return run.transmissions;
}

bool waitFor(const std::function<bool()>& done, std::chrono::seconds limit) {
  const auto giveUp = Clock::now() + limit;
  while (!done()) {
    if (Clock::now() > giveUp) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// Stops the run, ends its main thread and unloads the module. A main thread that does not end
// keeps the module in the process: the program then ends without tearing anything down.
void stopAndUnload(ModuleRun& run) {
  run.module.stopped();
  if (!waitFor([&run] { return run.mainReturned.load(); }, std::chrono::seconds(10))) {
    ADD_FAILURE() << "the main thread did not end within 10 s of the stop";
    std::fflush(stdout);
    std::_Exit(1);
  }
  run.main.join();
  const int sent = transmissions(run);
  EXPECT_EQ(run.host.callsTo<ObjectTransmitCall>().size(), static_cast<size_t>(sent));
  EXPECT_TRUE(unloadModule(run.module));
}

TEST(ModuleStopTest, StoppedMainLoopEndsAndTheModuleUnloadsAndRunsAgainWhenLoadedAgain) {
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    ModuleRun run;
    start(run);
    if (HasFatalFailure()) return;
    // The second transmission follows a sleep, so the stop below comes while the loop sleeps.
    ASSERT_TRUE(waitFor([&run] { return transmissions(run) >= 2; }, std::chrono::seconds(15)));
    stopAndUnload(run);
    EXPECT_EQ(run.host.printed().substr(0, 6), "eeeee\n");
  }
}

}  // namespace
