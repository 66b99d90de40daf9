"""The reference host's database codec against canmatrix's own decoder: random frames of every
message of real DBC files decode to the same raw and physical values, bit for bit, with the same
multiplexed signals; the decoded values encode back into the same bytes, up to bits that no
decoded signal covers."""

import argparse
import os
import random
import struct
import subprocess
import sys

import canmatrix.formats

parser = argparse.ArgumentParser()
parser.add_argument("--check", required=True, help="the database_codec_check program")
parser.add_argument("--converter", required=True, help="database/convert_database.py")
parser.add_argument("--databases", required=True, help="folder of the DBC files")
parser.add_argument("--wine-run", help="cmake/wine-run.sh, when the program is a Windows one")
parser.add_argument("--build-dir", help="the build tree, for the Wine prefix")
parser.add_argument("--work-dir", required=True)
options = parser.parse_args()
sys.path.insert(0, os.path.dirname(options.converter))
import convert_database  # noqa: E402

FILES = ["abs.dbc", "floating_point.dbc", "foobar.dbc", "j1939.dbc", "motohawk.dbc",
         "multiplex_2.dbc", "signed.dbc", "socialledge.dbc", "vehicle.dbc"]
FRAMES_PER_MESSAGE = 30
failures = []


def fail(text):
    if len(failures) < 40:
        failures.append(text)


def random_frames(rng, length):
    frames = [bytes(length), bytes([0xFF] * length)]
    frames += [bytes(rng.randrange(256) for _ in range(length)) for _ in range(FRAMES_PER_MESSAGE)]
    return frames


def covered_bits(signals, names):
    """The bits of the named signals, as a mask over the frame's bytes (bit 0 of byte 0 first)."""
    mask = 0
    for s in signals:
        if s.name in names:
            for bit in convert_database.signal_bits(s, 0):
                mask |= 1 << bit
    return mask


def as_number(data):
    return int.from_bytes(data, "little")


def physical_bits(value):
    return struct.unpack("<Q", struct.pack("<d", float(value)))[0]


def same_float(a_bits, b_value):
    b = float(b_value)
    a = struct.unpack("<d", struct.pack("<Q", a_bits))[0]
    return (a != a and b != b) or a_bits == physical_bits(b)


def run_check(json_path, lines):
    command = [options.check, json_path]
    if options.wine_run:
        command = [options.wine_run, options.build_dir] + command
    result = subprocess.run(command, input="\n".join(lines) + "\n", capture_output=True,
                            text=True, timeout=600)
    if result.returncode != 0:
        fail("%s: exit status %d: %s" % (json_path, result.returncode, result.stderr[:500]))
        return []
    frames = []
    for line in result.stdout.splitlines():
        fields = line.split()
        if fields[0] == "frame":
            frames.append({"signals": {}})
        elif fields[0] == "signal":
            frames[-1]["signals"][fields[1]] = (fields[2] == "1", int(fields[3]),
                                                int(fields[4], 16))
        else:
            frames[-1][fields[0]] = bytes.fromhex(fields[1])
    return frames


rng = random.Random(20261216)
checked_frames = 0
checked_signals = 0
for name in FILES:
    path = os.path.join(options.databases, name)
    json_path = os.path.join(options.work_dir, name + ".json")
    if subprocess.run([sys.executable, options.converter, "-o", json_path, path]).returncode:
        fail("%s: the converter failed" % name)
        continue
    matrix = list(canmatrix.formats.loadp(path).values())[0]
    cases = []
    for position, frame in enumerate(matrix.frames):
        for data in random_frames(rng, frame.size):
            cases.append((frame, data, frame.decode(bytearray(data))))
    results = run_check(json_path, ["%d %s" % (list(matrix.frames).index(f), d.hex())
                                    for f, d, _ in cases])
    if len(results) != len(cases):
        fail("%s: %d frames decoded, expected %d" % (name, len(results), len(cases)))
        continue
    for (frame, data, expected), got in zip(cases, results):
        where = "%s %s %s" % (name, frame.name, data.hex())
        checked_frames += 1
        active = {n for n, (on, _, _) in got["signals"].items() if on}
        if active != set(expected):
            fail("%s: decoded signals %s, canmatrix %s" % (where, sorted(active),
                                                             sorted(expected)))
            continue
        floats_nan = set()
        for signal in frame.signals:
            if signal.name not in expected:
                continue
            checked_signals += 1
            _, raw, bits = got["signals"][signal.name]
            decoded = expected[signal.name]
            if signal.is_float:
                size = "<f" if signal.size == 32 else "<d"
                ours = struct.unpack(size, struct.pack("<I" if signal.size == 32 else "<Q", raw))[0]
                if ours != ours:
                    floats_nan.add(signal.name)
                same = (ours != ours and decoded.raw_value != decoded.raw_value) or \
                    ours == decoded.raw_value
                if not same:
                    fail("%s %s: raw %r, canmatrix %r" % (where, signal.name, ours,
                                                          decoded.raw_value))
            elif raw != decoded.raw_value:
                fail("%s %s: raw %d, canmatrix %d" % (where, signal.name, raw, decoded.raw_value))
            if not same_float(bits, decoded.phys_value):
                fail("%s %s: physical %r, canmatrix %s" % (
                    where, signal.name, struct.unpack("<d", struct.pack("<Q", bits))[0],
                    decoded.phys_value))
        mask = covered_bits(frame.signals, set(expected))
        if as_number(got["raw"]) != as_number(data) & mask:
            fail("%s: raw values encode to %s, expected %s under mask %x"
                 % (where, got["raw"].hex(), data.hex(), mask))
        # A float NaN need not keep its payload through a double, and a double tells integers
        # apart only up to 53 bits.
        inexact = floats_nan | {s.name for s in frame.signals if not s.is_float and s.size > 53}
        mask_physical = mask & ~covered_bits(frame.signals, inexact)
        if as_number(got["physical"]) & mask_physical != as_number(data) & mask_physical:
            fail("%s: physical values encode to %s, expected %s" % (where, got["physical"].hex(),
                                                                     data.hex()))

if failures:
    for text in failures:
        print("FAIL database codec: " + text)
    sys.exit(1)
print("database codec: %d frames, %d decoded signals equal canmatrix's, raw and physical, and "
      "encode back" % (checked_frames, checked_signals))
