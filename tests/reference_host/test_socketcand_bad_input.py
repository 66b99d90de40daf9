"""Bad input on the host's socketcand server: each gets the protocol's error or a closed
connection, the host and the other clients go on, and no descriptor is left behind."""

import logging
import os
import socket
import time

import can

from host_runner import Checks, arguments, sanitizer_report
from live_host import Client, LiveHost

logging.getLogger("can").setLevel(logging.ERROR)

options = arguments()
checks = Checks("socketcand bad input")
host = LiveHost(options, ["--listen", "0", "--seconds", "300", "--log",
                          os.path.join(options.work_dir, "transmissions.log"), options.module])
port = host.port()
watcher = can.Bus(interface="socketcand", host="127.0.0.1", port=port, channel="can0")


def settled_descriptors(target=None, timeout=10):
    """The host's descriptors once their number stops changing (or reaches that of target)."""
    deadline = time.monotonic() + timeout
    last = host.descriptors()
    while time.monotonic() < deadline and last is not None:
        time.sleep(0.3)
        now = host.descriptors()
        if (target is not None and len(now) == len(target)) or (target is None and
                                                                 len(now) == len(last)):
            return now
        last = now
    return last


def opened(bus):
    client = Client(port)
    client.send(f"< open {bus} >".encode())
    answer = client.element()
    checks.check(answer == "< ok >", f"opening {bus} answered {answer!r}")
    return client


def expect_error(client, request, text):
    client.send(request)
    answer = client.element()
    checks.check(answer is not None and answer.startswith("< error ") and text in answer,
                 f"{request!r} answered {answer!r}, expected an error with {text!r}")


def watcher_round_trip(length):
    """The watching client asks the module for an answer of `length` bytes and returns it."""
    watcher.send(can.Message(arbitration_id=0x6F0, data=bytes([0, length, 0]),
                             is_extended_id=False))
    deadline = time.monotonic() + 10
    while time.monotonic() < deadline:
        message = watcher.recv(0.2)
        if message is not None and message.arbitration_id == 0x6F1:
            return bytes(message.data)
    return None


# Counted once every part of the host has run, so that under Wine, which hands a process the
# descriptor of a socket when it is first used, nothing is counted as new that was there before.
checks.check(watcher_round_trip(1) == b"\x00", "the watching client got no answer at the start")
baseline = settled_descriptors()

# Errors that the protocol answers; the connection stays and serves a good frame after them.
client = Client(port)
expect_error(client, b"< send 123 1 1 >", "send: open a bus first")
expect_error(client, b"< frobnicate >", "unknown command 'frobnicate'")
expect_error(client, b"< subscribe 0 0 123 >", "unknown command 'subscribe'")
expect_error(client, b"< send 123 3 1 2 >", "length 3 announces 3 bytes, 2 follow")
client.send(b"< open can0 >")
checks.check(client.element() == "< ok >", "can0 did not open after the errors")
expect_error(client, b"< open can1 >", "a bus is open already")
expect_error(client, b"< send 123 9 1 2 3 4 5 6 7 8 9 >",
             "9 data bytes do not fit a classic CAN frame on can0 (HS CAN)")
expect_error(client, b"< fdsend 123 00 2 1 2 >",
             "fdsend: a CAN FD frame does not travel on classic CAN on can0 (HS CAN)")
client.send(b"< send 124 1 7 >")
got = host.wait_count("out", lambda l: l.startswith("rx|HS CAN|124"), 1, 10)
checks.check(got == ["rx|HS CAN|124|0|1|07"], f"the frame after the errors arrived as {got}")
fd = opened("can9")
expect_error(fd, b"< send 123 9 1 2 3 4 5 6 7 8 9 >",
             "9 data bytes are no CAN FD length (0-8, 12, 16, 20, 24, 32, 48, 64)")
expect_error(fd, b"< fdsend 123 00 65 >", "length '65' is not a decimal number up to 64")
fd.send(b"< send 123 C 0 1 2 3 4 5 6 7 8 9 a b >")
got = host.wait_count("out", lambda l: l.startswith("rxlong|HS CAN2"), 1, 10)
checks.check(got == ["rxlong|HS CAN2 (Velmo 3G)|123|1000|12|000102030405060708090a0b"],
             f"a 12-byte frame on CAN FD arrived as {got}")
for c in (client, fd):
    c.close()

# An unknown bus: the error, then the connection ends in order, after the error, as a socketcand
# daemon ends it; the request behind it in the same write is not answered.
stranger = Client(port)
stranger.send(b"< open vcan9 >< echo >")
stranger.socket.settimeout(10)
received, ending = b"", "none within 10 s"
try:
    while True:
        chunk = stranger.socket.recv(4096)
        if not chunk:
            ending = "closed"
            break
        received += chunk
except ConnectionResetError:
    ending = "reset"
except socket.timeout:
    pass
checks.check(received.strip().startswith(b"< error unknown bus 'vcan9'") and
             received.count(b"<") == 1 and received.rstrip().endswith(b">"),
             f"an unknown bus was answered {received!r}, expected the error alone")
checks.check(ending == "closed", f"after an unknown bus the connection ended: {ending}")
stranger.close()

# Input that closes the connection: text outside an element, a line of 1 MB.
garbage = Client(port)
garbage.send(b"hello world\r\n")
checks.check(garbage.closed_soon(), "garbage did not close the connection")
garbage.close()
long_line = opened("can0")
try:
    long_line.send(b"< send 123 " + b"1 " * 500000 + b">")
except (ConnectionResetError, BrokenPipeError):
    pass
checks.check(long_line.closed_soon(), "a line of 1 MB did not close the connection")
long_line.close()
checks.check(host.wait_for("err", lambda l: "an element longer than 1024 characters" in l, 10),
             "no note about the long line")

# Clients that connect and close at once, then 200 connections within about a second, half of
# them reading the greeting first.
for _ in range(5):
    socket.create_connection(("127.0.0.1", port), timeout=10).close()
started = time.monotonic()
for i in range(200):
    s = socket.create_connection(("127.0.0.1", port), timeout=10)
    if i % 2:
        s.recv(16)
    s.close()
    time.sleep(max(0.0, started + (i + 1) * 0.005 - time.monotonic()))

# 64 clients at once are served (the watcher is one); the next one is told no and closed.
held = [Client(port) for _ in range(63)]
extra = Client(port, greet=False)
refusal = extra.element()
checks.check(refusal is not None and refusal.startswith("< error too many clients"),
             f"the 65th client was answered {refusal!r}")
checks.check(extra.closed_soon(), "the 65th client's connection stayed open")
for c in held + [extra]:
    c.close()

# Nothing leaks, and the client that watched all this is served as before.
after = settled_descriptors(baseline)
if baseline is not None:
    added = {k: v for k, v in after.items() if baseline.get(k) != v}
    checks.check(len(after) == len(baseline),
                 f"{len(after)} descriptors after the bad input, {len(baseline)} before; "
                 f"new ones: {added}")
answer = watcher_round_trip(2)
checks.check(answer == b"\x00\x01", f"the watching client got the module's answer as {answer}")
watcher.shutdown()
status = host.stop()
err = host.lines("err")
checks.check(status == 0 or host.wine, f"exit status {status}, expected 0")
checks.check(not sanitizer_report("\n".join(err)), "a sanitizer reported on standard error")
checks.finish("stderr:", *err)
