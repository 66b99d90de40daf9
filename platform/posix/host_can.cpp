/*
 * Exchanges CAN and CAN FD frames through Linux raw CAN sockets; on other systems the same
 * functions compile to ones that report no support. Opening checks the interface, sets the socket
 * options and binds last, and receive and send take the non-blocking socket it returns. Both give
 * a count, 0 when there is nothing to do for now, or a code chosen by failure(). Error texts go
 * into the caller's string, and no state is kept here between calls.
 */
#include "platform/host_can.h"

#ifdef __linux__

#include <errno.h>
#include <linux/can.h>
#include <linux/can/error.h>
#include <linux/can/raw.h>
#include <net/if.h>
#include <net/if_arp.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

namespace {
// Frames taken from the kernel in one call.
const int kBatch = 64;

int fdOf(PlatformSocket socket) {
  return static_cast<int>(socket);
}

std::string errorText(int code) {
  return std::strerror(code);
}

std::string socketFailure(int code) {
  switch (code) {
    case EAFNOSUPPORT:
      return "this system's kernel has no CAN support (no PF_CAN sockets); load its CAN modules "
             "(modprobe can_raw) or use a kernel built with CAN";
    case EPROTONOSUPPORT:
      return "this system's kernel has CAN but no raw CAN sockets; load them (modprobe can_raw)";
    default:
      return "cannot open a raw CAN socket: " + errorText(code);
  }
}

// Cuts to whole microseconds: 5 s and 1999 ns give 5000001.
int64_t micros(const timespec& time) {
  return int64_t(time.tv_sec) * 1000000 + time.tv_nsec / 1000;
}

// What the kernel tells a failed call: a removed interface, one that is down, or any other.
int failure(int code, std::string& error) {
  if (code == ENODEV || code == ENXIO) {
    error = "the interface was removed";
    return kPlatformCanGone;
  }
  if (code == ENETDOWN) {
    error = "the interface is down";
    return kPlatformCanDown;
  }
  error = errorText(code);
  return kPlatformCanFailed;
}
}  // namespace

bool platformCanSupported() {
  return true;
}

// Wall-clock time, the clock the kernel's receive timestamps use too, so both kinds of stamp
// compare. It can jump when the system time is set.
int64_t platformCanClockMicros() {
  timespec now = {};
  clock_gettime(CLOCK_REALTIME, &now);
  return micros(now);
}

// On success the caller owns the socket; on failure nothing stays open and `error` says why. `fd`
// turns true only if both the interface and the socket take FD frames.
PlatformSocket platformCanOpen(const std::string& interface, int receiveBuffer, bool& fd,
                               std::string& error) {
  fd = false;
  // ifr_name has IFNAMSIZ bytes including the closing zero, so this bound lets the memcpy below
  // fit and keeps that zero.
  if (interface.empty() || interface.size() >= IFNAMSIZ ||
      interface.find_first_of("/ \t") != std::string::npos) {
    error = "'" + interface + "' is no network interface name (1 to " +
            std::to_string(IFNAMSIZ - 1) + " characters, no '/' or spaces)";
    return kPlatformNoSocket;
  }
  int s = socket(PF_CAN, SOCK_RAW | SOCK_NONBLOCK | SOCK_CLOEXEC, CAN_RAW);
  if (s < 0) {
    error = socketFailure(errno);
    return kPlatformNoSocket;
  }
  ifreq request = {};
  std::memcpy(request.ifr_name, interface.c_str(), interface.size());
  // The text is built from errno before close() runs, which could change it.
  auto fail = [&](const std::string& text) {
    error = text;
    close(s);
    return kPlatformNoSocket;
  };
  if (ioctl(s, SIOCGIFINDEX, &request) != 0) {
    if (errno == ENODEV) {
      return fail(
          "this system has no network interface '" + interface +
          "' (ip link lists them; an adapter shows once plugged in with its driver loaded)");
    }
    return fail("cannot look up the interface '" + interface + "': " + errorText(errno));
  }
  // Copied out now, because the index shares a union with the address, flags and MTU that the next
  // calls write.
  int index = request.ifr_ifindex;
  if (ioctl(s, SIOCGIFHWADDR, &request) != 0 || request.ifr_hwaddr.sa_family != ARPHRD_CAN) {
    return fail("'" + interface + "' is no CAN interface (ip -details link show " + interface +
                " tells its kind)");
  }
  if (ioctl(s, SIOCGIFFLAGS, &request) != 0) {
    return fail("cannot read the state of '" + interface + "': " + errorText(errno));
  }
  if ((request.ifr_flags & IFF_UP) == 0) {
    return fail(interface + " is down; bring it up first (ip link set " + interface +
                " up; an adapter wants its bit rate before: ip link set " + interface +
                " type can bitrate 500000)");
  }
  // An FD interface has an MTU of 72 bytes, a classic one 16. Failing here only leaves the socket
  // classic.
  if (ioctl(s, SIOCGIFMTU, &request) == 0 && request.ifr_mtu >= static_cast<int>(CANFD_MTU)) {
    int on = 1;
    fd = setsockopt(s, SOL_CAN_RAW, CAN_RAW_FD_FRAMES, &on, sizeof on) == 0;
  }
  // The forced size may exceed the system's limit but needs privileges; the plain one is capped,
  // and a smaller buffer is accepted.
  if (setsockopt(s, SOL_SOCKET, SO_RCVBUFFORCE, &receiveBuffer, sizeof receiveBuffer) != 0) {
    setsockopt(s, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
  }
  // A raw CAN socket delivers no error frames unless asked; this asks for every class.
  can_err_mask_t errors = CAN_ERR_MASK;
  int on = 1;
  // The timestamp and the drop count arrive as control messages, which platformCanReceive() reads.
  if (setsockopt(s, SOL_CAN_RAW, CAN_RAW_ERR_FILTER, &errors, sizeof errors) != 0 ||
      setsockopt(s, SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof on) != 0 ||
      setsockopt(s, SOL_SOCKET, SO_RXQ_OVFL, &on, sizeof on) != 0) {
    return fail("cannot set up the raw CAN socket: " + errorText(errno));
  }
  // Bound to this index, the socket sees one interface; index 0 would mean all of them.
  sockaddr_can address = {};
  address.can_family = AF_CAN;
  address.can_ifindex = index;
  if (bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    return fail("cannot bind a raw CAN socket to " + interface + ": " + errorText(errno));
  }
  return static_cast<PlatformSocket>(s);
}

// Fills `frames` from the front and returns how many. `lost` is the kernel's running total for the
// socket, not the new losses, and keeps its old value when no count comes along.
int platformCanReceive(PlatformSocket socket, PlatformCanFrame* frames, int capacity,
                       uint32_t& lost, std::string& error) {
  // More than 64 frames take further calls.
  int wanted = std::min(capacity, kBatch);
  if (wanted <= 0) return 0;
  canfd_frame raw[kBatch];
  iovec parts[kBatch];
  // The receive timestamp and the count of lost frames.
  alignas(
      cmsghdr) char control[kBatch][CMSG_SPACE(sizeof(timespec)) + CMSG_SPACE(sizeof(uint32_t))];
  mmsghdr messages[kBatch];
  for (int i = 0; i < wanted; ++i) {
    parts[i] = {&raw[i], sizeof raw[i]};
    messages[i] = {};
    messages[i].msg_hdr.msg_iov = &parts[i];
    messages[i].msg_hdr.msg_iovlen = 1;
    messages[i].msg_hdr.msg_control = control[i];
    messages[i].msg_hdr.msg_controllen = sizeof control[i];
  }
  int count =
      recvmmsg(fdOf(socket), messages, static_cast<unsigned>(wanted), MSG_DONTWAIT, nullptr);
  if (count < 0) {
    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return 0;
    return failure(errno, error);
  }
  // Stands in for frames that bring no kernel timestamp.
  int64_t now = platformCanClockMicros();
  int taken = 0;
  for (int i = 0; i < count; ++i) {
    const canfd_frame& in = raw[i];
    size_t size = messages[i].msg_len;
    // The size tells the kind of frame, 16 bytes classic and 72 FD. Others are skipped, so `taken`
    // can fall behind `i` while the output stays without gaps.
    if (size != CAN_MTU && size != CANFD_MTU) continue;
    PlatformCanFrame& out = frames[taken++];
    out = PlatformCanFrame();
    out.stampMicros = now;
    out.fd = size == CANFD_MTU;
    // In an error frame the id bits hold error classes, so the remote and extended flags are not
    // read from it.
    out.error = (in.can_id & CAN_ERR_FLAG) != 0;
    out.remote = !out.error && (in.can_id & CAN_RTR_FLAG) != 0;
    out.extended = !out.error && (in.can_id & CAN_EFF_FLAG) != 0;
    // Strips the flag bits: 0x98DAF110 has the extended flag set and gives the id 0x18DAF110.
    out.id = in.can_id & (out.error ? CAN_ERR_MASK : out.extended ? CAN_EFF_MASK : CAN_SFF_MASK);
    // The cap, 64 or 8 bytes, bounds the copy below whatever length the frame claims.
    out.length = std::min<uint8_t>(in.len, out.fd ? CANFD_MAX_DLEN : CAN_MAX_DLEN);
    if (out.fd) out.fdFlags = in.flags & (CANFD_BRS | CANFD_ESI);
    std::memcpy(out.data, in.data, out.length);
    for (cmsghdr* c = CMSG_FIRSTHDR(&messages[i].msg_hdr); c != nullptr;
         c = CMSG_NXTHDR(&messages[i].msg_hdr, c)) {
      if (c->cmsg_level != SOL_SOCKET) continue;
      if (c->cmsg_type == SCM_TIMESTAMPNS) {
        timespec stamp;
        std::memcpy(&stamp, CMSG_DATA(c), sizeof stamp);
        out.stampMicros = micros(stamp);
      } else if (c->cmsg_type == SO_RXQ_OVFL) {
        std::memcpy(&lost, CMSG_DATA(c), sizeof lost);
      }
    }
  }
  return taken;
}

// Returns 1 once the frame is queued, 0 when the caller should try again later, or a failure code.
int platformCanSend(PlatformSocket socket, const PlatformCanFrame& frame, std::string& error) {
  canfd_frame out = {};
  // Bits beyond the id's width are dropped silently: 0x923 as a standard id goes out as 0x123.
  out.can_id = frame.extended ? (frame.id & CAN_EFF_MASK) | CAN_EFF_FLAG : frame.id & CAN_SFF_MASK;
  if (frame.remote) out.can_id |= CAN_RTR_FLAG;
  out.len = std::min<uint8_t>(frame.length, frame.fd ? CANFD_MAX_DLEN : CAN_MAX_DLEN);
  if (frame.fd) out.flags = frame.fdFlags & (CANFD_BRS | CANFD_ESI);
  std::memcpy(out.data, frame.data, out.len);
  // Both frame kinds lay out id, length and data alike, so one struct serves; the length written
  // tells the kernel which kind it is.
  ssize_t sent = write(fdOf(socket), &out, frame.fd ? CANFD_MTU : CAN_MTU);
  if (sent >= 0) return 1;
  // A full transmit queue says ENOBUFS on a raw CAN socket, rather than blocking.
  if (errno == EAGAIN || errno == EWOULDBLOCK || errno == ENOBUFS || errno == EINTR) return 0;
  return failure(errno, error);
}

#else

bool platformCanSupported() {
  return false;
}

int64_t platformCanClockMicros() {
  return 0;
}

PlatformSocket platformCanOpen(const std::string&, int, bool& fd, std::string& error) {
  fd = false;
  error = "SocketCAN exists on Linux only";
  return kPlatformNoSocket;
}

int platformCanReceive(PlatformSocket, PlatformCanFrame*, int, uint32_t&, std::string& error) {
  error = "SocketCAN exists on Linux only";
  return kPlatformCanGone;
}

int platformCanSend(PlatformSocket, const PlatformCanFrame&, std::string& error) {
  error = "SocketCAN exists on Linux only";
  return kPlatformCanGone;
}

#endif
