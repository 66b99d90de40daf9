"""The default module in the reference host: the main job's transmissions and output, and the
transmission log read back frame for frame by python-can's candump reader."""

import os

import can

from host_runner import Checks, arguments, sanitizer_report, parse_log_line, run_host

# The main job sends once a second with the lengths 10, 20, 10 and prints a line one second after
# the first send of each cycle. 6.5 s holds two whole prints and keeps half a second between the
# stop and the third, which a 7 s run would race.
SECONDS = 6.5
PATTERN = [10, 20, 10]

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
# Sends at about 0, 1, ..., 6 s; a slow machine may lose the last one.
checks.check(6 <= len(frames) <= 7, f"{len(frames)} transmissions, expected 6 or 7")
lengths = [len(f[5]) for f in frames]
expected = [PATTERN[i % 3] for i in range(len(frames))]
checks.check(lengths == expected, f"lengths {lengths}, expected {expected}")
for seconds, interface, ident, extended, fd, data in frames:
    checks.check(interface == "can0", f"interface {interface}, expected can0 (HS CAN)")
    checks.check(ident == 0x7E8 and not extended, f"identifier {ident:#x}, expected 11-bit 0x7e8")
    checks.check(fd, "frames longer than 8 bytes must be logged as CAN FD")
    checks.check(data[:1] == b"\x01", f"data byte 0 is {data[:1].hex()}, expected 01")
# Each send starts from a fresh load: every frame carries the same loaded bytes after byte 0.
if frames:
    first = frames[0][5]
    for f in frames:
        checks.check(f[5][:10] == first[:10], f"data {f[5].hex()} differs from {first.hex()}")
gaps = [b[0] - a[0] for a, b in zip(frames, frames[1:])]
checks.check(all(0.7 <= g <= 1.6 for g in gaps), f"gaps between sends {gaps}, expected about 1 s")

# python-can reads the same file, frame for frame.
messages = list(can.CanutilsLogReader(log_path))
checks.check(len(messages) == len(frames),
             f"python-can read {len(messages)} frames, the log has {len(frames)}")
for message, (seconds, interface, ident, extended, fd, data) in zip(messages, frames):
    checks.check(abs(message.timestamp - seconds) < 1e-5, f"timestamp {message.timestamp}")
    checks.check(message.channel == interface, f"channel {message.channel}")
    checks.check(message.arbitration_id == ident, f"identifier {message.arbitration_id:#x}")
    checks.check(message.is_extended_id == extended, "extended identifier flag differs")
    checks.check(message.is_fd == fd, "CAN FD flag differs")
    checks.check(bytes(message.data) == data, f"data {bytes(message.data).hex()} != {data.hex()}")

checks.finish("stdout:", out, "stderr:", err, "log:", *lines)
