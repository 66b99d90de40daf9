"""The host's socketcand server with python-can's socketcand interface as the peer: frames reach the
module byte for byte and the other clients; the module's long messages leave as ISO 15765-2
segments paced by the peer's flow control, or by the host's own when no peer answers; segmented
requests reach the module whole; CAN FD lengths are padded; a client that never reads is dropped
without slowing the one that does."""

import logging
import os
import socket
import threading
import time

import can

from host_runner import Checks, arguments, sanitizer_report
from isotp_reader import Reader, flow_control, padded, segments
from live_host import Client, LiveHost

# python-can's socketcand reader warns about every read that ends between two elements.
logging.getLogger("can").setLevel(logging.ERROR)

EXTENDED = 0x20
LONG_FORMAT = 0x1000
# The diagnostic response as the project defines it, then zeros up to the asked length.
RESPONSE = bytes.fromhex("5902FFC1230809C0730008C100000800")
# A classic CAN bus at 500 kbit/s carries about 4000 frames a second.
BUS_RATE = 4000
FLOOD = 30000

options = arguments()
checks = Checks("socketcand server")
tx_path = os.path.join(options.work_dir, "transmissions.log")
host = LiveHost(options, ["--listen", "0", "--seconds", "300", "--log", tx_path, options.module])


def bus(channel):
    return can.Bus(interface="socketcand", host="127.0.0.1", port=port, channel=channel)


def receive(peer, count, timeout=10, ident=None):
    """Up to count messages (of identifier ident, when given) within timeout."""
    got = []
    deadline = time.monotonic() + timeout
    while len(got) < count and time.monotonic() < deadline:
        message = peer.recv(0.2)
        if message is not None and (ident is None or message.arbitration_id == ident):
            got.append(message)
    return got


def request(peer, length):
    """The diagnostic request that the test logic answers with a response of `length` bytes."""
    peer.send(can.Message(arbitration_id=0x7E0, is_extended_id=False,
                          data=padded([0x04, 0x19, 0x02, length >> 8, length & 0xFF])))


def send(peer, ident, data, extended=False, fd=False):
    peer.send(can.Message(arbitration_id=ident, data=data, is_extended_id=extended, is_fd=fd))


def module_lines(kind, count, timeout=10):
    """The first count lines of the module's output that start with kind, once there are so many."""
    return host.wait_count("out", lambda line: line.startswith(kind), count, timeout)


def read_response(peer, answer=None):
    """Reads the 0x7E8 frames of one segmented response; `answer(reader event)` may answer each.
    Returns (payload, frames)."""
    reader = Reader()
    frames = []
    deadline = time.monotonic() + 10
    while time.monotonic() < deadline:
        message = peer.recv(0.2)
        if message is None or message.arbitration_id != 0x7E8:
            continue
        frames.append(message)
        checks.check(len(message.data) == 8, f"a segment of {len(message.data)} bytes, not 8")
        event, value = reader.feed(message.data)
        if answer:
            answer(event, len(frames))
        if event == "complete":
            return value, frames
    checks.check(False, f"no whole response within 10 s: {len(frames)} segments")
    return None, frames


port = host.port()
a = bus("can0")
b = bus("can0")
c = bus("can9")

# Frames from one client reach the module byte for byte, and the other client, not the sender.
frames = [(0x123, b"\x01\x02\x03", False), (0x7FF, bytes(range(8)), False), (0x000, b"", False),
          (0x18DAF110, b"\x02\x10\x03", True), (0x1FFFFFFF, b"\xff" * 8, True),
          (0x005, b"\xaa", False)]
for ident, data, extended in frames:
    send(a, ident, data, extended)
expected = [f"rx|HS CAN|{i:x}|{EXTENDED if e else 0:x}|{len(d)}|{d.hex()}" for i, d, e in frames]
got = module_lines("rx|HS CAN", len(frames))
checks.check(got == expected, f"the module received {got}, expected {expected}")
seen = receive(b, len(frames))
checks.check([(m.arbitration_id, bytes(m.data)) for m in seen] == [(i, d) for i, d, _ in frames],
             f"the other client received {[(hex(m.arbitration_id), m.data.hex()) for m in seen]}")
checks.check(a.recv(0.3) is None, "the sender received its own frame")

# A 20-byte response leaves as a first frame and two consecutive frames once the tester's flow
# control arrived; both clients see the exchange.
request(b, 20)
payload, segs = read_response(b, lambda event, n: event == "first" and send(b, 0x7E0,
                                                                             flow_control()))
checks.check(payload == RESPONSE + bytes(4), f"the 20-byte response read back as {payload}")
checks.check(len(segs) == 3, f"{len(segs)} segments for 20 bytes, expected 3")
watched = Reader()
events = [watched.feed(m.data)[0] for m in receive(a, 5) if m.arbitration_id in (0x7E0, 0x7E8)]
checks.check(events == ["single", "first", "flow", "more", "complete"],
             f"the other client saw {events}")

# Block size 2 with 50 ms between frames: after two consecutive frames the host waits for the
# next flow control, which comes 0.4 s later.


def paced(event, count):
    if event == "first":
        send(b, 0x7E0, flow_control(block_size=2, separation=50))
    elif count == 3:
        time.sleep(0.4)
        send(b, 0x7E0, flow_control())


request(b, 48)
payload, segs = read_response(b, paced)
checks.check(payload == RESPONSE + bytes(32), f"the 48-byte response read back as {payload}")
if checks.check(len(segs) == 7, f"{len(segs)} segments for 48 bytes, expected 7"):
    times = [m.timestamp for m in segs]
    checks.check(times[2] - times[1] >= 0.045,
                 f"{times[2] - times[1]:.3f} s between two frames of a block, expected >= 0.05")
    checks.check(times[3] - times[2] >= 0.35,
                 f"{times[3] - times[2]:.3f} s before the next block, expected >= 0.4")
receive(a, 20, timeout=1)

# No flow control from the peers: after a second the host answers as the tester itself.
request(b, 20)
late = [m for m in receive(b, 4, timeout=5) if m.arbitration_id in (0x7E0, 0x7E8)]
kinds = [(hex(m.arbitration_id), m.data[0] >> 4) for m in late]
checks.check(kinds == [("0x7e8", 1), ("0x7e0", 3), ("0x7e8", 2), ("0x7e8", 2)],
             f"without a tester's flow control the frames were {kinds}")
if len(late) >= 2:
    checks.check(late[1].timestamp - late[0].timestamp >= 0.9,
                 f"the host answered after {late[1].timestamp - late[0].timestamp:.3f} s")
    checks.check(bytes(late[1].data) == flow_control(), f"the host's flow control {late[1].data}")
checks.check(host.wait_for("err", lambda l: "no flow control from the peers within 1000 ms" in l,
                           5), "no note that the host answered as the tester")
receive(a, 20, timeout=1)

# A segmented request reaches the module whole; the host answers its first frame.
payload = bytes([0x2E, 0xF1, 0x90]) + b"WVWZZZ1JZXW000017"
first, *rest = segments(payload)
send(b, 0x7E0, first)
answer = receive(b, 1, ident=0x7E8)
checks.check(answer and bytes(answer[0].data) == flow_control(),
             f"the host answered the first frame with {answer and answer[0].data}")
for frame in rest:
    send(b, 0x7E0, frame)
got = module_lines("rxlong|HS CAN|7e0", 1)
checks.check(got == [f"rxlong|HS CAN|7e0|{LONG_FORMAT:x}|{len(payload)}|{payload.hex()}"],
             f"the module received {got}")
checks.check(host.count("out", lambda l: l.startswith("rx|HS CAN|7e0|0|8|1") or
                        l.startswith("rx|HS CAN|7e0|0|8|2")) == 0,
             "the module received segments one by one")
receive(a, 20, timeout=1)

# Exchanges that go wrong: the tester refuses with "overflow", so no consecutive frame follows;
# a request longer than the module takes is refused; a request that stops after its first frame,
# and one whose frames come out of order, never reach the module.
request(b, 20)
got = receive(b, 1, ident=0x7E8)
send(b, 0x7E0, flow_control(status=2))
checks.check(receive(b, 1, timeout=1.5, ident=0x7E8) == [],
             "a consecutive frame followed the tester's overflow")
checks.check(host.wait_for("err", lambda l: "the flow control (status 2) ends" in l, 5),
             "no note that the tester's overflow ended the response")
send(b, 0x7E0, padded([0x10, 0, 0, 0, 0x13, 0x88, 0x2E, 0xF1]))
got = receive(b, 1, ident=0x7E8)
checks.check(got and bytes(got[0].data) == flow_control(status=2),
             f"a 5000-byte request was answered with {got and got[0].data.hex()}")
send(b, 0x7E0, padded([0x10, 0x14, 0x2E, 0xF1, 0x90, 1, 2, 3]))
receive(b, 1, ident=0x7E8)
checks.check(host.wait_for("err", lambda l: "no consecutive frame within 1000 ms" in l, 5),
             "no note that the request stopped after its first frame")
send(b, 0x7E0, padded([0x10, 0x14, 0x2E, 0xF1, 0x90, 1, 2, 3]))
receive(b, 1, ident=0x7E8)
send(b, 0x7E0, padded([0x22, 4, 5, 6, 7, 8, 9, 10]))
checks.check(host.wait_for("err", lambda l: "out of sequence" in l, 5),
             "no note about the frame out of sequence")
checks.check(host.count("out", lambda l: l.startswith("rxlong|HS CAN|7e0")) == 1,
             "a broken request reached the module")
receive(a, 50, timeout=0.5)

# CAN FD: 10 bytes leave padded to 12; 70 bytes as a 64-byte first frame and a consecutive frame
# padded to 12. On classic CAN 12 bytes leave as segments. Identifiers that are no diagnostic
# ones get no flow control. A 12-byte CAN FD frame reaches the module whole.
send(c, 0x6F0, b"\x00\x0a\x01")
got = receive(c, 1, ident=0x6F1)
checks.check(got and bytes(got[0].data) == bytes(range(10)) + b"\xcc\xcc",
             f"10 bytes on CAN FD arrived as {got and got[0].data.hex()}")
send(c, 0x6F0, b"\x00\x46\x01")
got = receive(c, 2, ident=0x6F1)
checks.check([len(m.data) for m in got] == [64, 12], f"70 bytes on CAN FD in frames of "
             f"{[len(m.data) for m in got]} bytes, expected 64 and 12")
fd_reader = Reader(frame_size=64)
events = [fd_reader.feed(m.data) for m in got]
checks.check(events and events[-1] == ("complete", bytes(range(70))),
             f"70 bytes on CAN FD read back as {events}")
send(b, 0x6F0, b"\x00\x0c\x00")
got = receive(b, 2, ident=0x6F1)
classic_reader = Reader()
events = [classic_reader.feed(m.data) for m in got]
checks.check(events and events[-1] == ("complete", bytes(range(12))),
             f"12 bytes on classic CAN read back as {events}")
send(c, 0x321, bytes(range(12)), fd=True)
got = module_lines("rxlong|HS CAN2", 1)
checks.check(got == [f"rxlong|HS CAN2 (Velmo 3G)|321|{LONG_FORMAT:x}|12|{bytes(range(12)).hex()}"],
             f"a 12-byte CAN FD frame reached the module as {got}")

# A client that speaks the CAN FD dialect of current socketcand daemons: its "fdsend" (10 bytes,
# padded with zeros to 12 as a CAN controller sends them) reaches the module and python-can's
# client; from then on it reads CAN FD frames as "fdframe", while python-can still reads "frame".
fd_client = Client(port)
fd_client.send(b"< open can9 >< rawmode >")
checks.check([fd_client.element(), fd_client.element()] == ["< ok >"] * 2,
             "the CAN FD client could not open can9")
fd_client.send(b"< fdsend 322 01 10 0 1 2 3 4 5 6 7 8 9 >")
padded_fd = bytes(range(10)) + bytes(2)
got = module_lines("rxlong|HS CAN2 (Velmo 3G)|322", 1)
checks.check(got == [f"rxlong|HS CAN2 (Velmo 3G)|322|{LONG_FORMAT:x}|12|{padded_fd.hex()}"],
             f"the fdsend reached the module as {got}")
got = receive(c, 1, ident=0x322)
checks.check(got and bytes(got[0].data) == padded_fd,
             f"python-can's client received the fdsend as {got and got[0].data.hex()}")
send(c, 0x6F0, b"\x00\x0c\x01")
got = receive(c, 1, ident=0x6F1)
checks.check(got and bytes(got[0].data) == bytes(range(12)),
             f"python-can's client received the module's CAN FD answer as {got}")
answer = fd_client.element()
while answer is not None and " 6F1 " not in answer:
    answer = fd_client.element()
words = answer.strip("<> ").split() if answer else []
checks.check(words[:3] == ["fdframe", "6F1", "00"] and words[4:] == [bytes(range(12)).hex().upper()],
             f"the CAN FD client received the module's answer as {answer!r}")
fd_client.close()
a.shutdown()

# A client that never reads is dropped; the one that reads gets every frame, faster than a bus
# carries them. The flood comes at about 10000 frames a second.
flood = {"count": 0, "took": None}


def read_flood():
    started = None
    deadline = time.monotonic() + 60
    while flood["count"] < FLOOD and time.monotonic() < deadline:
        message = b.recv(0.5)
        if message is None or message.arbitration_id != 0x5FF:
            continue
        if started is None:
            started = time.monotonic()
        flood["count"] += 1
    if started is not None:
        flood["took"] = time.monotonic() - started


receive(b, 100, timeout=0.5)
idle = Client(port)
idle.send(b"< open can0 >< rawmode >")
flooder = Client(port)
flooder.send(b"< open can0 >")
checks.check(flooder.element() == "< ok >", "the flooding client could not open can0")
time.sleep(0.2)
reader = threading.Thread(target=read_flood)
reader.start()
line = b"< send 5FF 8 11 22 33 44 55 66 77 88 >"
for start in range(0, FLOOD, 500):
    flooder.send(line * min(500, FLOOD - start))
    time.sleep(0.05)
checks.check(host.wait_for("err", lambda l: "reads too slowly" in l, 20),
             "no note that the idle client was dropped")
# The idle client finds the reason at the end of what it was sent, then the connection closes.
idle.socket.settimeout(10)
tail = b""
try:
    while True:
        chunk = idle.socket.recv(1 << 20)
        if not chunk:
            break
        tail = (tail + chunk)[-4096:]
except (ConnectionResetError, socket.timeout):
    pass
checks.check(b"< error dropped" in tail, f"the idle client was not told why: {tail[-200:]!r}")
reader.join()
checks.check(flood["count"] == FLOOD, f"the reading client got {flood['count']} of {FLOOD} frames")
if flood["took"]:
    rate = flood["count"] / flood["took"]
    checks.check(rate >= BUS_RATE, f"the reading client got {rate:.0f} frames/s, below {BUS_RATE}")
checks.check(module_lines("rx|HS CAN|5ff", FLOOD, timeout=60)[-1:] ==
             ["rx|HS CAN|5ff|0|8|1122334455667788"], "the module did not receive the flood")

# The server goes on: a frame after all this still arrives.
send(b, 0x124, b"\x42")
checks.check(module_lines("rx|HS CAN|124", 1) == ["rx|HS CAN|124|0|1|42"],
             "a frame after the flood did not reach the module")
for peer in (b, c):
    peer.shutdown()
flooder.close()
status = host.stop()
out = host.lines("out")
err = host.lines("err")
checks.check(status == 0 or host.wine, f"exit status {status}, expected 0")
checks.check(not sanitizer_report("\n".join(err)), "a sanitizer reported on standard error")
checks.finish("stderr:", *err[-40:])
