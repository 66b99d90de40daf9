// The floor of the SocketCAN round-trip bench, in the guest of scripts/can-vm.sh: a raw CAN socket
// on an interface that answers every frame on 0x300 with the same bytes on 0x301 at once, as the
// bench's echo module does through vexlo_host --can. Runs until killed.
//
//   vexlo_bench_can_echo IFACE
#include <linux/can.h>
#include <linux/can/raw.h>
#include <net/if.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: vexlo_bench_can_echo IFACE\n");
    return 2;
  }
  int fd = socket(PF_CAN, SOCK_RAW, CAN_RAW);
  can_filter only = {0x300, CAN_SFF_MASK | CAN_EFF_FLAG | CAN_RTR_FLAG};
  sockaddr_can address = {};
  address.can_family = AF_CAN;
  address.can_ifindex = static_cast<int>(if_nametoindex(argv[1]));
  if (fd < 0 || address.can_ifindex == 0 ||
      setsockopt(fd, SOL_CAN_RAW, CAN_RAW_FILTER, &only, sizeof only) != 0 ||
      bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    std::perror("vexlo_bench_can_echo");
    return 1;
  }
  can_frame frame;
  while (read(fd, &frame, sizeof frame) == static_cast<ssize_t>(sizeof frame)) {
    frame.can_id = 0x301;
    if (write(fd, &frame, sizeof frame) != static_cast<ssize_t>(sizeof frame)) return 1;
  }
  return 1;
}
