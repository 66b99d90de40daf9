"""The host stays responsive under load: a timed replay that falls far behind still lets the ticks
run, a socketcand client's frames through and Ctrl-C stop it at once; eight clients that flood the
module cannot hold a stop back, and what they queued is counted, not delivered after it; an idle
host sleeps rather than polls."""

import os
import re
import signal
import socket
import subprocess
import threading
import time

from host_runner import Checks, arguments, parse_log_line, sanitizer_report
from live_host import Client, LiveHost

options = arguments("--bus-module")
checks = Checks("responsive host")
# Generous for a loaded machine: the host stops in milliseconds, and took seconds before it served
# its inputs in slices.
STOP_BOUND = 3.0
STOPPED = re.compile(r"^stopped\|messages (\d+)\|long messages \d+\|ticks (\d+)\|gui (\d+)$")
QUEUED = re.compile(r"; (\d+) frames queued at the stop not delivered")


def stop_timed(host):
    """SIGINT; (exit status, seconds from the signal to the exit, wall time of the signal). The
    time is taken once the signal is sent: the host's handler has run by then or runs first thing
    when the host next runs."""
    start = time.monotonic()
    host.process.send_signal(signal.SIGINT)
    signalled = time.time()
    try:
        status = host.process.wait(120)
    except subprocess.TimeoutExpired:
        host.process.kill()
        status = host.process.wait()
    for reader in host.readers:
        reader.join(3)
    return status, time.monotonic() - start, signalled


def closing_line(host):
    return host.wait_for("err", lambda line: line.startswith("vexlo_host: ran "), 5) or ""


def replay_behind():
    """A timed replay of 2,000,000 frames of one time stamp: all are due at once and the module
    cannot take them so fast."""
    path = os.path.join(options.work_dir, "same.log")
    with open(path, "w") as log:
        log.write("(1700000000.000000) can0 123#1122334455667788\n" * 2000000)
    host = LiveHost(options, ["--listen", "0", "--replay", path, options.module])
    port = host.port()
    client = Client(port)
    client.send(b"< open can0 >")
    checks.check(client.element() == "< ok >", "the client could not open can0")
    # The client's frames arrive while the replay's frames are all overdue.
    for n in range(10):
        client.send(f"< send 7ab 2 {n:02x} 5a >".encode())
        time.sleep(0.05)
    time.sleep(1.0)
    replayed = host.count("out", lambda line: line.startswith("rx|") and "|123|" in line)
    status, took, _ = stop_timed(host)
    client.close()
    out = host.lines("out")
    err = "\n".join(host.lines("err"))
    checks.check(status == 0, f"a timed replay stopped by SIGINT: exit status {status}")
    checks.check(took < STOP_BOUND,
                 f"a timed replay far behind: the host ended {took:.1f} s after SIGINT")
    checks.check(replayed > 0, "no replayed frame reached the module before the stop")
    stopped = [STOPPED.match(line) for line in out if line.startswith("stopped|")]
    if checks.check(len(stopped) == 1 and stopped[0], f"the module's stop report: {stopped}"):
        ticks, gui = int(stopped[0].group(2)), int(stopped[0].group(3))
        print(f"timed replay behind: {replayed} frames replayed, {ticks} ticks, {gui} GUI ticks, "
              f"ended {took:.2f} s after SIGINT")
        # About 180 and 18 run in the 1.8 s; none ran while the replay held the loop.
        checks.check(ticks >= 40, f"{ticks} ticks of 10 ms ran while the replay was behind")
        checks.check(gui >= 4, f"{gui} GUI ticks of 100 ms ran while the replay was behind")
    sent = [line.split("|")[-1] for line in out if line.startswith("rx|") and "|7ab|" in line]
    checks.check(sent == [f"{n:02x}5a" for n in range(10)],
                 f"the client's 10 frames reached the module during the replay as {sent}")
    behind = [line for line in err.splitlines() if "falls behind its timing" in line]
    checks.check(len(behind) == 1, f"the replay said it falls behind {len(behind)} times")
    queued = QUEUED.search(closing_line(host))
    checks.check(queued is not None and int(queued.group(1)) > 0,
                 "the closing line counts no replayed frames left at the stop")
    checks.check(not sanitizer_report(err), "sanitizer report:\n" + err[-3000:])
    os.remove(path)


def flood_client(port, stop, sent):
    try:
        sock = socket.create_connection(("127.0.0.1", port), timeout=10)
        sock.recv(64)
        sock.sendall(b"< open can0 >")
        burst = b"< send 6f0 3 00 01 00 >" * 500
        while not stop.is_set():
            sock.sendall(burst)
            sent[0] += 500
    except OSError:
        pass  # the host has stopped


def flood_then_stop():
    """Eight clients write 500 frames a write; the module answers each in the transmission log,
    stamped when it did."""
    tx_path = os.path.join(options.work_dir, "flood.log")
    host = LiveHost(options, ["--listen", "0", "--seconds", "300", "--log", tx_path,
                              options.bus_module])
    port = host.port()
    stop = threading.Event()
    counts = [[0] for _ in range(8)]
    clients = [threading.Thread(target=flood_client, args=(port, stop, counts[i]), daemon=True)
               for i in range(8)]
    for client in clients:
        client.start()
    time.sleep(1.5)
    status, took, signalled = stop_timed(host)
    stop.set()
    for client in clients:
        client.join(10)
    err = "\n".join(host.lines("err"))
    checks.check(status == 0, f"flooded and stopped by SIGINT: exit status {status}")
    checks.check(took < STOP_BOUND, f"flooded: the host ended {took:.1f} s after SIGINT")
    stamps = []
    with open(tx_path) as log:
        for line in log:
            parsed = parse_log_line(line.rstrip("\n"))
            if parsed is not None and parsed[2] == 0x6F1:
                stamps.append(parsed[0])
    checks.check(len(stamps) > 0, "the module answered none of the flood")
    # The loop looks at the stop every few messages: those under way when the signal came may
    # still be answered, the backlog is not.
    late = sum(1 for stamp in stamps if stamp > signalled + 0.2)
    print(f"flood: {len(stamps)} answers, {late} stamped 0.2 s after SIGINT or later, ended "
          f"{took:.2f} s after SIGINT")
    checks.check(late <= 32, f"{late} answers stamped more than 0.2 s after SIGINT")
    queued = QUEUED.search(closing_line(host))
    checks.check(queued is not None,
                 "the closing line counts no frames of the flood left at the stop:\n" + err[-500:])
    checks.check(not sanitizer_report(err), "sanitizer report:\n" + err[-3000:])


def cpu_and_wakeups(pid):
    """(CPU seconds, voluntary context switches) of the process so far, all its threads."""
    with open(f"/proc/{pid}/stat") as stat:
        fields = stat.read().rsplit(")", 1)[1].split()
    cpu = (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")
    switches = 0
    for task in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{task}/status") as status:
                for line in status:
                    if line.startswith("voluntary_ctxt_switches:"):
                        switches += int(line.split()[1])
        except OSError:
            pass
    return cpu, switches


def idle_listener():
    """A host with a socketcand server and no peer: it wakes for the module's ticks alone."""
    host = LiveHost(options, ["--listen", "0", "--seconds", "300", options.bus_module])
    host.port()
    time.sleep(1.0)
    cpu0, switches0 = cpu_and_wakeups(host.process.pid)
    start = time.monotonic()
    time.sleep(4.0)
    cpu1, switches1 = cpu_and_wakeups(host.process.pid)
    seconds = time.monotonic() - start
    status = host.stop()
    share = (cpu1 - cpu0) / seconds
    rate = (switches1 - switches0) / seconds
    print(f"idle --listen: {100 * share:.2f} % of a core, {rate:.0f} wake-ups a second")
    checks.check(status == 0, f"idle host: exit status {status}")
    # The loop's 10 ms ticks and the module's main thread ask for about 200 wake-ups a second; a
    # loop that polled each millisecond took more than 1000.
    checks.check(rate < 500, f"an idle host woke {rate:.0f} times a second")
    checks.check(share < 0.10, f"an idle host used {100 * share:.1f} % of a core")


replay_behind()
flood_then_stop()
if options.wine_run:
    print("idle host: not measured under Wine, whose own threads wake as they please")
else:
    idle_listener()
checks.finish()
