// Serial ports over termios. libserialport is not used: Debian's 0.1.1 does not open a port
// exclusively, and a second open of the same device must fail as it does on Windows.
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/platform.h"

static_assert(sizeof(termios) <= sizeof(PlatformSerialState::system),
              "the terminal settings are carried whole");

namespace {

constexpr uint32_t kNoInterval = 0xFFFFFFFFu;

// A waiting transfer looks this often whether its port has been closed under it.
constexpr int kCloseCheckMs = 50;

// Use word of a descriptor: the number of transfers in progress, and two flags. A close from
// another thread only marks it closing, which ends the transfers that wait on it; whoever leaves
// it last releases it, so that its number cannot be reused under a transfer.
constexpr uint32_t kClosing = 0x80000000u;
constexpr uint32_t kReleased = 0x40000000u;

// A descriptor keeps no timeouts, so they are held here by descriptor number; a descriptor at or
// above the limit is refused at open (EMFILE).
constexpr int kTrackedDescriptors = 1024;
struct DescriptorState {
  std::atomic<uint32_t> values[5];
  std::atomic<uint32_t> use;
};
DescriptorState descriptorStates[kTrackedDescriptors];

std::atomic<const char*> devicePaths[256];

struct BaudCode {
  uint32_t rate;
  speed_t code;
};
constexpr BaudCode kBaudCodes[] = {
    {50, B50},           {75, B75},           {110, B110},         {134, B134},
    {150, B150},         {200, B200},         {300, B300},         {600, B600},
    {1200, B1200},       {1800, B1800},       {2400, B2400},       {4800, B4800},
    {9600, B9600},       {19200, B19200},     {38400, B38400},     {57600, B57600},
    {115200, B115200},   {230400, B230400},   {460800, B460800},   {500000, B500000},
    {576000, B576000},   {921600, B921600},   {1000000, B1000000}, {1152000, B1152000},
    {1500000, B1500000}, {2000000, B2000000}, {3000000, B3000000}, {4000000, B4000000},
};

int descriptorOf(PlatformSerial device) {
  return static_cast<int>(device);
}

uint64_t nowMs() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<uint64_t>(now.tv_sec) * 1000u + static_cast<uint64_t>(now.tv_nsec) / 1000000u;
}

// Closes `fd` after a failure without losing the failure's errno.
PlatformSerial failOpen(int fd, int error) {
  close(fd);
  errno = error;
  return kPlatformInvalidSerial;
}

bool tracked(int fd) {
  return fd >= 0 && fd < kTrackedDescriptors;
}

uint32_t timeoutOf(int fd, int which) {
  return descriptorStates[fd].values[which].load(std::memory_order_relaxed);
}

void release(int fd) {
  uint32_t closing = kClosing;
  if (descriptorStates[fd].use.compare_exchange_strong(closing, kClosing | kReleased)) {
    ioctl(fd, TIOCNXCL);
    close(fd);
  }
}

bool closing(int fd) {
  return (descriptorStates[fd].use.load() & kClosing) != 0;
}

void endUse(int fd) {
  if (descriptorStates[fd].use.fetch_sub(1) - 1 == kClosing) release(fd);
}

bool beginUse(int fd) {
  if ((descriptorStates[fd].use.fetch_add(1) & kClosing) == 0) return true;
  endUse(fd);
  return false;
}

// Moves up to `count` bytes with Win32 timeout rules: the total timeout (multiplier * count +
// constant) runs from the call's start; the interval timeout runs between bytes once one has
// arrived; all zero waits for the whole count.
int transferInUse(int fd, unsigned char* bytes, uint32_t count, uint32_t* transferred,
                  bool reading) {
  const uint32_t interval = reading ? timeoutOf(fd, 0) : 0;
  const uint64_t total = static_cast<uint64_t>(timeoutOf(fd, reading ? 1 : 3)) * count +
                         timeoutOf(fd, reading ? 2 : 4);
  const bool returnAtOnce = reading && interval == kNoInterval && total == 0;
  const uint64_t start = nowMs();
  uint64_t lastByte = start;
  uint32_t moved = 0;
  while (moved < count) {
    const ssize_t result =
        reading ? read(fd, bytes + moved, count - moved) : write(fd, bytes + moved, count - moved);
    if (result > 0) {
      moved += static_cast<uint32_t>(result);
      lastByte = nowMs();
      continue;
    }
    if (result == 0) {
      // End of file on a terminal: the other side hung up.
      errno = EIO;
      *transferred = moved;
      return 0;
    }
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) {
      *transferred = moved;
      return 0;
    }
    if (returnAtOnce) break;
    int wait = -1;
    const uint64_t now = nowMs();
    if (total > 0) {
      if (now - start >= total) break;
      wait = static_cast<int>(total - (now - start));
    }
    if (interval != 0 && interval != kNoInterval && moved > 0) {
      if (now - lastByte >= interval) break;
      const int left = static_cast<int>(interval - (now - lastByte));
      if (wait < 0 || left < wait) wait = left;
    }
    // Without a timeout (all zero) only a hang-up or a close ends the wait for a silent peer.
    if (wait < 0 || wait > kCloseCheckMs) wait = kCloseCheckMs;
    pollfd watch = {fd, static_cast<short>(reading ? POLLIN : POLLOUT), 0};
    if (poll(&watch, 1, wait) < 0 && errno != EINTR) {
      *transferred = moved;
      return 0;
    }
    if (closing(fd)) {
      errno = ECANCELED;
      *transferred = moved;
      return 0;
    }
  }
  *transferred = moved;
  return 1;
}

int transfer(PlatformSerial device, unsigned char* bytes, uint32_t count, uint32_t* transferred,
             bool reading) {
  const int fd = descriptorOf(device);
  *transferred = 0;
  if (!tracked(fd)) {
    errno = EBADF;
    return 0;
  }
  if (!beginUse(fd)) {
    errno = ECANCELED;
    return 0;
  }
  const int result = transferInUse(fd, bytes, count, transferred, reading);
  const int error = errno;
  endUse(fd);
  errno = error;
  return result;
}

}  // namespace

void platformSerialSetDevicePath(int32_t port, const char* path) {
  if (port >= 1 && port <= 255) devicePaths[port].store(path);
}

PlatformSerial platformSerialOpen(int32_t port) {
  if (port < 1 || port > 255) {
    errno = ENOENT;
    return kPlatformInvalidSerial;
  }
  char defaultPath[32];
  const char* path = devicePaths[port].load();
  if (path == nullptr) {
    // Numbered as Wine maps COM<n>.
    std::snprintf(defaultPath, sizeof defaultPath, "/dev/ttyS%d", static_cast<int>(port - 1));
    path = defaultPath;
  }
  const int fd = open(path, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return kPlatformInvalidSerial;
  if (!tracked(fd)) return failOpen(fd, EMFILE);
  // TIOCEXCL refuses later opens except to privileged processes; flock refuses those too.
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) return failOpen(fd, errno == EWOULDBLOCK ? EBUSY : errno);
  if (ioctl(fd, TIOCEXCL) != 0) return failOpen(fd, errno);
  termios settings;
  if (tcgetattr(fd, &settings) != 0) return failOpen(fd, errno);
  // Binary transfers, as a Windows serial device always has them.
  cfmakeraw(&settings);
  settings.c_cflag |= CLOCAL | CREAD;
  settings.c_cc[VMIN] = 1;
  settings.c_cc[VTIME] = 0;
  if (tcsetattr(fd, TCSANOW, &settings) != 0) return failOpen(fd, errno);
  for (auto& value : descriptorStates[fd].values) value.store(0, std::memory_order_relaxed);
  descriptorStates[fd].use.store(0);
  return static_cast<PlatformSerial>(fd);
}

void platformSerialClose(PlatformSerial device) {
  const int fd = descriptorOf(device);
  if (!tracked(fd)) return;
  const uint32_t use = descriptorStates[fd].use.fetch_or(kClosing);
  if ((use & kClosing) == 0 && (use & ~(kClosing | kReleased)) == 0) release(fd);
}

int platformSerialGetState(PlatformSerial device, PlatformSerialState* state) {
  termios settings;
  if (tcgetattr(descriptorOf(device), &settings) != 0) return 0;
  const speed_t speed = cfgetospeed(&settings);
  state->baudRate = 0;
  for (const BaudCode& baud : kBaudCodes) {
    if (baud.code == speed) state->baudRate = baud.rate;
  }
  switch (settings.c_cflag & CSIZE) {
    case CS5:
      state->byteSize = 5;
      break;
    case CS6:
      state->byteSize = 6;
      break;
    case CS7:
      state->byteSize = 7;
      break;
    default:
      state->byteSize = 8;
      break;
  }
  const bool odd = (settings.c_cflag & PARODD) != 0;
  if (!(settings.c_cflag & PARENB)) {
    state->parity = 0;
  } else if (settings.c_cflag & CMSPAR) {
    state->parity = odd ? 3 : 4;
  } else {
    state->parity = odd ? 1 : 2;
  }
  state->stopBits = (settings.c_cflag & CSTOPB) ? (state->byteSize == 5 ? 1 : 2) : 0;
  state->rtsControl = (settings.c_cflag & CRTSCTS) ? 2 : 1;
  // termios has no flow-control limits.
  state->xonLimit = 0;
  state->xoffLimit = 0;
  state->xonChar = settings.c_cc[VSTART];
  state->xoffChar = settings.c_cc[VSTOP];
  std::memcpy(state->system, &settings, sizeof settings);
  return 1;
}

int platformSerialSetState(PlatformSerial device, const PlatformSerialState* state) {
  termios settings;
  std::memcpy(&settings, state->system, sizeof settings);
  speed_t speed = 0;
  bool known = false;
  for (const BaudCode& baud : kBaudCodes) {
    if (baud.rate == state->baudRate) {
      speed = baud.code;
      known = true;
    }
  }
  // Codes the Windows driver refuses are refused here with the same kind of error.
  if (!known || state->byteSize < 5 || state->byteSize > 8 || state->parity > 4 ||
      state->stopBits > 2 || state->rtsControl > 3) {
    errno = EINVAL;
    return 0;
  }
  static constexpr tcflag_t kSizes[] = {CS5, CS6, CS7, CS8};
  settings.c_cflag &= ~(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS);
  settings.c_cflag |= kSizes[state->byteSize - 5];
  if (state->parity != 0) settings.c_cflag |= PARENB;
  if (state->parity == 1 || state->parity == 3) settings.c_cflag |= PARODD;
  if (state->parity >= 3) settings.c_cflag |= CMSPAR;
  // One and a half stop bits is what the UART sends for CSTOPB with 5 data bits.
  if (state->stopBits != 0) settings.c_cflag |= CSTOPB;
  if (state->rtsControl == 2) settings.c_cflag |= CRTSCTS;
  settings.c_cc[VSTART] = state->xonChar;
  settings.c_cc[VSTOP] = state->xoffChar;
  if (cfsetispeed(&settings, speed) != 0 || cfsetospeed(&settings, speed) != 0) return 0;
  return tcsetattr(descriptorOf(device), TCSANOW, &settings) == 0 ? 1 : 0;
}

int platformSerialGetTimeouts(PlatformSerial device, PlatformSerialTimeouts* timeouts) {
  const int fd = descriptorOf(device);
  if (!tracked(fd)) {
    errno = EBADF;
    return 0;
  }
  timeouts->readInterval = timeoutOf(fd, 0);
  timeouts->readTotalMultiplier = timeoutOf(fd, 1);
  timeouts->readTotalConstant = timeoutOf(fd, 2);
  timeouts->writeTotalMultiplier = timeoutOf(fd, 3);
  timeouts->writeTotalConstant = timeoutOf(fd, 4);
  return 1;
}

int platformSerialSetTimeouts(PlatformSerial device, const PlatformSerialTimeouts* timeouts) {
  const int fd = descriptorOf(device);
  if (!tracked(fd)) {
    errno = EBADF;
    return 0;
  }
  const uint32_t values[5] = {timeouts->readInterval, timeouts->readTotalMultiplier,
                              timeouts->readTotalConstant, timeouts->writeTotalMultiplier,
                              timeouts->writeTotalConstant};
  for (int i = 0; i < 5; ++i) descriptorStates[fd].values[i].store(values[i]);
  return 1;
}

int platformSerialRead(PlatformSerial device, void* buffer, uint32_t count, uint32_t* transferred) {
  return transfer(device, static_cast<unsigned char*>(buffer), count, transferred, true);
}

int platformSerialWrite(PlatformSerial device, const void* data, uint32_t count,
                        uint32_t* transferred) {
  // write() does not change the bytes; the cast only shares the loop with read().
  return transfer(device, static_cast<unsigned char*>(const_cast<void*>(data)), count, transferred,
                  false);
}
