"""The reference host idle and under load. Idle: the CPU an idle `vexlo_host --listen` takes over
10 s, from /proc. Under load, twice: a timed replay of 2,000,000 frames of one time stamp, which
the module cannot take as fast as they fall due; eight socketcand clients writing 500 frames a
write. In each a client sends a frame stamped with its wall clock every 20 ms, then SIGINT: how
soon the stop reaches the module and the host exits, the spacing of the 10 ms ticks meanwhile,
and how late the client's frames reached the module (bench/responsive/load_logic.cpp)."""

import argparse
import os
import re
import signal
import socket
import subprocess
import sys
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
from socketcand_peer import listening_port  # noqa: E402

# Killed at the end whatever happens, so that a failed run leaves no host behind.
started = []
LOAD = re.compile(r"load\|stopped at (\d+) us\|messages (\d+)\|ticks (\d+)\|spacing ms min (\S+) "
                  r"p50 (\S+) p99 (\S+) max (\S+)\|client frames (\d+)\|late ms p50 (\S+) max (\S+)")

parser = argparse.ArgumentParser()
parser.add_argument("--host", required=True)
parser.add_argument("--module", required=True, help="the load module")
parser.add_argument("--work-dir", required=True)
parser.add_argument("--idle-seconds", type=float, default=10)
parser.add_argument("--load-seconds", type=float, default=3)
options = parser.parse_args()
options.host = os.path.abspath(options.host)
options.module = os.path.abspath(options.module)
options.work_dir = os.path.abspath(options.work_dir)


class Host:
    def __init__(self, args):
        # The module's lines go to a file, as a user would keep them.
        self.out_path = os.path.join(options.work_dir, "module.out")
        with open(self.out_path, "w") as out:
            self.process = subprocess.Popen([options.host] + args + [options.module], stdout=out,
                                            stderr=subprocess.PIPE, text=True,
                                            cwd=options.work_dir)
        started.append(self.process)
        self.port = listening_port(self.process)
        self.err = []
        threading.Thread(target=lambda: self.err.extend(self.process.stderr), daemon=True).start()

    def report(self):
        with open(self.out_path) as out:
            for line in out:
                if line.startswith("load|"):
                    return LOAD.search(line)
        return None

    def cpu_seconds(self):
        with open(f"/proc/{self.process.pid}/stat") as stat:
            fields = stat.read().rsplit(")", 1)[1].split()
        return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")

    def interrupt(self):
        """SIGINT; (wall time of the signal, seconds until the exit)."""
        sent = time.time()
        start = time.monotonic()
        self.process.send_signal(signal.SIGINT)
        self.process.wait(120)
        return sent, time.monotonic() - start


def connect(port, bus="can0"):
    sock = socket.create_connection(("127.0.0.1", port))
    sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
    sock.recv(64)
    sock.sendall(f"< open {bus} >".encode())
    sock.recv(64)
    return sock


def stamped_sender(port, stop):
    sock = connect(port)
    try:
        while not stop.is_set():
            micros = int(time.time() * 1e6).to_bytes(8, "big")
            sock.sendall(b"< send 7ab 8 " + " ".join(f"{b:02x}" for b in micros).encode() + b" >")
            time.sleep(0.02)
    except OSError:
        pass


def flooder(port, stop):
    try:
        sock = connect(port)
        burst = b"< send 6f0 3 00 01 00 >" * 500
        while not stop.is_set():
            sock.sendall(burst)
    except OSError:
        pass


def idle():
    host = Host(["--listen", "0", "--seconds", "600"])
    time.sleep(1)
    cpu = host.cpu_seconds()
    start = time.monotonic()
    time.sleep(options.idle_seconds)
    share = (host.cpu_seconds() - cpu) / (time.monotonic() - start)
    host.interrupt()
    print(f"idle vexlo_host --listen, {options.idle_seconds:.0f} s: {100 * share:.2f} % of a core "
          f"(target < 1 %)")


def under_load(name, args, flooders):
    host = Host(args)
    stop = threading.Event()
    threads = [threading.Thread(target=stamped_sender, args=(host.port, stop), daemon=True)]
    threads += [threading.Thread(target=flooder, args=(host.port, stop), daemon=True)
                for _ in range(flooders)]
    for thread in threads:
        thread.start()
    time.sleep(options.load_seconds)
    sent, took = host.interrupt()
    stop.set()
    time.sleep(0.2)
    r = host.report()
    if not r:
        print(f"{name}: no report from the module: {host.err[-3:]}")
        return
    reached = (int(r.group(1)) / 1e6 - sent) * 1000
    print(f"{name}:")
    print(f"  SIGINT: the stop reached the module after {reached:.1f} ms, the host exited after "
          f"{took * 1000:.1f} ms (target 100 ms)")
    print(f"  {r.group(2)} messages in, {r.group(3)} ticks; tick spacing ms: min {r.group(4)} "
          f"p50 {r.group(5)} p99 {r.group(6)} max {r.group(7)} (target 8 to 12)")
    print(f"  the client's {r.group(8)} frames reached the module after ms: p50 {r.group(9)} "
          f"max {r.group(10)} (target 10)")
    for line in host.err:
        if "falls behind its timing" in line or "queued at the stop" in line:
            print("  " + line.strip())


same = os.path.join(options.work_dir, "same.log")
if not os.path.exists(same):
    with open(same, "w") as log:
        log.write("(1700000000.000000) can0 123#1122334455667788\n" * 2000000)
try:
    idle()
    under_load("a timed replay 2,000,000 frames behind", ["--listen", "0", "--replay", same], 0)
    under_load("eight clients writing 500 frames a write", ["--listen", "0", "--seconds", "600"],
               8)
finally:
    for process in started:
        if process.poll() is None:
            process.kill()
