"""Bad input to the reference host: one clear message naming the file (and line), a non-zero
exit status, no crash."""

import os
import socket
from concurrent.futures import ThreadPoolExecutor

from host_runner import Checks, arguments, run_host, sanitizer_report

options = arguments("--incomplete-module")
checks = Checks("bad input")
work = options.work_dir


def write(name, text):
    path = os.path.join(work, name)
    with open(path, "w", encoding="ascii") as f:
        f.write(text)
    return path


missing_module = os.path.join(work, "no_such_module.so")
not_a_module = write("not_a_module.so", "this is text, not a library\n")
malformed = write("malformed.log", "(1.000000) can0 123#11\n\n(1.100000) can0 12#11\n")
unknown = write("unknown.log",
                "(1.000000) can0 123#11\n(1.5) vcan7 123#11\n(1.6) vcan8 123#11\n")
too_long = write("too_long.log", "(1.000000) can0 123#0011223344556677889900 R\n")
odd_digits = write("odd.log", "(1.000000) can1 123#001 R\n(2.000000) can1 123#00\n")
bad_time = write("bad_time.log", "(1.000000) can0 123#11\n(x) can0 123#11\n")
# The last line cut off, without a newline: refused before the module starts all the same.
cut_last = write("cut_last.log", "(1700000000.000000) can0 123#11\n(1700000000.000001) can0 12")
missing_log = os.path.join(work, "no_such.log")
# A port that another program holds.
busy = socket.create_server(("127.0.0.1", 0))
busy_port = busy.getsockname()[1]

# (name, arguments, exit status, text that the first line of standard error holds)
CASES = [
    ("missing module", [missing_module], 2, f"cannot load module '{missing_module}'"),
    ("not a module", [not_a_module], 2, f"cannot load module '{not_a_module}'"),
    ("lacks an entry point", [options.incomplete_module], 2,
     f"'{options.incomplete_module}' is not a module: it lacks the entry point "
     "KPXVexloExtensionProcessGUI"),
    ("malformed line", ["--replay", malformed, options.module], 2,
     f"{malformed}:3: malformed line: identifier '12' must have 3 or 8 hex digits"),
    ("unknown interfaces", ["--replay", unknown, options.module], 2,
     f"{unknown}: unknown interfaces 'vcan7' and 'vcan8'; bind them to networks, e.g. "
     "--map vcan7=\"HS CAN\" --map vcan8=\"MS CAN\""),
    ("classic frame too long", ["--replay", too_long, options.module], 2,
     f"{too_long}:1: malformed line: more than 8 data bytes in a classic frame"),
    ("odd hex digits", ["--replay", odd_digits, options.module], 2,
     f"{odd_digits}:1: malformed line: odd number of hex digits in the data"),
    ("bad timestamp", ["--replay", bad_time, options.module], 2,
     f"{bad_time}:2: malformed line: bad timestamp '(x)'"),
    ("last line cut off", ["--replay", cut_last, "--fast", options.module], 2,
     f"{cut_last}:2: malformed line: frame '12' has no '#'"),
    ("missing replay log", ["--replay", missing_log, options.module], 2,
     f"cannot open replay log '{missing_log}'"),
    ("unknown key", ["--keys", "a,F13", options.module], 1, "unknown key 'F13' in --keys"),
    ("function key past any number", ["--keys", "F" + "9" * 24, options.module], 1,
     f"unknown key 'F{'9' * 24}' in --keys"),
    ("unknown option", ["--frobnicate", options.module], 1, "unknown option '--frobnicate'"),
    ("no module", [], 1, "no module given"),
    ("map without network", ["--map", "vcan0", options.module], 1,
     "--map needs IFACE=NETWORK, not 'vcan0'"),
    ("map to no network", ["--map", "vcan0=CAN 9", options.module], 1,
     "the project has no network or interface 'CAN 9'"),
    ("listen without port", ["--listen", "127.0.0.1:", options.module], 1,
     "--listen needs [ADDRESS:]PORT"),
    ("listen on a port in use", ["--listen", str(busy_port), options.module], 2,
     f"cannot listen on 127.0.0.1:{busy_port}"),
    ("connect without port", ["--connect", "localhost/can0", options.module], 1,
     "--connect needs HOST:PORT[/BUS]"),
    ("connect to two unknown buses", ["--connect", "127.0.0.1:9/vcan0", "--connect",
                                      "127.0.0.1:9/vcan1", options.module], 2,
     "--connect: unknown interfaces 'vcan0' and 'vcan1'"),
]


def kernel_has_can():
    """Whether this machine's kernel opens raw CAN sockets, asked through python's own socket."""
    try:
        socket.socket(socket.AF_CAN, socket.SOCK_RAW, socket.CAN_RAW).close()
        return True
    except (OSError, AttributeError):
        return False


if options.wine_run:
    CASES += [
        ("can on Windows", ["--can", "can0", options.module], 1,
         "--can can0: SocketCAN exists on Linux only; join a socketcand server beside the "
         "adapter instead (--connect)"),
    ]
else:
    CASES += [
        ("can without interface", ["--can", "=HS CAN", options.module], 1,
         "--can needs IFACE or IFACE=NETWORK, not '=HS CAN'"),
        ("can without network", ["--can", "vcan0=", options.module], 1,
         "--can needs IFACE or IFACE=NETWORK, not 'vcan0='"),
        ("can to no network", ["--can", "vcan0=CAN 9", options.module], 1,
         "--can vcan0=CAN 9: the project has no network or interface 'CAN 9'"),
        ("can twice", ["--can", "vcan0", "--can", "vcan0=MS CAN", options.module], 1,
         "--can vcan0 is given twice"),
        # The kernel without CAN (this machine's, as a rule), or an interface it does not have.
        ("can without the interface", ["--can", "vxnone9", options.module], 2,
         "--can vxnone9: this system has no network interface 'vxnone9'" if kernel_has_can()
         else "--can vxnone9: this system's kernel has no CAN support"),
    ]



def run_case(case):
    name, args = case[0], case[1]
    log = os.path.join(work, name.replace(" ", "_") + ".transmissions.log")
    return run_host(options, ["--seconds", "1", "--log", log] + args, timeout=120)


# The cases are independent; a few at a time keep a run under Wine short.
with ThreadPoolExecutor(max_workers=4) as pool:
    results = list(pool.map(run_case, CASES))

outputs = []
for (name, args, want_status, want_text), (status, out, err) in zip(CASES, results):
    outputs.append(f"--- {name}: status {status}\n{err}")
    lines = [line for line in err.splitlines() if line.strip()]
    checks.check(status == want_status, f"{name}: exit status {status}, expected {want_status}")
    first = lines[0] if lines else ""
    checks.check(first.startswith("vexlo_host: ") and want_text in first,
                 f"{name}: first line {first!r} lacks {want_text!r}")
    if want_status == 2:
        checks.check(len(lines) == 1, f"{name}: {len(lines)} lines on standard error, expected 1")
    checks.check(not sanitizer_report(err), f"{name}: a sanitizer reported")
    checks.check(out == "",
                 f"{name}: the module should not have run: {out!r}")

checks.finish(*outputs)
