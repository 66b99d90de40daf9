// Built modules run as the host runs them: version check, initialisation, before-started,
// started, and main on a thread of its own. They are never stopped here (module_stop_test.cpp
// stops and unloads one), so this program ends without unloading them, and every object that a
// module thread may still reach is allocated once and never freed.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

#include "tests/support/host_double.h"
#include "tests/support/module_loader.h"

namespace {

using Clock = std::chrono::steady_clock;

long long msBetween(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(to - from).count();
}

constexpr ObjectIndex kBoundIndex = 0x0BEE;

struct RunningModule {
  LoadedModule module;
  HostDouble host;
  std::mutex mutex;
  std::vector<Clock::time_point> transmitted;
  Clock::time_point armed;
};

// Loads, initialises and starts a module; main runs on a detached thread from here on.
RunningModule* startModule(const char* fileName) {
  auto* run = new RunningModule;
  std::string error;
  if (!loadModule(fileName, run->module, error)) {
    ADD_FAILURE() << error;
    return nullptr;
  }
#if defined(_WIN32)
  // The host may resolve the entry points by ordinal instead.
  for (int i = 0; i < 12; ++i) {
    EXPECT_EQ(run->module.byOrdinal[i], run->module.byName[i]) << kEntryPointExports[i].name;
  }
#endif
  run->host.findIndices = {{u"TX_DTC_Resp_ABS_HS_CAN", kBoundIndex}};
  run->host.onObjectInit = [](int32_t, uint32_t, void*, int32_t* network, int32_t* dataLength,
                              int32_t, void*, uint32_t* id, uint32_t* flags, uint8_t* data, double*,
                              int32_t, int32_t*, int64_t*, int32_t*) {
    *network = 3;
    *dataLength = 8;
    *id = 0x7E8;
    *flags = 0;
    for (int i = 0; i < 8; ++i) data[i] = static_cast<uint8_t>(0x50 + i);
  };
  run->host.onObjectTransmit = [run](int32_t, uint32_t, const uint8_t*, int32_t, int32_t,
                                     const void*, int32_t) {
    std::lock_guard<std::mutex> lock(run->mutex);
    run->transmitted.push_back(Clock::now());
    return 0;
  };
  int32_t hostVersion = 0, moduleVersion = 0;
  EXPECT_EQ(run->module.versionCheck(&hostVersion, &moduleVersion), 1);
  run->module.init(run->host.context(), &run->host.table);
  run->host.clear();
  run->armed = Clock::now();
  EXPECT_EQ(run->module.beforeStarted(), 1);
  run->module.started();
  std::thread([main = run->module.main] { main(0); }).detach();
  return run;
}

bool waitForTransmissions(RunningModule* run, size_t count) {
  const auto giveUp = Clock::now() + std::chrono::seconds(15);
  while (Clock::now() < giveUp) {
    {
      std::lock_guard<std::mutex> lock(run->mutex);
      if (run->transmitted.size() >= count) return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

TEST(ModuleMainLoopTest, DefaultModuleSendsTenTwentyTenOneSecondApartAndPrintsBetween) {
  RunningModule* run = startModule(VEXLO_DEFAULT_MODULE);
  ASSERT_NE(run, nullptr);
  ASSERT_TRUE(waitForTransmissions(run, 3));

  std::vector<std::string> order;
  std::vector<ObjectTransmitCall> sent;
  for (const RecordedCall& call : run->host.calls()) {
    if (const auto* transmit = std::get_if<ObjectTransmitCall>(&call)) {
      sent.push_back(*transmit);
      order.push_back("transmit " + std::to_string(transmit->dataLength));
    } else if (const auto* print = std::get_if<PrintCall>(&call)) {
      order.push_back("print " + utf8(print->text));
    } else if (const auto* load = std::get_if<ObjectInitCall>(&call)) {
      order.push_back("load " + std::to_string(load->messageKind));
    }
    if (sent.size() == 3) break;
  }
  EXPECT_EQ(order, (std::vector<std::string>{"load 2", "transmit 10", "transmit 20",
                                             "print eeeee\n", "transmit 10"}));
  for (const ObjectTransmitCall& call : sent) {
    EXPECT_EQ(call.messageKind, 2);                             // transmit message
    EXPECT_EQ(call.index, static_cast<uint32_t>(kBoundIndex));  // as bound at initialisation
    EXPECT_EQ(call.network, 3);                                 // the loaded network
    ASSERT_FALSE(call.data.empty());
    EXPECT_EQ(call.data[0], 1);
    EXPECT_EQ(call.data[1], 0x51);
  }

  std::lock_guard<std::mutex> lock(run->mutex);
  EXPECT_LE(msBetween(run->armed, run->transmitted[0]), 800);  // well before a second cycle
  for (int i = 1; i < 3; ++i) {
    const long long gap = msBetween(run->transmitted[i - 1], run->transmitted[i]);
    EXPECT_GE(gap, 900) << i;
    EXPECT_LE(gap, 1500) << i;
  }
}

TEST(ModuleMainLoopTest, FirstTransmissionWaitsForTheStartDelaySetInBeforeStarted) {
  RunningModule* run = startModule(VEXLO_DELAYED_MAIN_MODULE);
  ASSERT_NE(run, nullptr);
  ASSERT_TRUE(waitForTransmissions(run, 1));
  std::lock_guard<std::mutex> lock(run->mutex);
  const long long firstAfter = msBetween(run->armed, run->transmitted[0]);
  EXPECT_GE(firstAfter, 450);
  EXPECT_LE(firstAfter, 1500);
}

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  const int result = RUN_ALL_TESTS();
  std::fflush(stdout);
  std::fflush(stderr);
  // The modules' main threads are still running: end here, before anything is torn down.
  std::_Exit(result);
}
