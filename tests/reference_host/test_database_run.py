"""The reference host with a real project database: a capture replays against it, --decode writes
one line of decoded signals per known frame, as canmatrix decodes them; --trace shows them too; the
module's objects that the database lacks are answered "not found" and named in one line. The DBC
file given as it is decodes the same."""

import argparse
import os
import random
import subprocess
import sys

import canmatrix.formats

from host_runner import Checks, run_host, sanitizer_report

parser = argparse.ArgumentParser()
parser.add_argument("--host", required=True)
parser.add_argument("--module", required=True, help="the counting module (built-in catalogue)")
parser.add_argument("--source-dir", required=True)
parser.add_argument("--wine-run")
parser.add_argument("--build-dir")
parser.add_argument("--work-dir", required=True)
options = parser.parse_args()
checks = Checks("database run")
work = options.work_dir
dbc = os.path.join(options.source_dir, "tests", "reference_host", "databases", "socialledge.dbc")
database = os.path.join(work, "socialledge.json")
subprocess.run([sys.executable, os.path.join(options.source_dir, "database", "convert_database.py"),
                "-o", database, dbc], check=True, timeout=120)
matrix = list(canmatrix.formats.loadp(dbc).values())[0]

rng = random.Random(7)
frames = []
for i in range(120):
    frame = rng.choice(matrix.frames)
    data = bytes(rng.randrange(256) for _ in range(frame.size))
    frames.append((1700000000 + i * 0.001, frame, data))
capture = os.path.join(work, "capture.log")
with open(capture, "w", encoding="ascii") as f:
    for stamp, frame, data in frames:
        f.write("(%.6f) can0 %03X#%s\n" % (stamp, frame.arbitration_id.id, data.hex().upper()))
    f.write("(1700000001.000000) can0 7FF#00\n")  # no message of the database: no line
decoded = os.path.join(work, "decoded.txt")
status, out, err = run_host(options, ["--seconds", "2", "--fast", "--trace", "--replay", capture,
                                      "--decode", decoded, "--database", database, "--log",
                                      os.path.join(work, "tx.log"), options.module])
checks.check(status == 0, "exit status %d" % status)
checks.check(not sanitizer_report(err), "a sanitizer reported")


def expected_line(stamp, frame, data):
    fields = ["%.6f" % stamp, "can0", "Rx", frame.name]
    values = frame.decode(bytearray(data))
    for signal in frame.signals:
        if signal.name not in values:
            continue
        value = values[signal.name]
        fields.append("%s=%r" % (signal.name, float(value.phys_value)))
        if signal.unit:
            fields.append(signal.unit)
        if value.raw_value in signal.values:
            fields.append('"%s"' % signal.values[value.raw_value])
    return fields


def normalised(fields):
    """Numbers as floats, so that 250 and 250.0 compare equal."""
    out = []
    for field in fields:
        name, equals, number = field.partition("=")
        out.append((name, float(number)) if equals and not field.startswith('"') else field)
    return out


with open(decoded, encoding="utf-8") as f:
    got = [line.split(" ") for line in f.read().splitlines()]
want = [expected_line(*frame) for frame in frames]
checks.check(len(got) == len(want), "%d decoded lines, expected %d" % (len(got), len(want)))
for i, (g, w) in enumerate(zip(got, want)):
    if not checks.check(normalised(g) == normalised(w), "line %d: %s, expected %s" % (i, g, w)):
        break
# The DBC file itself, converted on the way (natively: no python converts under Wine): the same
# decoded lines.
if not options.wine_run:
    decoded_dbc = os.path.join(work, "decoded-dbc.txt")
    status, _, dbc_err = run_host(options, ["--seconds", "2", "--fast", "--replay", capture,
                                            "--decode", decoded_dbc, "--database", dbc, "--log",
                                            os.path.join(work, "tx-dbc.log"), options.module])
    checks.check(status == 0, "with the DBC file: exit status %d: %s" % (status, dbc_err[-2000:]))
    with open(decoded, encoding="utf-8") as f, open(decoded_dbc, encoding="utf-8") as g:
        checks.check(f.read() == g.read(), "the DBC file decodes otherwise than its JSON")
traced = [line for line in err.splitlines() if line.startswith("trace: host receives ")]
checks.check(len(traced) == len(frames), "%d traced frames, expected %d" % (len(traced),
                                                                            len(frames)))
# With a database loaded the invented database messages are gone: every one the module binds is
# missed, named in one line.
with open(os.path.join(options.source_dir, "database", "catalogue.txt"), encoding="utf-8") as f:
    catalogue_messages = [line.split("|")[1].strip() for line in f if line.startswith("message ")]
lacks = [line for line in err.splitlines() if "objects that the module binds" in line]
if checks.check(len(lacks) == 1, "one line naming the objects the database lacks: %s" % lacks):
    head, _, names = lacks[0].partition(' answered "not found": ')
    checks.check(head.endswith("the project lacks %d objects that the module binds,"
                               % len(catalogue_messages)) and
                 sorted(names.split(", ")) == sorted(catalogue_messages),
                 "the objects the database lacks: %s" % lacks[0])
checks.finish("stderr:", err[-4000:])
