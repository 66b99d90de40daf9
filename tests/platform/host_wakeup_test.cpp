// The reference host's wake-up: a sleep until the deadline unless another thread, or a signal
// handler, ends it; a signal while nobody is armed costs nothing and ends no later sleep.
#include "platform/host_wakeup.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#ifndef _WIN32
#include <pthread.h>
#include <signal.h>
#endif

namespace {
using Clock = std::chrono::steady_clock;

// Generous: the machine is shared, and only "at once" against "the whole deadline" is told apart.
const int64_t kLongMicros = 10000000;
const auto kSoon = std::chrono::seconds(5);

double secondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

struct Wakeup : ::testing::Test {
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(platformWakeupOpen(wakeup, error)) << error;
  }
  // The wait, armed or not, ends long before its deadline.
  void expectWaitEndsAtOnce() {
    Clock::time_point start = Clock::now();
    platformWakeupWait(wakeup, kLongMicros);
    EXPECT_LT(Clock::now() - start, kSoon);
  }
  // Armed now, nobody signalling: the wait runs to its deadline. Not early (a timer tick's
  // rounding aside); late only by what the machine's load adds.
  void expectArmedWaitRunsToDeadline() {
    platformWakeupArm(wakeup);
    Clock::time_point start = Clock::now();
    platformWakeupWait(wakeup, 200000);
    EXPECT_GE(secondsSince(start), 0.18);
  }
  PlatformWakeup wakeup;
};

TEST_F(Wakeup, SleepsUntilTheDeadlineWhenNobodySignals) {
  expectArmedWaitRunsToDeadline();
  EXPECT_FALSE(wakeup.armed.load());
}

TEST_F(Wakeup, ASignalAfterTheArmingEndsTheSleepAtOnce) {
  // The sleeper armed, then looked at its inputs; what arrived meanwhile signals before the wait.
  platformWakeupArm(wakeup);
  platformWakeupSignal(wakeup);
  expectWaitEndsAtOnce();
}

TEST_F(Wakeup, AnotherThreadEndsTheSleep) {
  platformWakeupArm(wakeup);
  std::thread signaller([this] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    platformWakeupSignal(wakeup);
  });
  expectWaitEndsAtOnce();
  signaller.join();
}

TEST_F(Wakeup, ASignalWhileNotArmedEndsNoLaterSleep) {
  platformWakeupSignal(wakeup);
  platformWakeupSignal(wakeup);
  expectArmedWaitRunsToDeadline();
}

TEST_F(Wakeup, ASleeperThatFoundWorkAfterAllIsNotWokenLater) {
  // Armed, then work found: disarmed without sleeping; a signal then is nobody's.
  platformWakeupArm(wakeup);
  platformWakeupDisarm(wakeup);
  platformWakeupSignal(wakeup);
  expectArmedWaitRunsToDeadline();
}

TEST_F(Wakeup, AStaleWakeUpEndsOneSleepOnly) {
  // Signalled after arming, but the sleeper went on without sleeping: the next sleep ends at once,
  // the one after runs to its deadline.
  platformWakeupArm(wakeup);
  platformWakeupSignal(wakeup);
  platformWakeupDisarm(wakeup);
  platformWakeupArm(wakeup);
  expectWaitEndsAtOnce();
  expectArmedWaitRunsToDeadline();
}

TEST_F(Wakeup, ManySignalsOfABurstCostOneWakeUp) {
  // Every signal after the first finds the sleeper disarmed: one system call for the burst.
  platformWakeupArm(wakeup);
  for (int i = 0; i < 1000; ++i) platformWakeupSignal(wakeup);
  EXPECT_FALSE(wakeup.armed.load());
  expectWaitEndsAtOnce();
  expectArmedWaitRunsToDeadline();
}

#ifndef _WIN32
PlatformWakeup* handlerWakeup = nullptr;

void onAlarm(int) {
  platformWakeupSignal(*handlerWakeup);
}

TEST_F(Wakeup, ASignalHandlerEndsTheSleep) {
  handlerWakeup = &wakeup;
  struct sigaction action = {};
  struct sigaction before = {};
  action.sa_handler = onAlarm;
  sigemptyset(&action.sa_mask);
  ASSERT_EQ(sigaction(SIGALRM, &action, &before), 0);
  platformWakeupArm(wakeup);
  // The handler runs on the other thread, so that the sleeper's wait is not interrupted by it:
  // only the wake-up can end it early.
  std::thread signaller([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    pthread_kill(pthread_self(), SIGALRM);
  });
  expectWaitEndsAtOnce();
  signaller.join();
  sigaction(SIGALRM, &before, nullptr);
}
#endif
}  // namespace
