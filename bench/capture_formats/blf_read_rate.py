"""The BLF reader beside python-can's BLFReader loop over the same file, written by python-can's
BLFWriter (classic and CAN FD frames, compressed containers): frames per second of each, the
pipelined reader that the replay uses (inflating on a thread of its own) beside the reader alone,
and the peak memory of both on a short and a long file side by side. The files are made once in the
work directory."""

import argparse
import os
import random
import re
import subprocess
import time

import can

parser = argparse.ArgumentParser()
parser.add_argument("--reader", required=True, help="capture_read_rate")
parser.add_argument("--work-dir", required=True)
parser.add_argument("--frames", type=int, default=400000)
parser.add_argument("--short-frames", type=int, default=40000)
options = parser.parse_args()

RESULT = re.compile(r"frames (\d+) bytes \d+ seconds ([0-9.]+)")
MAXRSS = re.compile(r"^maxrss (\d+)$", re.M)


def generate(frames):
    """Classic 11- and 29-bit frames and CAN FD frames on two channels, 100 us apart."""
    path = os.path.join(options.work_dir, f"blf-{frames}.blf")
    if os.path.exists(path):
        return path
    rng = random.Random(frames)
    payloads = [bytes(rng.randrange(256) for _ in range(n)) for n in (0, 2, 8, 8, 8, 12, 64)]
    writer = can.BLFWriter(path + ".part")
    for i in range(frames):
        data = payloads[i % len(payloads)]
        writer.on_message_received(can.Message(
            timestamp=1700000000 + i * 0.0001, arbitration_id=(0x18DA0000 + i) & 0x1FFFFFFF
            if i % 5 == 4 else i & 0x7FF, is_extended_id=i % 5 == 4, data=data,
            is_fd=len(data) > 8, bitrate_switch=len(data) > 8, channel=i % 2))
    writer.stop()
    os.replace(path + ".part", path)
    return path


def warm(path):
    with open(path, "rb") as f:
        while f.read(1 << 20):
            pass


def ours(path, *mode):
    """(frames, seconds of the whole process, seconds of reading, peak RSS in MB)."""
    started = time.perf_counter()
    process = subprocess.run(["/usr/bin/time", "-f", "maxrss %M", options.reader, *mode, path],
                             capture_output=True, text=True)
    seconds = time.perf_counter() - started
    result = RESULT.search(process.stdout)
    rss = MAXRSS.search(process.stderr)
    if process.returncode != 0 or not result or not rss:
        raise SystemExit(f"the reader failed ({process.returncode}): {process.stdout}"
                         f"{process.stderr}")
    return int(result.group(1)), seconds, float(result.group(2)), int(rss.group(1)) / 1024


def python_can(path):
    started = time.perf_counter()
    count = 0
    for _ in can.BLFReader(path):
        count += 1
    return count, time.perf_counter() - started


long_blf = generate(options.frames)
short_blf = generate(options.short_frames)
warm(long_blf)
count, whole, reading, long_rss = ours(long_blf)
piped_count, piped_whole, _, piped_rss = ours(long_blf, "--pipelined")
warm(short_blf)
short_count, _, _, short_rss = ours(short_blf)
piped_short_count, _, _, piped_short_rss = ours(short_blf, "--pipelined")
warm(long_blf)
py_count, py_seconds = python_can(long_blf)
if (count != options.frames or piped_count != options.frames or py_count != options.frames
        or short_count != options.short_frames or piped_short_count != options.short_frames):
    raise SystemExit(f"frames counted: ours {count} and {piped_count} pipelined, python-can "
                     f"{py_count}, short {short_count} and {piped_short_count} pipelined")

size_mb = os.path.getsize(long_blf) / 1e6
py_rate = py_count / py_seconds
print(f"BLF read of {options.frames} frames ({size_mb:.1f} MB, python-can's BLFWriter):")
print("| Reader | Frames/s | Seconds | Ratio | Target |")
print("|---|---:|---:|---:|---|")
print(f"| capture formats' BLF reader (whole process) | {count / whole:,.0f} | {whole:.3f} | "
      f"{count / whole / py_rate:.1f}x | 20x |")
print(f"| capture formats' BLF reader (reading alone) | {count / reading:,.0f} | {reading:.3f} | "
      f"{count / reading / py_rate:.1f}x | |")
print(f"| pipelined BLF reader (whole process) | {count / piped_whole:,.0f} | {piped_whole:.3f} | "
      f"{count / piped_whole / py_rate:.1f}x | 20x |")
print(f"| python-can can.BLFReader loop | {py_rate:,.0f} | {py_seconds:.3f} | 1x | |")
print()
print("| File | Peak RSS (MB) | Pipelined |")
print("|---|---:|---:|")
print(f"| {options.short_frames} frames | {short_rss:.1f} | {piped_short_rss:.1f} |")
print(f"| {options.frames} frames | {long_rss:.1f} | {piped_rss:.1f} |")
print("Target: the same peak for both lengths.")
