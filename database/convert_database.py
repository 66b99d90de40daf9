#!/usr/bin/python3
"""Converts network databases (DBC, SYM and whatever else Debian's python3-canmatrix reads) into
one project database file of our own, JSON, which the reference host and the catalogue generator
read. docs/project-database.md describes the file.

Usage: convert_database.py -o OUTPUT.json [NETWORK=]FILE...

Each FILE holds one network; NETWORK= names the host network it is bound to ("HS CAN" when left
out, so at most one FILE may go without it). The database is checked before anything is written:
a file that does not exist, anything that canmatrix cannot read or reads without a word of what it
dropped (a line it cannot parse, a quote left open, a value description or comment of a signal that
does not exist), overlapping signals, a signal beyond its message, a message longer than its
network allows, two messages with one identifier, names that clash once they are made identifiers.
Each gives one line, "FILE:LINE: what" (FILE alone where the format has no lines to name), and exit
status 1; OUTPUT is written whole or not at all. On success one line sums up what was written.
"""

import decimal
import os
import sys
import tempfile

from canmatrix_reading import DatabaseError, read_database
from generate_catalogue import identifier_of, object_name

FORMAT_NAME = "vexlo-project-database"
FORMAT_VERSION = 1
DEFAULT_NETWORK = "HS CAN"
CLASSIC_MAX_LENGTH = 8
FD_MAX_LENGTH = 64


def decimal_text(value):
    """Exact decimal text of a canmatrix number (a Decimal), so that scaling stays exact."""
    value = decimal.Decimal(value)
    if not value.is_finite():
        raise ValueError("not a finite number: %s" % value)
    if value == 0:
        return "0"
    plain = format(value.normalize(), "f")
    return plain if len(plain) <= 24 else str(value.normalize())


def signal_bits(signal, frame_bits):
    """The bit numbers (bit 0 = least significant bit of byte 0) that the signal covers."""
    if signal.is_little_endian:
        return set(range(signal.start_bit, signal.start_bit + signal.size))
    # canmatrix keeps a Motorola signal's most significant bit in MSB0 numbering; its bits follow
    # in that numbering.
    bits = set()
    for msb0 in range(signal.start_bit, signal.start_bit + signal.size):
        bits.add(8 * (msb0 // 8) + 7 - msb0 % 8)
    return bits


def multiplexing(frame, signal, place, where):
    """(multiplexer name or None, value ranges) under which canmatrix decodes the signal."""
    if frame.is_complex_multiplexed:
        if signal.muxer_for_signal is None:
            if signal.mux_val is not None and not signal.is_multiplexer:
                raise DatabaseError(place, "%s: has a multiplexer value but no multiplexer"
                                    % where)
            return None, []
        ranges = ([[int(lo), int(hi)] for lo, hi in signal.mux_val_grp] if signal.mux_val_grp
                  else [[int(signal.mux_val), int(signal.mux_val)]] if signal.mux_val is not None
                  else [])
        return signal.muxer_for_signal, ranges
    if signal.mux_val is None or not frame.is_multiplexed:
        return None, []
    muxers = [s for s in frame.signals if s.is_multiplexer]
    if not muxers or signal.is_multiplexer:
        raise DatabaseError(place, "%s: has a multiplexer value but no multiplexer" % where)
    # canmatrix decodes a simply multiplexed frame by its last multiplexer signal.
    value = int(signal.mux_val)
    return muxers[-1].name, [[value, value]]


def exclusive(a, b, chains):
    """True when signals a and b are never decoded together: some multiplexer selects each of
    them by values that the other's ranges do not share."""
    for muxer, ranges_a in chains[a]:
        for other, ranges_b in chains[b]:
            if muxer == other and not any(lo1 <= hi2 and lo2 <= hi1
                                          for lo1, hi1 in ranges_a for lo2, hi2 in ranges_b):
                return True
    return False


def condition_chains(signals):
    """For each signal, the (multiplexer, ranges) conditions from it up to the root multiplexer."""
    by_name = {s["name"]: s for s in signals}
    chains = {}
    for s in signals:
        chain = []
        current = s
        seen = set()
        while current["multiplexer"] is not None and current["name"] not in seen:
            seen.add(current["name"])
            chain.append((current["multiplexer"], current["multiplexer_values"]))
            current = by_name.get(current["multiplexer"], {"multiplexer": None, "name": ""})
        chains[s["name"]] = chain
    return chains


def convert_signal(frame, signal, places):
    place = places.of(signal)
    where = "message %s signal %s" % (frame.name, signal.name)
    if not 1 <= signal.size <= 64:
        raise DatabaseError(place, "%s: %d bits, expected 1 to 64" % (where, signal.size))
    if signal.is_float and signal.size not in (32, 64):
        raise DatabaseError(place, "%s: a float signal has 32 or 64 bits, not %d"
                            % (where, signal.size))
    try:
        factor = decimal_text(signal.factor)
        offset = decimal_text(signal.offset)
        minimum = decimal_text(signal.min) if signal.min is not None else None
        maximum = decimal_text(signal.max) if signal.max is not None else None
    except (ValueError, decimal.InvalidOperation) as error:
        raise DatabaseError(place, "%s: %s" % (where, error))
    if decimal.Decimal(factor) == 0:
        raise DatabaseError(place, "%s: factor 0 makes every value the offset" % where)
    muxer, ranges = multiplexing(frame, signal, place, where)
    return {
        "name": signal.name,
        "start_bit": signal.get_startbit(bit_numbering=1),
        "length": signal.size,
        "byte_order": "intel" if signal.is_little_endian else "motorola",
        "signed": bool(signal.is_signed),
        "float": bool(signal.is_float),
        "factor": factor,
        "offset": offset,
        "minimum": minimum,
        "maximum": maximum,
        "unit": signal.unit or "",
        "values": [[int(raw), str(text)] for raw, text in sorted(signal.values.items())],
        "is_multiplexer": bool(signal.is_multiplexer),
        "multiplexer": muxer,
        "multiplexer_values": ranges,
    }


def diagnostic_role(frame, matrix):
    """"request" or "response" where the database marks the message as a diagnostic one, with the
    DiagRequest and DiagResponse message attributes that DBC tools use, else None."""
    for role, attribute in (("request", "DiagRequest"), ("response", "DiagResponse")):
        value = frame.attribute(attribute, matrix)
        if str(value).strip('"').lower() in ("yes", "1", "true"):
            return role
    return None


def pair_diagnostic_messages(frames, messages):
    """Gives each diagnostic message the identifier of its flow control: a request's is the
    response that the request's receiving node sends, and the other way round. A message whose
    partner is not one message alone keeps null: its segments then wait for no flow control."""
    requests = [(f, m) for f, m in zip(frames, messages)
                if m["diagnostic"] and m["diagnostic"]["role"] == "request"]
    responses = [(f, m) for f, m in zip(frames, messages)
                 if m["diagnostic"] and m["diagnostic"]["role"] == "response"]
    for request_frame, request in requests:
        receivers = set(request_frame.receivers)
        partners = [m for f, m in responses if receivers & set(f.transmitters)]
        if len(partners) != 1:
            continue
        response = partners[0]
        request["diagnostic"]["flow_control_id"] = response["id"]
        if response["diagnostic"]["flow_control_id"] is None:
            response["diagnostic"]["flow_control_id"] = request["id"]


def convert_message(frame, places, matrix):
    place = places.of(frame)
    where = "message %s" % frame.name
    if frame.is_pdu_container:
        raise DatabaseError(place, "%s: container frames are not supported" % where)
    length = int(frame.size)
    fd = bool(frame.is_fd)
    allowed = FD_MAX_LENGTH if fd else CLASSIC_MAX_LENGTH
    if length > allowed:
        raise DatabaseError(place, "%s: %d bytes, longer than the %d that a %s frame carries"
                            % (where, length, allowed, "CAN FD" if fd else "classic CAN"))
    signals = [convert_signal(frame, s, places) for s in frame.signals]
    seen = set()
    for s in frame.signals:
        if s.name in seen:
            raise DatabaseError(places.of(s), "%s: two signals are named %s" % (where, s.name))
        seen.add(s.name)
    for s, converted in zip(frame.signals, signals):
        if converted["multiplexer"] is not None and converted["multiplexer"] not in seen:
            raise DatabaseError(places.of(s), "%s signal %s: its multiplexer %s is not in the "
                                "message" % (where, s.name, converted["multiplexer"]))
    bits = {s.name: signal_bits(s, length * 8) for s in frame.signals}
    for s in frame.signals:
        outside = [b for b in bits[s.name] if b >= length * 8]
        if outside:
            raise DatabaseError(places.of(s), "%s signal %s: lies beyond the message's %d bytes"
                                % (where, s.name, length))
    chains = condition_chains(signals)
    for i, a in enumerate(frame.signals):
        for b in frame.signals[i + 1:]:
            if bits[a.name] & bits[b.name] and not exclusive(a.name, b.name, chains):
                raise DatabaseError(places.of(b), "%s: signals %s and %s overlap"
                                    % (where, a.name, b.name))
    cycle = frame.cycle_time if isinstance(frame.cycle_time, int) else 0
    role = diagnostic_role(frame, matrix)
    return {
        "name": frame.name,
        "id": int(frame.arbitration_id.id),
        "extended": bool(frame.arbitration_id.extended),
        "fd": fd,
        "length": length,
        "cycle_time": int(frame.effective_cycle_time if hasattr(frame, "effective_cycle_time")
                          else cycle or 0),
        "sender": ",".join(frame.transmitters),
        "extended_multiplexing": bool(frame.is_complex_multiplexed),
        "diagnostic": {"role": role, "flow_control_id": None} if role else None,
        "signals": signals,
    }


def convert_network(host_name, path):
    found, places = read_database(path)
    if len(found) != 1:
        raise DatabaseError(path, "holds %d networks (%s); give one file per network"
                            % (len(found), ", ".join(name for name, _ in found)))
    own_name, matrix = found[0]
    messages = [convert_message(frame, places, matrix) for frame in matrix.frames]
    pair_diagnostic_messages(matrix.frames, messages)
    seen_ids = {}
    seen_names = {}
    for frame, m in zip(matrix.frames, messages):
        key = (m["id"], m["extended"])
        if key in seen_ids:
            raise DatabaseError(places.of(frame), "messages %s and %s have the same identifier "
                                "0x%X" % (seen_ids[key], m["name"], m["id"]))
        seen_ids[key] = m["name"]
        ident = identifier_of(m["name"])
        if ident in seen_names:
            raise DatabaseError(places.of(frame), "messages %s and %s clash as %s"
                                % (seen_names[ident], m["name"], object_name(ident, host_name)))
        seen_names[ident] = m["name"]
    return {"name": host_name, "database_name": own_name, "source": os.path.basename(path),
            "messages": messages}


def parse_bindings(arguments):
    """(network, file) of each [NETWORK=]FILE argument."""
    bindings = []
    for argument in arguments:
        network, separator, path = argument.partition("=")
        if not separator:
            network, path = DEFAULT_NETWORK, argument
        if not network.strip() or not path:
            raise DatabaseError(None, "'%s': expected NETWORK=FILE or FILE" % argument)
        if any(network == bound for bound, _ in bindings):
            raise DatabaseError(None, "two files for network '%s'" % network)
        bindings.append((network, path))
    return bindings


def convert(arguments):
    """The project database of the [NETWORK=]FILE arguments, as a dict ready for json.dump."""
    networks = [convert_network(network, path) for network, path in parse_bindings(arguments)]
    return {"format": FORMAT_NAME, "version": FORMAT_VERSION, "networks": networks}


def write_whole(path, text, check=None):
    """Writes the file through a temporary beside it, so that it is whole or not there; check, if
    given, is called with the temporary's path before it takes the file's place. The file gets the
    mode that a file created by open() would have."""
    directory = os.path.dirname(os.path.abspath(path))
    handle, temporary = tempfile.mkstemp(prefix=".%s-" % os.path.basename(path), suffix=".tmp",
                                         dir=directory)
    try:
        with os.fdopen(handle, "w", encoding="utf-8", newline="\n") as out:
            out.write(text)
        umask = os.umask(0)
        os.umask(umask)
        os.chmod(temporary, 0o666 & ~umask)
        if check is not None:
            check(temporary)
        os.replace(temporary, path)
    except BaseException:
        if os.path.exists(temporary):
            os.unlink(temporary)
        raise


def summary(path, networks):
    """The line that tells what a tool wrote, of the networks (as the project database holds
    them) that went into it."""
    def counted(number, noun):
        return "%d %s%s" % (number, noun, "" if number == 1 else "s")
    messages = [m for n in networks for m in n["messages"]]
    return "%s: %s, %s, %s" % (path, counted(len(networks), "network"),
                               counted(len(messages), "message"),
                               counted(sum(len(m["signals"]) for m in messages), "signal"))


def report_failure(tool, error):
    """One line on standard error: "FILE[:LINE]: what" for a fault of an input, else the tool's
    name first."""
    if isinstance(error, OSError):
        text = "%s: %s" % (error.filename or tool, error.strerror)
    elif getattr(error, "place", None):
        text = str(error)
    else:
        text = "%s: %s" % (tool, error)
    sys.stderr.write(text + "\n")


def main(argv):
    import json
    arguments = argv[1:]
    output = None
    if len(arguments) >= 2 and arguments[0] in ("-o", "--output"):
        output, arguments = arguments[1], arguments[2:]
    if output is None or not arguments:
        sys.stderr.write(__doc__)
        return 2
    try:
        database = convert(arguments)
        write_whole(output, json.dumps(database, indent=1, ensure_ascii=False) + "\n")
    except (DatabaseError, OSError) as error:
        report_failure("convert_database.py", error)
        return 1
    print(summary(output, database["networks"]))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
