"""A small ISO 15765-2 reader, written from the standard for the tests: puts messages back together
from their frames and refuses frames that break the rules it checks."""


class IsoTpError(Exception):
    pass


class Reader:
    """Frames of one identifier in; whole messages out."""

    def __init__(self, frame_size=8):
        self.frame_size = frame_size
        self.message = None
        self.expected = 0
        self.sequence = 1

    def feed(self, data):
        """("single", payload), ("first", length), ("more", None), ("complete", payload) or
        ("flow", (status, block size, separation time))."""
        data = bytes(data)
        if not data:
            raise IsoTpError("an empty frame")
        kind = data[0] >> 4
        if kind == 0:
            length = data[0] & 0x0F
            if length == 0:
                length, data = data[1], data[1:]
            return "single", data[1:1 + length]
        if kind == 1:
            if len(data) != self.frame_size:
                raise IsoTpError(f"a first frame of {len(data)} bytes, not {self.frame_size}")
            length = (data[0] & 0x0F) << 8 | data[1]
            header = 2
            if length == 0:
                length = int.from_bytes(data[2:6], "big")
                header = 6
            self.message = bytearray(data[header:])
            self.expected = length
            self.sequence = 1
            return "first", length
        if kind == 2:
            if self.message is None:
                raise IsoTpError("a consecutive frame without a first frame")
            if data[0] & 0x0F != self.sequence:
                raise IsoTpError(f"sequence number {data[0] & 0x0F}, expected {self.sequence}")
            self.sequence = (self.sequence + 1) & 0x0F
            left = self.expected - len(self.message)
            self.message += data[1:1 + left]
            if len(self.message) < self.expected:
                if len(data) != self.frame_size:
                    raise IsoTpError(f"a consecutive frame of {len(data)} bytes before the last")
                return "more", None
            message, self.message = bytes(self.message), None
            return "complete", message
        if kind == 3:
            return "flow", (data[0] & 0x0F, data[1], data[2])
        raise IsoTpError(f"protocol control byte {data[0]:02x}")


def padded(data, size=8, pad=0xCC):
    return bytes(data) + bytes([pad]) * (size - len(data))


def flow_control(status=0, block_size=0, separation=0):
    return padded([0x30 | status, block_size, separation])


def segments(payload, frame_size=8):
    """The frames of a message longer than one frame, as a sender writes them (no padding
    checks here: the last one padded to frame_size)."""
    length = len(payload)
    if length <= 0xFFF:
        first = bytes([0x10 | length >> 8, length & 0xFF]) + payload[:frame_size - 2]
        rest = payload[frame_size - 2:]
    else:
        first = bytes([0x10, 0]) + length.to_bytes(4, "big") + payload[:frame_size - 6]
        rest = payload[frame_size - 6:]
    frames = [first]
    sequence = 1
    while rest:
        chunk, rest = rest[:frame_size - 1], rest[frame_size - 1:]
        frames.append(padded(bytes([0x20 | sequence]) + chunk, frame_size))
        sequence = (sequence + 1) & 0x0F
    return frames
