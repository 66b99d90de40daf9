"""The reference host running beside a test: started in the background, its output read as it
comes, its socketcand port taken from the note it prints, its descriptors counted."""

import os
import re
import signal
import socket
import subprocess
import threading
import time

PORT_NOTE = re.compile(r"socketcand server on \S+:(\d+):")


class LiveHost:
    def __init__(self, options, args):
        command = [options.host] + list(args)
        if options.wine_run:
            command = [options.wine_run, options.build_dir] + command
        self.wine = bool(options.wine_run)
        self.process = subprocess.Popen(command, cwd=options.work_dir, stdin=subprocess.DEVNULL,
                                        stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self.lock = threading.Condition()
        self.out = []
        self.err = []
        self.readers = [threading.Thread(target=self._read, args=(self.process.stdout, self.out)),
                        threading.Thread(target=self._read, args=(self.process.stderr, self.err))]
        for reader in self.readers:
            reader.daemon = True
            reader.start()

    def _read(self, stream, lines):
        for raw in iter(stream.readline, b""):
            with self.lock:
                lines.append(raw.decode("utf-8", "replace").rstrip("\n"))
                self.lock.notify_all()

    def wait_for(self, stream, predicate, timeout):
        """The first line of "out" or "err" that satisfies predicate, or None after timeout."""
        lines = self.out if stream == "out" else self.err
        deadline = time.monotonic() + timeout
        with self.lock:
            while True:
                for line in lines:
                    if predicate(line):
                        return line
                left = deadline - time.monotonic()
                if left <= 0 or self.process.poll() is not None and not self._reading():
                    return None
                self.lock.wait(min(left, 0.2))

    def _reading(self):
        return any(reader.is_alive() for reader in self.readers)

    def wait_count(self, stream, predicate, count, timeout):
        """The first count lines that satisfy predicate, or fewer when timeout passed first."""
        lines = self.out if stream == "out" else self.err
        found = []
        seen = 0
        deadline = time.monotonic() + timeout
        with self.lock:
            while True:
                for line in lines[seen:]:
                    if predicate(line):
                        found.append(line)
                seen = len(lines)
                left = deadline - time.monotonic()
                if len(found) >= count or left <= 0 or (self.process.poll() is not None and
                                                         not self._reading()):
                    return found[:count]
                self.lock.wait(min(left, 0.2))

    def count(self, stream, predicate):
        with self.lock:
            return sum(1 for line in (self.out if stream == "out" else self.err) if predicate(line))

    def lines(self, stream):
        with self.lock:
            return list(self.out if stream == "out" else self.err)

    def port(self, timeout=60):
        line = self.wait_for("err", PORT_NOTE.search, timeout)
        if line is None:
            raise RuntimeError("the host named no socketcand port: " + "\n".join(self.err))
        return int(PORT_NOTE.search(line).group(1))

    def descriptors(self):
        """What each open descriptor of the host process (under Wine: of the Wine process that
        runs it) refers to, or None where /proc cannot tell."""
        table = {}
        try:
            for name in os.listdir(f"/proc/{self.process.pid}/fd"):
                try:
                    table[name] = os.readlink(f"/proc/{self.process.pid}/fd/{name}")
                except OSError:
                    pass
        except OSError:
            return None
        return table

    def stop(self, timeout=60):
        """Asks the host to stop as Ctrl-C does and waits for its exit status."""
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGINT)
        try:
            status = self.process.wait(timeout)
        except subprocess.TimeoutExpired:
            self.process.kill()
            status = self.process.wait()
        # Under Wine the first program of a session starts Wine's services, which inherit its
        # output and hold it open after the host ended; what the host wrote is read by then.
        for reader in self.readers:
            reader.join(3)
        return status


class Client:
    """A plain TCP connection to the host's server, to send it anything."""

    def __init__(self, port, greet=True, timeout=10):
        self.socket = socket.create_connection(("127.0.0.1", port), timeout=timeout)
        self.pending = b""
        if greet:
            greeting = self.element()
            if greeting != "< hi >":
                raise RuntimeError(f"greeted with {greeting!r}")

    def send(self, data):
        self.socket.sendall(data)

    def element(self, timeout=10):
        """The next "< ... >" element, or None when the connection closed first."""
        self.socket.settimeout(timeout)
        while b">" not in self.pending:
            chunk = self.socket.recv(4096)
            if not chunk:
                return None
            self.pending += chunk
        end = self.pending.index(b">") + 1
        element, self.pending = self.pending[:end], self.pending[end:]
        return element.decode("ascii").strip()

    def closed_soon(self, timeout=10):
        """True when the server closes the connection within timeout; what comes before is
        skipped."""
        self.socket.settimeout(timeout)
        deadline = time.monotonic() + timeout
        try:
            while time.monotonic() < deadline:
                if not self.socket.recv(65536):
                    return True
        except (ConnectionResetError, BrokenPipeError):
            return True
        except socket.timeout:
            return False
        return False

    def close(self):
        self.socket.close()
