// The serial-port operations against a real device: one end of a socat pseudo-terminal pair
// (run_with_pty.sh), with this test reading and writing the other end as the peer.
#include <gtest/gtest.h>

#include <cerrno>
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
    writeAll(bytes, 2000);
  }
  // As much of `bytes` as the port takes within about `timeoutMs`; returns the count written.
  size_t writeAll(const std::string& bytes, int timeoutMs) {
    size_t done = 0;
    const Clock::time_point start = Clock::now();
    while (done < bytes.size() && msSince(start) < timeoutMs) {
      DWORD written = 0;
      if (!WriteFile(handle, bytes.data() + done, static_cast<DWORD>(bytes.size() - done), &written,
                     nullptr))
        break;
      done += written;
    }
    return done;
  }
  // Up to `count` bytes, waiting at most about `timeoutMs`.
  std::string read(size_t count, int timeoutMs) {
    std::string bytes;
    const Clock::time_point start = Clock::now();
    while (bytes.size() < count && msSince(start) < timeoutMs) {
      char chunk[4096];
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
    ASSERT_EQ(writeAll(bytes, 2000), bytes.size());
  }
  size_t writeAll(const std::string& bytes, int timeoutMs) {
    size_t done = 0;
    const Clock::time_point start = Clock::now();
    while (done < bytes.size()) {
      const long left = timeoutMs - msSince(start);
      if (left <= 0) break;
      pollfd watch = {fd, POLLOUT, 0};
      if (poll(&watch, 1, static_cast<int>(left)) <= 0) break;
      const ssize_t written = ::write(fd, bytes.data() + done, bytes.size() - done);
      if (written < 0 && errno != EAGAIN) break;
      if (written > 0) done += static_cast<size_t>(written);
    }
    return done;
  }
  std::string read(size_t count, int timeoutMs) {
    std::string bytes;
    const Clock::time_point start = Clock::now();
    while (bytes.size() < count) {
      const long left = timeoutMs - msSince(start);
      if (left <= 0) break;
      pollfd watch = {fd, POLLIN, 0};
      if (poll(&watch, 1, static_cast<int>(left)) <= 0) break;
      char chunk[4096];
      const ssize_t got = ::read(fd, chunk, std::min(count - bytes.size(), sizeof chunk));
      if (got <= 0) break;
      bytes.append(chunk, static_cast<size_t>(got));
    }
    return bytes;
  }
#endif
  // Everything that arrives until the line has been quiet for `quietMs`.
  std::string drain(int quietMs) {
    std::string bytes;
    for (std::string chunk; !(chunk = read(1 << 16, quietMs)).empty();) bytes += chunk;
    return bytes;
  }
};

// Every byte value, in an order that a lost, doubled or swapped block would break.
std::string pattern(size_t size, unsigned seed) {
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 31 + i / 251 + seed) & 0xff);
  return bytes;
}

// Empty when equal, else where they first part, so that a failure does not print a megabyte.
std::string difference(const std::string& got, const std::string& wanted) {
  if (got == wanted) return "";
  size_t at = 0;
  while (at < got.size() && at < wanted.size() && got[at] == wanted[at]) ++at;
  return "got " + std::to_string(got.size()) + " bytes, wanted " + std::to_string(wanted.size()) +
         ", first difference at " + std::to_string(at);
}

std::string systemFailure(const char* operation, uint32_t code) {
  VexloWChar text[1024];
  if (platformErrorText(code, text, 1024) == 0) return "(no text for " + std::to_string(code) + ")";
  return std::string(operation) + " failed with error " + std::to_string(code) + ": " +
         utf8(toU16(text)) + "\n";
}

// A file that the runner script watches, named by an environment variable; under Wine the
// script's paths are reached through drive Z:.
std::string hostPath(std::string path) {
#if defined(_WIN32)
  for (char& c : path) {
    if (c == '/') c = '\\';
  }
  path = "Z:" + path;
#endif
  return path;
}

bool touch(const char* variable) {
  std::FILE* file = std::fopen(hostPath(environment(variable)).c_str(), "w");
  if (file == nullptr) return false;
  std::fclose(file);
  return true;
}

// Removes the names of the port's device, as when an adapter's device node goes away, and
// waits until the runner script has done it.
bool removeDevicePath() {
  if (!touch("VEXLO_TEST_REMOVE_FILE")) return false;
  const Clock::time_point start = Clock::now();
  while (msSince(start) < 5000) {
    std::FILE* request = std::fopen(hostPath(environment("VEXLO_TEST_REMOVE_FILE")).c_str(), "r");
    if (request == nullptr) return true;
    std::fclose(request);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

#if defined(_WIN32)
constexpr uint32_t kCancelled = ERROR_OPERATION_ABORTED;
constexpr uint32_t kNoSuchFile = ERROR_FILE_NOT_FOUND;
#else
constexpr uint32_t kCancelled = ECANCELED;
constexpr uint32_t kNoSuchFile = ENOENT;
#endif

struct HookLog {
  std::vector<std::string> events;
} hookLog;

void onSend(int32_t port, const void* data, uint32_t count) {
  hookLog.events.push_back("send " + std::to_string(port) + " " +
                           std::string(static_cast<const char*>(data), count) + " " +
                           std::to_string(count));
}
void onSendCount(int32_t port, const void*, uint32_t count) {
  hookLog.events.push_back("sent " + std::to_string(port) + " " + std::to_string(count));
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

TEST_F(SerialPty, ASendThatTheTimeoutCutsShortFailsAndTellsTheHooksWhatWasWritten) {
  openConfigured(1000);
  ASSERT_EQ(KPX_RS232Config(port, 115200, 8, 0, 0), 1);
  KPX_RS232OnSend = onSendCount;
  KPX_RS232OnError = onError;
  // Far more than the terminal and socat hold for a peer that does not read.
  const std::string data = pattern(1 << 20, 0);
  const Clock::time_point start = Clock::now();
  EXPECT_EQ(KPX_RS232Send(port, data.data(), static_cast<uint32_t>(data.size())), 0);
  EXPECT_LT(msSince(start), 3000);

  const std::string printed = host.printed();
  const std::string asked = "KPX_RS232Send was asked to write 1048576 bytes and wrote ";
  ASSERT_EQ(printed.compare(0, asked.size(), asked), 0) << printed;
  ASSERT_EQ(printed.back(), '\n');
  const std::string digits = printed.substr(asked.size(), printed.size() - asked.size() - 1);
  ASSERT_TRUE(!digits.empty() && digits.find_first_not_of("0123456789") == std::string::npos)
      << printed;
  const size_t written = std::stoul(digits);
  EXPECT_GT(written, 0u);
  EXPECT_LT(written, data.size());
  const std::string p = std::to_string(port);
  EXPECT_EQ(hookLog.events,
            (std::vector<std::string>{"sent " + p + " " + digits, "error " + p + " 1"}));
  // The count printed is what the peer gets, byte for byte.
  EXPECT_EQ(difference(peer.drain(500), data.substr(0, written)), "");
  // The port stays open.
  hookLog.events.clear();
  ASSERT_EQ(KPX_RS232Send(port, "ok", 2), 1);
  EXPECT_EQ(peer.read(2, 1000), "ok");
  EXPECT_EQ(hookLog.events, (std::vector<std::string>{"sent " + p + " 2"}));
}

TEST_F(SerialPty, TransfersLargerThanTheTerminalsBufferArriveWholeAndIntact) {
  // Timeout 0: each transfer waits for its whole count, however slow the peer.
  openConfigured(0);
  const std::string out = pattern(1 << 20, 1);
  std::string arrived;
  std::thread reader([&] { arrived = peer.read(out.size(), 30000); });
  EXPECT_EQ(KPX_RS232Send(port, out.data(), static_cast<uint32_t>(out.size())), 1);
  reader.join();
  EXPECT_EQ(difference(arrived, out), "");

  const std::string in = pattern(1 << 20, 2);
  size_t sent = 0;
  std::thread writer([&] { sent = peer.writeAll(in, 30000); });
  std::string buffer(in.size() + 1, '#');
  EXPECT_EQ(KPX_RS232Receive(port, &buffer[0], static_cast<uint32_t>(in.size())), 1);
  writer.join();
  EXPECT_EQ(sent, in.size());
  EXPECT_EQ(difference(buffer.substr(0, in.size()), in), "");
  EXPECT_EQ(buffer.back(), '#');
  EXPECT_EQ(host.printed(), "");
}

// Registered on its own: the pair's names are gone afterwards.
TEST_F(SerialPty, AnOpenPortOutlivesItsDevicePathButCannotBeOpenedAgainWithoutIt) {
  openConfigured(500);
  ASSERT_TRUE(removeDevicePath());
  ASSERT_EQ(KPX_RS232Send(port, "still", 5), 1);
  EXPECT_EQ(peer.read(5, 1000), "still");
  peer.write("here");
  char buffer[5] = {};
  ASSERT_EQ(KPX_RS232Receive(port, buffer, 4), 1);
  EXPECT_STREQ(buffer, "here");
  EXPECT_EQ(host.printed(), "");

  EXPECT_EQ(KPX_RS232Close(port), 1);
  EXPECT_EQ(KPX_RS232Open(port), 0);
  EXPECT_EQ(host.printed(), systemFailure("KPX_RS232Open", kNoSuchFile));
}

#if defined(_WIN32)
// Wine lets a second open of a pseudo-terminal through (off Windows it fails, tested below): the
// port then runs on the new device, and the one it replaces is released, not kept in the entry.
TEST_F(SerialPty, ASecondOpenThatWineLetsThroughLeavesAWorkingPort) {
  openConfigured(500);
  ASSERT_EQ(KPX_RS232Open(port), 1) << host.printed();
  ASSERT_EQ(KPX_RS232ConfigTimeout(port, 115200, 8, 0, 0, 500), 1);
  ASSERT_EQ(KPX_RS232Send(port, "again", 5), 1);
  EXPECT_EQ(peer.read(5, 1000), "again");
  EXPECT_EQ(KPX_RS232Close(port), 1);
  EXPECT_EQ(host.printed(), "");
}
#endif

#if !defined(_WIN32)
// Wine reads and writes a serial device without timeouts with a blocking call that no cancel
// reaches, so these two hold off Windows only.
// Decided: a receive without a timeout waits for its whole count as long as the line is up; a
// peer that only closes its own end leaves the line up, so the close of the port (the host's
// stop) is what ends it.
TEST_F(SerialPty, AReceiveWithoutTimeoutWhosePeerClosedEndsWhenThePortIsClosed) {
  openConfigured(0);
  KPX_RS232OnError = onError;
  peer.write("ab");
  peer.close();
  char buffer[8];
  const Clock::time_point start = Clock::now();
  std::thread stop([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    KPX_RS232CloseAll();
  });
  const int32_t result = KPX_RS232Receive(port, buffer, 8);
  const long elapsed = msSince(start);
  stop.join();
  EXPECT_EQ(result, 0);
  EXPECT_GE(elapsed, 250);
  EXPECT_LT(elapsed, 5000);
  EXPECT_EQ(host.printed(), systemFailure("KPX_RS232Receive", kCancelled));
  EXPECT_EQ(hookLog.events, (std::vector<std::string>{"error " + std::to_string(port) + " 2"}));
  host.clear();
  EXPECT_EQ(KPX_RS232Close(port), 0);
  EXPECT_EQ(host.printed(),
            "KPX_RS232Close port number " + std::to_string(port) + " was not opened\n");
  // Released once the receive let go of it.
  EXPECT_EQ(KPX_RS232Open(port), 1);
}

TEST_F(SerialPty, ASendWithoutTimeoutToAPeerThatDoesNotReadEndsWhenThePortIsClosed) {
  openConfigured(0);
  KPX_RS232OnSend = onSendCount;
  KPX_RS232OnError = onError;
  const std::string data = pattern(1 << 20, 3);
  const Clock::time_point start = Clock::now();
  std::thread stop([this] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    KPX_RS232Close(port);
  });
  const int32_t result = KPX_RS232Send(port, data.data(), static_cast<uint32_t>(data.size()));
  const long elapsed = msSince(start);
  stop.join();
  EXPECT_EQ(result, 0);
  EXPECT_GE(elapsed, 250);
  EXPECT_LT(elapsed, 5000);
  EXPECT_EQ(host.printed(), systemFailure("KPX_RS232Send", kCancelled));
  EXPECT_EQ(hookLog.events, (std::vector<std::string>{"error " + std::to_string(port) + " 1"}));
  peer.drain(300);
}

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

// Wine keeps waiting in a receive without timeout after a hang-up, and later receives succeed
// with nothing: these two hold off Windows only.
// Registered on its own: it ends the socat pair while a receive without timeout waits.
TEST_F(SerialPty, PeerGoneWhileAReceiveWaitsEndsTheReceive) {
  openConfigured(0);
  KPX_RS232OnError = onError;
  char buffer[8];
  const Clock::time_point start = Clock::now();
  std::thread hangUp([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    touch("VEXLO_TEST_STOP_FILE");
  });
  const int32_t result = KPX_RS232Receive(port, buffer, 8);
  const long elapsed = msSince(start);
  hangUp.join();
  EXPECT_EQ(result, 0);
  EXPECT_GE(elapsed, 250);
  EXPECT_LT(elapsed, 5000);
  EXPECT_EQ(host.printed(), systemFailure("KPX_RS232Receive", EIO));
  EXPECT_EQ(hookLog.events, (std::vector<std::string>{"error " + std::to_string(port) + " 2"}));
  // A failed transfer leaves the port open.
  EXPECT_EQ(KPX_RS232Close(port), 1);
}

// Registered on its own: it ends the socat pair.
TEST_F(SerialPty, PeerGoneFailuresAreReportedAndTheErrorHookGetsTheKind) {
  openConfigured(200);
  KPX_RS232OnError = onError;
  ASSERT_TRUE(touch("VEXLO_TEST_STOP_FILE"));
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
