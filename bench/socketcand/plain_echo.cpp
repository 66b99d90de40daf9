// The floor of the latency bench: the least a socketcand echo can be. One thread, blocking
// sockets with TCP_NODELAY, and for every element that comes in a frame element of the echo's
// answer written at once. It prints its port, then serves one client after another until killed.
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

namespace {
const char kAnswer[] = "< frame 301 1700000000.000000 1122334455667788 >";

void serve(int client) {
  int on = 1;
  setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  char bytes[65536];
  for (;;) {
    ssize_t n = read(client, bytes, sizeof bytes);
    if (n <= 0) return;
    // One answer for each element that ended in this read, written together as the host would.
    int elements = 0;
    for (ssize_t i = 0; i < n; ++i) elements += bytes[i] == '>';
    static char out[sizeof bytes / 4 * sizeof kAnswer];
    size_t length = 0;
    for (int i = 0; i < elements && length + sizeof kAnswer < sizeof out; ++i) {
      std::memcpy(out + length, kAnswer, sizeof kAnswer - 1);
      length += sizeof kAnswer - 1;
    }
    if (length > 0 && write(client, out, length) != static_cast<ssize_t>(length)) return;
  }
}
}  // namespace

int main() {
  int listener = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address = {};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  if (listener < 0 || bind(listener, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
      listen(listener, 4) != 0 ||
      getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
    std::perror("plain_echo");
    return 1;
  }
  std::printf("%d\n", ntohs(address.sin_port));
  std::fflush(stdout);
  for (;;) {
    int client = accept(listener, nullptr, nullptr);
    if (client < 0) continue;
    serve(client);
    close(client);
  }
}
