#include "platform/host_can.h"

// Windows has no SocketCAN: an adapter there is reached through a socketcand server beside it.
namespace {
const char kNoSocketCan[] =
    "SocketCAN exists on Linux only; on Windows join a socketcand server beside the adapter "
    "(--connect)";
}  // namespace

bool platformCanSupported() {
  return false;
}

int64_t platformCanClockMicros() {
  return 0;
}

PlatformSocket platformCanOpen(const std::string&, int, bool& fd, std::string& error) {
  fd = false;
  error = kNoSocketCan;
  return kPlatformNoSocket;
}

int platformCanReceive(PlatformSocket, PlatformCanFrame*, int, uint32_t&, std::string& error) {
  error = kNoSocketCan;
  return kPlatformCanGone;
}

int platformCanSend(PlatformSocket, const PlatformCanFrame&, std::string& error) {
  error = kNoSocketCan;
  return kPlatformCanGone;
}
