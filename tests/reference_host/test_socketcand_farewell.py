"""Clients of the host's socketcand server that leave or are sent away: the frames a client sent
before it closed (in order, or with a reset) reach the module; a client dropped for reading too
slowly reads why and then an orderly end of its stream, whether it keeps writing after the drop or
starts reading only seconds later; a client turned away as the 65th is told so the same way."""

import socket
import struct
import threading
import time

from host_runner import Checks, arguments, sanitizer_report
from live_host import Client, LiveHost

# About 40 KB: more than the host reads at once, less than the system's window takes at once.
SENT_BEFORE_CLOSE = 1500

options = arguments()
checks = Checks("socketcand farewell")
host = LiveHost(options, ["--listen", "0", "--seconds", "300", options.module])
port = host.port()


def frame_element(ident, sequence):
    return f"< send {ident:X} 4 {' '.join(f'{b:02X}' for b in struct.pack('>I', sequence))} >"


def module_frames(ident):
    """The sequence numbers of the frames of ident that the module received, in order."""
    prefix = f"rx|HS CAN|{ident:x}|0|4|"
    return [int(line[len(prefix):], 16) for line in host.lines("out") if line.startswith(prefix)]


def wait_for_frames(ident, count, timeout=30):
    host.wait_count("out", lambda line: line.startswith(f"rx|HS CAN|{ident:x}|"), count, timeout)
    return module_frames(ident)


def read_to_end(client, timeout=30):
    """All the client receives until the stream ends: (bytes, how it ended)."""
    client.socket.settimeout(timeout)
    data = client.pending
    try:
        while True:
            chunk = client.socket.recv(1 << 16)
            if not chunk:
                return data, "end"
            data += chunk
    except ConnectionResetError:
        return data, "reset"
    except socket.timeout:
        return data, "timeout"


def opened(raw_mode):
    client = Client(port)
    client.send(b"< open can0 >" + (b"< rawmode >" if raw_mode else b""))
    answers = [client.element() for _ in range(2 if raw_mode else 1)]
    checks.check(answers == ["< ok >"] * len(answers), f"opening can0 answered {answers}")
    return client


# The frames of a client that closes at once after sending them all reach the module: closed in
# order, and reset (the system discards nothing that had arrived).
for ident, reset in ((0x2A0, False), (0x2A1, True)):
    client = opened(raw_mode=False)
    client.send("".join(frame_element(ident, i) for i in range(SENT_BEFORE_CLOSE)).encode())
    if reset:
        client.socket.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
    client.close()
    got = wait_for_frames(ident, SENT_BEFORE_CLOSE)
    checks.check(got == list(range(SENT_BEFORE_CLOSE)),
                 f"{len(got)} of {SENT_BEFORE_CLOSE} frames sent before a "
                 f"{'reset' if reset else 'close'} reached the module")

# Two clients in raw mode that never read are dropped by a flood of frames: one keeps writing
# for a second after its drop while it reads slowly, then reads the rest; the other reads only
# after six seconds (longer than the host lingers for it).
writer = opened(raw_mode=True)
late = opened(raw_mode=True)
flooder = opened(raw_mode=False)
writer.socket.settimeout(5)
writing = {"sent": 0, "dropped": False, "until": None, "read": b"", "trouble": None}


def keep_writing():
    try:
        while writing["until"] is None or time.monotonic() < writing["until"]:
            first = writing["sent"]
            writer.send("".join(frame_element(0x1B0, first + i) for i in range(50)).encode())
            writing["sent"] = first + 50
            if writing["dropped"]:
                writing["read"] += writer.socket.recv(4096)
            time.sleep(0.01)
    except OSError as error:
        writing["trouble"] = repr(error)


writer_thread = threading.Thread(target=keep_writing)
writer_thread.start()
dropped = lambda line: "reads too slowly" in line
flood = b"< send 5FF 8 11 22 33 44 55 66 77 88 >" * 500
for _ in range(400):
    if host.count("err", dropped) >= 2:
        break
    flooder.send(flood)
    time.sleep(0.02)
drops = host.wait_count("err", dropped, 2, 30)
checks.check(len(drops) == 2, f"{len(drops)} clients were dropped, expected 2: {drops}")
dropped_at = time.monotonic()
writing["until"] = dropped_at + 1
writing["dropped"] = True
writer_thread.join(30)
checks.check(writing["trouble"] is None, f"the dropped client could not write and read: "
             f"{writing['trouble']}")
writer.pending = writing["read"]
data, ended = read_to_end(writer)
checks.check(ended == "end", f"the stream of the client that kept writing ended by {ended}")
checks.check(data.rstrip().endswith(b">") and b"< error dropped: " in data[-200:],
             f"the client that kept writing was not told why: {data[-200:]!r}")
# What it sent reached the module in order, none lost in between; what came after the drop not.
got = module_frames(0x1B0)
checks.check(got == list(range(len(got))) and 0 < len(got) <= writing["sent"],
             f"the dropped client's frames reached the module as {got[:5]}..{got[-5:]} of "
             f"{writing['sent']} sent")

time.sleep(max(0.0, dropped_at + 6 - time.monotonic()))
data, ended = read_to_end(late)
checks.check(ended == "end", f"the stream of the client that read late ended by {ended}")
checks.check(data.rstrip().endswith(b">") and b"< error dropped: " in data[-200:],
             f"the client that read late was not told why: {data[-200:]!r}")
for client in (writer, late, flooder):
    client.close()

# The 65th client, which sends before it reads, is told why and then the stream ends in order.
held = [Client(port) for _ in range(64)]
extra = Client(port, greet=False)
extra.send(b"< open can0 >< rawmode >")
data, ended = read_to_end(extra)
checks.check(data.strip().startswith(b"< error too many clients") and ended == "end",
             f"the 65th client read {data!r}, then the stream ended by {ended}")
for client in held + [extra]:
    client.close()

# The server goes on, once it has seen the 64 leave.
deadline = time.monotonic() + 30
while True:
    try:
        client = opened(raw_mode=False)
        break
    except RuntimeError:
        if time.monotonic() > deadline:
            raise
        time.sleep(0.2)
client.send(frame_element(0x2A2, 7).encode())
checks.check(wait_for_frames(0x2A2, 1) == [7], "a frame after all this did not reach the module")
client.close()
status = host.stop()
err = host.lines("err")
checks.check(status == 0 or host.wine, f"exit status {status}, expected 0")
checks.check(not sanitizer_report("\n".join(err)), "a sanitizer reported on standard error")
checks.finish("stderr:", *err[-40:])
