"""A replay read as it comes: from a pipe whose writer has not finished, to its end, where the host
stops the module and exits (unless --stay); --seconds still stops first; a long replay keeps its
original timing without lateness adding up; a bad line after the start stops the host with the
frames before it delivered, and so does a file cut short under the replay, which is named as
such."""

import os
import time

from host_runner import Checks, RunningHost, arguments, run_host, sanitizer_report

options = arguments()
checks = Checks("replay stream")
work = options.work_dir
tx_path = os.path.join(work, "transmissions.log")


def line(seconds, interface="can0", ident=0x123, data="11"):
    return f"({seconds:.6f}) {interface} {ident:03X}#{data}\n"


def write_log(name, lines):
    path = os.path.join(work, name)
    with open(path, "w", encoding="ascii") as f:
        f.writelines(lines)
    return path


def rx_lines(out):
    return [l.split("|") for l in out.splitlines() if l.startswith("rx|")]


def stopped_messages(out):
    for l in out.splitlines():
        if l.startswith("stopped|messages "):
            return int(l.split("|")[1].split(" ")[1])
    return None


def no_sanitizer(name, err):
    checks.check(not sanitizer_report(err), f"{name}: a sanitizer reported: {err}")


# A pipe: the first frame reaches the module while the writer still holds the pipe open; the
# rest follows, and the end of the pipe ends the run long before --seconds.
host = RunningHost(options, ["--replay", "-", "--seconds", "120", "--log", tx_path,
                             options.module])
host.write(line(1000.0, data="A0"))
seen_first = host.wait_for_output("|HS CAN|123|0|1|a0", 60)
checks.check(seen_first, "pipe: the first frame did not reach the module while the pipe was open")
checks.check(host.process.poll() is None, "pipe: the host ended before the pipe was closed")
for i in range(1, 100):
    host.write(line(1000.0 + i * 0.001, data=f"{i:02X}"))
closed = time.monotonic()
status, out, err = host.finish(60)
took = time.monotonic() - closed
checks.check(status == 0, f"pipe: exit status {status}, expected 0: {err}")
checks.check(took < 30, f"pipe: the host ran {took:.1f} s after the pipe's end")
data = [fields[-1] for fields in rx_lines(out)]
checks.check(data == ["a0"] + [f"{i:02x}" for i in range(1, 100)], f"pipe: frames {data}")
checks.check(stopped_messages(out) == 100, "pipe: the module was not stopped after 100 messages")
no_sanitizer("pipe", err)

# A bad line down the pipe after the start: the frames before it count, the host names the line.
host = RunningHost(options, ["--replay", "-", "--seconds", "120", "--log", tx_path,
                             options.module])
host.write(line(5.0))
checks.check(host.wait_for_output("|HS CAN|123|", 60), "bad pipe: the first frame did not arrive")
host.write("(5.1) can0 12#34\n" + line(5.2))
status, out, err = host.finish(60)
checks.check(status == 2, f"bad pipe: exit status {status}, expected 2")
checks.check("vexlo_host: standard input:2: malformed line: identifier '12' must have 3 or 8 hex "
             "digits" in err, f"bad pipe: no message naming the line: {err!r}")
checks.check(len(rx_lines(out)) == 1 and stopped_messages(out) == 1,
             f"bad pipe: expected the one frame before the bad line: {out!r}")
no_sanitizer("bad pipe", err)

# Files: (name, lines, arguments, exit status, messages delivered (low, high), ticks (low, high),
# wall seconds (low, high), text on standard error). Ticks come every 10 ms while the host runs.
# More lines than the host reads before the start (256 KiB), so that their faults come after it.
MANY = 20000
many = [line(1.0 + i * 0.0001, data=f"{i % 256:02X}") for i in range(MANY)]
# Lines of 53 bytes: the first 256 KiB end near line 4950, while the ring has room for about
# 10,900 such frames, so that the reader may reach a fault at line 10,001 before the run starts.
SOON = 10000
soon = [f"({100000000003.0 + i * 0.0001:.6f}) can0 {0x18DA0000 + i:08X}#0011223344556677\n"
        for i in range(SOON)]
short = [line(7.0), line(7.001, "can1"), line(7.002, ident=0x7FF)]
spread = [line(10.0 + i * 0.5) for i in range(11)]
CASES = [
    ("end of replay", short, [], 0, (3, 3), (0, 150), (0, 10), ""),
    ("stay after the end", short, ["--stay", "--seconds", "2"], 0, (3, 3), (60, 210), (1.9, 12),
     ""),
    ("seconds first", spread, ["--seconds", "1.6"], 0, (3, 5), (40, 170), (1.5, 12), ""),
    ("bad line after the start", many + ["(2.0) can0 123#1\n"] + many, ["--fast"], 2,
     (MANY, MANY), (0, 1000), (0, 60), f"bad line after the start.log:{MANY + 1}: malformed "
     "line: odd number of hex digits in the data"),
    ("bad line soon after the first block", soon + ["(4.0) can0 123#1\n"], ["--fast"], 2,
     (SOON, SOON), (0, 1000), (0, 60), f"bad line soon after the first block.log:{SOON + 1}: "
     "malformed line: odd number of hex digits in the data"),
    ("second unknown interface", many + [line(2.0, "vcan7"), line(2.1, "vcan8")], ["--fast"], 2,
     (MANY + 1, MANY + 1), (0, 1000), (0, 60), "unknown interfaces 'vcan7' and 'vcan8'; bind them"),
]
for name, lines, args, want_status, messages, ticks, wall, text in CASES:
    path = write_log(name + ".log", lines)
    started = time.monotonic()
    status, out, err = run_host(options, ["--replay", path, "--seconds", str(60), "--log",
                                          tx_path] + args + [options.module])
    took = time.monotonic() - started
    checks.check(status == want_status, f"{name}: exit status {status}, expected {want_status}")
    count = stopped_messages(out)
    checks.check(count is not None and messages[0] <= count <= messages[1],
                 f"{name}: {count} messages delivered, expected {messages}")
    tick_count = None
    for l in out.splitlines():
        if l.startswith("stopped|"):
            tick_count = int(l.split("|")[3].split(" ")[1])
    checks.check(tick_count is not None and ticks[0] <= tick_count <= ticks[1],
                 f"{name}: {tick_count} ticks, expected {ticks}")
    checks.check(wall[0] <= took <= wall[1], f"{name}: ran {took:.1f} s, expected {wall}")
    checks.check(text in err, f"{name}: standard error lacks {text!r}: {err!r}")
    no_sanitizer(name, err)

# Original timing over 4 s of frames 1 ms apart: every frame at its offset from the first, never
# early, and the last within a generous bound of the log's own duration.
FRAMES = 4000
timed = write_log("timed.log", [line(50.0 + i * 0.001, data=f"{i % 256:02X}")
                                for i in range(FRAMES)])
status, out, err = run_host(options, ["--replay", timed, "--seconds", "60", "--log", tx_path,
                                      options.module])
checks.check(status == 0, f"timed: exit status {status}, expected 0")
ticks = [int(fields[1]) for fields in rx_lines(out)]
# The module's tick is as good as its clock: a millisecond on Linux; under Wine a loaded machine
# lets it lag the host's clock by up to a hundred milliseconds at times.
GRAIN = 100 if options.wine_run else 1
# Sleeps added up would make the last frame late by a quarter of a second on Linux and by seconds
# under Wine; a loaded machine makes it late by far less.
LATE = 400 if options.wine_run else 150
if checks.check(len(ticks) == FRAMES, f"timed: {len(ticks)} frames, expected {FRAMES}"):
    early = [i for i, t in enumerate(ticks) if t - ticks[0] < i - GRAIN]
    checks.check(not early, f"timed: frames delivered early, e.g. {early[:5]}")
    span = ticks[-1] - ticks[0]
    checks.check(FRAMES - 1 - GRAIN <= span <= FRAMES + LATE,
                 f"timed: the last frame came {span} ms after the first, expected about "
                 f"{FRAMES - 1} ms")
no_sanitizer("timed", err)

# A file cut short while it is replayed: 10 s of frames 100 us apart, of which the reader holds
# about 2 s ahead; cut to 100,000 bytes (within a line) once the first frame has arrived. The
# frames read before are delivered and the replay stops, naming the cut rather than the piece of
# a line that the reader held last.
CUT_LINES = 100000
CUT_AT = 100000
cut_path = write_log("cut.log", [line(20.0 + i * 0.0001, data=f"{i % 256:02X}")
                                 for i in range(CUT_LINES)])
host = RunningHost(options, ["--replay", cut_path, "--seconds", "60", "--log", tx_path,
                             options.module])
checks.check(host.wait_for_output("|HS CAN|123|0|1|00", 60),
             "cut: the first frame did not reach the module")
os.truncate(cut_path, CUT_AT)
status, out, err = host.finish(60)
checks.check(status == 2, f"cut: exit status {status}, expected 2")
checks.check(f"cut.log: the file shrank under the replay: cut at offset {CUT_AT}, after " in err
             and "malformed" not in err, f"cut: standard error does not name the cut: {err!r}")
count = stopped_messages(out)
checks.check(count is not None and CUT_AT // len(line(20.0)) <= count < CUT_LINES,
             f"cut: {count} messages delivered, expected those before the cut at least")
no_sanitizer("cut", err)

checks.finish("stdout:", out[-3000:], "stderr:", err)
