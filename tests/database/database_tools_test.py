"""The database tools run as a user runs them, by their paths: database/convert_database.py and
database/catalogue_from_database.py refuse a broken database with one line naming the file and the
line at fault, write nothing then, and write a good one whole, with a one-line summary, in the
mode a new file gets. The project database of every good DBC file is the one that the converter
wrote before it refused anything (tests/database/converted/, written by the converter as it was at
the commit that added them), byte for byte.

Usage: database_tools_test.py --source-dir DIR --work-dir DIR [--databases DIR]... [unittest args]
--databases names more folders of good DBC files (the shared ones); a file there that is the same as
one of tests/reference_host/databases/ must convert to the same bytes.
"""

import argparse
import json
import os
import shutil
import subprocess
import sys
import unittest

parser = argparse.ArgumentParser()
parser.add_argument("--source-dir", required=True)
parser.add_argument("--work-dir", required=True)
parser.add_argument("--databases", action="append", default=[])
options, unittest_arguments = parser.parse_known_args()
TOOLS_DIR = os.path.join(options.source_dir, "database")
TOOLS = ("convert_database.py", "catalogue_from_database.py")
OWN_DATABASES = os.path.join(options.source_dir, "tests", "reference_host", "databases")
CONVERTED = os.path.join(options.source_dir, "tests", "database", "converted")
WORK = options.work_dir
SYSTEM_PYTHON = "/usr/bin/python3"
sys.path.insert(0, TOOLS_DIR)
import generate_catalogue  # noqa: E402

HEAD = ['VERSION ""', '', 'BS_:', '', 'BU_: ECU', '']
STATUS = ['BO_ 256 Status: 8 ECU',
          ' SG_ Speed : 0|16@1+ (0.1,0) [0|250] "km/h" ECU',
          ' SG_ Gear : 16|4@1+ (1,0) [0|15] "" ECU',
          '']
GEAR_COMMENT = 'CM_ SG_ 256 Gear "Selected gear";'

# (case, lines before the faulty line, the faulty line, lines after it, what the message says).
BROKEN_DBC = [
    ("SG_ without '@'", HEAD + STATUS[:2], ' SG_ Gear : 16|41+ (1,0) [0|15] "" ECU',
     [' SG_ Count : 20|8@1+ (1,0) [0|0] "" ECU'], "SG_ Gear: expected '@' after the length"),
    ("CM_ whose quote is left open", HEAD + STATUS, 'CM_ SG_ 256 Speed "Vehicle speed;',
     [GEAR_COMMENT, 'VAL_ 256 Gear 0 "P" 1 "D" ;'],
     "CM_: its quoted text is not closed on its line (it runs on into line 12)"),
    ("CM_ whose quote is never closed", HEAD + STATUS, 'CM_ SG_ 256 Speed "Vehicle speed;', [],
     "CM_: its quoted text is never closed"),
    ("BO_ without ':'", HEAD + STATUS, 'BO_ 257 Wheels 8 ECU',
     [' SG_ WHEEL_SPEED_RR : 0|16@1+ (0.01,0) [0|0] "km/h" ECU'],
     "BO_ Wheels: expected ':' after the message name, found '8'"),
    ("two messages, one identifier", HEAD + STATUS, 'BO_ 256 Second: 8 ECU',
     [' SG_ B : 0|8@1+ (1,0) [0|0] "" ECU'],
     "messages Status and Second have the same identifier 0x100"),
    ("signal beyond the message", HEAD + STATUS[:3], ' SG_ Count : 60|8@1+ (1,0) [0|0] "" ECU', [],
     "message Status signal Count: lies beyond the message's 8 bytes"),
    ("VAL_ of a signal that the message lacks", HEAD + STATUS, 'VAL_ 256 Gearbox 0 "P" 1 "D" ;',
     [], "VAL_: names signal Gearbox, which message Status (256) does not have"),
    ("VAL_ of a message that no BO_ defines", HEAD + STATUS, 'VAL_ 999 Gear 0 "P" ;', [],
     "VAL_: names message 999, which no BO_ defines"),
    ("VAL_ naming a value table that does not exist", HEAD + STATUS, 'VAL_ 256 Gear Gears ;', [],
     "VAL_: names the value table Gears, which no VAL_TABLE_ defines"),
    ("VAL_ naming a value table", HEAD + ['VAL_TABLE_ Gears 1 "D" 0 "P" ;', ''] + STATUS,
     'VAL_ 256 Gear Gears ;', [], "VAL_: names the value table Gears, which canmatrix does not "
                                  "read for a signal"),
    ("overlapping signals", HEAD + STATUS[:3], ' SG_ Mode : 12|8@1+ (1,0) [0|0] "" ECU', [],
     "message Status: signals Speed and Mode overlap"),
    ("two signals with one name", HEAD + STATUS[:3], ' SG_ Gear : 24|4@1+ (1,0) [0|0] "" ECU', [],
     "message Status: two signals are named Gear"),
    ("message too long", HEAD + STATUS, 'BO_ 257 Long: 12 ECU',
     [' SG_ A : 0|8@1+ (1,0) [0|0] "" ECU'], "message Long: 12 bytes, longer than the 8"),
    ("names that clash", HEAD + STATUS + ['BO_ 257 Door_Left: 8 ECU', ''],
     'BO_ 258 Door-Left: 8 ECU', [], "messages Door_Left and Door-Left clash as DB_Door_Left_HS_CAN"),
    ("a keyword misspelt", HEAD + STATUS, 'B0_ 257 Wheels: 8 ECU',
     [' SG_ Rear : 0|16@1+ (0.01,0) [0|0] "km/h" ECU'], "'B0_' begins no DBC statement"),
    ("not a DBC file at all", [], "this is not a database", ["\x00\x01\x02"],
     "'this' begins no DBC statement"),
    ("CM_ of a signal that the message lacks", HEAD + STATUS, 'CM_ SG_ 256 Gearbox "Gear";', [],
     "CM_: names signal Gearbox, which message Status (256) does not have"),
    ("BA_DEF_ without ';'", HEAD, 'BA_DEF_ BO_ "GenMsgCycleTime" INT 0 65535', STATUS,
     "BA_DEF_: expected ';' at the end of the statement, found the end of the line"),
    ("SIG_VALTYPE_ of an integer", HEAD + STATUS, 'SIG_VALTYPE_ 256 Speed : 0;', [],
     "SIG_VALTYPE_ Speed: type 0; canmatrix reads every SIG_VALTYPE_ as a float"),
    # canmatrix passes over these lines without a word: only its result shows it.
    ("a tab after SG_", HEAD + STATUS[:2], ' SG_\tGear : 16|4@1+ (1,0) [0|15] "" ECU', [],
     "SG_ Gear: canmatrix did not read this signal as written"),
    ("a tab after BO_", HEAD + STATUS, 'BO_\t257 Wheels: 8 ECU',
     [' SG_ Rear : 16|16@1+ (0.01,0) [0|0] "km/h" ECU'],
     "BO_ Wheels: canmatrix did not read this message as written"),
    ("a tab after VAL_", HEAD + STATUS, 'VAL_\t256 Gear 0 "P" 1 "D" ;', [],
     "VAL_ Gear: canmatrix did not read these value names as written"),
    # Read as written here, but canmatrix complains and drops it; after a value table the line
    # number that canmatrix gives is wrong (it counts on from the table's last value).
    ("an EV_ that canmatrix cannot parse", HEAD + ['VAL_TABLE_ Gears 1 "D" 0 "P" ;', ''] + STATUS,
     'EV_ Mode: 0 [0|1];', [], "canmatrix cannot read this line: EV_ Mode: 0 [0|1];"),
]
SYM_HEAD = ['FormatVersion=6.0 // Do not edit this line!', 'Title="test"', '', '{ENUMS}',
            'enum Gears(0="P", 1="D")', '', '{SEND}', '', '[Status]', 'ID=100h', 'DLC=8',
            'Var=Speed unsigned 0,16 /u:km/h /f:0.1']
BROKEN_OTHER = [
    ("SYM signal of an unknown type", "status.sym", SYM_HEAD, 'Var=Gear Gearz 16,4', [],
     "canmatrix cannot read this line: Var=Gear Gearz 16,4"),
]
# (case, file name, text, what the message says): faults of a whole file.
BROKEN_FILES = [
    ("a file that does not exist", "no_such.dbc", None, "no such file"),
    ("a format canmatrix does not read", "notes.txt", "BO_ 256 Status: 8 ECU\n",
     "canmatrix cannot read it: no format of its own ends the file's name"),
    ("a DBC file without messages", "empty.dbc", "\n".join(HEAD) + "\n", "holds no messages"),
]


def write(name, text):
    path = os.path.join(WORK, name)
    with open(path, "w", encoding="iso-8859-1", newline="\n") as f:
        f.write(text)
    return path


def run_tool(tool, *arguments, python=None, umask=None):
    command = [os.path.join(TOOLS_DIR, tool)] + list(arguments)
    if python:
        command = python + command
    return subprocess.run(command, capture_output=True, text=True, timeout=120,
                          umask=-1 if umask is None else umask,
                          env=dict(os.environ, PYTHONDONTWRITEBYTECODE="1"))


def contents(path):
    with open(path, "rb") as f:
        return f.read()


def counts(database):
    networks = database["networks"]
    return (len(networks), sum(len(n["messages"]) for n in networks),
            sum(len(m["signals"]) for n in networks for m in n["messages"]))


def summary(path, networks, messages, signals):
    def counted(number, noun):
        return "%d %s%s" % (number, noun, "" if number == 1 else "s")
    return "%s: %s, %s, %s\n" % (path, counted(networks, "network"), counted(messages, "message"),
                                 counted(signals, "signal"))


def temporaries():
    return [f for f in os.listdir(WORK) if f.endswith(".tmp")]


class BrokenDatabasesTest(unittest.TestCase):
    def refused(self, case, path, place, what):
        for tool in TOOLS:
            with self.subTest(case=case, tool=tool):
                output = os.path.join(WORK, "refused-" + tool)
                if os.path.exists(output):
                    os.unlink(output)
                result = run_tool(tool, "-o", output, path)
                self.assertEqual(result.returncode, 1, result.stderr)
                self.assertEqual(result.stdout, "")
                lines = result.stderr.splitlines()
                self.assertEqual(len(lines), 1, result.stderr)
                self.assertTrue(lines[0].startswith(place + ": "), lines[0])
                self.assertIn(what, lines[0])
                self.assertFalse(os.path.exists(output))
                self.assertEqual(temporaries(), [])

    def test_each_broken_line_is_named(self):
        cases = [(case, case.replace(" ", "_").replace("'", "") + ".dbc", before, fault, after,
                  what) for case, before, fault, after, what in BROKEN_DBC] + BROKEN_OTHER
        for case, name, before, fault, after, what in cases:
            path = write(name, "\n".join(before + [fault] + after) + "\n")
            self.refused(case, path, "%s:%d" % (path, len(before) + 1), what)

    def test_each_broken_file_is_named(self):
        for case, name, text, what in BROKEN_FILES:
            path = write(name, text) if text is not None else os.path.join(WORK, name)
            self.refused(case, path, path, what)

    def test_a_name_that_makes_no_identifier_makes_no_catalogue(self):
        source = write("body.dbc", "\n".join(HEAD + STATUS) + "\n")
        converted = os.path.join(WORK, "body.json")
        result = run_tool("convert_database.py", "-o", converted, "Body (Velmo 3G)=" + source)
        self.assertEqual(result.returncode, 0, result.stderr)
        with open(converted, encoding="utf-8") as f:
            text = f.read().replace('"name": "Status"', '"name": "Status.Main"')
        with open(converted, "w", encoding="utf-8") as f:
            f.write(text)
        output = os.path.join(WORK, "body.txt")
        result = run_tool("catalogue_from_database.py", "-o", output, converted)
        self.assertEqual(result.returncode, 1)
        self.assertEqual(result.stderr, converted + ": message Status.Main: "
                         "'DB_Status.Main_Body__Velmo_3G_' is not a C identifier\n")
        self.assertFalse(os.path.exists(output))


class GoodDatabasesTest(unittest.TestCase):
    def good_files(self):
        """(path, the converted file it must match or None) of every good DBC file."""
        files = []
        for folder in [OWN_DATABASES] + options.databases:
            for name in sorted(os.listdir(folder)):
                if not name.endswith(".dbc"):
                    continue
                path = os.path.join(folder, name)
                own = os.path.join(OWN_DATABASES, name)
                same = os.path.exists(own) and contents(path) == contents(own)
                expected = os.path.join(CONVERTED, name[:-4] + ".json") if same else None
                files.append((path, expected))
        return files

    def test_good_files_convert_to_the_same_bytes_and_make_catalogues(self):
        files = self.good_files()
        self.assertEqual({os.path.basename(e) for _, e in files if e is not None},
                         set(os.listdir(CONVERTED)))
        for path, expected in files:
            with self.subTest(path=path):
                output = os.path.join(WORK, "good-" + os.path.basename(path) + ".json")
                result = run_tool("convert_database.py", "-o", output, path)
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertEqual(result.stderr, "")
                written = contents(output)
                database = json.loads(written)
                self.assertEqual(result.stdout, summary(output, *counts(database)))
                if expected is not None:
                    self.assertEqual(written, contents(expected))

                catalogue = os.path.join(WORK, "good-" + os.path.basename(path) + ".txt")
                result = run_tool("catalogue_from_database.py", "-o", catalogue, path)
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertEqual(result.stderr, "")
                self.assertEqual(result.stdout, summary(catalogue, *counts(database)))
                with open(catalogue, encoding="utf-8") as f:
                    entries = [line for line in f if line.startswith("message  | ")]
                self.assertEqual(len(entries), counts(database)[1])
                # The catalogue describes every message as the project database does, but for
                # what the module and the host do not use.
                described = generate_catalogue.catalogue_database(
                    generate_catalogue.parse_catalogue(catalogue).entries)
                for network in database["networks"]:
                    for message in network["messages"]:
                        message.update(cycle_time=0, sender="")
                self.assertEqual([n["messages"] for n in described["networks"]],
                                 [n["messages"] for n in database["networks"]])

    def test_summary_counts_every_network(self):
        motohawk, socialledge = (os.path.join(OWN_DATABASES, n + ".dbc")
                                 for n in ("motohawk", "socialledge"))
        output = os.path.join(WORK, "car.json")
        result = run_tool("convert_database.py", "-o", output, "HS CAN=" + motohawk,
                          "MS CAN=" + socialledge)
        self.assertEqual(result.returncode, 0, result.stderr)
        with open(output, encoding="utf-8") as f:
            networks, messages, signals = counts(json.load(f))
        self.assertEqual(networks, 2)
        self.assertEqual(result.stdout, summary(output, networks, messages, signals))

    def test_files_get_the_mode_of_a_new_file(self):
        source = os.path.join(OWN_DATABASES, "motohawk.dbc")
        for umask, mode in ((0o022, 0o644), (0o027, 0o640), (0o077, 0o600)):
            for tool in TOOLS:
                with self.subTest(tool=tool, umask=oct(umask)):
                    output = os.path.join(WORK, "mode-%03o-%s" % (umask, tool))
                    result = run_tool(tool, "-o", output, source, umask=umask)
                    self.assertEqual(result.returncode, 0, result.stderr)
                    self.assertEqual(os.stat(output).st_mode & 0o777, mode)


class DescribeTest(unittest.TestCase):
    """describe_database.py: messages, signals and the names a module built from them offers."""

    def test_a_dbc_file_is_described_with_the_generated_names(self):
        result = run_tool("describe_database.py", os.path.join(OWN_DATABASES, "motohawk.dbc"))
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stderr, "")
        lines = [line.rstrip() for line in result.stdout.splitlines()]
        for expected in [
                "DB_ExampleMessage_HS_CAN: ExampleMessage on HS CAN (motohawk.dbc)",
                "  identifier 0x1F0 (11-bit): DB_ExampleMessage_HS_CAN_Id; flags 0: "
                "DB_ExampleMessage_HS_CAN_Flags",
                "  8 bytes; record of 16 data bytes; sent by PCM1",
                "     0  Temperature    Temperature        0    12  Motorola  signed    0.01    "
                "250     229.52   270.47   degK",
                "    Enable  1  \"Enabled\"   DB_ExampleMessage_HS_CAN_Enable_Enabled",
                # Enable at bit 7, AverageRadius below it, Temperature from bit 0 on into byte 2.
                "    byte   0  C B B B B B B A",
                "    byte   1  A A A A A A A A",
                "    byte   2  A A A . . . . ."]:
            self.assertIn(expected, lines)

    def test_a_catalogue_is_described_as_its_database(self):
        source = os.path.join(OWN_DATABASES, "socialledge.dbc")
        catalogue = os.path.join(WORK, "describe-socialledge.txt")
        self.assertEqual(run_tool("catalogue_from_database.py", "-o", catalogue,
                                  source).returncode, 0)
        from_database = run_tool("describe_database.py", source)
        from_catalogue = run_tool("describe_database.py", catalogue)
        self.assertEqual(from_catalogue.returncode, 0, from_catalogue.stderr)
        # A catalogue keeps no sender, cycle time or file name.
        table = [line for line in from_database.stdout.splitlines()
                 if not line.startswith("DB_") and "record of" not in line]
        self.assertEqual(table, [line for line in from_catalogue.stdout.splitlines()
                                 if not line.startswith("DB_") and "record of" not in line])
        self.assertIn("    SENSOR_SONARS_left when SENSOR_SONARS_mux is 0",
                      from_catalogue.stdout.splitlines())
        built_in = os.path.join(TOOLS_DIR, "catalogue.txt")
        result = run_tool("describe_database.py", built_in)
        self.assertEqual((result.returncode, result.stdout, result.stderr),
                         (1, "", built_in + ": describes no message: the host invents their "
                                            "layout\n"))

    def test_a_broken_database_is_refused_as_the_converter_refuses_it(self):
        case, before, fault, after, what = BROKEN_DBC[0]
        path = write("describe-broken.dbc", "\n".join(before + [fault] + after) + "\n")
        result = run_tool("describe_database.py", path)
        self.assertEqual(result.returncode, 1)
        self.assertEqual(result.stdout, "")
        self.assertTrue(result.stderr.startswith("%s:%d: %s" % (path, len(before) + 1, what)),
                        result.stderr)


class WithoutCanmatrixTest(unittest.TestCase):
    """A python that does not see Debian's packages (here: Debian's, without its site folders)."""

    def test_a_missing_canmatrix_is_named_with_its_package(self):
        source = os.path.join(OWN_DATABASES, "motohawk.dbc")
        for tool in TOOLS:
            with self.subTest(tool=tool):
                output = os.path.join(WORK, "without-" + tool)
                result = run_tool(tool, "-o", output, source, python=[SYSTEM_PYTHON, "-S"])
                self.assertEqual(result.returncode, 1)
                lines = result.stderr.splitlines()
                self.assertEqual(len(lines), 1, result.stderr)
                self.assertTrue(lines[0].startswith(tool + ": "), lines[0])
                self.assertIn("cannot import canmatrix", lines[0])
                self.assertIn("python3-canmatrix", lines[0])
                self.assertFalse(os.path.exists(output))

    def test_a_project_database_needs_no_canmatrix(self):
        output = os.path.join(WORK, "without-canmatrix.txt")
        result = run_tool("catalogue_from_database.py", "-o", output,
                          os.path.join(CONVERTED, "motohawk.json"), python=[SYSTEM_PYTHON, "-S"])
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stdout, summary(output, 1, 1, 3))


if __name__ == "__main__":
    shutil.rmtree(WORK, ignore_errors=True)
    os.makedirs(WORK)
    unittest.main(argv=[sys.argv[0]] + unittest_arguments)
