// Two host threads deliver events while a third arms the gate and waits for it, round after
// round. Built and run under ThreadSanitizer as well.
//
// Why there is no data race: the only module state that the threads share is startDelay and
// startDeadline, both std::atomic words (relaxed is enough: nothing is published through them).
// The handlers write thread-local flags only; the hooks are set before the threads start and only
// read afterwards; the fake clock is made of atomics. The test's own phase word is sequentially
// consistent, which orders each test thread's view of the arming against its events.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "tests/shell/shell_fixture.h"
#include "vexlo/start_delay.h"

namespace {

thread_local bool handlerRan = false;

// Arming comes before armed: a call that sees only the arming phase may find either gate.
enum Phase : uint32_t { kArming = 0, kArmed = 1, kWaiting = 2, kOpen = 3 };

uint32_t phaseOf(uint32_t round, Phase phase) {
  return round << 2 | phase;
}

class StartGateConcurrencyTest : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    userHooks.message = [](MessageRecord*) { handlerRan = true; };
    userHooks.keyPress = [](uint16_t, int, int) { handlerRan = true; };
    userHooks.processMs = [](int32_t) { handlerRan = true; };
    userHooks.processGUI = [] { handlerRan = true; };
    userHooks.errorFrame = [](int32_t, int32_t, int32_t, int32_t) { handlerRan = true; };
    userHooks.errorState = [](int32_t, int32_t, int32_t, int32_t) { handlerRan = true; };
    userHooks.started = [this] { ++startedCalls; };
    userHooks.main = [this] { ++mainCalls; };
    // Time moves only while the gate waits; yielding lets the event threads run meanwhile.
    fakeClock.onSleep = [](uint32_t) { std::this_thread::yield(); };
  }

  // Delivers events until told to stop. A call counts only when the phase was the same before
  // and after it: then the whole call saw the gate armed (must drop) or open (must pass).
  void deliverEvents(int thread) {
    const int first = thread * 3;
    for (unsigned n = 0; !stop.load(); ++n) {
      const uint32_t before = phase.load();
      handlerRan = false;
      kDroppingEntries[first + n % 3].call();
      if (phase.load() != before) continue;
      if ((before & 3) == kArmed) {
        ++armedCalls[thread];
        if (handlerRan) ++passedWhileArmed;
      } else if ((before & 3) == kOpen) {
        ++openCalls[thread];
        if (!handlerRan) ++droppedWhileOpen;
      }
    }
  }

  bool bothDelivered(std::atomic<int> (&calls)[2], int atLeast) {
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (calls[0].load() < atLeast || calls[1].load() < atLeast) {
      if (std::chrono::steady_clock::now() > giveUp) return false;
      std::this_thread::yield();
    }
    return true;
  }

  std::atomic<uint32_t> phase{0};
  std::atomic<bool> stop{false};
  std::atomic<int> armedCalls[2] = {}, openCalls[2] = {};
  std::atomic<int> passedWhileArmed{0}, droppedWhileOpen{0};
  std::atomic<int> startedCalls{0}, mainCalls{0};
};

TEST_F(StartGateConcurrencyTest, EventsDropWhileArmedAndPassAfterEachWait) {
  constexpr uint32_t kRounds = 20;
  constexpr int kCallsPerPhase = 50;
  std::thread events0([this] { deliverEvents(0); });
  std::thread events1([this] { deliverEvents(1); });
  bool delivered = true;
  std::thread starter([&] {
    for (uint32_t round = 1; round <= kRounds && delivered; ++round) {
      for (auto& c : armedCalls) c = 0;
      for (auto& c : openCalls) c = 0;
      phase = phaseOf(round, kArming);
      setStartDelay(static_cast<int32_t>(100 + round));
      KPXVexloExtensionBeforeStarted();
      phase = phaseOf(round, kArmed);
      delivered = bothDelivered(armedCalls, kCallsPerPhase);
      phase = phaseOf(round, kWaiting);
      if (round % 2 == 0) {
        KPXVexloExtensionStarted();
      } else {
        KPXVexloExtensionMain(0);
      }
      phase = phaseOf(round, kOpen);
      delivered = delivered && bothDelivered(openCalls, kCallsPerPhase);
    }
    stop = true;
  });
  starter.join();
  events0.join();
  events1.join();

  EXPECT_TRUE(delivered) << "the event threads made no progress";
  EXPECT_EQ(passedWhileArmed.load(), 0);
  EXPECT_EQ(droppedWhileOpen.load(), 0);
  EXPECT_EQ(startedCalls.load(), static_cast<int>(kRounds / 2));
  EXPECT_EQ(mainCalls.load(), static_cast<int>(kRounds - kRounds / 2));
}

TEST_F(StartGateConcurrencyTest, StartedAndMainWaitingOnTwoThreadsBothEnd) {
  setStartDelay(300);
  KPXVexloExtensionBeforeStarted();
  std::thread started([] { KPXVexloExtensionStarted(); });
  std::thread main([] { KPXVexloExtensionMain(0); });
  started.join();
  main.join();
  EXPECT_EQ(startedCalls.load(), 1);
  EXPECT_EQ(mainCalls.load(), 1);
  EXPECT_EQ(vexlo::startDeadline.load(), 0u);
  EXPECT_GE(fakeClock.tick.load() - kStartTick, 300u);
}

}  // namespace
