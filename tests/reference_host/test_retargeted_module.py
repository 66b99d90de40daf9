"""A module retargeted to real DBC files: its catalogue written by catalogue_from_database.py, the
module built with -DVEXLO_CATALOGUE in a build tree of its own (and for win32, which is only
built), run in the reference host loaded with the same files. It binds every object; its user logic
loads a message, reads its signals, encodes new values and transmits them; the values and the
identifier are the database's, as canmatrix decodes and encodes them. The same tree builds the
logic's kit tests through -DVEXLO_LOGIC_TESTS and runs them; the kit and vexlo_host, fed one
capture, send and print the same; and a network that only the catalogue names ("Chassis CAN")
is replayed under its own interface and under a --map name. The tree's own host and kit need no
database files: the catalogue describes the messages, and they answer the same without them. Run
with a database that lays a message out otherwise, the hosts name that message."""

import argparse
import decimal
import os
import subprocess
import sys

import canmatrix.formats

from host_runner import Checks, parse_log_line, sanitizer_report

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "cross_host"))
from test_kit_agrees_with_host import compare_hosts  # noqa: E402

parser = argparse.ArgumentParser()
parser.add_argument("--host", required=True)
parser.add_argument("--source-dir", required=True)
parser.add_argument("--preset", required=True, help="linux or win64: the build and run")
parser.add_argument("--also-build", default="", help="another preset to build only, e.g. win32")
parser.add_argument("--wine-run")
parser.add_argument("--build-dir")
parser.add_argument("--work-dir", required=True)
options = parser.parse_args()
checks = Checks("retargeted module")
databases = os.path.join(options.source_dir, "tests", "reference_host", "databases")
motohawk = os.path.join(databases, "motohawk.dbc")
socialledge = os.path.join(databases, "socialledge.dbc")
abs_database = os.path.join(databases, "abs.dbc")
python = sys.executable


def run(command, **kwargs):
    result = subprocess.run(command, capture_output=True, text=True, **kwargs)
    return result.returncode, result.stdout, result.stderr


# The catalogue and the project database files, from the same DBC files.
catalogue = os.path.join(options.work_dir, "catalogue.txt")
status, _, err = run([python, os.path.join(options.source_dir, "database",
                                           "catalogue_from_database.py"),
                      "-o", catalogue, "HS CAN=" + motohawk, "MS CAN=" + socialledge,
                      "Chassis CAN=" + abs_database])
checks.check(status == 0, "catalogue_from_database.py failed: " + err)
converter = os.path.join(options.source_dir, "database", "convert_database.py")
jsons = {}
for network, path in (("HS CAN", motohawk), ("MS CAN", socialledge),
                      ("Chassis CAN", abs_database)):
    jsons[network] = os.path.join(options.work_dir, os.path.basename(path) + ".json")
    status, _, err = run([python, converter, "-o", jsons[network], network + "=" + path])
    checks.check(status == 0, "convert_database.py failed: " + err)
if checks.failures:
    checks.finish()

logic = os.path.join(options.source_dir, "tests", "reference_host", "retargeted_logic.cpp")
logic_tests = os.path.join(options.source_dir, "tests", "reference_host",
                           "retargeted_logic_tests.cmake")
database_arguments = [network + "=" + path for network, path in jsons.items()]


def build(preset, kit=False):
    tree = os.path.join(options.work_dir, "build-" + preset)
    configure = ["cmake", "--preset", preset, "-B", tree, "-DVEXLO_CATALOGUE=" + catalogue,
                 "-DVEXLO_USER_LOGIC=" + logic, "-DVEXLO_SANITIZE="]
    targets = ["vexlo_extension"]
    if kit:
        # The tree's own host serves the catalogue's networks, and its kit tests the logic.
        configure.append("-DVEXLO_LOGIC_TESTS=" + logic_tests)
        targets += ["retargeted_logic_test", "vexlo_host"]
    status, out, err = run(configure, cwd=options.source_dir, timeout=300)
    if status == 0:
        status, out, err = run(["cmake", "--build", tree, "-j", "2", "--target"] + targets,
                               timeout=1200)
    checks.check(status == 0, "%s build failed:\n%s\n%s" % (preset, out[-3000:], err[-3000:]))
    for name in ("vexlo_extension.dll", "vexlo_extension.so", "libvexlo_extension.so"):
        if os.path.exists(os.path.join(tree, "bin", name)):
            return os.path.join(tree, "bin", name)
    return None


if options.also_build:
    checks.check(build(options.also_build) is not None, options.also_build + ": no module built")
module = build(options.preset, kit=True)
if not module:
    checks.finish()
tree = os.path.dirname(os.path.dirname(module))
retargeted_host = os.path.join(tree, "bin", "vexlo_host" + (".exe" if options.wine_run else ""))

# The logic's own kit tests, as its author runs them: with the database files, and with the
# layout that the catalogue describes.
for databases in (database_arguments, []):
    status, out, err = run(["ctest", "--test-dir", tree, "-R", "retargeted_logic_test",
                            "--output-on-failure"], timeout=600,
                           env=dict(os.environ, VEXLO_RETARGET_DATABASES=";".join(databases)))
    checks.check(status == 0, "the retargeted logic's kit tests failed with databases %s:\n%s%s"
                 % (databases, out[-4000:], err[-2000:]))

# One received ExampleMessage, then the run.
received = bytes.fromhex("c1a0550000000000")
capture = os.path.join(options.work_dir, "capture.log")
with open(capture, "w", encoding="ascii") as f:
    f.write("(1700000000.000000) can0 1F0#%s\n" % received.hex().upper())
frame = list(canmatrix.formats.loadp(motohawk).values())[0].frame_by_name("ExampleMessage")
names = [s.name for s in frame.signals]


def run_module(host, databases, log):
    """The module's run with the capture in `host` given `databases`: (status, output, errors)."""
    command = [host, "--seconds", "2", "--fast", "--no-status", "--replay", capture, "--log", log]
    for database in databases:
        command += ["--database", database]
    command.append(module)
    if options.wine_run:
        command = [options.wine_run, options.build_dir] + command
    return run(command, timeout=300, cwd=options.work_dir)


def check_load(what, data):
    fields = lines.get(what)
    if not checks.check(fields is not None, "no %s line" % what):
        return
    network, ident, flags, length, values, raws = fields
    decoded = frame.decode(bytearray(data))
    checks.check(network == "HS CAN" and int(ident, 16) == 0x1F0 and int(flags, 16) == 0 and
                 length == "8", "%s: %s" % (what, fields))
    want = [float(decoded[n].phys_value) for n in names]
    checks.check([float(v) for v in values.split(",")] == want,
                 "%s: physical values %s, canmatrix %s" % (what, values, want))
    want_raws = [decoded[n].raw_value & 0xFFFFFFFFFFFFFFFF for n in names]
    widths = [16, 8, 8]
    checks.check([int(r) for r in raws.split(",")] ==
                 [r & ((1 << w) - 1) for r, w in zip(want_raws, widths)],
                 "%s: raw values %s, canmatrix %s" % (what, raws, want_raws))


# The tree's own host with the database files, and with none: its catalogue describes them.
for databases in (database_arguments, []):
    log = os.path.join(options.work_dir, "transmissions-%d.log" % len(databases))
    status, out, err = run_module(retargeted_host, databases, log)
    checks.check(status == 0, "exit status %d" % status)
    checks.check(not sanitizer_report(err), "a sanitizer reported")
    checks.check("lacks" not in err and "no object" not in err and "does not fit" not in err,
                 "not every object bound as it is: " + err)
    lines = {line.split("|")[0]: line.split("|")[1:] for line in out.splitlines() if "|" in line}
    check_load("load", bytes(8))
    check_load("received", received)
    checks.check(lines.get("sent") == ["1", "1"], "encode and transmit: %s" % lines.get("sent"))
    with open(log, encoding="ascii") as f:
        sent = [parse_log_line(line.rstrip("\n")) for line in f if line.strip()]
    sent = [(s[1], s[2], s[5]) for s in sent if s]
    if checks.check(len(sent) == 1 and sent[0][:2] == ("can0", 0x1F0) and len(sent[0][2]) == 8,
                    "transmissions %s, expected one can0 1F0# with 8 bytes" % sent):
        decoded = frame.decode(bytearray(sent[0][2]))
        values = {n: decoded[n].phys_value for n in names}
        checks.check(values == {"Temperature": decimal.Decimal("260.5"),
                                "AverageRadius": decimal.Decimal("3.2"), "Enable": 1},
                     "canmatrix decodes the transmission as %s" % values)

# A module built from one database and run with another: ExampleMessage without its Enable
# signal. The tree's host, built from the module's catalogue, names it at initialisation; the
# host of the built-in catalogue at its first load.
with open(motohawk, encoding="utf-8") as f:
    changed_text = "".join(line for line in f if "SG_ Enable" not in line and
                           "VAL_ 496 Enable" not in line)
changed_dbc = os.path.join(options.work_dir, "motohawk_changed.dbc")
with open(changed_dbc, "w", encoding="utf-8") as f:
    f.write(changed_text)
changed = os.path.join(options.work_dir, "motohawk_changed.json")
status, _, err = run([python, converter, "-o", changed, changed_dbc])
checks.check(status == 0, "convert_database.py failed on the changed file: " + err)
differing = ("DB_ExampleMessage_HS_CAN: the module's record does not fit the project's message "
             "(%s): 3 signal slots (16, 8, 8 bits) in the module, 2 signal slots (16, 8 bits) for "
             "the project" % changed)
status, _, err = run_module(retargeted_host, ["HS CAN=" + changed],
                            os.path.join(options.work_dir, "changed.log"))
checks.check(status == 0 and [line for line in err.splitlines() if "does not fit" in line] ==
             ["vexlo_host: " + differing],
             "the tree's host with another database: exit status %d: %s" % (status, err))
status, _, err = run_module(options.host, ["HS CAN=" + changed],
                            os.path.join(options.work_dir, "changed-built-in.log"))
loaded = ("hostObjectInit: DB_ExampleMessage_HS_CAN: the module's record does not fit the "
          "project's message (%s): 3 signal slots and 16 data bytes in the module, 2 signals and "
          "16 data bytes for the project; the module was built from another database" % changed)
checks.check(status == 0 and [line for line in err.splitlines() if "does not fit" in line] ==
             ["vexlo_host: " + loaded],
             "the built-in host with another database: exit status %d: %s" % (status, err))

# The kit and vexlo_host, one capture of the chassis network: the same messages, the same text.
chassis = list(canmatrix.formats.loadp(abs_database).values())[0]


def encoded(name, values):
    frame = chassis.frame_by_name(name)
    return bytes(frame.encode(values)).hex().upper()


speeds = ["whlspeed_FL", "whlspeed_FR", "whlspeed_RL", "whlspeed_RR"]
lines = []
for k in range(12):
    moment = "(%d.%06d)" % (1700000000 + k // 4, (k % 4) * 250000)
    if k % 3 == 0:
        values = {name: decimal.Decimal(k * 2 + i) for i, name in enumerate(speeds)}
        lines.append("%s {interface} 343#%s" % (moment, encoded("BREMSE_33", values)))
    else:
        lines.append("%s {interface} 24C#%s" % (moment, encoded("ABS_Switch",
                                                                {"ABS_Switchposition": k % 11})))
host_options = argparse.Namespace(host=retargeted_host, module=module,
                                  wine_run=options.wine_run, build_dir=options.build_dir)
kit = os.path.join(tree, "bin", "retargeted_logic_test" + (".exe" if options.wine_run else ""))
capture = os.path.join(options.work_dir, "chassis.log")
with open(capture, "w", encoding="ascii") as f:
    f.write("\n".join(line.format(interface="can2") for line in lines) + "\n")
kit_sent, _ = compare_hosts(checks, host_options, kit, capture, database_arguments,
                            os.path.join(options.work_dir, "cross"))
brakes = [s for s in kit_sent if s[1] == 0x5C0]
checks.check(len(brakes) == 8 and all(s[0] == "Chassis CAN" for s in brakes),
             "the retargeted host sent %s, expected 8 BREMSE_53 on Chassis CAN" % kit_sent)

# The host of the built-in catalogue adds the network that only a database names, and a capture
# under a name of its own reaches it through --map: the same transmissions.
mapped_capture = os.path.join(options.work_dir, "chassis-vcan9.log")
with open(mapped_capture, "w", encoding="ascii") as f:
    f.write("\n".join(line.format(interface="vcan9") for line in lines) + "\n")
log = os.path.join(options.work_dir, "mapped.log")
command = [options.host, "--fast", "--no-status", "--replay", mapped_capture, "--log", log]
for database in database_arguments:
    command += ["--database", database]
command += ["--map", "vcan9=Chassis CAN", module]
if options.wine_run:
    command = [options.wine_run, options.build_dir] + command
status, _, mapped_err = run(command, timeout=300, cwd=options.work_dir)
checks.check(status == 0, "mapped replay: exit status %d: %s" % (status, mapped_err))
checks.check("the catalogue has no network 'Chassis CAN'; it is added as can25" in mapped_err,
             "the built-in host does not tell the network it adds: " + mapped_err)
mapped = []
if os.path.exists(log):
    with open(log, encoding="ascii") as f:
        mapped = [parse_log_line(line.rstrip("\n")) for line in f if line.strip()]
checks.check([(f[2], f[5].hex().upper()) for f in mapped if f and f[1] == "can25"] ==
             [s[1:] for s in brakes],
             "the mapped replay sent %s, the retargeted host %s" % (mapped, brakes))
checks.finish("stdout:", out, "stderr:", err)
