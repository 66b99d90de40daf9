// The module's own main-thread loop (shell/user_logic.cpp) against the substituted clock. Each run
// either parks its thread for good inside a sleep once the test has seen enough, the thread and its
// host double left alive until the process ends, or stops the module from inside a sleep.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "host/host_services.h"
#include "platform/platform.h"
#include "shell/start_gate.h"
#include "tests/support/host_double.h"
#include "vexlo.h"
#include "vexlo/entry_points.h"

namespace {

constexpr ObjectIndex kBoundIndex = 0x12345;  // reaches the host as its low 16 bits
constexpr uint32_t kHostIndex = 0x2345;
constexpr uint32_t kStartTick = 7000;

// One run of the loop: its clock, its host and what it saw. Never freed, since the parked
// thread may hold on to it until the process ends.
struct LoopRun {
  HostDouble host;
  int loopSleepsBeforeParking = 0;  // the gate's 1 ms polls do not count
  int loopSleepsBeforeStop = 0;     // 0: never stops
  std::atomic<uint32_t> tick{kStartTick};
  std::atomic<int> loopSleeps{0};
  std::atomic<bool> parked{false};
  std::mutex mutex;
  std::vector<std::string> sleepsAt;  // "sleep <ms>" with the host-call count when it began
  std::vector<size_t> sleepPositions;
  std::vector<uint32_t> loadTicks, transmitTicks;
  int loads = 0;
};

std::atomic<LoopRun*> currentRun{nullptr};

uint32_t runTick() {
  return currentRun.load()->tick.load();
}

void runSleep(uint32_t milliseconds) {
  LoopRun* run = currentRun.load();
  {
    std::lock_guard<std::mutex> lock(run->mutex);
    run->sleepsAt.push_back("sleep " + std::to_string(milliseconds));
    run->sleepPositions.push_back(run->host.calls().size());
  }
  const int loopSleep = milliseconds > 1 ? run->loopSleeps.fetch_add(1) + 1 : 0;
  if (loopSleep != 0 && loopSleep == run->loopSleepsBeforeStop) {
    KPXVexloExtensionStopped();  // the host's stop comes while the loop sleeps
  } else if (loopSleep != 0 && loopSleep >= run->loopSleepsBeforeParking) {  // stopped ones too
    run->parked = true;
    for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
  }
  run->tick.fetch_add(milliseconds);
}

void runWakeSleepers() {}

const PlatformClock kRunClock = {runTick, runSleep, runWakeSleepers};

// The host's definition of the transmit message changes from load to load, so that a
// transmission shows which load it followed.
void scriptHost(LoopRun* run) {
  run->host.findIndices = {{u"TX_DTC_Resp_ABS_HS_CAN", kBoundIndex}};
  run->host.onObjectInit = [run](int32_t, uint32_t, void*, int32_t* network, int32_t* dataLength,
                                 int32_t, void*, uint32_t* id, uint32_t* flags, uint8_t* data,
                                 double*, int32_t, int32_t*, int64_t*, int32_t*) {
    std::lock_guard<std::mutex> lock(run->mutex);
    ++run->loads;
    run->loadTicks.push_back(run->tick.load());
    *network = 6 + run->loads;
    *dataLength = 3;
    *id = 0x7E8;
    *flags = 0;
    for (int i = 0; i < 8; ++i) data[i] = static_cast<uint8_t>(0xA0 + 0x10 * run->loads + i);
  };
  run->host.onObjectTransmit = [run](int32_t, uint32_t, const uint8_t*, int32_t, int32_t,
                                     const void*, int32_t) {
    std::lock_guard<std::mutex> lock(run->mutex);
    run->transmitTicks.push_back(run->tick.load());
    return 0;
  };
}

LoopRun* startLoop(int loopSleepsBeforeParking, int32_t startDelayMs, bool detach = true) {
  auto* run = new LoopRun;
  run->loopSleepsBeforeParking = loopSleepsBeforeParking;
  run->loopSleepsBeforeStop = detach ? 0 : loopSleepsBeforeParking;
  scriptHost(run);
  currentRun = run;
  platformSetClock(&kRunClock);
  KPXVexloExtensionInit(run->host.context(), &run->host.table);
  run->host.clear();
  setStartDelay(startDelayMs);
  KPXVexloExtensionBeforeStarted();
  if (detach) std::thread([] { KPXVexloExtensionMain(0); }).detach();
  return run;
}

bool waitUntilParked(LoopRun* run) {
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!run->parked.load()) {
    if (std::chrono::steady_clock::now() > giveUp) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

std::string describe(const RecordedCall& call) {
  char text[160];
  if (const auto* load = std::get_if<ObjectInitCall>(&call)) {
    std::snprintf(text, sizeof text, "load kind=%d index=%x capacity=%d values=%s",
                  load->messageKind, load->index, load->capacity,
                  load->valuesWereNull ? "null" : "set");
  } else if (const auto* sent = std::get_if<ObjectTransmitCall>(&call)) {
    std::snprintf(text, sizeof text,
                  "transmit kind=%d index=%x length=%d network=%d byte0=%d values=%s count=%d",
                  sent->messageKind, sent->index, sent->dataLength, sent->network,
                  sent->data.empty() ? -1 : sent->data[0], sent->valuesWereNull ? "null" : "set",
                  sent->count);
  } else if (const auto* print = std::get_if<PrintCall>(&call)) {
    return "print " + utf8(print->text);
  } else {
    return entryOf(call);
  }
  return text;
}

// Host calls and sleeps in the order in which they happened.
std::vector<std::string> timeline(LoopRun* run) {
  const std::vector<RecordedCall> calls = run->host.calls();
  std::lock_guard<std::mutex> lock(run->mutex);
  std::vector<std::string> events;
  size_t nextSleep = 0;
  for (size_t i = 0; i <= calls.size(); ++i) {
    while (nextSleep < run->sleepPositions.size() && run->sleepPositions[nextSleep] == i) {
      events.push_back(run->sleepsAt[nextSleep++]);
    }
    if (i < calls.size()) events.push_back(describe(calls[i]));
  }
  return events;
}

TEST(MainLoopTest, SendsTenTwentyTenOnceASecondAndReloadsEachCycle) {
  LoopRun* run = startLoop(4, 0);
  ASSERT_TRUE(waitUntilParked(run));

  const std::string load = "load kind=2 index=2345 capacity=4096 values=null";
  const std::string send = "transmit kind=2 index=2345 length=";
  const std::string tail = " byte0=1 values=null count=0";
  EXPECT_EQ(timeline(run), (std::vector<std::string>{
                               load,
                               send + "10 network=7" + tail,
                               "sleep 1000",
                               send + "20 network=7" + tail,
                               "print eeeee\n",
                               "sleep 1000",
                               send + "10 network=7" + tail,
                               "sleep 1000",
                               load,
                               send + "10 network=8" + tail,
                               "sleep 1000",
                           }));

  const auto sent = run->host.callsTo<ObjectTransmitCall>();
  ASSERT_EQ(sent.size(), 4u);
  // The same record every time: loaded by the host, sent from there.
  const auto loads = run->host.callsTo<ObjectInitCall>();
  for (const auto& call : sent) EXPECT_EQ(call.dataAddress, loads[0].dataAddress);
  // Bytes 1 to 7 as the host's load wrote them; beyond, the record's zeroed start.
  const std::vector<uint8_t> first = {1, 0xB1, 0xB2, 0xB3, 0xB4, 0xB5, 0xB6, 0xB7, 0, 0};
  EXPECT_EQ(sent[0].data, first);
  std::vector<uint8_t> twenty = first;
  twenty.resize(20, 0);
  EXPECT_EQ(sent[1].data, twenty);
  EXPECT_EQ(sent[2].data, first);
  EXPECT_EQ(sent[3].data,
            (std::vector<uint8_t>{1, 0xC1, 0xC2, 0xC3, 0xC4, 0xC5, 0xC6, 0xC7, 0, 0}));

  std::lock_guard<std::mutex> lock(run->mutex);
  EXPECT_EQ(run->transmitTicks, (std::vector<uint32_t>{kStartTick, kStartTick + 1000,
                                                       kStartTick + 2000, kStartTick + 3000}));
}

TEST(MainLoopTest, FirstLoadWaitsForTheStartDelay) {
  LoopRun* run = startLoop(1, 500);
  ASSERT_TRUE(waitUntilParked(run));
  std::lock_guard<std::mutex> lock(run->mutex);
  ASSERT_EQ(run->loadTicks.size(), 1u);
  EXPECT_EQ(run->loadTicks[0], kStartTick + 500);
  EXPECT_EQ(run->transmitTicks, std::vector<uint32_t>{kStartTick + 500});
}

// After a stop in any of the three sleeps of a cycle the loop returns at once and sends nothing
// more; the next run goes on from a fresh load.
TEST(MainLoopTest, StopInAnySleepEndsTheLoopWithoutAnotherTransmission) {
  for (int stopAt = 1; stopAt <= 4; ++stopAt) {
    SCOPED_TRACE(stopAt);
    LoopRun* run = startLoop(stopAt, 0, false);
    // A loop that went on past the stop would park in its next sleep.
    std::atomic<bool> returned{false};
    std::thread main([&returned] {
      KPXVexloExtensionMain(0);
      returned = true;
    });
    while (!returned.load() && !run->parked.load()) std::this_thread::yield();
    if (!returned.load()) {
      main.detach();
      FAIL() << "the loop went on after the stop";
    }
    main.join();
    EXPECT_EQ(run->host.callsTo<ObjectTransmitCall>().size(), static_cast<size_t>(stopAt));
    EXPECT_EQ(run->host.callsTo<ObjectInitCall>().size(), stopAt == 4 ? 2u : 1u);
    EXPECT_EQ(run->loopSleeps.load(), stopAt);
    platformSetClock(nullptr);
    delete run;
  }
}

}  // namespace
