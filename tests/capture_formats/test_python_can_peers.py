"""The capture readers and writers against independent peers. Logs that python-can 4.1's writers
write (ASC, BLF, TRC 1.0 and 2.1) are read by ours frame for frame as written, and as python-can's
own readers read them; logs that ours write (ASC, BLF) are read back by python-can's readers and,
for ASC, by can-utils' asc2log with the same frames. Damaged BLF files from python-can are refused
with their position, the frames before the damage kept."""

import argparse
import os
import re
import struct
import subprocess
import sys
import unittest

import can

parser = argparse.ArgumentParser()
parser.add_argument("--dump", required=True)
parser.add_argument("--work-dir", required=True)
options, remaining = parser.parse_known_args()
os.makedirs(options.work_dir, exist_ok=True)

T0 = 1700000000.0


def message(offset, ident, data=b"", **kwargs):
    kwargs.setdefault("is_extended_id", ident > 0x7FF)
    kwargs.setdefault("channel", 0)
    return can.Message(timestamp=T0 + offset, arbitration_id=ident, data=data, **kwargs)


# 11- and 29-bit identifiers, zero-length frames, remote and error frames, CAN FD with and without
# bit-rate switch and error state, both directions, two channels.
FRAMES = [
    message(0.0, 0x123, bytes([1, 2, 3])),
    message(0.000250, 0x18DAF110, bytes(range(0xA0, 0xA8)), channel=1, is_rx=False),
    message(0.001000, 0x7FF),
    message(0.001500, 0x1, is_extended_id=True),
    message(0.002000, 0x456, is_remote_frame=True, dlc=4),
    message(0.002500, 0x1ABCDEF, is_remote_frame=True, dlc=0),
    message(0.003000, 0x200, bytes(range(12)), is_fd=True, bitrate_switch=True),
    message(0.003333, 0x1F000000, bytes(range(64)), is_fd=True, is_rx=False, channel=1),
    message(0.004000, 0x201, bytes(range(8)), is_fd=True, bitrate_switch=True,
            error_state_indicator=True),
    message(0.004500, 0x202, b"", is_fd=True),
    message(0.005000, 0, is_error_frame=True),
    message(0.123456, 0x000, bytes([0xFF] * 8)),
    message(1.500001, 0x7FF, bytes(range(20)), is_fd=True, bitrate_switch=True, channel=1),
]


def flags_of(extended, fd, brs, esi, remote, error, transmitted):
    letters = "".join(letter for letter, on in zip("XFBER!T", (
        extended, fd, brs, esi, remote, error, transmitted)) if on)
    return letters or "-"


def line_of(micros, channel, msg, transmitted=None):
    """A frame as capture_dump prints it, from a python-can message."""
    if transmitted is None:
        transmitted = not msg.is_rx
    if msg.is_error_frame:
        return f"{micros} {channel} 0 {flags_of(False, False, False, False, False, True, transmitted)} 0 -"
    length = msg.dlc if msg.is_remote_frame else len(msg.data)
    data = "-" if msg.is_remote_frame or not msg.data else msg.data.hex().upper()
    flags = flags_of(msg.is_extended_id, msg.is_fd, msg.bitrate_switch,
                     msg.error_state_indicator, msg.is_remote_frame, False, transmitted)
    return f"{micros} {channel} {msg.arbitration_id:X} {flags} {length} {data}"


def written(frames, trc_v1=False):
    """What the frames are once in a file: times from the first, channels from 1."""
    lines = []
    for msg in frames:
        micros = round((msg.timestamp - T0) * 1e6)
        if trc_v1:  # whole milliseconds as its writer rounds them, one bus, no direction
            millis = int(f"{(msg.timestamp - T0) * 1000:.0f}")
            lines.append(line_of(millis * 1000, 1, msg, transmitted=False))
        else:
            lines.append(line_of(micros, msg.channel + 1, msg))
    return lines


def dump(path, piece=None):
    """(start line, frame lines, fault or None) of capture_dump reading the file."""
    command = [options.dump, "read", path] + (["--piece", str(piece)] if piece else [])
    process = subprocess.run(command, capture_output=True, text=True, timeout=120)
    if process.returncode not in (0, 2):
        raise AssertionError(f"capture_dump failed ({process.returncode}): {process.stderr}")
    lines = process.stdout.splitlines()
    fault = None
    if process.returncode == 2:
        fault = lines.pop()
        assert fault.startswith("fault "), fault
        fault = fault[len("fault "):]
    return lines[0], lines[1:], fault


def work(name):
    return os.path.join(options.work_dir, name)


def write_with_python_can(writer, frames):
    for msg in frames:
        writer.on_message_received(msg)
    writer.stop()


def python_can_lines(reader, offset_of, channel_of):
    lines = []
    for msg in reader:
        lines.append(line_of(round(offset_of(msg) * 1e6), channel_of(msg), msg))
    return lines


def undo_python_can_asc_remote(lines):
    """python-can's ASC reader takes a CAN FD line of no data for a remote frame (CAN FD has
    none; the line's flags say it is a CAN FD frame): back to the frame it is."""
    return [re.sub(r"^(\S+ \S+ \S+ )(X?)FR( 0 -)$", r"\1\2F\3", line) for line in lines]


class PythonCanWrites(unittest.TestCase):
    """Logs of python-can's writers, read by ours: the frames as written, and as python-can reads."""

    def check(self, path, expected, python_can, start_known=True):
        start, frames, fault = dump(path)
        self.assertIsNone(fault)
        self.assertEqual(start != "start unknown", start_known)
        self.assertEqual(frames, expected)
        self.assertEqual(frames, python_can)
        # Fed a byte, or a few, at a time: the same frames.
        for piece in (1, 7):
            self.assertEqual(dump(path, piece)[1], frames, f"in pieces of {piece}")

    def test_asc(self):
        path = work("python-can.asc")
        write_with_python_can(can.ASCWriter(path), FRAMES)
        python_can = python_can_lines(can.ASCReader(path), lambda m: m.timestamp,
                                      lambda m: m.channel + 1)
        self.check(path, written(FRAMES), undo_python_can_asc_remote(python_can))

    def test_blf(self):
        path = work("python-can.blf")
        write_with_python_can(can.BLFWriter(path), FRAMES)
        reader = can.BLFReader(path)
        python_can = python_can_lines(reader, lambda m: m.timestamp - reader.start_timestamp,
                                      lambda m: m.channel + 1)
        self.check(path, written(FRAMES), python_can)

    def test_trc(self):
        # python-can writes classic data frames only to TRC.
        classic = [m for m in FRAMES if not (m.is_fd or m.is_remote_frame or m.is_error_frame)]
        for version in ("2.1", "1.0"):
            with self.subTest(version=version):
                path = work(f"python-can-{version}.trc")
                writer = can.TRCWriter(path)
                if version == "1.0":
                    writer.file_version = can.io.trc.TRCFileVersion.V1_0
                write_with_python_can(writer, classic)
                python_can = python_can_lines(
                    can.TRCReader(path), lambda m: m.timestamp,
                    lambda m: m.channel if version == "2.1" else 1)
                if version == "1.0":
                    # That version's header has no start time a reader takes.
                    self.check(path, written(classic, trc_v1=True), python_can, start_known=False)
                else:
                    self.check(path, written(classic), python_can)


class OursWrite(unittest.TestCase):
    """Logs of our writers, read back by python-can's readers and can-utils' asc2log."""

    def write(self, path):
        text = "".join(line + "\n" for line in written(FRAMES))
        process = subprocess.run([options.dump, "write", path, str(int(T0 * 1e6))], input=text,
                                 capture_output=True, text=True, timeout=60)
        self.assertEqual(process.returncode, 0, process.stderr)
        # Our own reader reads what our writer wrote.
        start, frames, fault = dump(path)
        self.assertIsNone(fault)
        self.assertEqual(start, f"start {int(T0 * 1e6)}")
        self.assertEqual(frames, written(FRAMES))

    def test_asc_read_by_python_can(self):
        path = work("ours.asc")
        self.write(path)
        python_can = python_can_lines(can.ASCReader(path), lambda m: m.timestamp,
                                      lambda m: m.channel + 1)
        self.assertEqual(undo_python_can_asc_remote(python_can), written(FRAMES))

    def test_blf_read_by_python_can(self):
        path = work("ours.blf")
        self.write(path)
        reader = can.BLFReader(path)
        self.assertEqual(reader.start_timestamp, T0)
        self.assertEqual(reader.object_count, len(FRAMES))
        python_can = python_can_lines(reader, lambda m: m.timestamp - reader.start_timestamp,
                                      lambda m: m.channel + 1)
        self.assertEqual(python_can, written(FRAMES))

    def test_asc_read_by_asc2log(self):
        path = work("ours-asc2log.asc")
        self.write(path)
        process = subprocess.run(["asc2log", "-I", path], capture_output=True, text=True,
                                 timeout=60)
        self.assertEqual(process.returncode, 0, process.stderr)
        self.assertEqual(candump_as_lines(process.stdout), written(FRAMES))


CANDUMP = re.compile(r"^\((\d+)\.(\d{6})\) can(\d+) ([0-9A-F]+)(##?)(\S*)(?: ([RT]))?$")


def candump_as_lines(text):
    """asc2log's candump lines as capture_dump prints frames, times from the first frame's."""
    lines = []
    first = None
    for line in text.splitlines():
        match = CANDUMP.match(line)
        if not match:
            raise AssertionError(f"not a candump line: {line!r}")
        seconds, micros, interface, ident, hashes, rest, direction = match.groups()
        stamp = int(seconds) * 1000000 + int(micros)
        first = stamp if first is None else first
        value = int(ident, 16)
        extended = len(ident) == 8
        channel = int(interface) + 1
        offset = stamp - first
        transmitted = direction == "T"
        if extended and value & 0x20000000:  # an error frame: its data are the error's class
            lines.append(f"{offset} {channel} 0 {flags_of(0, 0, 0, 0, 0, 1, transmitted)} 0 -")
            continue
        ident = f"{value & 0x1FFFFFFF:X}"
        if hashes == "##":
            fd_flags, data = int(rest[0], 16), rest[1:]
            flags = flags_of(extended, True, fd_flags & 1, fd_flags & 2, False, False, transmitted)
        elif rest.startswith("R"):
            length = int(rest[1:] or "0")
            flags = flags_of(extended, False, False, False, True, False, transmitted)
            lines.append(f"{offset} {channel} {ident} {flags} {length} -")
            continue
        else:
            data = rest
            flags = flags_of(extended, False, False, False, False, False, transmitted)
        lines.append(f"{offset} {channel} {ident} {flags} {len(data) // 2} {data or '-'}")
    return lines


class DamagedBlf(unittest.TestCase):
    """A python-can BLF of several containers, damaged: refused where the damage is, with the
    frames before it read, once each."""

    @classmethod
    def setUpClass(cls):
        cls.path = work("python-can-long.blf")
        frames = [message(i * 0.0001, (0x100 + i) & 0x7FF, struct.pack("<I", i))
                  for i in range(12000)]
        write_with_python_can(can.BLFWriter(cls.path), frames)
        cls.expected = written(frames)
        with open(cls.path, "rb") as f:
            cls.data = f.read()
        # The containers: (offset, object size).
        cls.containers = []
        at = 144
        while at < len(cls.data):
            size = struct.unpack_from("<L", cls.data, at + 8)[0]
            cls.containers.append((at, size))
            at += size + size % 4
        assert len(cls.containers) >= 4, cls.containers

    def damaged(self, name, data):
        path = work(name)
        with open(path, "wb") as f:
            f.write(data)
        start, frames, fault = dump(path)
        self.assertIsNotNone(fault, "a damaged file is refused")
        # The frames before the damage, in order, each once.
        self.assertEqual(frames, self.expected[:len(frames)])
        return frames, fault

    def test_intact(self):
        self.assertEqual(dump(self.path)[1:], (self.expected, None))

    def test_truncated(self):
        at, size = self.containers[2]
        frames, fault = self.damaged("truncated.blf", self.data[:at + size // 2])
        self.assertIn(f"container 3 at byte {at}", fault)
        self.assertIn("the file ends inside", fault)
        self.assertGreater(len(frames), 0)

    def test_corrupted(self):
        at, size = self.containers[1]
        data = bytearray(self.data)
        for i in range(at + 40, at + 60):
            data[i] ^= 0x5A
        frames, fault = self.damaged("corrupted.blf", bytes(data))
        self.assertIn(f"container 2 at byte {at}", fault)
        # The first container's frames at least.
        self.assertGreaterEqual(len(frames), 128 * 1024 // 48 - 1)

    def test_compressed_size_lies(self):
        at, size = self.containers[1]
        for change in (-8, +8):
            with self.subTest(change=change):
                data = bytearray(self.data)
                struct.pack_into("<L", data, at + 8, size + change)
                frames, fault = self.damaged(f"lying{change}.blf", bytes(data))
                self.assertIn(f"container 2 at byte {at}", fault)

    def test_uncompressed_size_lies(self):
        at, size = self.containers[1]
        data = bytearray(self.data)
        uncompressed = struct.unpack_from("<L", data, at + 24)[0]
        struct.pack_into("<L", data, at + 24, uncompressed - 100)
        frames, fault = self.damaged("lying-uncompressed.blf", bytes(data))
        self.assertIn(f"container 2 at byte {at}", fault)
        self.assertIn("uncompressed", fault)


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0]] + remaining, verbosity=2)
