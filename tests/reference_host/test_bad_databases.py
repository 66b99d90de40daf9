"""Bad databases given to the host: one clear line naming the file and the item, a non-zero exit
status, no crash, and the module never started. The tools' own refusals are tested in
tests/database/database_tools_test.py."""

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
missing = os.path.join(work, "no_such.json")
missing_dbc = os.path.join(work, "no_such.dbc")

# The host reads project database files, and other database files through the converter, and
# checks them before it loads the module. Under Wine no python converts them: it says so.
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
    ("missing DBC file", [missing_dbc], "cannot open database '%s'" % missing_dbc),
    ("a broken DBC file", [overlap],
     "cannot convert '%s': python cannot be run" % overlap if options.wine_run else
     overlap + ":9: message Status: signals Speed and Gear overlap"),
    ("a DBC file given as JSON", [write("overlap.json", HEAD)], "overlap.json: not a project "
     "database (convert it with database/convert_database.py)"),
    ("not JSON", [write("broken.json", '{"format": ')], "broken.json: not a project database"),
    ("other version", [old_version], old_version + ": project database version 7"),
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

# Without canmatrix (a package of that name that cannot be imported stands before Debian's): the
# converter's own line, which names the package to install.
if not options.wine_run:
    os.makedirs(os.path.join(work, "without-canmatrix", "canmatrix"), exist_ok=True)
    write(os.path.join("without-canmatrix", "canmatrix", "__init__.py"),
          'raise ImportError("hidden by the test")\n')
    os.environ["PYTHONPATH"] = os.path.join(work, "without-canmatrix")
    status, out, err = run_host(options, ["--seconds", "1", "--log", os.path.join(work, "bad.log"),
                                          "--database", os.path.join(options.source_dir, "tests",
                                                                     "reference_host", "databases",
                                                                     "motohawk.dbc"),
                                          options.module], timeout=120)
    del os.environ["PYTHONPATH"]
    lines = [line for line in err.splitlines() if line.strip()]
    checks.check(status == 2 and len(lines) == 1 and
                 lines[0].startswith("vexlo_host: convert_database.py: ") and
                 "cannot import canmatrix (hidden by the test)" in lines[0] and
                 "python3-canmatrix" in lines[0] and out == "",
                 "without canmatrix: exit status %d: %r" % (status, err))

# A network that the catalogue lacks is no fault: the database adds it, and says so.
status, out, err = run_host(options, ["--seconds", "0.5", "--log", os.path.join(work, "body.log"),
                                      "--database", "Body=" + good, options.module], timeout=120)
checks.check(status == 0, "an added network: exit status %d: %s" % (status, err))
checks.check(good + ": the catalogue has no network 'Body'; it is added as can25" in err,
             "an added network is not told: %r" % err)
status, out, _ = run_host(options, ["--networks", "--database", "Body=" + good, options.module])
checks.check("can25\tBody\tCAN" in out, "--networks does not list the added network: %r" % out)
checks.finish()
