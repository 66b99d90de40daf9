"""Bad databases, given to the converter, the catalogue generator and the host: one clear line
naming the file and the item, a non-zero exit status, no crash, nothing half-written."""

import argparse
import os
import subprocess
import sys

from host_runner import Checks, run_host, sanitizer_report

parser = argparse.ArgumentParser()
parser.add_argument("--host", required=True)
parser.add_argument("--module", required=True)
parser.add_argument("--source-dir", required=True)
parser.add_argument("--wine-run")
parser.add_argument("--build-dir")
parser.add_argument("--work-dir", required=True)
options = parser.parse_args()
checks = Checks("bad databases")
work = options.work_dir
tools = os.path.join(options.source_dir, "database")

HEAD = 'VERSION ""\n\nBS_:\n\nBU_: ECU\n\n'


def write(name, text):
    path = os.path.join(work, name)
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)
    return path


overlap = write("overlap.dbc", HEAD + "BO_ 256 Status: 8 ECU\n"
                " SG_ Speed : 0|16@1+ (0.1,0) [0|0] \"km/h\" ECU\n"
                " SG_ Gear : 8|4@1+ (1,0) [0|0] \"\" ECU\n")
too_long = write("too_long.dbc", HEAD + "BO_ 256 Status: 12 ECU\n"
                 " SG_ Speed : 0|16@1+ (1,0) [0|0] \"\" ECU\n")
same_id = write("same_id.dbc", HEAD + "BO_ 256 First: 8 ECU\n SG_ A : 0|8@1+ (1,0) [0|0] \"\" ECU\n"
                "\nBO_ 256 Second: 8 ECU\n SG_ B : 0|8@1+ (1,0) [0|0] \"\" ECU\n")
clash = write("clash.dbc", HEAD + "BO_ 256 Door_Left: 8 ECU\n SG_ A : 0|8@1+ (1,0) [0|0] \"\" ECU\n"
              "\nBO_ 257 Door-Left: 8 ECU\n SG_ B : 0|8@1+ (1,0) [0|0] \"\" ECU\n")
not_a_database = write("garbage.dbc", "this is not a database\n\x00\x01\x02\n")
unknown_format = write("notes.txt", "BO_ 256 Status: 8 ECU\n")
missing = os.path.join(work, "no_such.dbc")
no_identifier = write("no_identifier.dbc", HEAD + "BO_ 256 Status: 8 ECU\n"
                      " SG_ A : 0|8@1+ (1,0) [0|0] \"\" ECU\n")

# (name, file, text that the one line of standard error holds)
CONVERTER_CASES = [
    ("missing file", missing, missing + ": no such file"),
    ("unreadable", not_a_database, not_a_database + ": holds no messages"),
    ("unknown format", unknown_format, unknown_format + ": canmatrix cannot read it"),
    ("overlapping signals", overlap, overlap + ": message Status: signals Speed and Gear overlap"),
    ("message too long", too_long, too_long + ": message Status: 12 bytes, longer than the 8"),
    ("two messages, one identifier", same_id,
     same_id + ": messages First and Second have the same identifier 0x100"),
    ("names clash", clash, clash + ": messages Door_Left and Door-Left clash as DB_Door_Left_HS_CAN"),
]
for name, path, text in CONVERTER_CASES:
    for tool, extra in (("convert_database.py", []), ("catalogue_from_database.py", [])):
        output = os.path.join(work, "out-" + tool + "-" + name.replace(" ", "_"))
        result = subprocess.run([sys.executable, os.path.join(tools, tool), "-o", output] + extra
                                + [path], capture_output=True, text=True, timeout=120)
        lines = [line for line in result.stderr.splitlines() if line.strip()]
        checks.check(result.returncode == 1, "%s, %s: exit status %d" % (tool, name,
                                                                          result.returncode))
        checks.check(len(lines) == 1 and text in lines[0],
                     "%s, %s: standard error %r lacks %r" % (tool, name, result.stderr, text))
        checks.check(not os.path.exists(output), "%s, %s: %s was written" % (tool, name, output))
    checks.check(not [f for f in os.listdir(work) if f.endswith(".tmp")],
                 "%s: a temporary file was left" % name)

# A name that makes no C identifier converts, but makes no catalogue.
converted = os.path.join(work, "no_identifier.json")
subprocess.run([sys.executable, os.path.join(tools, "convert_database.py"), "-o", converted,
                "Body (Velmo 3G)=" + no_identifier], check=True, timeout=120)
with open(converted, encoding="utf-8") as f:
    text = f.read()
with open(converted, "w", encoding="utf-8") as f:
    f.write(text.replace('"name": "Status"', '"name": "Status.Main"'))
output = os.path.join(work, "no_identifier.txt")
result = subprocess.run([sys.executable, os.path.join(tools, "catalogue_from_database.py"), "-o",
                         output, converted], capture_output=True, text=True, timeout=120)
checks.check(result.returncode == 1 and
             converted + ": message Status.Main: 'DB_Status.Main_Body__Velmo_3G_' is not a C "
             "identifier" in result.stderr and not os.path.exists(output),
             "no identifier: %d %r" % (result.returncode, result.stderr))

# The host reads project database files only, and checks them before it loads the module.
good = os.path.join(work, "good.json")
subprocess.run([sys.executable, os.path.join(tools, "convert_database.py"), "-o", good,
                os.path.join(options.source_dir, "tests", "reference_host", "databases",
                             "motohawk.dbc")], check=True, timeout=120)
with open(good, encoding="utf-8") as f:
    good_text = f.read()
old_version = write("old.json", good_text.replace('"version": 1', '"version": 7'))
beyond = write("beyond.json", good_text.replace('"start_bit": 0,', '"start_bit": 70,'))
HOST_CASES = [
    ("missing database", [missing], "cannot open project database '%s'" % missing),
    ("a DBC file", [overlap], overlap + ": not a project database (convert it with"),
    ("not JSON", [write("broken.json", '{"format": ')], "broken.json: not a project database"),
    ("other version", [old_version], old_version + ": project database version 7"),
    ("unknown network", ["Body=" + good], good + ": the host has no network 'Body'"),
    ("signal beyond the message", [beyond],
     beyond + ": network 0 (HS CAN) message ExampleMessage: signal Temperature lies beyond"),
    ("twice one network", [good, good], "network 'HS CAN' has a database already"),
]


def host_case(case):
    name, files, _ = case
    args = ["--seconds", "1", "--log", os.path.join(work, "bad.log")]
    for f in files:
        args += ["--database", f]
    return run_host(options, args + [options.module], timeout=120)


for (name, _, text), (status, out, err) in zip(HOST_CASES, map(host_case, HOST_CASES)):
    lines = [line for line in err.splitlines() if line.strip()]
    checks.check(status == 2, "host, %s: exit status %d" % (name, status))
    checks.check(len(lines) == 1 and lines[0].startswith("vexlo_host: ") and text in lines[0],
                 "host, %s: standard error %r lacks %r" % (name, err, text))
    checks.check(out == "" and not sanitizer_report(err), "host, %s: the module ran" % name)
checks.finish()
