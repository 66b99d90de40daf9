/*
 * Wraps non-blocking stream sockets, name lookup and poll(). Listening, accepting and connecting
 * hand out descriptors that the caller owns until platformSocketClose(). A connect is only begun:
 * the caller polls until the socket is writable, then asks platformConnectResult() how it went.
 * Send and receive return the bytes moved, 0 for not now, or -1 with a text once the connection
 * has ended or failed.
 */
#include "platform/host_socket.h"

#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <vector>

namespace {
int fdOf(PlatformSocket socket) {
  return static_cast<int>(socket);
}

std::string errorText(int code) {
  return std::strerror(code);
}

// Reads the flags first so that those already set survive.
void prepare(int fd) {
  fcntl(fd, F_SETFD, fcntl(fd, F_GETFD) | FD_CLOEXEC);
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
}

std::string addressText(const sockaddr* address) {
  char host[INET6_ADDRSTRLEN] = "?";
  uint16_t port = 0;
  if (address->sa_family == AF_INET) {
    const sockaddr_in* v4 = reinterpret_cast<const sockaddr_in*>(address);
    inet_ntop(AF_INET, &v4->sin_addr, host, sizeof host);
    port = ntohs(v4->sin_port);
    return std::string(host) + ":" + std::to_string(port);
  }
  const sockaddr_in6* v6 = reinterpret_cast<const sockaddr_in6*>(address);
  inet_ntop(AF_INET6, &v6->sin6_addr, host, sizeof host);
  port = ntohs(v6->sin6_port);
  return "[" + std::string(host) + "]:" + std::to_string(port);
}

// The addresses of `host`, IPv4 ones first.
bool resolve(const std::string& host, uint16_t port, bool passive,
             std::vector<sockaddr_storage>& out, std::string& error) {
  addrinfo hints = {};
  hints.ai_family = AF_UNSPEC;
  // Without a socket type, getaddrinfo would list an address once for each type.
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = passive ? AI_PASSIVE : 0;
  addrinfo* list = nullptr;
  std::string service = std::to_string(port);
  int status = getaddrinfo(host.c_str(), service.c_str(), &hints, &list);
  if (status != 0) {
    error = "cannot resolve '" + host + "': " + gai_strerror(status);
    return false;
  }
  for (int family : {AF_INET, AF_INET6}) {
    for (addrinfo* entry = list; entry != nullptr; entry = entry->ai_next) {
      if (entry->ai_family != family) continue;
      sockaddr_storage address = {};
      std::memcpy(&address, entry->ai_addr, entry->ai_addrlen);
      out.push_back(address);
    }
  }
  freeaddrinfo(list);
  if (out.empty()) error = "'" + host + "' has no IPv4 or IPv6 address";
  return !out.empty();
}

// A peer that sends small elements one after another without TCP_NODELAY (python-can does)
// holds each back until the one before is acknowledged; Linux delays that acknowledgement by up
// to 40 ms unless asked, after every receive, not to.
void acknowledgeAtOnce(int fd) {
#ifdef TCP_QUICKACK
  int on = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_QUICKACK, &on, sizeof on);
#else
  (void)fd;
#endif
}

// The system calls want the size of the family's own struct, not of the larger storage.
socklen_t lengthOf(const sockaddr_storage& address) {
  return address.ss_family == AF_INET ? sizeof(sockaddr_in) : sizeof(sockaddr_in6);
}
}  // namespace

// POSIX sockets need no start-up.
bool platformSocketsStart(std::string&) {
  return true;
}

// Listens on the first resolved address only. Port 0 lets the system choose one, which
// platformSocketLocalPort() then tells.
PlatformSocket platformListen(const std::string& address, uint16_t port, std::string& error) {
  std::vector<sockaddr_storage> addresses;
  if (!resolve(address, port, true, addresses, error)) return kPlatformNoSocket;
  const sockaddr_storage& where = addresses.front();
  int fd = socket(where.ss_family, SOCK_STREAM, 0);
  if (fd < 0) {
    error = errorText(errno);
    return kPlatformNoSocket;
  }
  prepare(fd);
  // A restarted host can take its port again while old connections linger in TIME_WAIT.
  int on = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  if (bind(fd, reinterpret_cast<const sockaddr*>(&where), lengthOf(where)) != 0 ||
      listen(fd, 64) != 0) {
    // Taken before close(), which may change errno.
    error = errorText(errno);
    close(fd);
    return kPlatformNoSocket;
  }
  return static_cast<PlatformSocket>(fd);
}

// Returns 0 on failure, which no bound TCP socket has as its port.
uint16_t platformSocketLocalPort(PlatformSocket socket) {
  sockaddr_storage address = {};
  socklen_t length = sizeof address;
  if (getsockname(fdOf(socket), reinterpret_cast<sockaddr*>(&address), &length) != 0) return 0;
  if (address.ss_family == AF_INET) {
    return ntohs(reinterpret_cast<sockaddr_in*>(&address)->sin_port);
  }
  return ntohs(reinterpret_cast<sockaddr_in6*>(&address)->sin6_port);
}

// No waiting connection and a failed accept look the same to the caller, and `peer` is set only on
// success.
PlatformSocket platformAccept(PlatformSocket listener, std::string& peer) {
  sockaddr_storage address = {};
  socklen_t length = sizeof address;
  int fd = accept(fdOf(listener), reinterpret_cast<sockaddr*>(&address), &length);
  if (fd < 0) return kPlatformNoSocket;
  prepare(fd);
  int on = 1;
  // Small writes leave at once instead of waiting for earlier ones to be acknowledged.
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  peer = addressText(reinterpret_cast<sockaddr*>(&address));
  return static_cast<PlatformSocket>(fd);
}

// The name lookup still blocks; only the connect itself does not.
PlatformSocket platformConnect(const std::string& host, uint16_t port, std::string& error) {
  std::vector<sockaddr_storage> addresses;
  if (!resolve(host, port, false, addresses, error)) return kPlatformNoSocket;
  const sockaddr_storage& where = addresses.front();
  int fd = socket(where.ss_family, SOCK_STREAM, 0);
  if (fd < 0) {
    error = errorText(errno);
    return kPlatformNoSocket;
  }
  prepare(fd);
  int on = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  // EINPROGRESS is the usual answer of a non-blocking connect and counts as success here.
  if (connect(fd, reinterpret_cast<const sockaddr*>(&where), lengthOf(where)) != 0 &&
      errno != EINPROGRESS) {
    error = errorText(errno);
    close(fd);
    return kPlatformNoSocket;
  }
  return static_cast<PlatformSocket>(fd);
}

// Returns 1 when connected, 0 while under way and -1 on failure. Reading SO_ERROR clears it, so
// the caller must act on a failure the first time it is told.
int platformConnectResult(PlatformSocket socket, std::string& error) {
  int code = 0;
  socklen_t length = sizeof code;
  if (getsockopt(fdOf(socket), SOL_SOCKET, SO_ERROR, &code, &length) != 0) code = errno;
  if (code == EINPROGRESS || code == EALREADY) return 0;
  if (code != 0) {
    error = errorText(code);
    return -1;
  }
  // SO_ERROR is also 0 while the connect is under way; only a connected socket has a peer name, so
  // ENOTCONN means not yet.
  sockaddr_storage address = {};
  socklen_t addressLength = sizeof address;
  if (getpeername(fdOf(socket), reinterpret_cast<sockaddr*>(&address), &addressLength) != 0) {
    if (errno == ENOTCONN) return 0;
    error = errorText(errno);
    return -1;
  }
  return 1;
}

long platformSocketSend(PlatformSocket socket, const char* data, size_t size, std::string& error) {
  // MSG_NOSIGNAL: a peer that went away is an error to report, not a SIGPIPE that ends the host.
  ssize_t sent = send(fdOf(socket), data, size, MSG_NOSIGNAL);
  // May be less than `size`; the caller has to send the rest later.
  if (sent >= 0) return static_cast<long>(sent);
  if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return 0;
  error = errorText(errno);
  return -1;
}

// `capacity` must be above 0: recv() returns 0 for an empty buffer too, which is read here as the
// peer's close.
long platformSocketReceive(PlatformSocket socket, char* out, size_t capacity, std::string& error) {
  ssize_t received = recv(fdOf(socket), out, capacity, 0);
  if (received > 0) {
    acknowledgeAtOnce(fdOf(socket));
    return static_cast<long>(received);
  }
  if (received == 0) {
    error = "closed by the peer";
    return -1;
  }
  if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return 0;
  error = errorText(errno);
  return -1;
}

// Only a request: the system may adjust the size, and a failure goes unreported.
void platformSocketSetSendBuffer(PlatformSocket socket, int bytes) {
  setsockopt(fdOf(socket), SOL_SOCKET, SO_SNDBUF, &bytes, sizeof bytes);
}

// A failed query also gives 0.
size_t platformSocketPendingInput(PlatformSocket socket) {
  int bytes = 0;
  if (ioctl(fdOf(socket), FIONREAD, &bytes) != 0 || bytes < 0) return 0;
  return static_cast<size_t>(bytes);
}

// The peer sees end of file after the data already queued, while this side can still receive.
void platformSocketShutdownWrite(PlatformSocket socket) {
  shutdown(fdOf(socket), SHUT_WR);
}

void platformSocketClose(PlatformSocket socket) {
  if (socket != kPlatformNoSocket) close(fdOf(socket));
}

// On success the caller has to close both ends.
bool platformSocketPair(PlatformSocket pair[2], std::string& error) {
  int fds[2];
  if (socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) {
    error = errorText(errno);
    return false;
  }
  for (int i = 0; i < 2; ++i) {
    prepare(fds[i]);
    pair[i] = static_cast<PlatformSocket>(fds[i]);
  }
  return true;
}

// Returns the number of ready entries, 0 on timeout or a signal, or -1 with the entries' results
// left untouched.
int platformPoll(PlatformPollEntry* entries, size_t count, int timeoutMs) {
  std::vector<pollfd> fds(count);
  for (size_t i = 0; i < count; ++i) {
    fds[i].fd = fdOf(entries[i].socket);
    fds[i].events = static_cast<short>((entries[i].wantRead ? POLLIN : 0) |
                                       (entries[i].wantWrite ? POLLOUT : 0));
  }
  int ready = poll(fds.data(), static_cast<nfds_t>(count), timeoutMs);
  if (ready < 0) {
    if (errno != EINTR) return -1;
    // A signal ends the wait early and looks like a timeout, with all results cleared below.
    ready = 0;
  }
  for (size_t i = 0; i < count; ++i) {
    short events = ready > 0 ? fds[i].revents : 0;
    // poll() reports these unasked. Marking the entry both readable and writable makes a caller
    // that waits for either try its call and meet the error: POLLHUP alone wakes a pure reader.
    bool broken = (events & (POLLERR | POLLHUP | POLLNVAL)) != 0;
    entries[i].readable = (events & POLLIN) != 0 || broken;
    entries[i].writable = (events & POLLOUT) != 0 || broken;
  }
  return ready;
}
