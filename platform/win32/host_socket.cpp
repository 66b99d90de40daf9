/*
 * Wraps Winsock TCP sockets for a caller that does its waiting in platformPoll. Sockets made or
 * accepted here are nonblocking, so connecting, accepting, sending and receiving return at once,
 * and "not yet" is reported apart from failure except by platformAccept. Winsock has to be started
 * with platformSocketsStart before the rest works. A connection begun by platformConnect is
 * followed up with platformConnectResult until that gives 1 or -1. The caller owns the returned
 * sockets and closes them with platformSocketClose.
 */
#include "platform/host_socket.h"

#include <windows.h>
#include <winsock2.h>
#include <ws2tcpip.h>

#include <vector>

namespace {
SOCKET handleOf(PlatformSocket socket) {
  return static_cast<SOCKET>(socket);
}

// The system's text for a Winsock error, UTF-8, without the line end that Windows appends.
std::string errorText(int code) {
  wchar_t wide[512];
  DWORD length =
      FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                     static_cast<DWORD>(code), 0, wide, sizeof wide / sizeof wide[0], nullptr);
  // Trailing spaces and full stops go too, because the code in parentheses is added after the
  // text.
  while (length > 0 && (wide[length - 1] == L'\r' || wide[length - 1] == L'\n' ||
                        wide[length - 1] == L' ' || wide[length - 1] == L'.')) {
    --length;
  }
  if (length == 0) return "Winsock error " + std::to_string(code);
  char narrow[1024];
  int written = WideCharToMultiByte(CP_UTF8, 0, wide, static_cast<int>(length), narrow,
                                    sizeof narrow, nullptr, nullptr);
  return std::string(narrow, written > 0 ? static_cast<size_t>(written) : 0) + " (" +
         std::to_string(code) + ")";
}

// Codes that mean "try again later" rather than a broken socket; sending and receiving turn them
// into a result of 0, and platformConnect takes them as a connection under way.
bool isWouldBlock(int code) {
  return code == WSAEWOULDBLOCK || code == WSAEINPROGRESS || code == WSAEINTR;
}

SOCKET newSocket(int family, std::string& error) {
  // Not inherited, so that a program the host might start never holds the bus open.
  SOCKET handle = WSASocketW(family, SOCK_STREAM, IPPROTO_TCP, nullptr, 0,
                             WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT);
  if (handle == INVALID_SOCKET) {
    error = errorText(WSAGetLastError());
    return INVALID_SOCKET;
  }
  u_long on = 1;
  ioctlsocket(handle, FIONBIO, &on);
  return handle;
}

// Turns off Nagle's algorithm, so that a small message does not wait for the acknowledgement of
// the one before.
void noDelay(SOCKET handle) {
  BOOL on = TRUE;
  setsockopt(handle, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on), sizeof on);
}

// An IPv6 address goes in brackets to keep its colons apart from the port's, as in [::1]:8080. A
// family other than AF_INET is read as IPv6.
std::string addressText(const sockaddr* address) {
  char host[INET6_ADDRSTRLEN] = "?";
  if (address->sa_family == AF_INET) {
    const sockaddr_in* v4 = reinterpret_cast<const sockaddr_in*>(address);
    inet_ntop(AF_INET, &v4->sin_addr, host, sizeof host);
    return std::string(host) + ":" + std::to_string(ntohs(v4->sin_port));
  }
  const sockaddr_in6* v6 = reinterpret_cast<const sockaddr_in6*>(address);
  inet_ntop(AF_INET6, &v6->sin6_addr, host, sizeof host);
  return "[" + std::string(host) + "]:" + std::to_string(ntohs(v6->sin6_port));
}

// The addresses of `host`, IPv4 ones first.
bool resolve(const std::string& host, uint16_t port, bool passive,
             std::vector<sockaddr_storage>& out, std::string& error) {
  addrinfo hints = {};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = passive ? AI_PASSIVE : 0;
  addrinfo* list = nullptr;
  std::string service = std::to_string(port);
  int status = getaddrinfo(host.c_str(), service.c_str(), &hints, &list);
  if (status != 0) {
    error = "cannot resolve '" + host + "': " + errorText(status);
    return false;
  }
  for (int family : {AF_INET, AF_INET6}) {
    for (addrinfo* entry = list; entry != nullptr; entry = entry->ai_next) {
      if (entry->ai_family != family) continue;
      sockaddr_storage address = {};
      memcpy(&address, entry->ai_addr, entry->ai_addrlen);
      out.push_back(address);
    }
  }
  freeaddrinfo(list);
  if (out.empty()) error = "'" + host + "' has no IPv4 or IPv6 address";
  return !out.empty();
}

// The storage is larger than either address type, so bind and connect are given the length that
// fits the family.
int lengthOf(const sockaddr_storage& address) {
  return address.ss_family == AF_INET ? sizeof(sockaddr_in) : sizeof(sockaddr_in6);
}
}  // namespace

bool platformSocketsStart(std::string& error) {
  WSADATA data;
  // WSAStartup returns its error code directly; WSAGetLastError is not usable until it has
  // succeeded.
  int status = WSAStartup(MAKEWORD(2, 2), &data);
  if (status != 0) {
    error = "cannot start Winsock: " + errorText(status);
    return false;
  }
  return true;
}

// Port 0 lets the system choose a free port, which platformSocketLocalPort then reads back.
PlatformSocket platformListen(const std::string& address, uint16_t port, std::string& error) {
  std::vector<sockaddr_storage> addresses;
  if (!resolve(address, port, true, addresses, error)) return kPlatformNoSocket;
  const sockaddr_storage& where = addresses.front();
  SOCKET handle = newSocket(where.ss_family, error);
  if (handle == INVALID_SOCKET) return kPlatformNoSocket;
  // Unlike SO_REUSEADDR on Windows, this keeps another program from taking over the port.
  BOOL on = TRUE;
  setsockopt(handle, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&on),
             sizeof on);
  if (bind(handle, reinterpret_cast<const sockaddr*>(&where), lengthOf(where)) != 0 ||
      listen(handle, 64) != 0) {
    error = errorText(WSAGetLastError());
    closesocket(handle);
    return kPlatformNoSocket;
  }
  return static_cast<PlatformSocket>(handle);
}

uint16_t platformSocketLocalPort(PlatformSocket socket) {
  sockaddr_storage address = {};
  int length = sizeof address;
  if (getsockname(handleOf(socket), reinterpret_cast<sockaddr*>(&address), &length) != 0) return 0;
  if (address.ss_family == AF_INET) {
    return ntohs(reinterpret_cast<sockaddr_in*>(&address)->sin_port);
  }
  return ntohs(reinterpret_cast<sockaddr_in6*>(&address)->sin6_port);
}

// With no connection waiting, accept fails at once on a nonblocking listener. That gives the same
// kPlatformNoSocket as a real failure, and the peer text is left as it was.
PlatformSocket platformAccept(PlatformSocket listener, std::string& peer) {
  sockaddr_storage address = {};
  int length = sizeof address;
  SOCKET handle = accept(handleOf(listener), reinterpret_cast<sockaddr*>(&address), &length);
  if (handle == INVALID_SOCKET) return kPlatformNoSocket;
  // The accepted socket gets the same setup as one from newSocket: not inherited and nonblocking.
  SetHandleInformation(reinterpret_cast<HANDLE>(handle), HANDLE_FLAG_INHERIT, 0);
  u_long on = 1;
  ioctlsocket(handle, FIONBIO, &on);
  noDelay(handle);
  peer = addressText(reinterpret_cast<sockaddr*>(&address));
  return static_cast<PlatformSocket>(handle);
}

// A returned socket is usually still connecting, so it is not yet proof that the host answered.
// Only the first resolved address is tried.
PlatformSocket platformConnect(const std::string& host, uint16_t port, std::string& error) {
  std::vector<sockaddr_storage> addresses;
  if (!resolve(host, port, false, addresses, error)) return kPlatformNoSocket;
  const sockaddr_storage& where = addresses.front();
  SOCKET handle = newSocket(where.ss_family, error);
  if (handle == INVALID_SOCKET) return kPlatformNoSocket;
  noDelay(handle);
  if (connect(handle, reinterpret_cast<const sockaddr*>(&where), lengthOf(where)) != 0 &&
      !isWouldBlock(WSAGetLastError())) {
    error = errorText(WSAGetLastError());
    closesocket(handle);
    return kPlatformNoSocket;
  }
  return static_cast<PlatformSocket>(handle);
}

// Gives 1 when connected, 0 while the attempt is still running and -1 with a reason when it
// failed.
int platformConnectResult(PlatformSocket socket, std::string& error) {
  int code = 0;
  int length = sizeof code;
  if (getsockopt(handleOf(socket), SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&code), &length) !=
      0) {
    code = WSAGetLastError();
  }
  if (code != 0) {
    if (code == WSAEWOULDBLOCK || code == WSAEINPROGRESS || code == WSAEALREADY) return 0;
    error = errorText(code);
    return -1;
  }
  // SO_ERROR is also zero while the handshake is pending. Only a connected socket has a peer
  // address, so WSAENOTCONN here means keep waiting.
  sockaddr_storage address = {};
  int addressLength = sizeof address;
  if (getpeername(handleOf(socket), reinterpret_cast<sockaddr*>(&address), &addressLength) != 0) {
    int reason = WSAGetLastError();
    if (reason == WSAENOTCONN) return 0;
    error = errorText(reason);
    return -1;
  }
  return 1;
}

// The result may be less than the size, and the caller sends the rest later; 0 means that the
// socket takes nothing now.
long platformSocketSend(PlatformSocket socket, const char* data, size_t size, std::string& error) {
  // Winsock counts in int, so one call is capped at 1 GiB: a size of 3 GiB sends at most the first
  // 1 GiB.
  int chunk = size > 1u << 30 ? 1 << 30 : static_cast<int>(size);
  int sent = send(handleOf(socket), data, chunk, 0);
  if (sent != SOCKET_ERROR) return sent;
  int code = WSAGetLastError();
  if (isWouldBlock(code)) return 0;
  error = errorText(code);
  return -1;
}

// Here 0 means no data yet, whereas recv uses 0 for an orderly close, which becomes -1 below. The
// capacity must be above zero, because recv also returns 0 for an empty buffer.
long platformSocketReceive(PlatformSocket socket, char* out, size_t capacity, std::string& error) {
  int chunk = capacity > 1u << 30 ? 1 << 30 : static_cast<int>(capacity);
  int received = recv(handleOf(socket), out, chunk, 0);
  if (received > 0) return received;
  if (received == 0) {
    error = "closed by the peer";
    return -1;
  }
  int code = WSAGetLastError();
  if (isWouldBlock(code)) return 0;
  error = errorText(code);
  return -1;
}

void platformSocketSetSendBuffer(PlatformSocket socket, int bytes) {
  setsockopt(handleOf(socket), SOL_SOCKET, SO_SNDBUF, reinterpret_cast<const char*>(&bytes),
             sizeof bytes);
}

// The count of bytes that can be read without waiting; a failed query also gives 0.
size_t platformSocketPendingInput(PlatformSocket socket) {
  u_long bytes = 0;
  if (ioctlsocket(handleOf(socket), FIONREAD, &bytes) != 0) return 0;
  return static_cast<size_t>(bytes);
}

// The peer sees the end of the stream, while this side can still receive.
void platformSocketShutdownWrite(PlatformSocket socket) {
  shutdown(handleOf(socket), SD_SEND);
}

void platformSocketClose(PlatformSocket socket) {
  if (socket != kPlatformNoSocket) closesocket(handleOf(socket));
}

bool platformSocketPair(PlatformSocket pair[2], std::string& error) {
  // Winsock has no socketpair: a loopback listener that accepts its own connection.
  PlatformSocket listener = platformListen("127.0.0.1", 0, error);
  if (listener == kPlatformNoSocket) return false;
  PlatformSocket client = platformConnect("127.0.0.1", platformSocketLocalPort(listener), error);
  PlatformSocket server = kPlatformNoSocket;
  // The listener does not block, so the accept is retried up to 500 times with 2 ms sleeps,
  // roughly a second or more. A failed client skips the loop.
  for (int attempt = 0; client != kPlatformNoSocket && attempt < 500; ++attempt) {
    std::string peer;
    server = platformAccept(listener, peer);
    if (server != kPlatformNoSocket) break;
    Sleep(2);
  }
  platformSocketClose(listener);
  if (server == kPlatformNoSocket) {
    // A reason already left by platformConnect is kept.
    if (error.empty()) error = "the loopback connection of a socket pair did not arrive";
    platformSocketClose(client);
    return false;
  }
  pair[0] = server;
  pair[1] = client;
  return true;
}

// Returns the number of entries with events, 0 on timeout and -1 on failure, when the entries'
// flags are not updated.
int platformPoll(PlatformPollEntry* entries, size_t count, int timeoutMs) {
  std::vector<WSAPOLLFD> fds(count);
  for (size_t i = 0; i < count; ++i) {
    fds[i].fd = handleOf(entries[i].socket);
    fds[i].events = static_cast<short>((entries[i].wantRead ? POLLRDNORM : 0) |
                                       (entries[i].wantWrite ? POLLWRNORM : 0));
  }
  int ready = count > 0 ? WSAPoll(fds.data(), static_cast<ULONG>(count), timeoutMs) : 0;
  // WSAPoll rejects an empty set, so the timeout is slept through here; a negative one returns at
  // once.
  if (count == 0 && timeoutMs > 0) Sleep(static_cast<DWORD>(timeoutMs));
  if (ready == SOCKET_ERROR) return -1;
  for (size_t i = 0; i < count; ++i) {
    short events = ready > 0 ? fds[i].revents : 0;
    // A broken socket counts as both readable and writable, even if neither was asked for, so that
    // the caller's next send or receive meets the error.
    bool broken = (events & (POLLERR | POLLHUP | POLLNVAL)) != 0;
    entries[i].readable = (events & POLLRDNORM) != 0 || broken;
    entries[i].writable = (events & POLLWRNORM) != 0 || broken;
  }
  return ready;
}
