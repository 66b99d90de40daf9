"""The reference host's socketcand server as the benches meet it: the port that its first note
names, and plain-socket clients that read the protocol's elements."""

import re
import socket

PORT_NOTE = re.compile(r"socketcand server on \S+:(\d+):")


def listening_port(host):
    """The port of a host started with --listen 0: its standard error (text) names it first."""
    return int(PORT_NOTE.search(host.stderr.readline()).group(1))


def element(sock, pending):
    """The next "< ... >" element, from pending[0] and then the socket; None once it has closed."""
    while b">" not in pending[0]:
        chunk = sock.recv(65536)
        if not chunk:
            return None
        pending[0] += chunk
    end = pending[0].index(b">") + 1
    text, pending[0] = pending[0][:end], pending[0][end:]
    return text.strip()


def open_bus(port, raw=False, timeout=None, nodelay=False):
    """A client with the CAN FD bus can9 open, in raw mode when asked: (socket, pending bytes)."""
    sock = socket.create_connection(("127.0.0.1", port), timeout=timeout)
    if nodelay:
        sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
    pending = [b""]
    assert element(sock, pending) == b"< hi >"
    sock.sendall(b"< open can9 >")
    assert element(sock, pending) == b"< ok >"
    if raw:
        sock.sendall(b"< rawmode >")
        assert element(sock, pending) == b"< ok >"
    return sock, pending
