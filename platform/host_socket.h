// TCP sockets for the reference host's live bus (platform/posix and platform/win32 implement it
// with Berkeley sockets and Winsock). Every socket is non-blocking and closed on exec; only the
// host links this.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The system's own handle (a file descriptor, or a Winsock SOCKET); all bits set is none.
typedef uintptr_t PlatformSocket;
constexpr PlatformSocket kPlatformNoSocket = ~static_cast<PlatformSocket>(0);

// Once per process before any other call; false with the reason in `error`.
bool platformSocketsStart(std::string& error);

// A socket listening on `address` (a name or a numeric IPv4 or IPv6 address) and `port`; port 0
// lets the system pick one. kPlatformNoSocket with the reason in `error`.
PlatformSocket platformListen(const std::string& address, uint16_t port, std::string& error);
// The local port a socket is bound to, 0 when it has none.
uint16_t platformSocketLocalPort(PlatformSocket socket);

// A connection that waits on `listener`, without delay on small sends; kPlatformNoSocket when
// none waits. `peer` receives "address:port".
PlatformSocket platformAccept(PlatformSocket listener, std::string& peer);

// Starts a connection to `host` (a name or numeric address, IPv4 preferred) and `port`. It is made
// once the socket turns writable and platformConnectResult says so.
PlatformSocket platformConnect(const std::string& host, uint16_t port, std::string& error);
// 1 connected, 0 still connecting, -1 failed with the reason in `error`.
int platformConnectResult(PlatformSocket socket, std::string& error);

// Bytes sent, possibly fewer than `size`; 0 when the system takes none now; -1 when the
// connection failed, with the reason in `error`.
long platformSocketSend(PlatformSocket socket, const char* data, size_t size, std::string& error);
// Bytes received; 0 when none wait; -1 when the peer closed ("closed by the peer") or the
// connection failed, with the reason in `error`.
long platformSocketReceive(PlatformSocket socket, char* out, size_t capacity, std::string& error);
// Limits the bytes the system holds for sending, so that a reader that stalls shows soon.
void platformSocketSetSendBuffer(PlatformSocket socket, int bytes);
// The bytes that have arrived and wait to be received; 0 when the system cannot tell.
size_t platformSocketPendingInput(PlatformSocket socket);
// Ends the sending half: the peer reads what was sent, then the end of the stream, while the
// connection still receives.
void platformSocketShutdownWrite(PlatformSocket socket);
void platformSocketClose(PlatformSocket socket);

// Two connected sockets, so that one thread can wake another that waits in platformPoll.
bool platformSocketPair(PlatformSocket pair[2], std::string& error);

struct PlatformPollEntry {
  PlatformSocket socket;
  bool wantRead;
  bool wantWrite;
  // Set by platformPoll. A closed or failed connection counts as both: the next receive, send or
  // platformConnectResult tells which.
  bool readable;
  bool writable;
};
// Waits up to `timeoutMs` (-1: without limit) until an entry is ready. Returns the number of
// ready entries, or -1 when the wait itself failed.
int platformPoll(PlatformPollEntry* entries, size_t count, int timeoutMs);
