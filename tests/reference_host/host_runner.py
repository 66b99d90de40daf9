"""Runs the reference host as a user would, natively or under Wine, and collects failures."""

import argparse
import re
import subprocess
import sys
import threading
import time

# One line of the transmission log: (seconds.micros) interface ID#HEX or ID##<flags>HEX.
LOG_LINE = re.compile(
    r"^\((\d+)\.(\d{6})\) (\S+) ([0-9A-F]{3}|[0-9A-F]{8})#(#[0-9A-F])?((?:[0-9A-F]{2})*)$")


def arguments(*extra):
    parser = argparse.ArgumentParser()
    parser.add_argument("--host", required=True, help="the vexlo_host program")
    parser.add_argument("--module", required=True, help="the module to run")
    parser.add_argument("--wine-run", help="cmake/wine-run.sh, when the host is a Windows program")
    parser.add_argument("--build-dir", help="the build tree, for the Wine prefix")
    parser.add_argument("--work-dir", required=True, help="a directory of this test's own")
    for name in extra:
        parser.add_argument(name, required=True)
    return parser.parse_args()


def _collect(stream, chunks):
    for chunk in iter(lambda: stream.read1(65536), b""):
        chunks.append(chunk)


def run_host(options, args, timeout=180):
    command = [options.host] + list(args)
    if options.wine_run:
        command = [options.wine_run, options.build_dir] + command
    process = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                               cwd=options.work_dir)
    # Under Wine the first program of a session starts Wine's services, which inherit its output
    # and hold it open for half a minute after the host ended: the output is read as it comes,
    # and once the host has ended only what it wrote is waited for.
    out, err = [], []
    readers = [threading.Thread(target=_collect, args=(process.stdout, out), daemon=True),
               threading.Thread(target=_collect, args=(process.stderr, err), daemon=True)]
    for reader in readers:
        reader.start()
    try:
        status = process.wait(timeout)
    except subprocess.TimeoutExpired:
        process.kill()
        raise
    for reader in readers:
        reader.join(3)
    return (status, b"".join(out).decode("utf-8", "replace"),
            b"".join(err).decode("utf-8", "replace"))


class RunningHost:
    """The host started with a pipe on its standard input; its output is collected as it comes."""

    def __init__(self, options, args):
        command = [options.host] + list(args)
        if options.wine_run:
            command = [options.wine_run, options.build_dir] + command
        self.process = subprocess.Popen(command, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        stderr=subprocess.PIPE, cwd=options.work_dir)
        self.out, self.err = [], []
        self.readers = [
            threading.Thread(target=_collect, args=(self.process.stdout, self.out), daemon=True),
            threading.Thread(target=_collect, args=(self.process.stderr, self.err), daemon=True)]
        for reader in self.readers:
            reader.start()

    def write(self, text):
        self.process.stdin.write(text.encode("ascii"))
        self.process.stdin.flush()

    def output(self):
        return b"".join(list(self.out)).decode("utf-8", "replace")

    def wait_for_output(self, text, timeout):
        """True once standard output holds `text`, False after `timeout` seconds."""
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            if text in self.output():
                return True
            time.sleep(0.02)
        return text in self.output()

    def finish(self, timeout):
        """(status, stdout, stderr) once the host has ended; killed after `timeout` seconds."""
        if not self.process.stdin.closed:
            self.process.stdin.close()
        try:
            status = self.process.wait(timeout)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
            status = None
        for reader in self.readers:
            reader.join(3)
        return (status, self.output(), b"".join(self.err).decode("utf-8", "replace"))


def sanitizer_report(err):
    """True when a sanitizer reported on standard error: ThreadSanitizer goes on after a report,
    and the host ends with _Exit, which skips its exit status."""
    return "Sanitizer" in err or "runtime error:" in err


def parse_log_line(line):
    """(seconds, interface, id, extended, fd, data) of a line, or None."""
    match = LOG_LINE.match(line)
    if not match:
        return None
    seconds = int(match.group(1)) + int(match.group(2)) / 1e6
    ident = match.group(4)
    return (seconds, match.group(3), int(ident, 16), len(ident) == 8, match.group(5) is not None,
            bytes.fromhex(match.group(6)))


class Checks:
    def __init__(self, name):
        self.name = name
        self.failures = []

    def check(self, condition, message):
        if not condition:
            self.failures.append(message)
        return condition

    def finish(self, *context):
        if self.failures:
            for text in context:
                print(text)
            for failure in self.failures:
                print(f"FAIL {self.name}: {failure}")
            sys.exit(1)
        print(f"{self.name}: all checks passed")
