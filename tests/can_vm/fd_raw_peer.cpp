// A program built on the host that speaks to the guest kernel's CAN stack as the host's own
// transport will: a raw CAN socket with CAN FD frames on, bound to one interface. It sends the
// frame given as candump writes it (ID#HEX, or ID##FLAGSHEX for CAN FD), then prints the first
// frame that another socket puts on the interface in the same form, with "fd" or "classic" for the
// size of what the kernel handed over.
//
//   fd_raw_peer IFACE FRAME [TIMEOUT_MS]
#include <linux/can.h>
#include <linux/can/raw.h>
#include <net/if.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {
int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// "123#1122", "12345678#11", "123##1112233..." into a CAN FD frame; false when it is none.
bool parseFrame(const std::string& text, canfd_frame& frame, bool& fd) {
  size_t hash = text.find('#');
  if (hash == std::string::npos || (hash != 3 && hash != 8)) return false;
  frame = canfd_frame();
  uint32_t id = 0;
  for (size_t i = 0; i < hash; ++i) {
    if (hexValue(text[i]) < 0) return false;
    id = id * 16 + static_cast<uint32_t>(hexValue(text[i]));
  }
  frame.can_id = hash == 8 ? id | CAN_EFF_FLAG : id;
  size_t at = hash + 1;
  fd = at < text.size() && text[at] == '#';
  if (fd) {
    if (at + 1 >= text.size() || hexValue(text[at + 1]) < 0) return false;
    frame.flags = static_cast<uint8_t>(hexValue(text[at + 1]));
    at += 2;
  }
  size_t digits = text.size() - at;
  if (digits % 2 != 0 || digits / 2 > (fd ? CANFD_MAX_DLEN : CAN_MAX_DLEN)) return false;
  for (size_t i = 0; i < digits / 2; ++i) {
    int high = hexValue(text[at + 2 * i]);
    int low = hexValue(text[at + 2 * i + 1]);
    if (high < 0 || low < 0) return false;
    frame.data[i] = static_cast<uint8_t>(high * 16 + low);
  }
  frame.len = static_cast<uint8_t>(digits / 2);
  return true;
}

void printFrame(const canfd_frame& frame, bool fd) {
  if (frame.can_id & CAN_EFF_FLAG) {
    std::printf("%08X#", frame.can_id & CAN_EFF_MASK);
  } else {
    std::printf("%03X#", frame.can_id & CAN_SFF_MASK);
  }
  // The kernel may add its own mark of a CAN FD frame; the bit-rate switch and the error state
  // are what a sender sets.
  if (fd) std::printf("#%X", frame.flags & (CANFD_BRS | CANFD_ESI));
  for (int i = 0; i < frame.len; ++i) std::printf("%02X", frame.data[i]);
  std::printf(" %s\n", fd ? "fd" : "classic");
}
}  // namespace

int main(int argc, char** argv) {
  if (argc < 3 || argc > 4) {
    std::fprintf(stderr, "usage: fd_raw_peer IFACE FRAME [TIMEOUT_MS]\n");
    return 2;
  }
  canfd_frame frame;
  bool fd = false;
  if (!parseFrame(argv[2], frame, fd)) {
    std::fprintf(stderr, "fd_raw_peer: '%s' is no frame as candump writes it\n", argv[2]);
    return 2;
  }
  int timeout = argc == 4 ? std::atoi(argv[3]) : 10000;
  int s = socket(PF_CAN, SOCK_RAW, CAN_RAW);
  if (s < 0) {
    std::perror("fd_raw_peer: socket(PF_CAN, SOCK_RAW, CAN_RAW)");
    return 1;
  }
  int on = 1;
  if (setsockopt(s, SOL_CAN_RAW, CAN_RAW_FD_FRAMES, &on, sizeof on) != 0) {
    std::perror("fd_raw_peer: CAN_RAW_FD_FRAMES");
    return 1;
  }
  sockaddr_can address = {};
  address.can_family = AF_CAN;
  address.can_ifindex = static_cast<int>(if_nametoindex(argv[1]));
  if (address.can_ifindex == 0 ||
      bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    std::perror("fd_raw_peer: bind");
    return 1;
  }
  size_t size = fd ? CANFD_MTU : CAN_MTU;
  if (write(s, &frame, size) != static_cast<ssize_t>(size)) {
    std::perror("fd_raw_peer: write");
    return 1;
  }
  pollfd wait = {s, POLLIN, 0};
  if (poll(&wait, 1, timeout) != 1) {
    std::fprintf(stderr, "fd_raw_peer: no frame within %d ms\n", timeout);
    return 1;
  }
  canfd_frame received = {};
  ssize_t got = read(s, &received, sizeof received);
  if (got != CANFD_MTU && got != CAN_MTU) {
    std::perror("fd_raw_peer: read");
    return 1;
  }
  printFrame(received, got == CANFD_MTU);
  close(s);
  return 0;
}
