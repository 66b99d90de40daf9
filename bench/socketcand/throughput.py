"""Frames per second from one socketcand client through the module and back out to another, on
the CAN FD network can9: once with plain sockets that write and read as fast as they can, once with
python-can's socketcand interface against the same server; the ratio of the two. A CAN FD bus
carries about 30000 frames a second; the host should never be what holds a bus back. Then how late
frames that python-can sends back to back reach the host: python-can writes each frame alone,
without TCP_NODELAY, so each waits for the acknowledgement of the one before."""

import argparse
import logging
import os
import subprocess
import sys
import threading
import time

import can

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
from socketcand_peer import element, listening_port, open_bus  # noqa: E402

logging.getLogger("can").setLevel(logging.ERROR)
BUS_RATE = 30000
# Frames on their way at most: the readers never fall so far behind that the server drops them.
WINDOW = 4000

parser = argparse.ArgumentParser()
parser.add_argument("--host", required=True)
parser.add_argument("--module", required=True)
parser.add_argument("--work-dir", required=True)
parser.add_argument("--frames", type=int, default=500000)
parser.add_argument("--python-can-frames", type=int, default=100000)
options = parser.parse_args()


def plain_sockets(port, count):
    """Frames per second through the module with clients that batch their writes and reads."""
    receiver = open_bus(port, raw=True)[0]
    sender = open_bus(port)[0]
    time.sleep(0.3)
    result = {}

    result["seen"] = 0

    def read():
        tail = b""
        while result["seen"] < count:
            data = receiver.recv(1 << 20)
            if not data:
                break
            data = tail + data
            cut = data.rfind(b">") + 1
            result["seen"] += data.count(b"frame 301 ", 0, cut)
            tail = data[cut:]
        result["end"] = time.perf_counter()

    reader = threading.Thread(target=read)
    reader.start()
    line = b"< send 300 8 11 22 33 44 55 66 77 88 >"
    start = time.perf_counter()
    sent = 0
    while sent < count and reader.is_alive():
        if sent - result["seen"] >= WINDOW:
            time.sleep(0.0002)
            continue
        batch = min(500, count - sent)
        sender.sendall(line * batch)
        sent += batch
    reader.join(120)
    sender.close()
    receiver.close()
    return result["seen"], result.get("end", time.perf_counter()) - start


def python_can(port, count):
    """The same with python-can's socketcand interface on both ends."""
    receiver = can.Bus(interface="socketcand", host="127.0.0.1", port=port, channel="can9")
    sender = can.Bus(interface="socketcand", host="127.0.0.1", port=port, channel="can9")
    time.sleep(0.3)
    result = {}

    result["seen"] = 0

    def read():
        deadline = time.monotonic() + 120
        while result["seen"] < count and time.monotonic() < deadline:
            message = receiver.recv(1)
            if message is not None and message.arbitration_id == 0x301:
                result["seen"] += 1
        result["end"] = time.perf_counter()

    def drain():
        # python-can's client reads the bus too; one that never read would be dropped.
        while not result.get("end"):
            sender.recv(0.2)

    reader = threading.Thread(target=read)
    reader.start()
    drainer = threading.Thread(target=drain)
    drainer.start()
    message = can.Message(arbitration_id=0x300, data=bytes.fromhex("1122334455667788"),
                          is_extended_id=False)
    start = time.perf_counter()
    sent = 0
    while sent < count and reader.is_alive():
        if sent - result["seen"] >= WINDOW:
            time.sleep(0.0002)
            continue
        sender.send(message)
        sent += 1
    reader.join(130)
    result.setdefault("end", time.perf_counter())
    drainer.join(10)
    sender.shutdown()
    receiver.shutdown()
    return result["seen"], result["end"] - start


def python_can_lateness(port, gap, bursts=10, burst=20):
    """Milliseconds from python-can's send to the host's arrival stamp, which a watching client
    reads on the frame; frames in bursts of `burst` with `gap` seconds between them."""
    sender = can.Bus(interface="socketcand", host="127.0.0.1", port=port, channel="can9")
    watcher = open_bus(port, raw=True)[0]
    time.sleep(0.3)
    sent = {}
    for b in range(bursts):
        for i in range(burst):
            key = b * burst + i
            message = can.Message(arbitration_id=0x310, data=key.to_bytes(2, "big"),
                                  is_extended_id=False)
            sent[key] = time.time()
            sender.send(message)
            if gap:
                time.sleep(gap)
        time.sleep(0.1)
    late = []
    pending = [b""]
    watcher.settimeout(10)
    while len(late) < len(sent):
        words = element(watcher, pending).decode().strip("<> ").split()
        if words[0] == "frame" and words[1] == "310":
            key = int(words[3], 16)
            late.append((float(words[2]) - sent[key]) * 1000)
    sender.shutdown()
    watcher.close()
    late.sort()
    return late[len(late) // 2], late[-1]


log = os.path.join(options.work_dir, "socketcand-bench.log")
host = subprocess.Popen([options.host, "--listen", "0", "--seconds", "600", "--log", log,
                         options.module], stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                        text=True)
port = listening_port(host)
notes = []
threading.Thread(target=lambda: notes.extend(host.stderr), daemon=True).start()
seen, took = plain_sockets(port, options.frames)
plain_rate = seen / took
seen_can, took_can = python_can(port, options.python_can_frames)
can_rate = seen_can / took_can
back_to_back = python_can_lateness(port, 0)
spaced = python_can_lateness(port, 0.005)
host.terminate()
host.wait(30)
print("socketcand through the module (can9, 8-byte frames, client -> module -> client):")
print(f"  plain sockets: {seen} of {options.frames} frames in {took:.2f} s = {plain_rate:.0f} "
      f"frames/s ({plain_rate / BUS_RATE:.1f}x a CAN FD bus of {BUS_RATE} frames/s)")
print(f"  python-can:    {seen_can} of {options.python_can_frames} frames in {took_can:.2f} s = "
      f"{can_rate:.0f} frames/s")
print(f"  ratio plain / python-can: {plain_rate / can_rate:.1f}x")
print("python-can's frames reaching the host, in bursts of 20 (ms after the send, median / max):")
print(f"  back to back: {back_to_back[0]:.1f} / {back_to_back[1]:.1f}")
print(f"  5 ms apart:   {spaced[0]:.1f} / {spaced[1]:.1f}")
for note in notes:
    if "too slowly" in note:
        print("  " + note.strip())
