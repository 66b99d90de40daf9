"""Damaged captures through vexlo_host --replay: BLF files that python-can wrote, cut off in a
container, with a container's bytes corrupted, or with a container whose compressed size lies; ASC
and TRC files with a broken line. Each is refused with its position: a fault in the first block
read stops the host before the module starts, a later one stops the run with the frames before it
delivered, each once and in order. Never a crash."""

import os
import random
import struct

import can

from host_runner import Checks, arguments, run_host, sanitizer_report

options = arguments()
checks = Checks("capture bad input")
work = options.work_dir
# What the host reads before the module starts; a fault within it refuses the run.
FIRST_BLOCK = 256 * 1024


def frames_of(count, seed):
    """Classic frames 0.1 ms apart with random data, which compresses little: many containers."""
    rng = random.Random(seed)
    return [can.Message(timestamp=1700000000 + i * 0.0001, arbitration_id=(0x100 + i) & 0x6FF,
                        is_extended_id=False, channel=0,
                        data=bytes(rng.randrange(256) for _ in range(8))) for i in range(count)]


def rx_line(frame):
    return f"rx|0|{frame.arbitration_id:x}|0|{len(frame.data)}|{bytes(frame.data).hex()}"


def write(name, data):
    path = os.path.join(work, name)
    with open(path, "wb") as f:
        f.write(data)
    return path


def replay(path):
    status, out, err = run_host(options, ["--replay", path, "--fast", "--no-status", "--log",
                                          os.path.join(work, "answers.log"), options.module])
    rx = [line for line in out.splitlines() if line.startswith("rx|")]
    return status, rx, out, err


def refused(name, path, expected, where, after_start):
    """The replay of a damaged file: exit status 2 and one message naming the file and `where`;
    before the start nothing reaches the module, after it the frames before the fault, once each."""
    status, rx, out, err = replay(path)
    checks.check(status == 2, f"{name}: exit status {status}, expected 2")
    message = [line for line in err.splitlines() if line.startswith(f"vexlo_host: {path}: ")]
    checks.check(len(message) == 1 and all(text in message[0] for text in where),
                 f"{name}: no one message naming {where}: {err[-2000:]!r}")
    if after_start:
        checks.check(0 < len(rx) < len(expected) and rx == expected[:len(rx)],
                     f"{name}: {len(rx)} frames delivered, not the first ones of the file once each")
        checks.check(f"stopped|messages {len(rx)}" in out,
                     f"{name}: the module was not stopped after the frames delivered")
    else:
        checks.check(out == "", f"{name}: the module ran: {out[-1000:]!r}")
    checks.check(not sanitizer_report(err), f"{name}: a sanitizer reported: {err[-3000:]}")
    return rx


# BLF: python-can's file of many compressed containers.
blf_frames = frames_of(60000, 1)
blf_path = os.path.join(work, "long.blf")
writer = can.BLFWriter(blf_path)
for frame in blf_frames:
    writer.on_message_received(frame)
writer.stop()
with open(blf_path, "rb") as f:
    blf = f.read()
containers = []  # (offset, object size)
at = 144
while at < len(blf):
    size = struct.unpack_from("<L", blf, at + 8)[0]
    containers.append((at, size))
    at += size + size % 4
late = next(i for i, (offset, _) in enumerate(containers) if offset > FIRST_BLOCK)
checks.check(late + 2 < len(containers), f"too few containers after the first block: {containers}")
expected = [rx_line(frame) for frame in blf_frames]

status, rx, out, err = replay(blf_path)
checks.check(status == 0 and rx == expected, f"intact: exit status {status}, {len(rx)} frames")

for when, index in (("after the start", late + 1), ("in the first block", 1)):
    offset, size = containers[index]
    container = f"container {index + 1} at byte {offset}"
    after_start = when == "after the start"
    refused(f"truncated {when}", write(f"truncated-{index}.blf", blf[:offset + size // 2]),
            expected, (container, "the file ends inside"), after_start)
    corrupted = bytearray(blf)
    for i in range(offset + 40, offset + 60):
        corrupted[i] ^= 0x5A
    refused(f"corrupted {when}", write(f"corrupted-{index}.blf", bytes(corrupted)), expected,
            (container,), after_start)
    for change in (-8, 8):
        lying = bytearray(blf)
        struct.pack_into("<L", lying, offset + 8, size + change)
        refused(f"compressed size {change:+d} {when}",
                write(f"lying{change}-{index}.blf", bytes(lying)), expected, (container,),
                after_start)

# ASC and TRC from python-can with one frame line broken: named by its line number.
text_frames = frames_of(20000, 2)
for extension in ("asc", "trc"):
    path = os.path.join(work, f"long.{extension}")
    writer = can.Logger(path)
    for frame in text_frames:
        writer.on_message_received(frame)
    writer.stop()
    with open(path, encoding="ascii", newline="") as f:
        lines = f.read().splitlines(keepends=True)
    frame_lines = [i for i, line in enumerate(lines) if " Rx " in line]
    checks.check(len(frame_lines) == len(text_frames),
                 f"{extension}: {len(frame_lines)} frame lines found of {len(text_frames)}")
    expected = [rx_line(frame) for frame in text_frames]
    for when, k in (("after the start", 15000), ("in the first block", 30)):
        line_index = frame_lines[k]
        start_of_line = sum(len(line) for line in lines[:line_index])
        after_start = when == "after the start"
        checks.check((start_of_line > FIRST_BLOCK) == after_start,
                     f"{extension} {when}: the broken line begins at byte {start_of_line}")
        # Its last data byte no hex number.
        line = lines[line_index].rstrip("\r\n")
        broken = lines[:line_index] + [line[:-2] + "ZZ\r\n"] + lines[line_index + 1:]
        name = f"broken line {when}.{extension}"
        rx = refused(f"{extension} {when}", write(name, "".join(broken).encode("ascii")),
                     expected, (f"line {line_index + 1}: ",), after_start)
        if after_start:
            checks.check(len(rx) == k, f"{extension} {when}: {len(rx)} frames delivered, "
                         f"expected the {k} before the broken line")

checks.finish()
