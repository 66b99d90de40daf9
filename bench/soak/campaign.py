"""A bounded soak of the host's socketcand server on loopback (part of scripts/bench.sh, not of
the tests): the release vexlo_host with the echo module (0x300 back out on 0x301), then
1. sessions that connect, open a bus, send and go, half of them closing gracefully and half with a
   reset, from several threads for --churn-seconds: sessions a second, and every frame of the
   graceful ones reaching the module;
2. 64 clients at once, each sending --frames-each frames, and a 65th turned away with its reason,
   twice;
3. clients flooding malformed input for --flood-seconds while a well-behaved client's round trips
   are answered throughout;
and the host's resident memory and descriptors against their baseline after each part."""

import argparse
import os
import re
import socket
import struct
import subprocess
import sys
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
from socketcand_peer import element, listening_port, open_bus  # noqa: E402

RAN = re.compile(r"ran \S+ s: (\d+) messages in")

parser = argparse.ArgumentParser()
parser.add_argument("--host", required=True)
parser.add_argument("--module", required=True, help="the echo module")
parser.add_argument("--work-dir", required=True)
parser.add_argument("--churn-seconds", type=float, default=20)
parser.add_argument("--churn-threads", type=int, default=4)
parser.add_argument("--frames-each", type=int, default=20000)
parser.add_argument("--flood-seconds", type=float, default=10)
options = parser.parse_args()

# Killed at the end whatever happens, so that a failed run leaves no host behind.
started = []
FRAME = b"< send 300 8 11 22 33 44 55 66 77 88 >"
OTHER = b"< send 123 2 ab cd >"


def usage(pid):
    """(resident KiB, open descriptors) of the host."""
    with open(f"/proc/{pid}/status") as status:
        rss = next(int(line.split()[1]) for line in status if line.startswith("VmRSS:"))
    return rss, len(os.listdir(f"/proc/{pid}/fd"))


def reset(sock):
    # SO_LINGER of zero: the close sends a reset, as a client that dies does.
    sock.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
    sock.close()


def churn(port, until, counts):
    n = 0
    while time.monotonic() < until:
        try:
            sock, _ = open_bus(port, timeout=10)
            sock.sendall(OTHER * 5)
            if n % 2 == 0:
                sock.shutdown(socket.SHUT_WR)
                # The server has read everything once it closes its side.
                while sock.recv(4096):
                    pass
                sock.close()
                counts["graceful"] += 5
            else:
                reset(sock)
            counts["sessions"] += 1
        except OSError:
            counts["failed"] += 1
        n += 1


def concurrent(port, frames, results, index, ready):
    sock, _ = open_bus(port, timeout=10)
    ready.wait()
    sock.sendall(OTHER * frames)
    sock.shutdown(socket.SHUT_WR)
    sock.settimeout(60)
    while sock.recv(65536):
        pass
    sock.close()
    results[index] = frames


def malformed(port, until, counts):
    garbage = [b"no element here " * 64, b"<" + b"x" * 2000 + b">", b"< send zz 9 >" * 50,
               b"< open can9 >< send 300 99 >", bytes(range(256)) * 8]
    n = 0
    while time.monotonic() < until:
        try:
            sock = socket.create_connection(("127.0.0.1", port), timeout=5)
            sock.sendall(garbage[n % len(garbage)])
            reset(sock)
            counts["malformed"] += 1
        except OSError:
            pass
        n += 1


def sixty_four(port, host):
    """64 clients at once and a 65th turned away; run twice: memory the allocator keeps shows once,
    a leak grows again."""
    results = [0] * 64
    ready = threading.Event()
    threads = [threading.Thread(target=concurrent,
                                args=(port, options.frames_each, results, i, ready))
               for i in range(64)]
    for thread in threads:
        thread.start()
    time.sleep(1)
    extra = socket.create_connection(("127.0.0.1", port), timeout=10)
    refusal = element(extra, [b""])
    extra.close()
    start = time.monotonic()
    ready.set()
    for thread in threads:
        thread.join(120)
    took = time.monotonic() - start
    print(f"2. 64 clients at once sent {sum(results)} frames in {took:.1f} s; the 65th was told "
          f"{refusal.decode() if refusal else 'nothing'}; "
          f"{usage(host.pid)[0]} KiB, {usage(host.pid)[1]} descriptors after")


def run():
    out_path = os.path.join(options.work_dir, "soak.out")
    with open(out_path, "w") as out:
        host = subprocess.Popen([options.host, "--listen", "0", "--seconds", "3600",
                                 options.module], stdout=out, stderr=subprocess.PIPE, text=True,
                                cwd=options.work_dir)
    started.append(host)
    port = listening_port(host)
    err = []
    threading.Thread(target=lambda: err.extend(host.stderr), daemon=True).start()
    time.sleep(0.5)
    base = usage(host.pid)
    print(f"baseline: {base[0]} KiB resident, {base[1]} descriptors")

    counts = {"sessions": 0, "graceful": 0, "failed": 0, "malformed": 0}
    until = time.monotonic() + options.churn_seconds
    start = time.monotonic()
    threads = [threading.Thread(target=churn, args=(port, until, counts))
               for _ in range(options.churn_threads)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    took = time.monotonic() - start
    time.sleep(0.5)
    print(f"1. {counts['sessions']} sessions of connect, open, send and go in {took:.0f} s "
          f"({counts['sessions'] / took:.0f} a second), {counts['failed']} failed; "
          f"{usage(host.pid)[0]} KiB, {usage(host.pid)[1]} descriptors after")

    for _ in range(2):
        sixty_four(port, host)

    sock, pending = open_bus(port, raw=True, timeout=10)
    until = time.monotonic() + options.flood_seconds
    threads = [threading.Thread(target=malformed, args=(port, until, counts)) for _ in range(4)]
    for thread in threads:
        thread.start()
    trips = []
    while time.monotonic() < until:
        sent = time.perf_counter()
        sock.sendall(FRAME)
        while True:
            answer = element(sock, pending)
            if answer is None or answer.startswith(b"< frame 301 "):
                break
        if answer is None:
            break
        trips.append((time.perf_counter() - sent) * 1000)
        time.sleep(0.001)
    sock.close()
    for thread in threads:
        thread.join()
    trips.sort()
    time.sleep(0.5)
    print(f"3. {counts['malformed']} malformed connections in {options.flood_seconds:.0f} s; a "
          f"well-behaved client's {len(trips)} round trips answered throughout, ms p50 "
          f"{trips[len(trips) // 2]:.2f} max {trips[-1]:.2f}")
    after = usage(host.pid)
    print(f"after all: {after[0]} KiB resident ({after[0] - base[0]:+d}), {after[1]} descriptors "
          f"({after[1] - base[1]:+d})")
    host.send_signal(2)
    host.wait(30)
    time.sleep(0.2)
    ran = [RAN.search(line) for line in err if RAN.search(line)]
    delivered = int(ran[0].group(1)) if ran else -1
    wanted = counts["graceful"] + 2 * 64 * options.frames_each + len(trips)
    print(f"messages in: {delivered}; the graceful sessions, the 64 clients and the round trips "
          f"sent {wanted} (the reset sessions' frames may be lost with the reset)")


try:
    run()
finally:
    for process in started:
        if process.poll() is None:
            process.kill()
