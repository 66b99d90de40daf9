"""The host as a socketcand client (--connect): against a scripted server that drops the
connection in the middle of a frame (told once, joined again, nothing lost that was whole), against
one that speaks a daemon's CAN FD dialect and reports error frames, and against the host's own
server in a second process, both ways, segmented messages included."""

import logging
import os
import socket
import threading
import time

import can

from host_runner import Checks, arguments, sanitizer_report
from isotp_reader import Reader, padded
from live_host import LiveHost

logging.getLogger("can").setLevel(logging.ERROR)

LONG_FORMAT = 0x1000
RESPONSE = bytes.fromhex("5902FFC1230809C0730008C100000800") + bytes(4)

options = arguments()
checks = Checks("socketcand client")


class ScriptedServer:
    """A socketcand server of the test's own: each connection plays the next script."""

    def __init__(self, scripts):
        self.listener = socket.create_server(("127.0.0.1", 0))
        self.port = self.listener.getsockname()[1]
        self.scripts = scripts
        self.connections = 0
        self.errors = []
        self.thread = threading.Thread(target=self.serve, daemon=True)
        self.thread.start()

    def serve(self):
        for script in self.scripts:
            connection, _ = self.listener.accept()
            self.connections += 1
            connection.settimeout(10)
            try:
                script(Session(connection))
            except Exception as error:  # reported by the test, not lost in the thread
                self.errors.append(f"session {self.connections}: {error!r}")
            connection.close()


class Session:
    def __init__(self, connection):
        self.connection = connection
        self.pending = b""

    def element(self):
        while b">" not in self.pending:
            chunk = self.connection.recv(4096)
            if not chunk:
                raise EOFError("the host closed the connection")
            self.pending += chunk
        end = self.pending.index(b">") + 1
        element, self.pending = self.pending[:end], self.pending[end:]
        return element.decode("ascii").strip()

    def send(self, text):
        self.connection.sendall(text.encode("ascii"))

    def handshake(self, bus="can0"):
        self.send("< hi >")
        opened = self.element()
        if opened != f"< open {bus} >":
            raise AssertionError(f"the host opened with {opened!r}")
        self.send("< ok >")
        mode = self.element()
        if mode != "< rawmode >":
            raise AssertionError(f"the host asked for {mode!r}")
        self.send("< ok >")


sent_to_server = []
response = {}


def first_session(session):
    session.handshake()
    session.send("< frame 123 1.000000 112233 >< frame 7E0 1.000001 0419020014CCCCCC >")
    # The module answers the request with 20 bytes: the host sends them in segments, the first at
    # once, the rest after this server's flow control as the tester.
    reader = Reader()
    while True:
        element = session.element()
        sent_to_server.append(element)
        words = element.strip("<> ").split()
        if words[0] != "send" or words[1] != "7E8":
            continue
        event, value = reader.feed(bytes(int(b, 16) for b in words[3:]))
        if event == "first":
            session.send("< frame 7E0 1.100000 300000CCCCCCCCCC >")
        if event == "complete":
            response["payload"] = value
            break
    # A frame cut off by the dropped connection.
    session.send("< frame 456 2.000000 11")
    time.sleep(0.2)


def refusing_session(session):
    pass


def last_session(session):
    session.handshake()
    session.send("< frame 321 3.000000 AABB >")
    # Open until the host ends.
    try:
        while session.element():
            pass
    except (EOFError, OSError):
        pass


server = ScriptedServer([first_session, refusing_session, last_session])
host = LiveHost(options, ["--connect", f"127.0.0.1:{server.port}/can0", "--seconds", "300",
                          "--log", os.path.join(options.work_dir, "client.log"), options.module])
got = host.wait_count("out", lambda l: l.startswith("rx|HS CAN|321"), 1, 60)
checks.check(got == ["rx|HS CAN|321|0|2|aabb"], f"the frame after reconnecting arrived as {got}")
checks.check(server.connections == 3, f"{server.connections} connections, expected 3")
checks.check(not server.errors, f"the scripted server found: {server.errors}")
received = [l for l in host.lines("out") if l.startswith("rx|")]
checks.check(received == ["rx|HS CAN|123|0|3|112233", "rx|HS CAN|7e0|0|8|0419020014cccccc",
                          "rx|HS CAN|7e0|0|8|300000cccccccccc", "rx|HS CAN|321|0|2|aabb"],
             f"the module received {received}")
checks.check(response.get("payload") == RESPONSE,
             f"the response reached the server as {response.get('payload')}")
checks.check([e.split()[:4] for e in sent_to_server if e.startswith("< send 7E8")] ==
             [["<", "send", "7E8", "8"]] * 3, f"the host sent the server {sent_to_server}")
err = host.lines("err")
lost = [l for l in err if "lost socketcand server" in l]
checks.check(len(lost) == 1, f"the dropped connection was told {len(lost)} times: {err}")
checks.check(sum("connected again to socketcand server" in l for l in err) == 1,
             f"the reconnection was not told once: {err}")
checks.check(not any("cannot reach" in l for l in err), f"a failed retry was told: {err}")
status = host.stop()
checks.check(status == 0 or host.wine, f"exit status {status}, expected 0")
checks.check(not sanitizer_report("\n".join(host.lines("err"))), "a sanitizer reported")
outputs = ["client host stderr:", *host.lines("err")]

# A daemon on a CAN FD bus: its error frame reports are news of the bus, not complaints; its
# complaints and its frames that the network cannot carry are each told once, apart; "fdframe"
# (flags before or after the timestamp) reaches the module; the module's CAN FD frames go to it as
# "fdsend" with the length in decimal, as a daemon reads it.
fd_sent = []


def daemon_session(session):
    session.handshake("can9")
    session.send("< error 004 1700000000.000001 >< error could not frobnicate >"
                 "< error 004 1700000000.000002 >< frame 322 3.000000 010203040506070809 >"
                 "< frame 324 3.500000 01020304050607080910 >"
                 "< fdframe 323 01 4.000000 000102030405060708090A0B >"
                 "< fdframe 325 4.500000 00 0102 >< frame 6F0 5.000000 000C01 >")
    try:
        while True:
            element = session.element()
            if element.startswith("< fdsend ") or element.startswith("< send 6F1"):
                fd_sent.append(element)
    except (EOFError, OSError):
        pass


daemon = ScriptedServer([daemon_session])
host = LiveHost(options, ["--connect", f"127.0.0.1:{daemon.port}/can9", "--seconds", "300",
                          "--log", os.path.join(options.work_dir, "daemon.log"), options.module])
fd_net = "HS CAN2 (Velmo 3G)"
got = host.wait_count("out", lambda l: l.startswith(f"rxlong|{fd_net}|32"), 2, 60)
checks.check(got == [f"rxlong|{fd_net}|323|{LONG_FORMAT:x}|12|{bytes(range(12)).hex()}",
                     f"rxlong|{fd_net}|325|{LONG_FORMAT:x}|2|0102"],
             f"the daemon's fdframes reached the module as {got}")
deadline = time.monotonic() + 20
while not fd_sent and time.monotonic() < deadline:
    time.sleep(0.05)
checks.check(fd_sent == ["< fdsend 6F1 00 12 00 01 02 03 04 05 06 07 08 09 0A 0B >"],
             f"the module's 12-byte answer reached the daemon as {fd_sent}")
err = host.lines("err")


def told(text):
    return sum(text in line for line in err)


checks.check(told("says: could not frobnicate") == 1, f"the daemon's complaint was not told: {err}")
checks.check(told("says: 004") == 0, f"an error frame report was told as a complaint: {err}")
checks.check(told("reports error frames on its bus (the first of error class 0x4)") == 1,
             f"the error frames were not told once: {err}")
checks.check(told("sent a frame that is skipped: 9 data bytes are no CAN FD length") == 1 and
             told("sent a frame that is skipped") == 1,
             f"the frames that the network cannot carry were not told once: {err}")
checks.check(not any(line.startswith(f"rx|{fd_net}|32") for line in host.lines("out")),
             "a frame that the network cannot carry reached the module")
status = host.stop()
checks.check(status == 0 or host.wine, f"exit status {status}, expected 0")
checks.check(not sanitizer_report("\n".join(host.lines("err"))), "a sanitizer reported")
checks.check(not daemon.errors, f"the scripted daemon found: {daemon.errors}")
outputs += ["daemon client host stderr:", *host.lines("err")]

# Two hosts: the second joins the first one's server; python-can is a client of the first.
first = LiveHost(options, ["--listen", "0", "--seconds", "300", "--log",
                           os.path.join(options.work_dir, "first.log"), options.module])
port = first.port()
second = LiveHost(options, ["--connect", f"127.0.0.1:{port}", "--seconds", "300", "--log",
                            os.path.join(options.work_dir, "second.log"), options.module])
checks.check(second.wait_for("err", lambda l: "connected to socketcand server" in l, 60),
             "the second host did not connect to the first")
peer = can.Bus(interface="socketcand", host="127.0.0.1", port=port, channel="can0")
time.sleep(0.3)
# Both modules answer the frame on 0x6F0: each answer crosses the bridge to the other module.
peer.send(can.Message(arbitration_id=0x6F0, data=b"\x00\x03\x00", is_extended_id=False))
answers = []
deadline = time.monotonic() + 20
while len(answers) < 2 and time.monotonic() < deadline:
    message = peer.recv(0.2)
    if message is not None and message.arbitration_id == 0x6F1:
        answers.append(bytes(message.data))
checks.check(answers == [b"\x00\x01\x02"] * 2, f"the python-can client saw answers {answers}")
for name, host_ in (("first", first), ("second", second)):
    got = host_.wait_count("out", lambda l: l.startswith("rx|HS CAN|6f1"), 1, 20)
    checks.check(got == ["rx|HS CAN|6f1|0|3|000102"], f"the {name} module received {got}")
# Both modules answer a diagnostic request with 20 bytes: the segments cross the bridge, each
# host answers the other's first frame, and each module receives the other's response whole.
peer.send(can.Message(arbitration_id=0x7E0, data=padded([0x04, 0x19, 0x02, 0, 20]),
                      is_extended_id=False))
whole = f"rxlong|HS CAN|7e8|{LONG_FORMAT:x}|20|{RESPONSE.hex()}"
for name, host_ in (("first", first), ("second", second)):
    got = host_.wait_count("out", lambda l: l.startswith("rxlong|HS CAN|7e8"), 1, 20)
    checks.check(got == [whole], f"the {name} module received the other's response as {got}")
peer.shutdown()
for name, host_ in (("second", second), ("first", first)):
    status = host_.stop()
    checks.check(status == 0 or host_.wine, f"{name} host: exit status {status}, expected 0")
    checks.check(not sanitizer_report("\n".join(host_.lines("err"))), f"{name}: a sanitizer")
    outputs += [f"{name} host stderr:", *host_.lines("err")]
checks.finish(*outputs)
