"""A capture recorded on other interfaces than the host's (vcan0, vcan1) replays through --map;
one unknown interface without any mapping binds to HS CAN with one line saying so; two without a
mapping are refused with the --map that would bind them. A socketcand client of the mapped name
sees the replayed frames."""

import logging
import os
import time

import can

from host_runner import Checks, arguments, run_host, sanitizer_report
from live_host import LiveHost

logging.getLogger("can").setLevel(logging.ERROR)

options = arguments()
checks = Checks("interface map")


def capture(name, channels):
    path = os.path.join(options.work_dir, name)
    writer = can.CanutilsLogWriter(path)
    for i, channel in enumerate(channels):
        writer.on_message_received(can.Message(timestamp=1000 + i * 0.001, channel=channel,
                                               arbitration_id=0x100 + i, data=bytes([i, 0xA5]),
                                               is_extended_id=False))
    writer.stop()
    return path


def replay(path, *extra):
    status, out, err = run_host(options, ["--replay", path, "--fast", "--seconds", "1.5", "--log",
                                          os.path.join(options.work_dir, "tx.log"), *extra,
                                          options.module])
    checks.check(not sanitizer_report(err), "a sanitizer reported on standard error")
    # The counting module's lines without their tick: network, identifier, data.
    received = [(f[2], f[3], f[6]) for f in (line.split("|") for line in out.splitlines())
                if f[0] == "rx"]
    notes = [line for line in err.splitlines() if line and "ran " not in line]
    return status, received, notes, err


single = capture("vcan0.log", ["vcan0", "vcan0", "vcan0"])
expected = [("HS CAN", f"{0x100 + i:x}", f"{i:02x}a5") for i in range(3)]
status, received, notes, err = replay(single, "--map", "vcan0=HS CAN")
checks.check(status == 0, f"with --map: exit status {status}")
checks.check(received == expected, f"with --map the module received {received}")
checks.check(notes == [], f"with --map the host noted {notes}")

status, received, notes, err = replay(single)
checks.check(status == 0, f"without --map: exit status {status}")
checks.check(received == expected, f"without --map the module received {received}")
checks.check(notes == [f"vexlo_host: {single}: interface 'vcan0' is bound to \"HS CAN\" "
                       "(--map vcan0=NETWORK binds it to another network)"],
             f"without --map the host noted {notes}")

double = capture("vcan01.log", ["vcan0", "vcan1", "vcan0"])
status, received, notes, err = replay(double, "--map", "vcan0=can1", "--map", "vcan1=HS CAN")
checks.check(status == 0, f"two mapped interfaces: exit status {status}")
checks.check([r[0] for r in received] == ["MS CAN", "HS CAN", "MS CAN"],
             f"two mapped interfaces: the module received {received}")

status, received, notes, err = replay(double, "--map", "vcan0=HS CAN")
checks.check(status == 2 and received == [], f"one of two mapped: status {status}, {received}")
checks.check(notes == [f"vexlo_host: {double}: unknown interface 'vcan1'; bind it to networks, "
                       "e.g. --map vcan1=\"HS CAN\" (vexlo_host --networks lists the networks)"],
             f"one of two mapped: the host said {notes}")

status, received, notes, err = replay(double)
checks.check(status == 2 and received == [], f"two unmapped: status {status}, {received}")
checks.check(len(notes) == 1 and "unknown interfaces 'vcan0' and 'vcan1'" in notes[0] and
             "--map vcan0=\"HS CAN\" --map vcan1=\"MS CAN\"" in notes[0],
             f"two unmapped: the host said {notes}")

# The server offers a bus under its --map name too, and shows the replayed frames on it.
late = os.path.join(options.work_dir, "late.log")
writer = can.CanutilsLogWriter(late)
for i, at in enumerate((0, 3.0, 3.001)):
    writer.on_message_received(can.Message(timestamp=1000 + at, channel="vcan0",
                                           arbitration_id=0x100 + i, data=bytes([i, 0x5A]),
                                           is_extended_id=False))
writer.stop()
host = LiveHost(options, ["--replay", late, "--map", "vcan0=HS CAN", "--listen", "0",
                          "--seconds", "4.5", "--log", os.path.join(options.work_dir, "tx.log"),
                          options.module])
peer = can.Bus(interface="socketcand", host="127.0.0.1", port=host.port(), channel="vcan0")
shown = []
deadline = time.monotonic() + 15
while (0x102, b"\x02\x5a") not in shown and time.monotonic() < deadline:
    message = peer.recv(0.2)
    if message is not None:
        shown.append((message.arbitration_id, bytes(message.data)))
peer.shutdown()
# The first frame plays at once, perhaps before the client is there; the others 3 s later.
checks.check(shown[-2:] == [(0x101, b"\x01\x5a"), (0x102, b"\x02\x5a")] and
             shown[:-2] in ([], [(0x100, b"\x00\x5a")]),
             f"a client of the mapped bus saw the replayed frames as {shown}")
checks.check(host.stop() == 0 or host.wine, "the replaying server did not end cleanly")
checks.check(not sanitizer_report("\n".join(host.lines("err"))), "a sanitizer reported")

checks.finish("last stderr:", err)
