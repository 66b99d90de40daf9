"""Segmented requests into the host's server that a receiver must not put back together as sent:
11-bit 0x7E0 and 29-bit 0x000007E0 are two senders, each answered on its own partner and each
delivered whole with its own flags; a first frame of what a single frame carries is ignored,
without flow control; a consecutive frame shorter than the first before the message's end drops
the message, told once per identifier. A plain socketcand connection, since python-can writes a
29-bit identifier below 0x800 with 3 digits, as an 11-bit one."""

import os
import socket
import subprocess
import sys
import time

from host_runner import Checks, arguments, sanitizer_report
from isotp_reader import flow_control, padded, segments
from live_host import Client, LiveHost

EXTENDED = 0x20
LONG_FORMAT = 0x1000

options = arguments("--source-dir")
checks = Checks("isotp reception")

# The fixture declares 0x7E0 and 0x7E8 twice, 11-bit and 29-bit, as two diagnostic pairs.
database = os.path.join(options.work_dir, "two_widths.json")
converter = os.path.join(options.source_dir, "database", "convert_database.py")
fixture = os.path.join(options.source_dir, "tests", "reference_host", "fixtures", "two_widths.dbc")
subprocess.run([sys.executable, converter, "-o", database, fixture], check=True, timeout=120)
host = LiveHost(options, ["--database", database, "--listen", "0", "--seconds", "300", "--log",
                          os.path.join(options.work_dir, "transmissions.log"), options.module])
client = Client(host.port())
for request in (b"< open can0 >", b"< rawmode >"):
    client.send(request)
    answer = client.element()
    checks.check(answer == "< ok >", f"{request!r} answered {answer!r}")


def send(ident, data):
    client.send(f"< send {ident} {len(data)} {' '.join(f'{b:02X}' for b in data)} >".encode())


def frames_on(ident, count, wait):
    """The data of the first `count` frames on `ident` (as the server writes it) within `wait` s."""
    got = []
    deadline = time.monotonic() + wait
    while len(got) < count and time.monotonic() < deadline:
        try:
            element = client.element(max(0.05, deadline - time.monotonic()))
        except socket.timeout:
            break
        if element is None:
            break
        words = element.strip("<> ").split()
        if words[0] == "frame" and words[1] == ident:
            got.append(bytes.fromhex("".join(words[3:])))
    return got


def module_long(ident):
    return [l for l in host.lines("out") if l.startswith(f"rxlong|HS CAN|{ident}|")]


# Two requests of 20 bytes at once, frame for frame: 11-bit and 29-bit 0x7E0.
standard = bytes(range(20))
extended = bytes(range(100, 120))
standard_frames = segments(standard)
extended_frames = segments(extended)
send("7E0", standard_frames[0])
send("000007E0", extended_frames[0])
checks.check(frames_on("7E8", 1, 5) == [flow_control()], "no flow control on 11-bit 0x7E8")
checks.check(frames_on("000007E8", 1, 5) == [flow_control()], "no flow control on 29-bit 0x7E8")
for pair in zip(standard_frames[1:], extended_frames[1:]):
    send("7E0", pair[0])
    send("000007E0", pair[1])
expected = [f"rxlong|HS CAN|7e0|{LONG_FORMAT:x}|20|{standard.hex()}",
            f"rxlong|HS CAN|7e0|{LONG_FORMAT | EXTENDED:x}|20|{extended.hex()}"]
got = host.wait_count("out", lambda l: l.startswith("rxlong|HS CAN|7e0|"), 2, 10)
checks.check(sorted(got) == sorted(expected), f"the module received {got}, expected {expected}")

# A first frame of 7 bytes on classic CAN: a single frame carries them, so it starts nothing.
send("7E0", [0x10, 0x07, 1, 2, 3, 4, 5, 6])
checks.check(frames_on("7E8", 1, 1.5) == [], "a first frame of 7 bytes got a flow control")
send("7E0", padded([0x21, 7]))

# A consecutive frame of 3 bytes before the last: the rest would be filled from padding. Twice,
# told once.
for _ in range(2):
    send("7E0", [0x10, 0x14, 0x22, 1, 2, 3, 4, 5])
    checks.check(frames_on("7E8", 1, 5) == [flow_control()], "no flow control on 0x7E8")
    send("7E0", [0x21, 6, 7])
    send("7E0", [0x22, 13, 14, 15, 16, 17, 18, 19])
    send("7E0", padded([0x23]))
note = "a consecutive frame shorter than the first frame"
checks.check(host.wait_for("err", lambda l: note in l, 10), "no note about the short frame")
# The module answers this request: everything sent before it has been taken when it arrives.
send("6F0", [0, 1, 0])
frames_on("6F1", 1, 10)
checks.check(host.count("err", lambda l: note in l) == 1,
             f"the short frames were told {host.count('err', lambda l: note in l)} times")
checks.check(len(module_long("7e0")) == 2, f"the module received {module_long('7e0')[2:]} too")
checks.check(host.count("out", lambda l: l.startswith("rx|HS CAN|7e0|")) == 0,
             "segments reached the module one by one")

client.close()
status = host.stop()
err = host.lines("err")
checks.check(status == 0 or host.wine, f"exit status {status}, expected 0")
checks.check(not sanitizer_report("\n".join(err)), "a sanitizer reported on standard error")
checks.finish("stderr:", *err)
