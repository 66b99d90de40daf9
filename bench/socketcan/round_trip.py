"""Round trips on a CAN interface, for bench/socketcan/latency_guest.sh in the guest of
scripts/can-vm.sh: a raw CAN socket sends a frame on 0x300 and waits for the answer on 0x301;
prints p50, p99 and max in microseconds. Python's own AF_CAN sockets: python-can costs seconds to
load in the emulated guest and adds nothing here."""

import socket
import struct
import sys
import time

interface, count = sys.argv[1], int(sys.argv[2])
sock = socket.socket(socket.AF_CAN, socket.SOCK_RAW, socket.CAN_RAW)
sock.setsockopt(socket.SOL_CAN_RAW, socket.CAN_RAW_FILTER, struct.pack("=II", 0x301, 0x7FF))
sock.bind((interface,))
sock.settimeout(5)
request = struct.pack("=IB3x8s", 0x300, 8, bytes.fromhex("1122334455667788"))
times = []
clock = time.perf_counter_ns
for n in range(count + 200):
    start = clock()
    sock.send(request)
    sock.recv(16)
    if n >= 200:
        times.append((clock() - start) / 1000)
times.sort()
print(f"p50 {times[len(times) // 2]:.0f}  p99 {times[int(len(times) * 0.99)]:.0f}  "
      f"max {times[-1]:.0f}")
