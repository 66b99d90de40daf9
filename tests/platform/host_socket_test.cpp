// The reference host's TCP sockets: a connection made either way sends small writes at once
// (TCP_NODELAY), so that a frame element never waits for the one before to be acknowledged.
#include "platform/host_socket.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#endif

namespace {
bool noDelayOf(PlatformSocket socket) {
  int value = 0;
#ifdef _WIN32
  int length = sizeof value;
  int status = getsockopt(static_cast<SOCKET>(socket), IPPROTO_TCP, TCP_NODELAY,
                          reinterpret_cast<char*>(&value), &length);
#else
  socklen_t length = sizeof value;
  int status = getsockopt(static_cast<int>(socket), IPPROTO_TCP, TCP_NODELAY, &value, &length);
#endif
  EXPECT_EQ(status, 0) << "getsockopt(TCP_NODELAY)";
  return value != 0;
}

// The connection's two ends, once it is made; kPlatformNoSocket where it failed.
struct Connection {
  PlatformSocket listener = kPlatformNoSocket;
  PlatformSocket connected = kPlatformNoSocket;
  PlatformSocket accepted = kPlatformNoSocket;
  ~Connection() {
    for (PlatformSocket socket : {listener, connected, accepted}) platformSocketClose(socket);
  }
};

void connectOverLoopback(Connection& connection) {
  std::string error;
  ASSERT_TRUE(platformSocketsStart(error)) << error;
  connection.listener = platformListen("127.0.0.1", 0, error);
  ASSERT_NE(connection.listener, kPlatformNoSocket) << error;
  connection.connected =
      platformConnect("127.0.0.1", platformSocketLocalPort(connection.listener), error);
  ASSERT_NE(connection.connected, kPlatformNoSocket) << error;
  // Generous: a loopback connection is made at once, but the machine may be busy.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  int made = 0;
  while ((made == 0 || connection.accepted == kPlatformNoSocket) &&
         std::chrono::steady_clock::now() < deadline) {
    PlatformPollEntry entry = {connection.connected, false, true, false, false};
    platformPoll(&entry, 1, 100);
    if (made == 0) made = platformConnectResult(connection.connected, error);
    ASSERT_GE(made, 0) << error;
    std::string peer;
    if (connection.accepted == kPlatformNoSocket) {
      connection.accepted = platformAccept(connection.listener, peer);
    }
  }
  ASSERT_EQ(made, 1) << "no connection within 30 s";
  ASSERT_NE(connection.accepted, kPlatformNoSocket) << "nothing accepted within 30 s";
}
}  // namespace

TEST(HostSocket, AcceptedAndConnectedSocketsSendWithoutDelay) {
  Connection connection;
  connectOverLoopback(connection);
  if (HasFatalFailure()) return;
  EXPECT_TRUE(noDelayOf(connection.accepted)) << "the accepted end";
  EXPECT_TRUE(noDelayOf(connection.connected)) << "the connecting end";
  // They are the two ends of one connection.
  std::string error;
  EXPECT_EQ(platformSocketSend(connection.connected, "< hi >", 6, error), 6) << error;
  char received[16] = {};
  long got = 0;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (got == 0 && std::chrono::steady_clock::now() < deadline) {
    PlatformPollEntry entry = {connection.accepted, true, false, false, false};
    platformPoll(&entry, 1, 100);
    got = platformSocketReceive(connection.accepted, received, sizeof received, error);
  }
  EXPECT_EQ(std::string(received, got > 0 ? static_cast<size_t>(got) : 0), "< hi >") << error;
}

namespace {
// What `socket` receives within 30 s, until the peer ends the stream (`ended`) or fails (`error`).
std::string receiveUntilEnd(PlatformSocket socket, bool& ended, std::string& error) {
  std::string received;
  ended = false;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::chrono::steady_clock::now() < deadline) {
    PlatformPollEntry entry = {socket, true, false, false, false};
    platformPoll(&entry, 1, 100);
    char bytes[256];
    long got = platformSocketReceive(socket, bytes, sizeof bytes, error);
    if (got > 0) received.append(bytes, static_cast<size_t>(got));
    if (got < 0) {
      ended = error == "closed by the peer";
      break;
    }
  }
  return received;
}

// Waits until `socket` has `bytes` to receive, at most 30 s; what it has then.
size_t pendingOnceArrived(PlatformSocket socket, size_t bytes) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  size_t pending = platformSocketPendingInput(socket);
  while (pending < bytes && std::chrono::steady_clock::now() < deadline) {
    PlatformPollEntry entry = {socket, true, false, false, false};
    platformPoll(&entry, 1, 100);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    pending = platformSocketPendingInput(socket);
  }
  return pending;
}
}  // namespace

// A half-closed end still receives; its peer reads all that was sent, then the stream's end.
TEST(HostSocket, AHalfClosedEndIsReadToItsEndAndStillReceives) {
  Connection connection;
  connectOverLoopback(connection);
  if (HasFatalFailure()) return;
  std::string error;
  const std::string farewell = "< error dropped >";
  ASSERT_EQ(platformSocketSend(connection.accepted, farewell.data(), farewell.size(), error),
            static_cast<long>(farewell.size()))
      << error;
  platformSocketShutdownWrite(connection.accepted);
  bool ended = false;
  EXPECT_EQ(receiveUntilEnd(connection.connected, ended, error), farewell);
  EXPECT_TRUE(ended) << "the stream did not end in order: " << error;

  const std::string late = "< send 123 1 11 >< send 124 1 22 >";
  ASSERT_EQ(platformSocketSend(connection.connected, late.data(), late.size(), error),
            static_cast<long>(late.size()))
      << error;
  EXPECT_EQ(pendingOnceArrived(connection.accepted, late.size()), late.size());
  char bytes[64] = {};
  EXPECT_EQ(platformSocketReceive(connection.accepted, bytes, sizeof bytes, error),
            static_cast<long>(late.size()))
      << error;
  EXPECT_EQ(std::string(bytes, late.size()), late);
  EXPECT_EQ(platformSocketPendingInput(connection.accepted), 0u);
}
