#!/usr/bin/python3
"""Converts network databases (DBC, SYM and whatever else Debian's python3-canmatrix reads) into
one project database file of our own, JSON, which the reference host and the catalogue generator
read. docs/project-database.md describes the file.

Usage: convert_database.py -o OUTPUT.json [NETWORK=]FILE...

Each FILE holds one network; NETWORK= names the host network it is bound to ("HS CAN" when left
out, so at most one FILE may go without it). The database is checked before anything is written:
a file that does not exist or that canmatrix cannot read, overlapping signals, a message longer
than its network allows, two messages with one identifier, names that clash once they are made
identifiers. Each gives one line naming the file and the item, and exit status 1; OUTPUT is
written whole or not at all.
"""

import decimal
import logging
import os
import re
import sys
import tempfile

FORMAT_NAME = "vexlo-project-database"
FORMAT_VERSION = 1
DEFAULT_NETWORK = "HS CAN"
CLASSIC_MAX_LENGTH = 8
FD_MAX_LENGTH = 64


class DatabaseError(Exception):
    pass


def identifier_of(name):
    """Every character other than an ASCII letter, digit or underscore becomes one underscore: the
    same rule as the catalogue generator's and the reference host's."""
    return re.sub(r"[^A-Za-z0-9_]", "_", name)


def object_name(message_name, network_name):
    """The name under which the host offers a database message and the catalogue binds it."""
    return "DB_%s_%s" % (message_name, identifier_of(network_name))


def decimal_text(value):
    """Exact decimal text of a canmatrix number (a Decimal), so that scaling stays exact."""
    value = decimal.Decimal(value)
    if not value.is_finite():
        raise ValueError("not a finite number: %s" % value)
    if value == 0:
        return "0"
    plain = format(value.normalize(), "f")
    return plain if len(plain) <= 24 else str(value.normalize())


# --- Reading through canmatrix ----------------------------------------------------------------

def load_networks(path):
    """(database name, canmatrix CanMatrix) of every network in the file."""
    if not os.path.exists(path):
        raise DatabaseError("%s: no such file" % path)
    if not os.path.isfile(path) or not os.access(path, os.R_OK):
        raise DatabaseError("%s: cannot be read" % path)
    # canmatrix notes every format it cannot offer on this machine; only its errors matter here.
    logging.getLogger("canmatrix").setLevel(logging.CRITICAL)
    import canmatrix.formats  # Debian's python3-canmatrix; imported late for a clear message above
    try:
        loaded = canmatrix.formats.loadp(path)
    except Exception as error:  # canmatrix raises whatever its parsers raise
        raise DatabaseError("%s: canmatrix cannot read it: %s" % (path, error or type(error).__name__))
    if not loaded:
        raise DatabaseError("%s: canmatrix cannot read it (unknown format or no network)" % path)
    networks = []
    for key, matrix in loaded.items():
        own = matrix.attributes.get("DBName") or key or os.path.splitext(os.path.basename(path))[0]
        networks.append((str(own).strip('"'), matrix))
    if not any(matrix.frames for _, matrix in networks):
        raise DatabaseError("%s: holds no messages (is it a database canmatrix reads?)" % path)
    return networks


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


def multiplexing(frame, signal):
    """(multiplexer name or None, value ranges) under which canmatrix decodes the signal."""
    if frame.is_complex_multiplexed:
        if signal.muxer_for_signal is None:
            if signal.mux_val is not None and not signal.is_multiplexer:
                raise DatabaseError("signal %s has a multiplexer value but no multiplexer"
                                    % signal.name)
            return None, []
        ranges = ([[int(lo), int(hi)] for lo, hi in signal.mux_val_grp] if signal.mux_val_grp
                  else [[int(signal.mux_val), int(signal.mux_val)]] if signal.mux_val is not None
                  else [])
        return signal.muxer_for_signal, ranges
    if signal.mux_val is None or not frame.is_multiplexed:
        return None, []
    muxers = [s for s in frame.signals if s.is_multiplexer]
    if not muxers or signal.is_multiplexer:
        raise DatabaseError("signal %s has a multiplexer value but no multiplexer" % signal.name)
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


def convert_signal(frame, signal, where):
    if not 1 <= signal.size <= 64:
        raise DatabaseError("%s signal %s: %d bits, expected 1 to 64" % (where, signal.name,
                                                                         signal.size))
    if signal.is_float and signal.size not in (32, 64):
        raise DatabaseError("%s signal %s: a float signal has 32 or 64 bits, not %d"
                            % (where, signal.name, signal.size))
    try:
        factor = decimal_text(signal.factor)
        offset = decimal_text(signal.offset)
        minimum = decimal_text(signal.min) if signal.min is not None else None
        maximum = decimal_text(signal.max) if signal.max is not None else None
    except (ValueError, decimal.InvalidOperation) as error:
        raise DatabaseError("%s signal %s: %s" % (where, signal.name, error))
    if decimal.Decimal(factor) == 0:
        raise DatabaseError("%s signal %s: factor 0 makes every value the offset" % (where,
                                                                                    signal.name))
    try:
        muxer, ranges = multiplexing(frame, signal)
    except DatabaseError as error:
        raise DatabaseError("%s %s" % (where, error))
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


def convert_message(frame, path, matrix):
    where = "%s: message %s" % (path, frame.name)
    if frame.is_pdu_container:
        raise DatabaseError("%s: container frames are not supported" % where)
    length = int(frame.size)
    fd = bool(frame.is_fd)
    allowed = FD_MAX_LENGTH if fd else CLASSIC_MAX_LENGTH
    if length > allowed:
        raise DatabaseError("%s: %d bytes, longer than the %d that a %s frame carries"
                            % (where, length, allowed, "CAN FD" if fd else "classic CAN"))
    signals = [convert_signal(frame, s, where) for s in frame.signals]
    names = [s["name"] for s in signals]
    for name in names:
        if names.count(name) > 1:
            raise DatabaseError("%s: two signals are named %s" % (where, name))
    for s in signals:
        if s["multiplexer"] is not None and s["multiplexer"] not in names:
            raise DatabaseError("%s signal %s: its multiplexer %s is not in the message"
                                % (where, s["name"], s["multiplexer"]))
    bits = {s.name: signal_bits(s, length * 8) for s in frame.signals}
    for s in frame.signals:
        outside = [b for b in bits[s.name] if b >= length * 8]
        if outside:
            raise DatabaseError("%s signal %s: lies beyond the message's %d bytes"
                                % (where, s.name, length))
    chains = condition_chains(signals)
    for i, a in enumerate(frame.signals):
        for b in frame.signals[i + 1:]:
            if bits[a.name] & bits[b.name] and not exclusive(a.name, b.name, chains):
                raise DatabaseError("%s: signals %s and %s overlap" % (where, a.name, b.name))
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
    found = load_networks(path)
    if len(found) != 1:
        raise DatabaseError("%s: holds %d networks (%s); give one file per network"
                            % (path, len(found), ", ".join(name for name, _ in found)))
    own_name, matrix = found[0]
    messages = [convert_message(frame, path, matrix) for frame in matrix.frames]
    pair_diagnostic_messages(matrix.frames, messages)
    seen_ids = {}
    seen_names = {}
    for m in messages:
        key = (m["id"], m["extended"])
        if key in seen_ids:
            raise DatabaseError("%s: messages %s and %s have the same identifier 0x%X"
                                % (path, seen_ids[key], m["name"], m["id"]))
        seen_ids[key] = m["name"]
        ident = identifier_of(m["name"])
        if ident in seen_names:
            raise DatabaseError("%s: messages %s and %s clash as %s"
                                % (path, seen_names[ident], m["name"],
                                   object_name(ident, host_name)))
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
            raise DatabaseError("'%s': expected NETWORK=FILE or FILE" % argument)
        if any(network == bound for bound, _ in bindings):
            raise DatabaseError("two files for network '%s'" % network)
        bindings.append((network, path))
    return bindings


def convert(arguments):
    """The project database of the [NETWORK=]FILE arguments, as a dict ready for json.dump."""
    networks = [convert_network(network, path) for network, path in parse_bindings(arguments)]
    return {"format": FORMAT_NAME, "version": FORMAT_VERSION, "networks": networks}


def write_whole(path, text):
    """Writes the file through a temporary beside it, so that it is whole or not there."""
    directory = os.path.dirname(os.path.abspath(path))
    handle, temporary = tempfile.mkstemp(prefix=".convert-", suffix=".tmp", dir=directory)
    try:
        with os.fdopen(handle, "w", encoding="utf-8", newline="\n") as out:
            out.write(text)
        os.replace(temporary, path)
    except BaseException:
        if os.path.exists(temporary):
            os.unlink(temporary)
        raise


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
    except DatabaseError as error:
        sys.stderr.write("convert_database.py: %s\n" % error)
        return 1
    except OSError as error:
        sys.stderr.write("convert_database.py: %s: %s\n" % (error.filename or output,
                                                            error.strerror))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
