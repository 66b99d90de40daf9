// The serial-port operations against a real device: one end of a socat pseudo-terminal pair
// (run_with_pty.sh), with this test reading and writing the other end as the peer.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#if defined(_WIN32)
#include <windows.h>
#else
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>
#endif

#include "host/host_services.h"
#include "platform/platform.h"
#include "tests/support/host_double.h"
#include "vexlo/ports.h"

namespace {

using Clock = std::chrono::steady_clock;

long msSince(Clock::time_point start) {
  return static_cast<long>(
      std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
}

const char* environment(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

int32_t testPort() {
  return std::atoi(environment("VEXLO_TEST_COM_PORT"));
}

// The other end of the pair, reached without the module's code.
struct Peer {
#if defined(_WIN32)
  HANDLE handle = INVALID_HANDLE_VALUE;
  bool open() {
    wchar_t name[20];
    wsprintfW(name, L"\\\\.\\COM%d", testPort() + 1);
    handle = CreateFileW(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
    COMMTIMEOUTS timeouts = {0, 0, 20, 0, 1000};
    return handle != INVALID_HANDLE_VALUE && SetCommTimeouts(handle, &timeouts);
  }
  void close() {
    if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
    handle = INVALID_HANDLE_VALUE;
  }
  void write(const std::string& bytes) {
    DWORD written = 0;
    WriteFile(handle, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  }
  // Up to `count` bytes, waiting at most about `timeoutMs`.
  std::string read(size_t count, int timeoutMs) {
    std::string bytes;
    const Clock::time_point start = Clock::now();
    while (bytes.size() < count && msSince(start) < timeoutMs) {
      char chunk[256];
      DWORD got = 0;
      if (!ReadFile(handle, chunk, static_cast<DWORD>(std::min(count - bytes.size(), sizeof chunk)),
                    &got, nullptr))
        break;
      bytes.append(chunk, got);
    }
    return bytes;
  }
#else
  int fd = -1;
  bool open() {
    fd = ::open(environment("VEXLO_TEST_PTY_PEER"), O_RDWR | O_NOCTTY | O_NONBLOCK);
    return fd >= 0;
  }
  void close() {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
  void write(const std::string& bytes) {
    ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  std::string read(size_t count, int timeoutMs) {
    std::string bytes;
    const Clock::time_point start = Clock::now();
    while (bytes.size() < count) {
      const long left = timeoutMs - msSince(start);
      if (left <= 0) break;
      pollfd watch = {fd, POLLIN, 0};
      if (poll(&watch, 1, static_cast<int>(left)) <= 0) break;
      char chunk[256];
      const ssize_t got = ::read(fd, chunk, std::min(count - bytes.size(), sizeof chunk));
      if (got <= 0) break;
      bytes.append(chunk, static_cast<size_t>(got));
    }
    return bytes;
  }
#endif
};

struct HookLog {
  std::vector<std::string> events;
} hookLog;

void onSend(int32_t port, const void* data, uint32_t count) {
  hookLog.events.push_back("send " + std::to_string(port) + " " +
                           std::string(static_cast<const char*>(data), count) + " " +
                           std::to_string(count));
}
void onReceive(int32_t port, void*, uint32_t count) {
  hookLog.events.push_back("receive " + std::to_string(port) + " " + std::to_string(count));
}
void onError(int32_t port, int32_t kind) {
  hookLog.events.push_back("error " + std::to_string(port) + " " + std::to_string(kind));
}

class SerialPty : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_GT(port, 0) << "run through run_with_pty.sh";
    vexlo::storeHostServices(host.context(), &host.table);
#if !defined(_WIN32)
    platformSerialSetDevicePath(port, environment("VEXLO_TEST_PTY_DEVICE"));
#endif
    ASSERT_TRUE(peer.open());
    hookLog.events.clear();
  }
  void TearDown() override {
    KPX_RS232OnSend = nullptr;
    KPX_RS232OnReceive = nullptr;
    KPX_RS232OnError = nullptr;
    KPX_RS232CloseAll();
    peer.close();
  }

  // Opened and configured 115200 8N1, with bytes left over by earlier tests read away.
  void openConfigured(uint32_t timeoutMs) {
    ASSERT_EQ(KPX_RS232Open(port), 1) << host.printed();
    ASSERT_EQ(KPX_RS232Config(port, 115200, 8, 0, 0), 1) << host.printed();
    char stale[256];
    do {
      std::memset(stale, 0, sizeof stale);
      ASSERT_EQ(KPX_RS232Receive(port, stale, sizeof stale), 1);
    } while (stale[0] != 0);
    peer.read(4096, 50);
    ASSERT_EQ(KPX_RS232ConfigTimeout(port, 115200, 8, 0, 0, timeoutMs), 1) << host.printed();
    ASSERT_EQ(host.printed(), "");
  }

  const int32_t port = testPort();
  HostDouble host;
  Peer peer;
};

TEST_F(SerialPty, SendsBytesThatThePeerReceivesAndReceivesWhatItSends) {
  openConfigured(1000);
  ASSERT_EQ(KPX_RS232Send(port, "hello\0serial", 12), 1);
  EXPECT_EQ(peer.read(12, 2000), std::string("hello\0serial", 12));
  ASSERT_EQ(KPX_RS232Write(port, "\x01\xff", 2), 1);
  EXPECT_EQ(peer.read(2, 2000), "\x01\xff");

  peer.write("world!");
  char buffer[7];
  std::memset(buffer, '#', sizeof buffer);
  ASSERT_EQ(KPX_RS232Receive(port, buffer, 6), 1);
  // The whole count arrived: no terminator is added.
  EXPECT_EQ(std::string(buffer, 7), "world!#");
  EXPECT_EQ(host.printed(), "");
}

TEST_F(SerialPty, WriteByteSendsTheLowEightBits) {
  openConfigured(1000);
  ASSERT_EQ(KPX_RS232WriteByte(port, 0x141), 1);
  ASSERT_EQ(KPX_RS232WriteByte(port, -1), 1);
  EXPECT_EQ(peer.read(16, 500), "\x41\xff");
}

TEST_F(SerialPty, AReadThatTimesOutKeepsWhatArrivedAndEndsItWithZero) {
  openConfigured(300);
  peer.write("ab");
  char buffer[8];
  std::memset(buffer, '#', sizeof buffer);
  const Clock::time_point start = Clock::now();
  ASSERT_EQ(KPX_RS232Receive(port, buffer, 6), 1);
  const long elapsed = msSince(start);
  EXPECT_EQ(std::string(buffer, 8), std::string("ab\0#####", 8));
  EXPECT_GE(elapsed, 280);
  EXPECT_LT(elapsed, 2000);

  std::memset(buffer, '#', sizeof buffer);
  ASSERT_EQ(KPX_RS232Receive(port, buffer, 6), 1);
  EXPECT_EQ(std::string(buffer, 2), std::string("\0#", 2));
  EXPECT_EQ(host.printed(), "");
}

TEST_F(SerialPty, ConfigLeavesATenMillisecondTimeout) {
  openConfigured(1000);
  ASSERT_EQ(KPX_RS232Config(port, 115200, 8, 0, 0), 1);
  char buffer[4] = {'#', '#', '#', '#'};
  const Clock::time_point start = Clock::now();
  ASSERT_EQ(KPX_RS232Receive(port, buffer, 4), 1);
  const long elapsed = msSince(start);
  EXPECT_EQ(buffer[0], 0);
  EXPECT_GE(elapsed, 8);
  EXPECT_LT(elapsed, 500);
}

TEST_F(SerialPty, TimeoutZeroWaitsForTheWholeCount) {
  openConfigured(0);
  std::thread latePeer([this] {
    peer.write("abc");
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    peer.write("def");
  });
  char buffer[7];
  std::memset(buffer, '#', sizeof buffer);
  const Clock::time_point start = Clock::now();
  const int32_t result = KPX_RS232Receive(port, buffer, 6);
  const long elapsed = msSince(start);
  latePeer.join();
  EXPECT_EQ(result, 1);
  EXPECT_EQ(std::string(buffer, 7), "abcdef#");
  EXPECT_GE(elapsed, 350);
}

TEST_F(SerialPty, HooksGetThePortAndTheRequestedCount) {
  openConfigured(200);
  KPX_RS232OnSend = onSend;
  KPX_RS232OnReceive = onReceive;
  KPX_RS232OnError = onError;
  ASSERT_EQ(KPX_RS232Send(port, "xyz", 3), 1);
  ASSERT_EQ(KPX_RS232WriteByte(port, 0x341), 1);
  peer.write("12");
  char buffer[9];
  ASSERT_EQ(KPX_RS232Receive(port, buffer, 8), 1);
  const std::string p = std::to_string(port);
  EXPECT_EQ(hookLog.events, (std::vector<std::string>{"send " + p + " xyz 3", "send " + p + " A 1",
                                                      "receive " + p + " 8"}));
}

TEST_F(SerialPty, CloseTwiceReportsTheSecond) {
  openConfigured(10);
  EXPECT_EQ(KPX_RS232Close(port), 1);
  EXPECT_EQ(host.printed(), "");
  EXPECT_EQ(KPX_RS232Close(port), 0);
  EXPECT_EQ(host.printed(),
            "KPX_RS232Close port number " + std::to_string(port) + " was not opened\n");
  // Closed means released: the device can be opened again.
  EXPECT_EQ(KPX_RS232Open(port), 1);
}

TEST_F(SerialPty, HandshakeModesOtherThanRtsChangeNothingAndRtsKeepsThePortUsable) {
  openConfigured(500);
  EXPECT_EQ(KPX_RS232SetHandshake(port, 0, 1, 2, 3, 4), 1);
  EXPECT_EQ(KPX_RS232SetHandshake(port, 128, 100, 200, 0x11, 0x13), 1);
  EXPECT_EQ(host.printed(), "");
  ASSERT_EQ(KPX_RS232Send(port, "ok", 2), 1);
  EXPECT_EQ(peer.read(2, 1000), "ok");
}

TEST_F(SerialPty, AConfigurationTheDeviceRefusesIsReportedAndClosesThePort) {
  openConfigured(10);
  // Nine data bits: no serial device takes them.
  EXPECT_EQ(KPX_RS232Config(port, 115200, 9, 0, 0), 0);
  const uint32_t code = platformLastError();
  VexloWChar text[1024];
  ASSERT_GT(platformErrorText(code, text, 1024), 0);
  EXPECT_EQ(host.printed(), "KPX_RS232Config failed with error " + std::to_string(code) + ": " +
                                utf8(toU16(text)) + "\n");
  host.clear();
  EXPECT_EQ(KPX_RS232Send(port, "a", 1), 0);
  EXPECT_EQ(host.printed(),
            "KPX_RS232Send port number " + std::to_string(port) + " was not opened\n");
  // The device was released with the entry.
  EXPECT_EQ(KPX_RS232Open(port), 1);
}

TEST_F(SerialPty, ClosingAllLeavesEveryPortNotOpen) {
  openConfigured(10);
  KPX_RS232CloseAll();
  EXPECT_EQ(KPX_RS232Receive(port, nullptr, 0), 0);
  EXPECT_EQ(host.printed(),
            "KPX_RS232Receive port number " + std::to_string(port) + " was not opened\n");
}

#if !defined(_WIN32)
// Wine lets a second open of a pseudo-terminal through, so this holds off Windows only.
TEST_F(SerialPty, ASecondOpenOfTheSameDeviceFailsAndForgetsThePort) {
  openConfigured(10);
  EXPECT_EQ(KPX_RS232Open(port), 0);
  const uint32_t code = platformLastError();
  EXPECT_EQ(code, 16u);  // EBUSY
  VexloWChar text[1024];
  ASSERT_GT(platformErrorText(code, text, 1024), 0);
  EXPECT_EQ(host.printed(), "KPX_RS232Open failed with error 16: " + utf8(toU16(text)) + "\n");
  host.clear();
  EXPECT_EQ(KPX_RS232Send(port, "a", 1), 0);
  EXPECT_EQ(host.printed(),
            "KPX_RS232Send port number " + std::to_string(port) + " was not opened\n");
  EXPECT_EQ(KPX_RS232Open(port), 1);
}

TEST_F(SerialPty, AnotherPortNamingTheSameDeviceCannotOpenIt) {
  openConfigured(10);
  platformSerialSetDevicePath(port + 1, environment("VEXLO_TEST_PTY_DEVICE"));
  EXPECT_EQ(KPX_RS232Open(port + 1), 0);
  platformSerialSetDevicePath(port + 1, nullptr);
  EXPECT_EQ(platformLastError(), 16u);
  // The first port is still open and works.
  ASSERT_EQ(KPX_RS232Send(port, "z", 1), 1);
  EXPECT_EQ(peer.read(1, 1000), "z");
}

TEST_F(SerialPty, LineParametersReachTheDevice) {
  // A pseudo-terminal keeps speed, stop bits and RTS handshake; it forces 8 bits, no parity.
  const PlatformSerial device = platformSerialOpen(port);
  ASSERT_NE(device, kPlatformInvalidSerial);
  struct Case {
    uint32_t baud;
    uint8_t stopBits, rtsControl;
  } cases[] = {{9600, 0, 1}, {115200, 2, 2}, {57600, 0, 2}, {1200, 2, 1}};
  for (const Case& c : cases) {
    PlatformSerialState state;
    ASSERT_EQ(platformSerialGetState(device, &state), 1);
    state.baudRate = c.baud;
    state.stopBits = c.stopBits;
    state.rtsControl = c.rtsControl;
    ASSERT_EQ(platformSerialSetState(device, &state), 1);
    PlatformSerialState back;
    ASSERT_EQ(platformSerialGetState(device, &back), 1);
    EXPECT_EQ(back.baudRate, c.baud);
    EXPECT_EQ(back.stopBits, c.stopBits);
    EXPECT_EQ(back.rtsControl, c.rtsControl);
  }
  PlatformSerialState state;
  ASSERT_EQ(platformSerialGetState(device, &state), 1);
  state.baudRate = 12345;
  EXPECT_EQ(platformSerialSetState(device, &state), 0);
  EXPECT_EQ(platformLastError(), 22u);  // EINVAL
  platformSerialClose(device);
}

// Registered on its own: it ends the socat pair.
TEST_F(SerialPty, PeerGoneFailuresAreReportedAndTheErrorHookGetsTheKind) {
  openConfigured(200);
  KPX_RS232OnError = onError;
  std::FILE* stop = std::fopen(environment("VEXLO_TEST_STOP_FILE"), "w");
  ASSERT_NE(stop, nullptr);
  std::fclose(stop);
  const Clock::time_point start = Clock::now();
  while (KPX_RS232WriteByte(port, 'x') == 1 && msSince(start) < 5000) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  VexloWChar text[1024];
  ASSERT_GT(platformErrorText(5, text, 1024), 0);
  const std::string eio = ": " + utf8(toU16(text)) + "\n";
  EXPECT_EQ(host.printed(), "KPX_RS232Send failed with error 5" + eio);
  host.clear();
  char buffer[4];
  EXPECT_EQ(KPX_RS232Receive(port, buffer, 4), 0);
  EXPECT_EQ(host.printed(), "KPX_RS232Receive failed with error 5" + eio);
  const std::string p = std::to_string(port);
  EXPECT_EQ(hookLog.events, (std::vector<std::string>{"error " + p + " 1", "error " + p + " 2"}));
  // A failed transfer leaves the port open.
  EXPECT_EQ(KPX_RS232Close(port), 1);
}
#endif

}  // namespace
