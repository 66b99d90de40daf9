"""The reference host's replay end to end, file to user logic (--fast, a module that counts its
messages), beside python-can's reader loop over the same generated file: a candump log beside
can.LogReader, or (--format blf) a BLF file that python-can's BLFWriter wrote beside
can.BLFReader; the peak memory of a short and a long replay side by side; the time from starting
the host to the first frame in user logic. The logs are generated once into the work directory."""

import argparse
import os
import random
import re
import subprocess
import time

import can

COUNTED = re.compile(r"counted (\d+) messages, the first at (\d+) us")
MAXRSS = re.compile(r"^maxrss (\d+)$", re.M)

parser = argparse.ArgumentParser()
parser.add_argument("--host", required=True)
parser.add_argument("--module", required=True)
parser.add_argument("--work-dir", required=True)
parser.add_argument("--frames", type=int, default=2000000)
parser.add_argument("--short-frames", type=int, default=200000)
parser.add_argument("--format", choices=("candump", "blf"), default="candump")
options = parser.parse_args()


def generate(frames):
    return generate_blf(frames) if options.format == "blf" else generate_candump(frames)


def generate_blf(frames):
    """The frames of generate_candump, channels 1 and 2, in compressed containers as python-can
    writes them."""
    path = os.path.join(options.work_dir, f"replay-{frames}.blf")
    if os.path.exists(path):
        return path
    rng = random.Random(frames)
    payloads = [bytes(rng.randrange(256) for _ in range(n)) for n in (0, 1, 2, 4, 8, 8, 8, 8)]
    writer = can.BLFWriter(path + ".part")
    for i in range(frames):
        extended = i % 5 == 4
        writer.on_message_received(can.Message(
            timestamp=1700000000 + i // 1000 + (i % 1000) / 1000, channel=0 if i % 3 else 1,
            arbitration_id=(0x18DA0000 + i) & 0x1FFFFFFF if extended else i & 0x7FF,
            is_extended_id=extended, data=payloads[i % len(payloads)]))
    writer.stop()
    os.replace(path + ".part", path)
    return path


def generate_candump(frames):
    """A candump log of classic and CAN FD frames on two interfaces, 1 ms apart."""
    path = os.path.join(options.work_dir, f"replay-{frames}.log")
    if os.path.exists(path):
        return path
    rng = random.Random(frames)
    payloads = [bytes(rng.randrange(256) for _ in range(n)).hex().upper()
                for n in (0, 1, 2, 4, 8, 8, 8, 8)]
    with open(path + ".part", "w", encoding="ascii") as f:
        lines = []
        for i in range(frames):
            seconds = 1700000000 + i // 1000
            channel = "can0" if i % 3 else "can1"
            if i % 5 == 4:
                ident = f"{(0x18DA0000 + i) & 0x1FFFFFFF:08X}"
            else:
                ident = f"{i & 0x7FF:03X}"
            lines.append(f"({seconds}.{(i % 1000) * 1000:06d}) {channel} {ident}#"
                         f"{payloads[i % len(payloads)]}\n")
            if len(lines) == 10000:
                f.writelines(lines)
                lines = []
        f.writelines(lines)
    os.replace(path + ".part", path)
    return path


def warm(path):
    """Reads the file once, so that the host and python-can alike read it from the page cache."""
    with open(path, "rb") as f:
        while f.read(1 << 20):
            pass


def run_host(path, measure_memory):
    """(messages, seconds, first frame after start in ms, peak RSS in MB or None) of one --fast
    replay."""
    command = [options.host, "--replay", path, "--fast", "--no-status", "--seconds", "600",
               "--log", os.path.join(options.work_dir, "transmissions.log"), options.module]
    if measure_memory:
        # GNU time measures the host's peak alone: a child of this script would count the
        # script's own pages, which it holds until the exec. Starting it costs 10 to 15 ms, so the
        # rate is measured in a run of its own, without it.
        command = ["/usr/bin/time", "-f", "maxrss %M"] + command
    started_wall = time.time()
    started = time.perf_counter()
    process = subprocess.run(command, capture_output=True, text=True)
    seconds = time.perf_counter() - started
    match = COUNTED.search(process.stdout)
    rss = MAXRSS.search(process.stderr)
    if process.returncode != 0 or not match or (measure_memory and not rss):
        raise SystemExit(f"the host failed ({process.returncode}): {process.stdout}{process.stderr}")
    first_ms = int(match.group(2)) / 1000 - started_wall * 1000
    return int(match.group(1)), seconds, first_ms, int(rss.group(1)) / 1024 if rss else None


def python_can(path):
    """(messages, seconds) of python-can's reader reading the whole file."""
    reader = can.BLFReader if options.format == "blf" else can.LogReader
    started = time.perf_counter()
    count = 0
    for _ in reader(path):
        count += 1
    return count, time.perf_counter() - started


long_log = generate(options.frames)
short_log = generate(options.short_frames)
size_mb = os.path.getsize(long_log) / 1e6

warm(long_log)
host_count, host_seconds, first_ms, _ = run_host(long_log, measure_memory=False)
long_count, _, _, long_rss = run_host(long_log, measure_memory=True)
warm(short_log)
short_count, _, short_first_ms, _ = run_host(short_log, measure_memory=False)
_, _, _, short_rss = run_host(short_log, measure_memory=True)
warm(long_log)
py_count, py_seconds = python_can(long_log)
if (host_count != options.frames or long_count != options.frames or py_count != options.frames
        or short_count != options.short_frames):
    raise SystemExit(f"frames counted: host {host_count}, python-can {py_count}, "
                     f"short {short_count}")

host_rate = host_count / host_seconds
py_rate = py_count / py_seconds
described = ("BLF, python-can's BLFWriter" if options.format == "blf" else "candump")
python_reader = "can.BLFReader" if options.format == "blf" else "can.LogReader"
print(f"Replay of {options.frames} frames ({size_mb:.0f} MB {described}), file to user logic:")
print(f"| Reader | Frames/s | Seconds | Ratio | Target |")
print(f"|---|---:|---:|---:|---|")
print(f"| vexlo_host --replay --fast (whole process) | {host_rate:,.0f} | {host_seconds:.2f} | "
      f"{host_rate / py_rate:.1f}x | 20x |")
print(f"| python-can {python_reader} loop | {py_rate:,.0f} | {py_seconds:.2f} | 1x | |")
print()
print(f"| Replay | Peak RSS (MB) | First frame after start (ms) |")
print(f"|---|---:|---:|")
print(f"| {options.short_frames} frames | {short_rss:.1f} | {short_first_ms:.1f} |")
print(f"| {options.frames} frames | {long_rss:.1f} | {first_ms:.1f} |")
print(f"Targets: peak RSS below 50 MB and the same for both lengths; first frame within 50 ms.")
