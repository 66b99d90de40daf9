"""Captures in the formats field tools record, through vexlo_host as a user runs it. Logs that
python-can 4.1's writers write (ASC, BLF, TRC 2.1 and 1.0) replay into a module with every data
frame delivered whole and in order, remote and error frames skipped with a note; their channels
bind to networks as can<n-1>, or by --map with the channel's number; a BLF log streams from a
pipe. The module answers every frame at once: its transmission log, in candump, ASC or BLF by the
extension, is stamped on the capture's clock and read back by python-can's readers and can-utils'
asc2log with the answers' frames; --decode shows each received frame and its answer, Rx and Tx, at
the same capture time, with --fast and at the original timing."""

import os
import random
import re
import subprocess
import time

import can

from host_runner import Checks, RunningHost, arguments, run_host, sanitizer_report

options = arguments()
checks = Checks("capture replay")
work = options.work_dir
EXTENDED = 0x20
LONG_FORMAT = 0x1000
T0 = 1700000000.0
# python-can's channels 0 and 1 are the captures' channels 1 and 2: can0 (HS CAN) and can1 (MS
# CAN), classic; 9 is channel 10, can9, HS CAN2 (Velmo 3G), a CAN FD network.
FD_CHANNEL = 9
FD_LENGTHS = (0, 1, 5, 8, 12, 16, 20, 24, 32, 48, 64)
# Database messages of the built-in catalogue on HS CAN: 11-bit identifiers 0x100 + position.
DATABASE_IDS = range(0x132, 0x146)


def message(offset, ident, data=b"", **kwargs):
    kwargs.setdefault("is_extended_id", ident > 0x7FF)
    kwargs.setdefault("channel", 0)
    return can.Message(timestamp=T0 + offset, arbitration_id=ident, data=data, **kwargs)


def capture_frames():
    """Frames of every shape, then a volume of random ones (several BLF containers), 0.5 ms apart."""
    rng = random.Random(24)
    frames = [
        message(0, 0x123, bytes(range(8))),
        message(0, 0x18DAF110, b"\x02\x10\x03", channel=1, is_rx=False),
        message(0, 0x7FF),
        message(0, 0x1, is_extended_id=True, channel=1),
        message(0, 0x456, is_remote_frame=True, dlc=4),
        message(0, 0x200, bytes(range(12)), is_fd=True, bitrate_switch=True, channel=FD_CHANNEL),
        message(0, 0x1F000000, bytes(range(64)), is_fd=True, channel=FD_CHANNEL),
        message(0, 0x201, bytes(range(8)), is_fd=True, bitrate_switch=True,
                error_state_indicator=True, channel=FD_CHANNEL),
        message(0, 0x202, b"", is_fd=True, channel=FD_CHANNEL),
        message(0, 0, is_error_frame=True),
        message(0, 0x000, bytes([0xFF] * 8)),
    ]
    frames += [message(0, ident, bytes(rng.randrange(256) for _ in range(8)))
               for ident in DATABASE_IDS]
    for _ in range(4000):
        extended = rng.random() < 0.4
        ident = rng.randrange(1 << 29) if extended else rng.randrange(0x700)
        if rng.random() < 0.3:
            data = bytes(rng.randrange(256) for _ in range(rng.choice(FD_LENGTHS)))
            frames.append(message(0, ident, data, is_extended_id=extended, is_fd=True,
                                  bitrate_switch=rng.random() < 0.5, channel=FD_CHANNEL))
        else:
            data = bytes(rng.randrange(256) for _ in range(rng.randint(0, 8)))
            frames.append(message(0, ident, data, is_extended_id=extended,
                                  channel=rng.choice((0, 1))))
    for i, frame in enumerate(frames):
        frame.timestamp = T0 + i * 0.0005
    return frames


def is_data(frame):
    return not (frame.is_remote_frame or frame.is_error_frame)


def write_capture(path, frames, trc_version=None):
    writer = can.Logger(path)
    if trc_version == "1.0":
        writer.file_version = can.io.trc.TRCFileVersion.V1_0
    for frame in frames:
        writer.on_message_received(frame)
    writer.stop()


def rx_line(frame, position=None):
    """What the echo logic prints for a frame: its network's position is the channel's."""
    flags = (EXTENDED if frame.is_extended_id else 0) | (LONG_FORMAT if frame.is_fd else 0)
    position = frame.channel if position is None else position
    return (f"rx|{position}|{frame.arbitration_id:x}|{flags:x}|{len(frame.data)}|"
            f"{bytes(frame.data).hex()}")


def rx_lines(out):
    return [line for line in out.splitlines() if line.startswith("rx|")]


def no_sanitizer(name, err):
    checks.check(not sanitizer_report(err), f"{name}: a sanitizer reported: {err[-3000:]}")


frames = capture_frames()
data_frames = [f for f in frames if is_data(f)]
skipped = len(frames) - len(data_frames)
# python-can writes classic data frames only to TRC.
classic = [f for f in data_frames if not f.is_fd]

# Each writer's log replays whole and in order. TRC 1.0 holds one bus, which is channel 1.
CAPTURES = [
    ("python-can.asc", frames, None, [rx_line(f) for f in data_frames], skipped),
    ("python-can.blf", frames, None, [rx_line(f) for f in data_frames], skipped),
    ("python-can-2.1.trc", classic, "2.1", [rx_line(f) for f in classic], 0),
    ("python-can-1.0.trc", classic, "1.0", [rx_line(f, 0) for f in classic], 0),
]
for name, written, version, want, want_skipped in CAPTURES:
    path = os.path.join(work, name)
    write_capture(path, written, version)
    status, out, err = run_host(options, ["--replay", path, "--fast", "--no-status", "--log",
                                          os.path.join(work, "answers.log"), options.module])
    checks.check(status == 0, f"{name}: exit status {status}, expected 0: {err[-2000:]}")
    got = rx_lines(out)
    checks.check(len(got) == len(want), f"{name}: {len(got)} frames, expected {len(want)}")
    for i, (g, w) in enumerate(zip(got, want)):
        if not checks.check(g == w, f"{name}: frame {i}: {g!r}, expected {w!r}"):
            break
    if want_skipped:
        checks.check(f"{want_skipped} remote or error frames of the replay are skipped" in err,
                     f"{name}: no note of the {want_skipped} skipped frames: {err[-2000:]}")
    no_sanitizer(name, err)

# Channels: --map binds a channel by its number; one unknown channel alone binds to HS CAN with a
# note; two unknown ones stop the host with the options that would bind them.
blf = os.path.join(work, "python-can.blf")
status, out, err = run_host(options, ["--replay", blf, "--fast", "--no-status", "--map",
                                      "2=Velmo", "--map", "10=can10", "--log",
                                      os.path.join(work, "answers.log"), options.module])
positions = {0: 0, 1: 8, FD_CHANNEL: 10}
want = [rx_line(f, positions[f.channel]) for f in data_frames]
checks.check(status == 0 and rx_lines(out) == want,
             f"--map by channel: exit status {status}, frames as expected: "
             f"{rx_lines(out) == want}: {err[-2000:]}")
far = [message(0, 0x10, b"\x01", channel=39), message(0.001, 0x11, b"\x02", channel=39)]
write_capture(os.path.join(work, "far.blf"), far)
status, out, err = run_host(options, ["--replay", os.path.join(work, "far.blf"), "--fast",
                                      "--no-status", "--log", os.path.join(work, "answers.log"),
                                      options.module])
checks.check(status == 0 and rx_lines(out) == [rx_line(f, 0) for f in far],
             f"one unknown channel: exit status {status}, frames {rx_lines(out)}")
checks.check('channel 40 is bound to "HS CAN" (--map 40=NETWORK binds it to another network)'
             in err, f"one unknown channel: no note: {err!r}")
write_capture(os.path.join(work, "two-far.blf"), far + [message(0.002, 0x12, b"", channel=40)])
status, out, err = run_host(options, ["--replay", os.path.join(work, "two-far.blf"), "--fast",
                                      "--no-status", "--log", os.path.join(work, "answers.log"),
                                      options.module])
checks.check(status == 2 and "unknown channels 40 and 41; bind them to networks, e.g. --map "
             '40="HS CAN" --map 41="MS CAN"' in err,
             f"two unknown channels: exit status {status}: {err!r}")
no_sanitizer("channels", err)

# A BLF log down a pipe: its first frames reach the module while the writer still holds the pipe
# open, and the rest follows to the pipe's end.
with open(blf, "rb") as f:
    blf_bytes = f.read()
host = RunningHost(options, ["--replay", "-", "--seconds", "120", "--no-status", "--log",
                             os.path.join(work, "answers.log"), options.module])
host.process.stdin.write(blf_bytes[:3000])
host.process.stdin.flush()
first = rx_line(data_frames[0])
seen = host.wait_for_output(first, 60)
checks.check(seen, "pipe: the first frame did not reach the module while the pipe was open")
checks.check(host.process.poll() is None, "pipe: the host ended before the pipe was closed")
host.process.stdin.write(blf_bytes[3000:])
status, out, err = host.finish(120)
checks.check(status == 0 and rx_lines(out) == [rx_line(f) for f in data_frames],
             f"pipe: exit status {status}, {len(rx_lines(out))} frames of {len(data_frames)}")
no_sanitizer("pipe", err)


# The answers' logs: every data frame answered on its own channel, stamped at the capture time of
# the frame it answers; python-can reads them back, asc2log the ASC one.
def answer_of(frame):
    """(microseconds, channel, identifier, extended, CAN FD, data) of the echo's answer."""
    return (round(frame.timestamp * 1e6), frame.channel, frame.arbitration_id,
            frame.is_extended_id, frame.is_fd, bytes(frame.data))


def python_can_answers(path):
    if path.endswith(".asc"):
        reader = can.ASCReader(path, relative_timestamp=False)
    else:
        reader = can.LogReader(path)
    answers = []
    for m in reader:
        channel = int(m.channel[3:]) if isinstance(m.channel, str) else m.channel
        answers.append((round(m.timestamp * 1e6), channel, m.arbitration_id, m.is_extended_id,
                        m.is_fd, bytes(m.data)))
        checks.check(not m.is_rx or path.endswith(".log"), f"{path}: an answer not marked Tx")
    return answers


CANDUMP = re.compile(r"^\((\d+)\.(\d{6})\) can(\d+) ([0-9A-F]+)(##?)(\S*) T$")


def asc2log_answers(path):
    """asc2log's reading as answers, times from the first: it dates the log by its own clock."""
    process = subprocess.run(["asc2log", "-I", path], capture_output=True, text=True, timeout=60)
    checks.check(process.returncode == 0, f"asc2log failed: {process.stderr}")
    answers = []
    for line in process.stdout.splitlines():
        match = CANDUMP.match(line)
        if not checks.check(match is not None, f"asc2log wrote {line!r}"):
            break
        seconds, micros, channel, ident, hashes, rest = match.groups()
        data = bytes.fromhex(rest[1:] if hashes == "##" else rest)
        answers.append((int(seconds) * 1000000 + int(micros), int(channel), int(ident, 16),
                        len(ident) == 8, hashes == "##", data))
    return [(a[0] - answers[0][0],) + a[1:] for a in answers]


want = [answer_of(f) for f in data_frames]
for log in ("answers.log", "answers.asc", "answers.blf"):
    path = os.path.join(work, log)
    status, out, err = run_host(options, ["--replay", blf, "--fast", "--no-status", "--log",
                                          path, options.module])
    checks.check(status == 0, f"{log}: exit status {status}: {err[-2000:]}")
    checks.check(f"{len(data_frames)} transmissions written to" in err,
                 f"{log}: the closing line does not count {len(data_frames)}: {err[-500:]}")
    got = python_can_answers(path)
    checks.check(len(got) == len(want), f"{log}: {len(got)} answers, expected {len(want)}")
    for i, (g, w) in enumerate(zip(got, want)):
        if not checks.check(g == w, f"{log}: answer {i}: {g}, expected {w}"):
            break
    if log.endswith(".blf"):
        # The header, written again when the host stopped, counts the file and its objects.
        header = can.BLFReader(path)
        checks.check(header.object_count == len(want) and
                     header.file_size == os.path.getsize(path),
                     f"{log}: the header counts {header.object_count} objects and "
                     f"{header.file_size} bytes")
    if log.endswith(".asc"):
        from_first = [(w[0] - want[0][0],) + w[1:] for w in want]
        checks.check(asc2log_answers(path) == from_first, f"{log}: asc2log reads other frames")
    no_sanitizer(log, err)


# --decode: each frame of a database message and its answer, Rx then Tx, at the same capture time,
# in time order. With --fast the answer carries the frame's very time; at the original timing it
# follows within the moment the logic took.
def decoded_lines(path):
    with open(path, encoding="utf-8") as f:
        return [line.split(" ", 3) for line in f.read().splitlines()]


database_frames = [f for f in data_frames if f.channel == 0 and not f.is_extended_id and
                   f.arbitration_id in DATABASE_IDS]
# At the original timing: one frame of each database message, 50 ms apart.
short = os.path.join(work, "short.blf")
timed_frames = [message(i * 0.05, ident, bytes([i] * 8)) for i, ident in enumerate(DATABASE_IDS)]
write_capture(short, timed_frames)
for name, capture, args, first, count in (
        ("fast", blf, ["--fast"], database_frames[0], len(database_frames)),
        ("timed", short, [], timed_frames[0], len(timed_frames))):
    decoded = os.path.join(work, f"decoded-{name}.txt")
    status, out, err = run_host(options, ["--replay", capture, "--no-status", "--decode", decoded,
                                          "--log", os.path.join(work, "answers.log")] + args +
                                [options.module])
    checks.check(status == 0, f"decode {name}: exit status {status}: {err[-2000:]}")
    lines = decoded_lines(decoded)
    checks.check(len(lines) == 2 * count, f"decode {name}: {len(lines)} lines, expected "
                 f"{2 * count}: {lines[:4]}")
    # The logic answers within the frame's delivery: with --fast at the frame's own time, at the
    # original timing within a moment (a generous one, for a loaded machine).
    slack = 0 if name == "fast" else 0.5
    for k in range(0, len(lines) - 1, 2):
        rx, tx = lines[k], lines[k + 1]
        pair = (rx[1] == tx[1] == "can0" and rx[2] == "Rx" and tx[2] == "Tx" and
                rx[3] == tx[3] and 0 <= float(tx[0]) - float(rx[0]) <= slack)
        if not checks.check(pair, f"decode {name}: line {k} and its answer: {rx} {tx}"):
            break
    if name == "fast":
        stamps = [float(line[0]) for line in lines]
        checks.check(stamps == sorted(stamps), f"decode {name}: lines out of time order")
    checks.check(lines and float(lines[0][0]) == round(first.timestamp, 6),
                 f"decode {name}: the first frame at {lines[0][0] if lines else None}, expected "
                 f"the capture's {first.timestamp:.6f}")
    no_sanitizer(f"decode {name}", err)

checks.finish("stdout:", out[-3000:], "stderr:", err[-3000:])
