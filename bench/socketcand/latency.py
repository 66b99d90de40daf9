"""Round trips through the module on a live bus: a plain-socket client in raw mode sends
"< send 300 ... >" to the host's socketcand server, the echo module answers on 0x301 at once, and
the client times the "< frame 301 ... >" that comes back. Beside it the same round trip through
a minimal plain-socket echo (the floor: what loopback TCP and this client cost by themselves).
Both in blocks taken in turns, so that a burst of load on the machine hits both alike."""

import argparse
import os
import socket
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
from socketcand_peer import element, listening_port, open_bus  # noqa: E402

REQUEST = b"< send 300 8 11 22 33 44 55 66 77 88 >"

parser = argparse.ArgumentParser()
parser.add_argument("--host", required=True)
parser.add_argument("--module", required=True)
parser.add_argument("--floor", required=True, help="the plain-socket echo program")
parser.add_argument("--round-trips", type=int, default=10000)
parser.add_argument("--block", type=int, default=1000)
options = parser.parse_args()


class Peer:
    def __init__(self, sock, pending):
        self.sock = sock
        self.pending = pending

    def element(self):
        text = element(self.sock, self.pending)
        if text is None:
            raise RuntimeError("the connection closed")
        return text

    def round_trips(self, count):
        """Microseconds of each of `count` round trips."""
        times = []
        clock = time.perf_counter_ns
        for _ in range(count):
            start = clock()
            self.sock.sendall(REQUEST)
            while not self.element().startswith(b"< frame 301 "):
                pass
            times.append((clock() - start) / 1000)
        return times


def summary(times):
    times = sorted(times)
    return (times[len(times) // 2], times[int(len(times) * 0.99)], times[-1])


host = subprocess.Popen([options.host, "--listen", "0", "--seconds", "600", options.module],
                        stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
floor = subprocess.Popen([options.floor], stdout=subprocess.PIPE, text=True)
try:
    host_peer = Peer(*open_bus(listening_port(host), raw=True, nodelay=True))
    floor_socket = socket.create_connection(("127.0.0.1", int(floor.stdout.readline())))
    floor_socket.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
    floor_peer = Peer(floor_socket, [b""])
    host_peer.round_trips(500)
    floor_peer.round_trips(500)
    through_host, through_floor = [], []
    while len(through_host) < options.round_trips:
        through_host += host_peer.round_trips(options.block)
        through_floor += floor_peer.round_trips(options.block)
finally:
    host.terminate()
    floor.kill()
    host.wait(30)
    floor.wait(30)
h, f = summary(through_host), summary(through_floor)
print(f"round trip, client -> module -> client on loopback ({len(through_host)} each, us):")
print(f"  vexlo_host --listen: p50 {h[0]:.0f}  p99 {h[1]:.0f}  max {h[2]:.0f}")
print(f"  plain-socket echo:   p50 {f[0]:.0f}  p99 {f[1]:.0f}  max {f[2]:.0f}")
print(f"  host / floor: p50 {h[0] / f[0]:.1f}x  p99 {h[1] / f[1]:.1f}x")
