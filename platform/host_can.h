// Raw CAN sockets (Linux's SocketCAN) for the reference host's live bus: every CAN adapter on Linux
// is such an interface. platform/posix implements it on Linux; platform/win32, and any system
// without SocketCAN, refuses every call. Only the host links this.
#pragma once

#include <cstdint>
#include <string>

#include "platform/host_socket.h"

// True where the system has SocketCAN at all (the kernel may still lack it: platformCanOpen says).
bool platformCanSupported();

struct PlatformCanFrame {
  uint32_t id = 0;  // 11 or 29 bits; of an error frame, its error class bits
  bool extended = false;
  bool fd = false;
  bool remote = false;
  bool error = false;   // an error frame that the interface reports
  uint8_t fdFlags = 0;  // of a CAN FD frame: 1 bit-rate switch, 2 error state indicator
  uint8_t length = 0;
  uint8_t data[64] = {};
  // When the kernel took the frame in, on the clock of platformCanClockMicros.
  int64_t stampMicros = 0;
};

// Now, on the clock of the kernel's receive timestamps (microseconds of the system's wall clock).
int64_t platformCanClockMicros();

// A raw CAN socket bound to `interface`: non-blocking, closed on exec; error frames of every class,
// kernel receive timestamps and the count of frames lost to a full receive buffer are on, the
// socket's own transmissions are not received, and CAN FD frames are on when the interface's MTU
// carries them (`fd`). Its receive buffer is asked for `receiveBuffer` bytes, past the system's
// limit where the process may (as root), else up to it. kPlatformNoSocket with one sentence in
// `error` when the kernel lacks CAN, the interface does not exist, is no CAN interface or is down.
// Closed with platformSocketClose.
PlatformSocket platformCanOpen(const std::string& interface, int receiveBuffer, bool& fd,
                               std::string& error);

enum {
  kPlatformCanFailed = -1,  // the frame was refused, or the call failed: `error` says why
  kPlatformCanDown = -2,    // the interface is down; the socket serves again once it is up
  kPlatformCanGone = -3     // the interface was removed: the socket is of no further use
};
// Up to `capacity` frames that wait, oldest first; 0 when none wait, or a kPlatformCan... failure.
// `lost` is the kernel's count of frames that this socket lost since it was opened, as it last
// told (it tells with the frames that follow a loss).
int platformCanReceive(PlatformSocket socket, PlatformCanFrame* frames, int capacity,
                       uint32_t& lost, std::string& error);
// 1 sent; 0 when the interface takes no frame now (its queue is full: try again soon); or a
// kPlatformCan... failure.
int platformCanSend(PlatformSocket socket, const PlatformCanFrame& frame, std::string& error);
