"""Diagnostic identifiers from a project database: the pair that the database declares carries ISO
15765-2 segments with flow control both ways, an unpaired request gets no flow control, and the
default 0x7E0 to 0x7EF are plain identifiers on that network."""

import argparse
import json
import logging
import os
import subprocess
import sys
import time

import can

from host_runner import Checks, sanitizer_report
from isotp_reader import Reader, flow_control, padded, segments
from live_host import LiveHost

logging.getLogger("can").setLevel(logging.ERROR)

LONG_FORMAT = 0x1000
PATTERN, REQUEST, RESPONSE, UNPAIRED = 0x6F0, 0x6F2, 0x6F1, 0x710

parser = argparse.ArgumentParser()
for name in ("--host", "--module", "--work-dir", "--source-dir"):
    parser.add_argument(name, required=True)
parser.add_argument("--wine-run")
parser.add_argument("--build-dir")
options = parser.parse_args()
checks = Checks("database diagnostics")

dbc = os.path.join(options.source_dir, "tests", "reference_host", "fixtures", "diagnostics.dbc")
database = os.path.join(options.work_dir, "diagnostics.json")
subprocess.run([sys.executable, os.path.join(options.source_dir, "database", "convert_database.py"),
                "-o", database, dbc], check=True, timeout=120)
with open(database, encoding="utf-8") as f:
    declared = {m["id"]: m["diagnostic"] for m in json.load(f)["networks"][0]["messages"]}
checks.check(declared == {REQUEST: {"role": "request", "flow_control_id": RESPONSE},
                          RESPONSE: {"role": "response", "flow_control_id": REQUEST},
                          UNPAIRED: {"role": "request", "flow_control_id": None},
                          PATTERN: None, 0x100: None}, f"the converter wrote {declared}")

host = LiveHost(options, ["--database", database, "--listen", "0", "--seconds", "120",
                          options.module])
peer = can.Bus(interface="socketcand", host="127.0.0.1", port=host.port(), channel="can0")


def receive(count, ident, timeout):
    got = []
    deadline = time.monotonic() + timeout
    while len(got) < count and time.monotonic() < deadline:
        message = peer.recv(0.1)
        if message is not None and message.arbitration_id == ident:
            got.append(bytes(message.data))
    return got


def send(ident, data):
    peer.send(can.Message(arbitration_id=ident, is_extended_id=False, data=data))


try:
    # A segmented request on the declared request identifier: flow control on its response.
    payload = bytes(range(30))
    first, *rest = segments(payload)
    send(REQUEST, first)
    checks.check(receive(1, RESPONSE, 5) == [flow_control()],
                 "no flow control on the declared response identifier")
    for frame in rest:
        send(REQUEST, frame)
    got = host.wait_for("out", lambda l: l.startswith("rxlong|HS CAN|6f2"), 10)
    checks.check(got == f"rxlong|HS CAN|6f2|{LONG_FORMAT:x}|{len(payload)}|{payload.hex()}",
                 f"the module received {got}")

    # The module's 20 bytes on the response identifier (the test logic answers a pattern request
    # with them) wait for the tester's flow control on the request identifier, as the database
    # pairs them.
    send(PATTERN, bytes([0, 20, 0]))
    reader = Reader()
    frames = receive(1, RESPONSE, 5)
    checks.check(frames and reader.feed(frames[0])[0] == "first", f"first frame {frames}")
    checks.check(receive(1, RESPONSE, 0.5) == [],
                 "a consecutive frame left before the tester's flow control")
    send(REQUEST, flow_control())
    events = [reader.feed(data)[0] for data in receive(2, RESPONSE, 5)]
    checks.check(events == ["more", "complete"], f"after the flow control: {events}")

    # A declared request without a partner: reassembled, but no flow control is sent.
    first, *rest = segments(payload)
    send(UNPAIRED, first)
    for frame in rest:
        send(UNPAIRED, frame)
    got = host.wait_for("out", lambda l: l.startswith("rxlong|HS CAN|710"), 10)
    checks.check(got is not None, "the unpaired request did not reach the module whole")

    # With the database's own identifiers, 0x7E0 is a plain one: no flow control, no reassembly.
    send(0x7E0, first)
    checks.check(receive(1, 0x7E8, 1.5) == [], "the host answered 0x7E0 with a flow control")
    got = host.wait_for("out", lambda l: l.startswith("rx|HS CAN|7e0|0|8|"), 10)
    checks.check(got is not None, "a first frame on 0x7E0 did not reach the module as a frame")
finally:
    peer.shutdown()
    code = host.stop()
checks.check(not sanitizer_report("\n".join(host.lines("err"))), "sanitizer report")
sys.exit(checks.finish())
