"""The default module in the reference host: the main job's transmissions and output, and the
transmission log read back frame for frame by python-can's candump reader, by can-utils' log2asc,
and as ISO 15765-2 messages: HS CAN is classic CAN, so the 10- and 20-byte responses leave as
segments, with the host's flow control as the tester between them."""

import os
import subprocess

import can

from host_runner import Checks, arguments, sanitizer_report, parse_log_line, run_host
from isotp_reader import IsoTpError, Reader, flow_control

# The main job sends once a second with the lengths 10, 20, 10 and prints a line one second after
# the first send of each cycle. 6.5 s holds two whole prints and keeps half a second between the
# stop and the third, which a 7 s run would race.
SECONDS = 6.5
PATTERN = [10, 20, 10]
# The CAN FD lengths from DLC 9 upwards.
FD_LENGTHS = {9: 12, 10: 16, 11: 20, 12: 24, 13: 32, 14: 48, 15: 64}

options = arguments()
checks = Checks("default module")
log_path = os.path.join(options.work_dir, "transmissions.log")
status, out, err = run_host(options, ["--seconds", str(SECONDS), "--log", log_path, options.module])
checks.check(status == 0, f"exit status {status}, expected 0")
checks.check(not sanitizer_report(err), "a sanitizer reported on standard error")
checks.check(out.count("eeeee\n") == 2 and out.replace("eeeee\n", "") == "",
             f"standard output should hold 'eeeee' twice and nothing else: {out!r}")

with open(log_path, encoding="ascii") as log:
    lines = [line.rstrip("\n") for line in log]
frames = [parse_log_line(line) for line in lines]
checks.check(all(frames), f"lines not in candump format: {[l for l, f in zip(lines, frames) if not f]}")
frames = [f for f in frames if f]
for seconds, interface, ident, extended, fd, data in frames:
    checks.check(interface == "can0", f"interface {interface}, expected can0 (HS CAN)")
    checks.check(ident in (0x7E8, 0x7E0) and not extended,
                 f"identifier {ident:#x}, expected 11-bit 0x7e8 or its tester's 0x7e0")
    checks.check(not fd and len(data) == 8, f"a frame of {len(data)} bytes (CAN FD: {fd}) on "
                 "classic CAN, expected 8 bytes")

# The responses read back whole, each first frame answered by the tester's flow control.
reader = Reader()
messages = []  # (time of the first frame, data)
started = None
awaiting_flow = False
for seconds, interface, ident, extended, fd, data in frames:
    if ident == 0x7E0:
        checks.check(awaiting_flow and data == flow_control(),
                     f"flow control {data.hex()} where none was due or not 'continue'")
        awaiting_flow = False
        continue
    checks.check(not awaiting_flow, "a segment before the flow control")
    try:
        event, value = reader.feed(data)
    except IsoTpError as error:
        checks.check(False, f"segment {data.hex()}: {error}")
        continue
    if event == "first":
        started = seconds
        awaiting_flow = True
    elif event == "complete":
        messages.append((started, value))
# Sends at about 0, 1, ..., 6 s; a slow machine may lose the last one.
checks.check(6 <= len(messages) <= 7, f"{len(messages)} responses, expected 6 or 7")
lengths = [len(m[1]) for m in messages]
expected = [PATTERN[i % 3] for i in range(len(messages))]
checks.check(lengths == expected, f"lengths {lengths}, expected {expected}")
# Each send starts from a fresh load: every response carries the same loaded bytes after byte 0.
for _, data in messages:
    checks.check(data[:1] == b"\x01", f"data byte 0 is {data[:1].hex()}, expected 01")
    checks.check(data[:10] == messages[0][1][:10], f"data {data.hex()} differs from the first")
gaps = [b[0] - a[0] for a, b in zip(messages, messages[1:])]
checks.check(all(0.7 <= g <= 1.6 for g in gaps), f"gaps between sends {gaps}, expected about 1 s")

# python-can reads the same file, frame for frame.
read = list(can.CanutilsLogReader(log_path))
checks.check(len(read) == len(frames), f"python-can read {len(read)} frames, the log has {len(frames)}")
for message, (seconds, interface, ident, extended, fd, data) in zip(read, frames):
    checks.check(abs(message.timestamp - seconds) < 1e-5, f"timestamp {message.timestamp}")
    checks.check(message.channel == interface, f"channel {message.channel}")
    checks.check(message.arbitration_id == ident, f"identifier {message.arbitration_id:#x}")
    checks.check(message.is_extended_id == extended, "extended identifier flag differs")
    checks.check(message.is_fd == fd, "CAN FD flag differs")
    checks.check(bytes(message.data) == data, f"data {bytes(message.data).hex()} != {data.hex()}")

# can-utils' log2asc turns every line into a record whose DLC agrees with its data.
asc = subprocess.run(["log2asc", "-I", log_path, "can0"], capture_output=True, text=True,
                     timeout=60)
checks.check(asc.returncode == 0, f"log2asc failed: {asc.stderr}")
records = [line.split() for line in asc.stdout.splitlines()[3:] if line.strip()]
checks.check(len(records) == len(frames), f"log2asc wrote {len(records)} records for {len(frames)}")
for fields in records:
    if fields[1] == "CANFD":
        dlc, length, data = int(fields[7]), int(fields[8]), fields[9:9 + int(fields[8])]
        consistent = FD_LENGTHS.get(dlc, dlc) == length == len(data)
    else:
        dlc = int(fields[5])
        consistent = fields[4] == "d" and len(fields) == 6 + dlc and dlc <= 8
    checks.check(consistent, f"log2asc record {' '.join(fields)} has a DLC that disagrees")

checks.finish("stdout:", out, "stderr:", err, "log:", *lines)
