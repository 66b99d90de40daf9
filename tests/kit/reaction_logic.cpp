// Answers every request (identifier 0x100: byte 0 the delay in ms, bytes 1 and 2 a sequence
// number) with identifier 0x200 and the sequence number, once the delay has passed since the
// request arrived. The main thread sleeps until the next answer is due, but never longer than the
// shortest delay a request may ask for, so that it sees every request in time.
#include <mutex>
#include <vector>

#include "vexlo.h"

namespace {
constexpr uint32_t kShortestDelayMs = 5;

struct Pending {
  uint32_t dueTick;
  MessageRecord answer;
};
std::mutex pendingLock;
std::vector<Pending> pending;
}  // namespace

void userMessage(MessageRecord* message) {
  if (message->Id != 0x100 || message->DataLength < 3) return;
  Pending request = {};
  request.dueTick = vexloTickCount() + message->Data[0];
  request.answer.Network = message->Network;
  request.answer.Id = 0x200;
  request.answer.DataLength = 2;
  request.answer.Data[0] = message->Data[1];
  request.answer.Data[1] = message->Data[2];
  std::lock_guard<std::mutex> lock(pendingLock);
  pending.push_back(request);
}

void userMain(void) {
  while (!vexloStopRequested()) {
    const uint32_t now = vexloTickCount();
    uint32_t sleepMs = kShortestDelayMs;
    {
      std::lock_guard<std::mutex> lock(pendingLock);
      for (size_t i = 0; i < pending.size();) {
        const int32_t dueIn = static_cast<int32_t>(pending[i].dueTick - now);
        if (dueIn <= 0) {
          transmitMessage(&pending[i].answer);
          pending.erase(pending.begin() + static_cast<long>(i));
          continue;
        }
        if (static_cast<uint32_t>(dueIn) < sleepMs) sleepMs = static_cast<uint32_t>(dueIn);
        ++i;
      }
    }
    vexloSleep(sleepMs);
  }
}
