"""A candump log that python-can writes replays into a module, every data frame reaching the
user logic whole; key presses and ticks arrive too; the original timing is kept by default."""

import os
import random

import can

from host_runner import Checks, arguments, sanitizer_report, parse_log_line, run_host

NETWORKS = {"can0": "HS CAN", "can1": "MS CAN", "can8": "Velmo"}
EXTENDED = 0x20
LONG_FORMAT = 0x1000


def message(timestamp, channel, ident, data, extended=False, fd=False, remote=False):
    return can.Message(timestamp=timestamp, channel=channel, arbitration_id=ident,
                       is_extended_id=extended, is_fd=fd, bitrate_switch=fd,
                       is_remote_frame=remote, dlc=len(data), data=None if remote else data)


def write_log(path, messages):
    writer = can.CanutilsLogWriter(path)
    for m in messages:
        writer.on_message_received(m)
    writer.stop()


def expected_lines(messages):
    """The rx and rxlong lines that the test logic prints for these messages, in order."""
    lines = []
    for m in messages:
        flags = (EXTENDED if m.is_extended_id else 0) | (LONG_FORMAT if m.is_fd else 0)
        data = bytes(m.data)
        head = f"{NETWORKS[m.channel]}|{m.arbitration_id:x}|{flags:x}"
        lines.append(f"rx|{head}|{min(len(data), 16)}|{data[:16].hex()}")
        if m.is_fd or len(data) > 16:
            lines.append(f"rxlong|{head}|{len(data)}|{data.hex()}")
    return lines


def received_lines(out):
    """rx lines without their tick, and rxlong lines, in order."""
    lines = []
    for line in out.splitlines():
        if line.startswith("rx|"):
            fields = line.split("|")
            lines.append("|".join([fields[0]] + fields[2:]))
        elif line.startswith("rxlong|"):
            lines.append(line)
    return lines


def pack(widths, values):
    """Signals one after the other by their widths, little-endian, as the host lays them out."""
    bits = sum(widths)
    number = 0
    offset = 0
    for width, value in zip(widths, values):
        number |= (value & ((1 << width) - 1)) << offset
        offset += width
    return number.to_bytes((bits + 7) // 8, "little")


def stop_counts(out):
    for line in out.splitlines():
        if line.startswith("stopped|"):
            return {k: int(v) for k, v in (f.rsplit(" ", 1) for f in line.split("|")[1:])}
    return None


options = arguments()
checks = Checks("replay")

# Frames of every shape, then a volume of random ones, enough to go round the replay's ring of
# frames of varying size a few times; timestamps 1 ms apart.
rng = random.Random(20261215)
data_frames = [
    message(0, "can0", 0x123, bytes(range(8))),
    message(0, "can1", 0x18DAF110, b"\x02\x10\x03", extended=True),
    message(0, "can0", 0x7E0, bytes(range(12)), fd=True),
    message(0, "can8", 0x1FFFFFFF, bytes(range(64)), extended=True, fd=True),
    message(0, "can0", 0x001, b""),
    message(0, "can1", 0x7FF, bytes([0xFF] * 16), fd=True),
    message(0, "can0", 0x000, b"\x00"),
]
for _ in range(25000):
    fd = rng.random() < 0.3
    extended = rng.random() < 0.5
    length = rng.choice([0, 1, 8, 12, 16, 20, 24, 32, 48, 64]) if fd else rng.randint(0, 8)
    ident = rng.randrange(1 << 29) if extended else rng.randrange(1 << 11)
    data_frames.append(message(0, rng.choice(sorted(NETWORKS)), ident,
                               bytes(rng.randrange(256) for _ in range(length)),
                               extended=extended, fd=fd))
skipped = [message(0, "can0", 0x321, b"\x00\x00", remote=True),
           can.Message(timestamp=0, channel="can1", is_error_frame=True)]
messages = data_frames[:3] + skipped[:1] + data_frames[3:10] + skipped[1:] + data_frames[10:]
for i, m in enumerate(messages):
    m.timestamp = 1700000000.0 + i * 0.001

log_path = os.path.join(options.work_dir, "python-can.log")
write_log(log_path, messages)
tx_path = os.path.join(options.work_dir, "transmissions.log")
status, out, err = run_host(options, ["--replay", log_path, "--fast", "--stay", "--seconds", "3",
                                      "--keys", "a,F1,ctrl+x,space", "--log", tx_path,
                                      options.module])
checks.check(status == 0, f"exit status {status}, expected 0")
checks.check(not sanitizer_report(err), "a sanitizer reported on standard error")
expected = expected_lines(data_frames)
received = received_lines(out)
checks.check(len(received) == len(expected),
             f"{len(received)} message lines, expected {len(expected)}")
for i, (got, want) in enumerate(zip(received, expected)):
    if not checks.check(got == want, f"line {i}: got {got!r}, expected {want!r}"):
        break
checks.check("2 remote or error frames of the replay are skipped" in err,
             f"the skipped remote and error frames are not reported: {err!r}")
keys = [line for line in out.splitlines() if line.startswith("key|")]
checks.check(keys == ["key|97|0|0", "key|112|0|1", "key|120|1|0", "key|32|0|0"],
             f"key presses {keys}")
counts = stop_counts(out)
long_count = sum(1 for line in expected if line.startswith("rxlong|"))
if checks.check(counts is not None, "no stop line"):
    checks.check(counts["messages"] == len(data_frames),
                 f"{counts['messages']} messages counted, expected {len(data_frames)}")
    checks.check(counts["long messages"] == long_count,
                 f"{counts['long messages']} long messages counted, expected {long_count}")
    # 3 s of 10 ms ticks and 100 ms GUI ticks, with room for a loaded machine.
    checks.check(100 <= counts["ticks"] <= 305, f"{counts['ticks']} ticks")
    checks.check(10 <= counts["gui"] <= 31, f"{counts['gui']} GUI ticks")

# The database message that the test logic loads at the start: three signals of 8, 32 and 8 bits,
# which the host's project fills with 1, 2, 3; then transmitted with raw values, encoded from
# physical values, looked up by name; and a frame sent on MS CAN.
TRIGGER_WIDTHS = (8, 32, 8)
db = {fields[1]: fields[2:] for fields in (line.split("|") for line in out.splitlines())
      if fields[0] == "db"}
load = db.get("load", [])
if checks.check(len(load) == 6, f"no load line of the database message: {db}"):
    network, ident, flags, length, raws, data = load
    checks.check(network == "Velmo", f"database message on {network}, expected Velmo")
    checks.check(int(flags, 16) & EXTENDED, "a Velmo message has an extended identifier")
    checks.check(raws == "1,2,3", f"loaded raw values {raws}, expected 1,2,3")
    checks.check(data == pack(TRIGGER_WIDTHS, [1, 2, 3]).hex() and int(length) == len(data) // 2,
                 f"loaded data {data} ({length} bytes)")
    checks.check(db.get("transmitraw") == ["1"], f"raw transmit: {db.get('transmitraw')}")
    checks.check(db.get("encode") == ["1", pack(TRIGGER_WIDTHS, [7, 65536, 255]).hex()],
                 f"encoded from physical values: {db.get('encode')}")
    checks.check(db.get("name") == ["1", "DB_Trigger_Velmo"], f"name look-up: {db.get('name')}")
    checks.check(db.get("transmit") == ["1"], f"generic transmit: {db.get('transmit')}")
    with open(tx_path, encoding="ascii") as log:
        sent = [parse_log_line(line.rstrip("\n")) for line in log]
    sent = [(f[1], f[2], f[3], f[4], f[5]) for f in sent if f]
    checks.check(sent == [("can8", int(ident, 16), True, False,
                           pack(TRIGGER_WIDTHS, [0xAB, 0x12345678, 0xCD])),
                          ("can1", 0x456, False, False, b"\xbe\xef")],
                 f"transmissions {sent}")

# The original timing: frames 0.5 s and then 0.7 s apart arrive so far apart.
timed = [message(1000.0, "can0", 0x100, b"\x01"), message(1000.5, "can0", 0x101, b"\x02"),
         message(1001.2, "can1", 0x102, b"\x03")]
timed_path = os.path.join(options.work_dir, "timed.log")
write_log(timed_path, timed)
status, out, err = run_host(options, ["--replay", timed_path, "--seconds", "2.5", "--log",
                                      tx_path, options.module])
checks.check(status == 0, f"timed replay: exit status {status}, expected 0")
checks.check(not sanitizer_report(err), "a sanitizer reported on standard error")
ticks = [int(line.split("|")[1]) for line in out.splitlines() if line.startswith("rx|")]
if checks.check(len(ticks) == 3, f"timed replay: {len(ticks)} messages, expected 3"):
    gaps = [b - a for a, b in zip(ticks, ticks[1:])]
    checks.check(400 <= gaps[0] <= 800 and 600 <= gaps[1] <= 1000,
                 f"timed replay: gaps {gaps} ms, expected about 500 and 700")

checks.finish("stdout:", out, "stderr:", err)
