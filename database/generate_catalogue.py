#!/usr/bin/env python3
"""Generates the module's catalogue layer from database/catalogue.txt.

Usage: generate_catalogue.py CATALOGUE OUTPUT_DIR

Writes, below OUTPUT_DIR:
  include/vexlo/catalogue_entries.inc     X-macro list of the entries, for tests and hosts
  include/vexlo/catalogue_networks.inc    X-macro list of the networks and their bus kind, for hosts
  include/vexlo/catalogue_database.inc    the described messages as a project database, for hosts
  include/vexlo/catalogue_objects.h       ObjectIndex variables, record types, accessor declarations
  database/catalogue_objects.cpp          variables, binding table, record layout assertions
  database/message_accessors.cpp          messages: one-line calls into message_objects.h
  database/job_network_accessors.cpp      jobs, networks: one-line calls into value_accessors.h

The generator is made of named templates (string.Template) filled by small functions, one per
kind of generated text. Host-visible facts (object kinds, data sizes, record parts) appear in the
generated code under their public names; their values are read from include/vexlo, their one home.
A file is rewritten only when its content changes. Python 3 standard library only.
"""

import collections
import json
import os
import re
import sys
from string import Template

# --- The catalogue ----------------------------------------------------------------------------

# The catalogue's word for each object kind, with the public constant that names it; the kinds run
# in this order through the catalogue.
OBJECT_KINDS = {"network": "VEXLO_OBJECT_NETWORK", "message": "VEXLO_OBJECT_DATABASE_MESSAGE",
                "object": "VEXLO_OBJECT_MESSAGE_OBJECT", "transmit": "VEXLO_OBJECT_TRANSMIT_MESSAGE",
                "job": "VEXLO_OBJECT_DIAGNOSTIC_JOB"}
NAME_PREFIXES = {"message": "DB_", "object": "MG_", "transmit": "TX_", "job": "DG_"}
# The data sizes of MessageRecord and LongMessageRecord.
DATA_SIZES = ("VEXLO_SHORT_DATA_SIZE", "VEXLO_LONG_DATA_SIZE")
# The bus kinds a network line may name; a network without one is classic CAN. Hosts carry frames
# of up to 8 bytes on classic CAN, up to 64 on CAN FD.
BUS_KINDS = ("CAN", "CAN FD")
# What the catalogue's "total" lines count.
TOTALS = ("networks", "database messages", "messages with signals", "signals", "16-byte messages",
          "4096-byte messages", "message objects", "transmit messages", "diagnostic jobs",
          "longest name")

# The public headers, the one home of the numbers behind these names.
PUBLIC_HEADERS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "include", "vexlo")
HEADERS_READ = ("host_table.h", "records.h", "catalogue.h")


class CatalogueError(Exception):
    pass


class PublicFacts:
    """The values of the public constants that the generator needs, read from the headers, and the
    raw widths that have a signal slot type (VexloSignal8, ...)."""

    def __init__(self, directory=PUBLIC_HEADERS):
        self.constants = {}
        self.raw_widths = set()
        for name in HEADERS_READ:
            with open(os.path.join(directory, name), encoding="utf-8") as header:
                text = header.read()
            for constant, value in re.findall(r"\b(VEXLO_[A-Z0-9_]+) = (0x[0-9A-Fa-f]+|\d+)", text):
                self.constants[constant] = int(value, 0)
            self.raw_widths.update(int(w) for w in re.findall(r"typedef struct VexloSignal(\d+)", text))
        missing = [c for c in list(OBJECT_KINDS.values()) + list(DATA_SIZES) if c not in self.constants]
        if missing or not self.raw_widths:
            raise CatalogueError("the public headers define no %s"
                                 % ", ".join(missing or ["VexloSignal slot types"]))

    def object_kind(self, kind):
        return self.constants[OBJECT_KINDS[kind]]

    def data_size_constant(self, capacity):
        """The constant whose value is capacity, or None."""
        return next((c for c in DATA_SIZES if self.constants[c] == capacity), None)


class Entry:
    def __init__(self, facts, kind, name, position, signal_count=0, capacity=0, widths=(),
                 bus="CAN", line=0):
        self.kind = kind                      # "network", "message", "object", "transmit", "job"
        self.kind_constant = OBJECT_KINDS[kind]
        self.object_kind = facts.object_kind(kind)
        self.name = name
        self.position = position              # within its kind, from 0
        self.identifier = identifier_of(name)
        self.signal_count = signal_count
        self.capacity = capacity
        self.capacity_constant = facts.data_size_constant(capacity)
        self.widths = tuple(widths)
        self.bus = bus                        # networks: one of BUS_KINDS
        self.line = line                      # where the catalogue defines it
        # Database messages of a catalogue written from a database: the network and the message
        # as a project database file holds them (docs/project-database.md), signals in slot order.
        # None for the messages whose layout the host invents.
        self.network = None
        self.frame = None


class Catalogue:
    def __init__(self, entries, totals):
        self.entries = entries                # in catalogue order
        self.totals = totals                  # what the catalogue says its entries add up to


def identifier_of(name):
    """Every character other than an ASCII letter, digit or underscore becomes one underscore."""
    return re.sub(r"[^A-Za-z0-9_]", "_", name)


def object_name(message_name, network_name):
    """The name under which a host offers a database message of a network, and a catalogue binds
    it."""
    return "DB_%s_%s" % (message_name, identifier_of(network_name))


def slot_width(length):
    """The raw value slot of a signal of `length` bits: 8, 16, 32 or 64 bits."""
    width = 8
    while width < length:
        width *= 2
    return width


def record_capacity(length):
    """The data bytes of the record of a message of `length` bytes."""
    return 16 if length <= 16 else 4096


# --- Frame and signal lines ---------------------------------------------------------------------

# A quoted text of a catalogue line: JSON's string syntax.
QUOTED = r'"(?:[^"\\]|\\.)*"'
NUMBER = r"[-+]?\d+(?:\.\d*)?(?:[eE][-+]?\d+)?"
SIGNAL_LAYOUT = re.compile(r"(\d+)\|(\d+)@([01])([-+]) \((%s),(%s)\) \[(%s)?\|(%s)?\] (%s)\Z"
                    % (NUMBER, NUMBER, NUMBER, NUMBER, QUOTED))
FRAME_LENGTH = re.compile(r"(\d+) bytes?\Z")
HEX_IDENTIFIER = re.compile(r"0x[0-9A-Fa-f]+\Z")
RANGE = re.compile(r"(-?\d+)(?:\.\.(-?\d+))?\Z")
VALUE_NAME = re.compile(r"\s*(-?\d+) (%s)" % QUOTED)
DIAGNOSTIC_ROLES = ("request", "response")


def split_fields(line):
    """The fields of a line, separated by " | " outside quoted texts."""
    fields, start, quoted, at = [], 0, False, 0
    while at < len(line):
        c = line[at]
        if quoted and c == "\\":
            at += 2
            continue
        if c == '"':
            quoted = not quoted
        elif not quoted and line.startswith(" | ", at):
            fields.append(line[start:at].strip())
            start = at = at + 3
            continue
        at += 1
    fields.append(line[start:].strip())
    return fields


def unquoted(text):
    return json.loads(text)


def parse_frame(fields, where):
    """The message of a frame line: network | message | identifier | length | options."""
    if len(fields) < 5:
        raise CatalogueError("%s: a frame has network, message name, identifier and length"
                             % where)
    network, name, identifier, length = fields[1:5]
    if not HEX_IDENTIFIER.match(identifier):
        raise CatalogueError("%s: the identifier is hexadecimal, 0x..., not %r" % (where, identifier))
    found = FRAME_LENGTH.match(length)
    if not found:
        raise CatalogueError("%s: the length is '<n> bytes', not %r" % (where, length))
    message = {"name": name, "id": int(identifier, 16), "extended": False, "fd": False,
               "length": int(found.group(1)), "cycle_time": 0, "sender": "",
               "extended_multiplexing": False, "diagnostic": None, "signals": []}
    for option in fields[5:]:
        words = option.split()
        if option == "extended":
            message["extended"] = True
        elif option == "CAN FD":
            message["fd"] = True
        elif option == "extended multiplexing":
            message["extended_multiplexing"] = True
        elif words[:1] == ["diagnostic"] and len(words) == 2 and words[1] in DIAGNOSTIC_ROLES:
            message["diagnostic"] = {"role": words[1], "flow_control_id": None}
        elif words[:2] == ["flow", "control"] and len(words) == 3 and \
                HEX_IDENTIFIER.match(words[2]) and message["diagnostic"]:
            message["diagnostic"]["flow_control_id"] = int(words[2], 16)
        else:
            raise CatalogueError("%s: unknown frame option %r (extended, CAN FD, extended "
                                 "multiplexing, diagnostic request or response, then flow control "
                                 "0x...)" % (where, option))
    limit = 0x1FFFFFFF if message["extended"] else 0x7FF
    if message["id"] > limit:
        raise CatalogueError("%s: identifier %s is beyond %d bits"
                             % (where, identifier, 29 if message["extended"] else 11))
    if not 0 <= message["length"] <= (64 if message["fd"] else 8):
        raise CatalogueError("%s: %d bytes, more than the frame carries" % (where, message["length"]))
    return network, message


def parse_signal(fields, where):
    """The signal of a signal line: name | layout | options, as a project database holds it."""
    if len(fields) < 3 or not fields[1]:
        raise CatalogueError("%s: a signal has a name and a layout" % where)
    layout = SIGNAL_LAYOUT.match(fields[2])
    if not layout:
        raise CatalogueError('%s: the layout is START|LENGTH@ORDER+/- (FACTOR,OFFSET) [MIN|MAX] '
                             '"UNIT", not %r' % (where, fields[2]))
    start, length, order, sign, factor, offset, minimum, maximum, unit = layout.groups()
    signal = {"name": fields[1], "start_bit": int(start), "length": int(length),
              "byte_order": "intel" if order == "1" else "motorola", "signed": sign == "-",
              "float": False, "factor": factor, "offset": offset, "minimum": minimum,
              "maximum": maximum, "unit": unquoted(unit), "values": [], "is_multiplexer": False,
              "multiplexer": None, "multiplexer_values": []}
    if not 1 <= signal["length"] <= 64:
        raise CatalogueError("%s: %d bits, expected 1 to 64" % (where, signal["length"]))
    for option in fields[3:]:
        if option == "float":
            signal["float"] = True
        elif option == "multiplexer":
            signal["is_multiplexer"] = True
        elif option.startswith("multiplexed by "):
            muxer, _, ranges = option[len("multiplexed by "):].partition(" ")
            found = [RANGE.match(r.strip()) for r in ranges.split(",")]
            if not muxer or not all(found):
                raise CatalogueError("%s: 'multiplexed by SIGNAL LOWEST..HIGHEST, ...', not %r"
                                     % (where, option))
            signal["multiplexer"] = muxer
            signal["multiplexer_values"] = [[int(f.group(1)), int(f.group(2) or f.group(1))]
                                            for f in found]
        elif option.startswith("values "):
            text = option[len("values "):]
            at = 0
            while at < len(text):
                found = VALUE_NAME.match(text, at)
                if not found:
                    raise CatalogueError('%s: values are RAW "NAME" ..., not %r' % (where, text))
                signal["values"].append([int(found.group(1)), unquoted(found.group(2))])
                at = found.end()
        else:
            raise CatalogueError("%s: unknown signal option %r (float, multiplexer, multiplexed "
                                 "by ..., values ...)" % (where, option))
    if signal["float"] and signal["length"] not in (32, 64):
        raise CatalogueError("%s: a float signal has 32 or 64 bits" % where)
    return signal


def parse_catalogue(path, facts=None):
    with open(path, encoding="utf-8") as source:
        return parse_catalogue_lines(source, path, facts)


def parse_catalogue_lines(lines, path="catalogue", facts=None):
    facts = facts or PublicFacts()
    entries = []
    totals = {}
    positions = {kind: 0 for kind in OBJECT_KINDS}
    described = None  # the message line that frame and signal lines may follow
    for number, line in enumerate(lines, 1):
        line = line.rstrip("\n")
        if not line.strip() or line.lstrip().startswith("#"):
            continue
        fields = [field.strip() for field in line.split(" | ")]
        kind = fields[0]
        where = "%s:%d" % (path, number)
        if kind in ("frame", "signal"):
            add_description(described, kind, split_fields(line), where)
            continue
        finish_description(described, path)
        described = None
        if kind == "total":
            if len(fields) != 3 or fields[1] not in TOTALS:
                raise CatalogueError("%s: a total is one of %s and a number"
                                     % (where, ", ".join(TOTALS)))
            totals[fields[1]] = int(fields[2])
            continue
        if kind not in OBJECT_KINDS:
            raise CatalogueError("%s: unknown kind %r" % (where, kind))
        if kind == "message":
            if len(fields) != 5:
                raise CatalogueError("%s: a message needs name, signals, bytes, widths" % where)
            name, signals, capacity, widths = fields[1], int(fields[2]), int(fields[3]), fields[4]
            widths = () if widths == "none" else tuple(int(w) for w in widths.split(","))
            if signals != len(widths):
                raise CatalogueError("%s: %d signals but %d widths" % (where, signals, len(widths)))
            if facts.data_size_constant(capacity) is None:
                raise CatalogueError("%s: data bytes must be %s" % (where, " or ".join(
                    str(facts.constants[c]) for c in DATA_SIZES)))
            if any(w not in facts.raw_widths for w in widths):
                raise CatalogueError("%s: raw widths must be %s" % (where, ", ".join(
                    str(w) for w in sorted(facts.raw_widths))))
            entry = Entry(facts, kind, name, positions[kind], signals, capacity, widths,
                          line=number)
            described = entry
        elif kind == "network":
            if len(fields) not in (2, 3) or (len(fields) == 3 and fields[2] not in BUS_KINDS):
                raise CatalogueError("%s: a network has a name and may name its bus, %s"
                                     % (where, " or ".join(BUS_KINDS)))
            bus = fields[2] if len(fields) == 3 else "CAN"
            entry = Entry(facts, kind, fields[1], positions[kind], bus=bus, line=number)
        else:
            if len(fields) != 2:
                raise CatalogueError("%s: a %s has a name only" % (where, kind))
            long_size = facts.constants["VEXLO_LONG_DATA_SIZE"]
            capacity = long_size if kind in ("object", "transmit") else 0
            entry = Entry(facts, kind, fields[1], positions[kind], 0, capacity, line=number)
        prefix = NAME_PREFIXES.get(kind)
        if prefix and not entry.name.startswith(prefix):
            raise CatalogueError("%s: a %s name begins %s" % (where, kind, prefix))
        if kind in ("message", "object", "transmit") and entry.identifier != entry.name:
            raise CatalogueError("%s: a message name must already be an identifier" % where)
        positions[kind] += 1
        entries.append(entry)
    finish_description(described, path)
    return Catalogue(entries, totals)


def add_description(message, kind, fields, where):
    """A frame line, or one of the signal lines after it, of the message line above."""
    if message is None:
        raise CatalogueError("%s: a %s line follows a message line" % (where, kind))
    if kind == "frame":
        if message.frame is not None:
            raise CatalogueError("%s: message %s has a frame line already" % (where, message.name))
        message.network, message.frame = parse_frame(fields, where)
        return
    if message.frame is None:
        raise CatalogueError("%s: the signal lines of %s follow its frame line"
                             % (where, message.name))
    signals = message.frame["signals"]
    if len(signals) == message.signal_count:
        raise CatalogueError("%s: message %s has %d signals, and this is one more"
                             % (where, message.name, message.signal_count))
    signal = parse_signal(fields, where)
    slot = len(signals)
    if slot_width(signal["length"]) != message.widths[slot]:
        raise CatalogueError("%s: signal %s of %d bits takes a %d-bit slot, but the message line "
                             "gives slot %d %d bits" % (where, signal["name"], signal["length"],
                                                        slot_width(signal["length"]), slot,
                                                        message.widths[slot]))
    signals.append(signal)


def finish_description(message, path):
    """A described message has all its signals, and the record that its length needs."""
    if message is None or message.frame is None:
        return
    where = "%s:%d" % (path, message.line)
    frame = message.frame
    if len(frame["signals"]) != message.signal_count:
        raise CatalogueError("%s: message %s has %d signals, but %d signal lines follow it"
                             % (where, message.name, message.signal_count, len(frame["signals"])))
    if record_capacity(frame["length"]) != message.capacity:
        raise CatalogueError("%s: message %s of %d bytes has a record of %d data bytes, not %d"
                             % (where, message.name, frame["length"],
                                record_capacity(frame["length"]), message.capacity))
    names = [s["name"] for s in frame["signals"]]
    for signal in frame["signals"]:
        muxer = signal["multiplexer"]
        if muxer is not None and not any(s["name"] == muxer and s["is_multiplexer"]
                                          for s in frame["signals"]):
            raise CatalogueError("%s: signal %s of %s is multiplexed by %s, which is no "
                                 "multiplexer of the message" % (where, signal["name"],
                                                                 message.name, muxer))
    if len(set(names)) != len(names):
        raise CatalogueError("%s: message %s has two signals of one name" % (where, message.name))


def catalogue_totals(entries):
    messages = [e for e in entries if e.kind == "message"]
    return {
        "networks": sum(e.kind == "network" for e in entries),
        "database messages": len(messages),
        "messages with signals": sum(e.signal_count > 0 for e in messages),
        "signals": sum(e.signal_count for e in messages),
        "16-byte messages": sum(e.capacity_constant == "VEXLO_SHORT_DATA_SIZE" for e in messages),
        "4096-byte messages": sum(e.capacity_constant == "VEXLO_LONG_DATA_SIZE" for e in messages),
        "message objects": sum(e.kind == "object" for e in entries),
        "transmit messages": sum(e.kind == "transmit" for e in entries),
        "diagnostic jobs": sum(e.kind == "job" for e in entries),
        "longest name": max(len(e.name.encode("utf-16-le")) // 2 for e in entries),
    }


def check_catalogue(catalogue):
    entries = catalogue.entries
    undeclared = [key for key in TOTALS if key not in catalogue.totals]
    if undeclared:
        raise CatalogueError("the catalogue declares no total of " + ", ".join(undeclared))
    totals = catalogue_totals(entries)
    wrong = ["%s: %d, expected %d" % (key, totals[key], value)
             for key, value in catalogue.totals.items() if totals[key] != value]
    if wrong:
        raise CatalogueError("the entries differ from the catalogue's totals: " + "; ".join(wrong))
    order = [list(OBJECT_KINDS).index(e.kind) for e in entries]
    if order != sorted(order):
        raise CatalogueError("entries must run networks, messages, MG_, TX_, jobs")
    seen = {}
    for e in entries:
        if e.identifier in seen:
            raise CatalogueError("%r and %r map to the identifier %s"
                                 % (seen[e.identifier], e.name, e.identifier))
        seen[e.identifier] = e.name
    networks = {e.name for e in entries if e.kind == "network"}
    for e in entries:
        if e.frame is None:
            continue
        if e.network not in networks:
            raise CatalogueError("catalogue line %d: message %s is on network '%s', which the "
                                 "catalogue does not name" % (e.line, e.name, e.network))
        offered = object_name(e.frame["name"], e.network)
        if offered != e.name:
            raise CatalogueError("catalogue line %d: message %s of network '%s' is offered as %s, "
                                 "not %s" % (e.line, e.frame["name"], e.network, offered, e.name))
    symbols = collections.Counter(symbol for e in entries for symbol in symbols_of(e))
    duplicates = sorted(s for s, count in symbols.items() if count > 1)
    if duplicates:
        raise CatalogueError("generated names collide: " + ", ".join(duplicates))


# --- What each kind of entry gets -------------------------------------------------------------

# Suffix, result, arguments after the record (or all arguments), hand-written call.
JOB_ACCESSORS = [
    ("_GetInt36", "int32_t", "jobGetInt(VEXLO_JOB_GET_INT_36, %s)"),
    ("_GetInt37", "int32_t", "jobGetInt(VEXLO_JOB_GET_INT_37, %s)"),
    ("_GetInt38", "int32_t", "jobGetInt(VEXLO_JOB_GET_INT_38, %s)"),
    ("_GetInt39", "int32_t", "jobGetInt(VEXLO_JOB_GET_INT_39, %s)"),
    ("_GetDouble40", "double", "jobGetDouble(VEXLO_JOB_GET_DOUBLE_40, %s)"),
    ("_GetInt41", "int32_t", "jobGetInt(VEXLO_JOB_GET_INT_41, %s)"),
    ("_GetInt42", "int32_t", "jobGetInt(VEXLO_JOB_GET_INT_42, %s)"),
    ("_GetInt43", "int32_t", "jobGetInt(VEXLO_JOB_GET_INT_43, %s)"),
    ("_Request44", "int32_t", "requestWithoutBuffer(VEXLO_JOB_REQUEST_44, %s)"),
    ("_Request45", "int32_t", "requestWithoutBuffer(VEXLO_JOB_REQUEST_45, %s)"),
    ("_Request46", "int32_t", "requestWithoutBuffer(VEXLO_JOB_REQUEST_46, %s)"),
]

# (suffix, result, parameters, body) of a database message with signals, in their documented order.
# $R is the record type, $I the index variable, $W the raw-width array.
SIGNAL_MESSAGE_ACCESSORS = [
    ("_Init", "void", "$R* record", "dbMessageInit($I, $W, record);"),
    ("_GetRawValues", "void", "const $R* record, uint64_t* values",
     "dbMessageGetRawValues($W, record, values);"),
    ("_GetPhysicalValues", "void", "const $R* record, double* values",
     "dbMessageGetPhysicalValues($W, record, values);"),
    ("_Transmit", "int32_t", "$R* record", "return dbMessageTransmit($I, $W, record);"),
    ("_TransmitRaw", "int32_t", "$R* record", "return dbMessageTransmitRaw($I, $W, record);"),
    ("_UpdateBytesFromRaw", "int32_t", "$R* record",
     "return dbMessageUpdateBytesFromRaw($I, $W, record);"),
    ("_UpdateBytesFromPhysical", "int32_t", "$R* record",
     "return dbMessageUpdateBytesFromPhysical($I, $W, record);"),
]
PLAIN_MESSAGE_ACCESSORS = [
    ("_Init", "void", "$R* record", "dbMessageInit($I, record);"),
    ("_Transmit", "int32_t", "$R* record", "return dbMessageTransmit($I, record);"),
    ("_TransmitRaw", "int32_t", "$R* record", "return dbMessageTransmitRaw($I, record);"),
]
# $K is the message kind of the object.
LONG_OBJECT_ACCESSORS = [
    ("_Init", "void", "$R* record", "longObjectInit($K, $I, record);"),
    ("_Transmit", "int32_t", "$R* record", "return longObjectTransmit($K, $I, record);"),
    ("_TransmitRaw", "int32_t", "$R* record", "return longObjectTransmitRaw($K, $I, record);"),
]
TRANSMIT_ONLY_ACCESSORS = [
    ("_TransmitDefaultBytes", "int32_t", "void", "return transmitDefaultBytes($I);"),
]
NETWORK_ACCESSORS = [
    ("_Request16", "int32_t", "void", "return requestWithoutBuffer(VEXLO_NETWORK_REQUEST_16, $I);"),
    ("_Request21", "int32_t", "void* pointer",
     "return requestWithPointer(VEXLO_NETWORK_REQUEST_21, $I, pointer);"),
]
MESSAGE_KINDS = {"object": "VEXLO_MESSAGE_OBJECT", "transmit": "VEXLO_MESSAGE_TRANSMIT"}


def accessors_of(entry):
    """(name, result, parameters, body) of every accessor of one entry, in their documented order."""
    if entry.kind == "message":
        table = SIGNAL_MESSAGE_ACCESSORS if entry.signal_count else PLAIN_MESSAGE_ACCESSORS
    elif entry.kind == "object":
        table = LONG_OBJECT_ACCESSORS
    elif entry.kind == "transmit":
        table = LONG_OBJECT_ACCESSORS[:2] + TRANSMIT_ONLY_ACCESSORS + LONG_OBJECT_ACCESSORS[2:]
    elif entry.kind == "job":
        table = [(suffix, result, "void", "return " + call % "$I" + ";")
                 for suffix, result, call in JOB_ACCESSORS]
    else:
        table = NETWORK_ACCESSORS
    names = {"R": entry.identifier, "I": index_variable(entry), "W": widths_constant(entry),
             "K": MESSAGE_KINDS.get(entry.kind, "")}
    return [(entry.identifier + suffix, result, Template(parameters).substitute(names),
             Template(body).substitute(names))
            for suffix, result, parameters, body in table]


def index_variable(entry):
    return entry.identifier + "_Index"


def widths_constant(entry):
    return "k" + entry.identifier + "_Widths"


def has_record(entry):
    return entry.kind in ("message", "object", "transmit")


def symbols_of(entry):
    symbols = [index_variable(entry)] + [name for name, _, _, _ in accessors_of(entry)]
    if has_record(entry):
        symbols.append(entry.identifier)
    symbols += [name for name, _, _ in message_constants(entry)]
    return symbols


# --- Names of signals and values ----------------------------------------------------------------
#
# Slot i of a described message keeps its name Signal<i> and takes its signal's name as a second
# one, made an identifier (identifier_of). Where that identifier cannot serve, the second name is
# Signal<i>_<identifier>: when it is empty or begins with a digit or an underscore; is a C or C++
# keyword, or a macro of the usual system headers that a bare word would meet; names a field of the
# record, a slot type or the record itself; has the form Signal<n> or Signal<n>_...; or when
# another signal of the message makes the same identifier (all of them then take the slot prefix).
# A signal named Signal<i> in slot i keeps that one name. No two names of a record are the same.
#
# A value name of a signal's value table is the constant <record>_<second name>_<value name made an
# identifier>; when the value name makes an identifier without a letter or digit, or one that
# another value of the signal makes too, the constant is <record>_<second name>_Value<raw>
# (ValueMinus<n> for a raw value below 0). Every message offers <record>_Id and <record>_Flags.
# Constants that collide across the catalogue are refused with their names.

C_AND_CPP_KEYWORDS = frozenset("""
    auto break case char const continue default do double else enum extern float for goto if
    inline int long register restrict return short signed sizeof static struct switch typedef
    union unsigned void volatile while alignas alignof and and_eq asm bitand bitor bool catch
    char8_t char16_t char32_t class compl concept consteval constexpr constinit const_cast
    co_await co_return co_yield decltype delete dynamic_cast explicit export false friend mutable
    namespace new noexcept not not_eq nullptr operator or or_eq private protected public
    reinterpret_cast requires static_assert static_cast template this thread_local throw true try
    typeid typename using virtual wchar_t xor xor_eq""".split())
# Object-like macros of the C library and windows.h that turn a member of that name into something
# else.
COMMON_MACROS = frozenset("""
    NULL EOF TRUE FALSE errno stdin stdout stderr ERROR DELETE IN OUT OPTIONAL CONST VOID FAR NEAR
    PASCAL CALLBACK WINAPI interface small hyper TRANSPARENT OPAQUE ABSOLUTE RELATIVE""".split())
RECORD_FIELDS = frozenset("""
    Network Id HostValue64 HostValue32 DataLength Flags Data DataShadow HostBlock HostExtra
    VexloSignal8 VexloSignal16 VexloSignal32 VexloSignal64""".split())
POSITIONAL_NAME = re.compile(r"Signal\d+(_|\Z)")


def slot_name(slot):
    return "Signal%d" % slot


def signal_members(entry):
    """The second name of each slot of a described message, or None where it keeps only its own."""
    if entry.frame is None:
        return [None] * entry.signal_count
    identifiers = [identifier_of(s["name"]) for s in entry.frame["signals"]]
    shared = collections.Counter(identifiers)
    members = []
    for slot, identifier in enumerate(identifiers):
        if identifier == slot_name(slot):
            members.append(None)
        elif (not identifier or identifier[0].isdigit() or identifier[0] == "_" or
              identifier in C_AND_CPP_KEYWORDS or identifier in COMMON_MACROS or
              identifier in RECORD_FIELDS or identifier == entry.identifier or
              POSITIONAL_NAME.match(identifier) or shared[identifier] > 1):
            members.append("%s_%s" % (slot_name(slot), identifier))
        else:
            members.append(identifier)
    return members


def value_constants(entry):
    """(constant, raw value, slot, value name) of every value name of a described message."""
    constants = []
    for slot, (signal, member) in enumerate(zip(entry.frame["signals"], signal_members(entry))):
        prefix = "%s_%s_" % (entry.identifier, member or slot_name(slot))
        identifiers = [identifier_of(text) for _, text in signal["values"]]
        shared = collections.Counter(identifiers)
        for (raw, text), identifier in zip(signal["values"], identifiers):
            if shared[identifier] > 1 or not re.search("[A-Za-z0-9]", identifier):
                identifier = "Value%s%d" % ("Minus" if raw < 0 else "", abs(raw))
            constants.append((prefix + identifier, raw, slot, text))
    return constants


def message_constants(entry):
    """(constant, value as C text, comment) of a described message: its identifier, its flags
    and its value names."""
    if entry.frame is None:
        return []
    frame = entry.frame
    flags = [name for name, present in (("VEXLO_FLAG_EXTENDED_ID", frame["extended"]),
                                        ("VEXLO_FLAG_LONG_FORMAT", frame["fd"])) if present]
    constants = [
        (entry.identifier + "_Id", "0x%X" % frame["id"],
         "%s identifier" % ("29-bit" if frame["extended"] else "11-bit")),
        (entry.identifier + "_Flags", " | ".join(flags) or "0",
         "the flags that its records carry"),
    ]
    signals = frame["signals"]
    for name, raw, slot, text in value_constants(entry):
        constants.append((name, str(raw), '%s: "%s"' % (signals[slot]["name"], text)))
    return constants


# --- Named templates --------------------------------------------------------------------------

BANNER = Template("""\
$open Generated by database/generate_catalogue.py from $catalogue. Do not edit:
$cont change the catalogue or the generator, and the build regenerates this file.$close
""")

ENTRIES_INC = Template("""\
$banner
/* Every catalogue entry, in catalogue order, one line each:
 *   VEXLO_CATALOGUE_ENTRY(kind, position, identifier, "name", signalCount, dataCapacity, (widths))
 * kind: the value of the entry's VEXLO_OBJECT_* constant (vexlo/host_table.h), as a number so
 *   that an X-macro can paste it into a name;
 * position: the entry's place within its kind, the initial value of its ObjectIndex variable;
 * identifier: the C identifier, without the _Index suffix of the variable;
 * signalCount, dataCapacity: 0, 0 for networks and jobs, 0, VEXLO_LONG_DATA_SIZE for MG_ and TX_;
 * widths: the raw value widths in bits, signal 0 first, () when there are none.
 * Define VEXLO_CATALOGUE_ENTRY before including this file (and #undef it after, if you like). Plain
 * macro calls only, so that host programs that do not link the module may include it too. */
#ifndef VEXLO_CATALOGUE_ENTRY
#error "define VEXLO_CATALOGUE_ENTRY(kind, position, identifier, name, signalCount, dataCapacity, widths) first"
#endif

$lines
""")

NETWORKS_INC = Template("""\
$banner
/* The project's networks, in catalogue order, one line each:
 *   VEXLO_CATALOGUE_NETWORK(position, "name", canFd)
 * canFd: 1 for a CAN FD network (frames of up to 64 bytes), 0 for classic CAN (up to 8).
 * Define VEXLO_CATALOGUE_NETWORK before including this file. Plain macro calls only. */
#ifndef VEXLO_CATALOGUE_NETWORK
#error "define VEXLO_CATALOGUE_NETWORK(position, name, canFd) first"
#endif

$lines
""")

NETWORK_LINE = Template('VEXLO_CATALOGUE_NETWORK($position, "$name", $fd)')

DATABASE_INC = Template("""\
$banner
/* The database messages that the catalogue describes (those with frame and signal lines), as a
 * project database file holds them (docs/project-database.md): one C string, empty when the
 * catalogue describes none. Hosts read it as they read a file given to them:
 *   static const char kDescription[] =
 *   #include "vexlo/catalogue_database.inc"
 *   ; */
$text
""")

ENTRY_LINE = Template(
    'VEXLO_CATALOGUE_ENTRY($kind, $position, $identifier, "$name", $signals, $capacity, ($widths))')

PUBLIC_HEADER = Template("""\
$banner
/* The catalogue objects of this module: included by vexlo/catalogue.h, which defines the signal
 * slot types. Usable from C and C++. */
#ifndef VEXLO_CATALOGUE_OBJECTS_H
#define VEXLO_CATALOGUE_OBJECTS_H

#include "vexlo/abi.h"

VEXLO_EXTERN_C_BEGIN

/* --- ObjectIndex variables ---
 * One per entry, holding its position until the binding at initialisation writes the host's
 * index. Host entries receive the low 16 bits. Written only by the binding. */
$variables

/* --- Records ---
 * Each begins with the fields of MessageRecord (16 data bytes) or LongMessageRecord (4096), in
 * their order and layout (vexlo/records.h says who writes each); then HostBlock and HostExtra,
 * which the host writes at _Init; then, for a database message with signals, one slot per signal,
 * Signal0 first, which a described message's record names after its signal as well. The caller
 * owns the record. */
$records
/* --- Database messages ---
 * _Init first: the host writes the record's fields and slots (in userMessage, it loads what the
 * host stored from the frame just received). _GetRawValues / _GetPhysicalValues fill an array of
 * N values, in slot order. _Transmit and _TransmitRaw send the slots' physical (raw) values and
 * return the host's result; edited bytes win: when user logic changed Data, the bytes are handed
 * over and the record is loaded again first, so that values set in the slots are lost
 * (vexlo/catalogue.h). _UpdateBytesFrom... encode the slots into Data and return 1 when the host
 * encoded. */
$messages
/* --- Message object and transmit message --- */
$objects
/* --- Diagnostic jobs: codes 36 to 46 --- */
$jobs
/* --- Networks: code 16 without buffer, code 21 with the caller's pointer --- */
$networks
VEXLO_EXTERN_C_END

#endif
""")

VARIABLE_DECLARATION = Template("extern ObjectIndex $variable; /* $what $position: $name */")

RECORD = Template("""\
/* $what $position: $name; $shape.$frame */
typedef struct $identifier {
  VEXLO_MESSAGE_FIELDS($capacity_constant)
  VEXLO_RECORD_ALIGN uint8_t HostBlock[VEXLO_HOST_BLOCK_SIZE];
  uint8_t HostExtra[VEXLO_HOST_EXTRA_SIZE];
$slots} $identifier;
$constants""")

FRAME_COMMENT = Template("\n * $message on $network: identifier 0x$id ($bits), $length$more")

SLOT = Template("  VexloSignal$width Signal$number;\n")

SLOT_COMMENT = Template("  /* $comment */\n")

NAMED_SLOT = Template("  union { VexloSignal$width Signal$number; VexloSignal$width $member; };\n")

# A constant that an int holds is an enumerator; a wider one (a 64-bit signal's value) a macro.
CONSTANTS = Template("enum {\n$enumerators};\n$macros")

ENUMERATOR = Template("  $name = $value, /* $comment */\n")

WIDE_CONSTANT = Template("#define $name $value /* $comment */\n")

DECLARATION = Template("$result $name($parameters);")

DEFINITION = Template("$result $name($parameters) { $body }")

OBJECTS_SOURCE = Template("""\
$banner
// The ObjectIndex variables, the binding table and the layout of every record.
#include <cstddef>

#include "database/binding_table.h"
#include "vexlo/catalogue.h"
#include "vexlo/host_table.h"
#include "vexlo/records.h"

// Every variable starts at its entry's position within its kind.
$variables

namespace vexlo {

// The entries in catalogue order, as the binding hands them to hostFindObject.
const CatalogueBinding kCatalogueBindings[] = {
$bindings
};
const size_t kCatalogueBindingCount = sizeof kCatalogueBindings / sizeof kCatalogueBindings[0];

}  // namespace vexlo

// Where the host finds the parts of a record, the same on every target (win32 included): HostBlock
// right after the message fields and their padding, the slots right after HostExtra, and nothing
// after the slots. The message fields themselves are the same as MessageRecord's by construction.
#define VEXLO_ASSERT_RECORD_LAYOUT(Record, Message, signals)                                       \\
  static_assert(offsetof(Record, HostBlock) == sizeof(Message), #Record);                          \\
  static_assert(sizeof(Record) == sizeof(Message) + VEXLO_HOST_BLOCK_SIZE +                        \\
                                     VEXLO_HOST_EXTRA_SIZE + (signals) * VEXLO_SIGNAL_SLOT_SIZE,   \\
                #Record)
#define VEXLO_ASSERT_FIRST_SLOT(Record, Message)                                                   \\
  static_assert(offsetof(Record, Signal0) ==                                                       \\
                    sizeof(Message) + VEXLO_HOST_BLOCK_SIZE + VEXLO_HOST_EXTRA_SIZE,               \\
                #Record)
// A signal's name is the other name of its slot: the same place, the same type.
#define VEXLO_ASSERT_SLOT_NAME(Record, member, slot)                                               \\
  static_assert(offsetof(Record, member) == offsetof(Record, Signal##slot) &&                      \\
                    sizeof(Record::member) == VEXLO_SIGNAL_SLOT_SIZE,                              \\
                #Record "." #member)
$layouts
#undef VEXLO_ASSERT_RECORD_LAYOUT
#undef VEXLO_ASSERT_FIRST_SLOT
#undef VEXLO_ASSERT_SLOT_NAME
""")

LAYOUT = Template("VEXLO_ASSERT_RECORD_LAYOUT($identifier, $message, $signals);\n")

SLOT_NAME_LAYOUT = Template("VEXLO_ASSERT_SLOT_NAME($identifier, $member, $slot);\n")

FIRST_SLOT_LAYOUT = Template("VEXLO_ASSERT_FIRST_SLOT($identifier, $message);\n")

ACCESSORS_SOURCE = Template("""\
$banner
// $what
// Each is one line into the code written once in $implementation.
#include "$implementation"
#include "vexlo/catalogue.h"

using namespace vexlo;

$definitions
""")

WIDTHS = Template("static const uint8_t $constant[$count] = {$widths};")

WHAT = {"network": "Network", "message": "Database message", "object": "Message object",
        "transmit": "Transmit message", "job": "Diagnostic job"}


# --- Small functions that fill them -----------------------------------------------------------

# The catalogue that the banners name: its path within the tree, or its file name.
CATALOGUE_NAME = "database/catalogue.txt"


def banner(style):
    if style == "c":
        return BANNER.substitute(open="/*", cont=" *", close=" */",
                                 catalogue=CATALOGUE_NAME).rstrip("\n")
    return BANNER.substitute(open="//", cont="//", close="", catalogue=CATALOGUE_NAME).rstrip("\n")


def c_string(name):
    return name.replace("\\", "\\\\").replace('"', '\\"')


def render_entry_line(entry):
    return ENTRY_LINE.substitute(
        kind=entry.object_kind, position=entry.position, identifier=entry.identifier,
        name=c_string(entry.name), signals=entry.signal_count, capacity=entry.capacity,
        widths=", ".join(str(w) for w in entry.widths))


def render_networks_inc(entries):
    lines = [NETWORK_LINE.substitute(position=e.position, name=c_string(e.name),
                                     fd=int(e.bus == "CAN FD"))
             for e in group(entries, "network")]
    return NETWORKS_INC.substitute(banner=banner("c"), lines="\n".join(lines))


def catalogue_database(entries):
    """The project database of the described messages, by network in catalogue order; None when
    the catalogue describes none."""
    described = [e for e in entries if e.frame is not None]
    if not described:
        return None
    networks = [{"name": n.name, "database_name": "", "source": CATALOGUE_NAME,
                 "messages": [e.frame for e in described if e.network == n.name]}
                for n in group(entries, "network")]
    return {"format": "vexlo-project-database", "version": 1,
            "networks": [n for n in networks if n["messages"]]}


def render_database_inc(entries):
    database = catalogue_database(entries)
    if database is None:
        return DATABASE_INC.substitute(banner=banner("c"), text='""')
    # ASCII only, so that the string means the same whatever the compiler's source character set;
    # in pieces of a line each, cut before they are escaped; "?" escaped, so that no two of them
    # make a trigraph.
    text = json.dumps(database, ensure_ascii=True, separators=(",", ":"))
    pieces = [text[at:at + 90] for at in range(0, len(text), 90)]
    return DATABASE_INC.substitute(banner=banner("c"), text="\n".join(
        '"%s"' % c_string(piece).replace("?", "\\?") for piece in pieces))


def render_entries_inc(entries):
    return ENTRIES_INC.substitute(banner=banner("c"),
                                  lines="\n".join(render_entry_line(e) for e in entries))


def comment_name(entry):
    # Names hold no "*/", but keep the comment safe whatever the catalogue says.
    return '"%s"' % entry.name.replace("*/", "* /")


def render_variable_declaration(entry):
    return VARIABLE_DECLARATION.substitute(variable=index_variable(entry), what=WHAT[entry.kind],
                                           position=entry.position, name=comment_name(entry))


def record_shape(entry):
    if entry.kind != "message":
        return "%d data bytes, no signals" % entry.capacity
    if not entry.signal_count:
        return "%d data bytes, no signals" % entry.capacity
    return "%d data bytes, %d signal%s of %s bits" % (
        entry.capacity, entry.signal_count, "s" * (entry.signal_count != 1),
        ", ".join(str(w) for w in entry.widths))


def comment_text(text):
    """Text that a C comment can hold whatever it is."""
    return text.replace("*/", "* /").replace("\n", " ")


def signal_comment(signal):
    """What a slot holds: name, unit, scaling, range and where its bits lie."""
    parts = [signal["name"] + ":"]
    if signal["unit"]:
        parts.append('unit "%s",' % signal["unit"])
    parts.append("factor %s, offset %s," % (signal["factor"], signal["offset"]))
    if signal["minimum"] is None and signal["maximum"] is None:
        parts.append("no range;")
    else:
        parts.append("%s to %s;" % (signal["minimum"] if signal["minimum"] is not None else "-",
                                    signal["maximum"] if signal["maximum"] is not None else "-"))
    kind = ("IEEE float" if signal["float"] else "signed" if signal["signed"] else "unsigned")
    parts.append("%d bit%s from bit %d, %s, %s" % (
        signal["length"], "s" * (signal["length"] != 1), signal["start_bit"],
        "Intel" if signal["byte_order"] == "intel" else "Motorola", kind))
    if signal["is_multiplexer"]:
        parts.append("; multiplexer")
    if signal["multiplexer"] is not None:
        parts.append("; when %s is %s" % (signal["multiplexer"], ", ".join(
            str(lo) if lo == hi else "%d..%d" % (lo, hi)
            for lo, hi in signal["multiplexer_values"])))
    return comment_text(" ".join(parts).replace(" ;", ";"))


def render_slots(entry):
    if entry.frame is None:
        return "".join(SLOT.substitute(width=w, number=i) for i, w in enumerate(entry.widths))
    text = ""
    for i, (width, signal, member) in enumerate(zip(entry.widths, entry.frame["signals"],
                                                     signal_members(entry))):
        text += SLOT_COMMENT.substitute(comment=signal_comment(signal))
        if member is None:
            text += SLOT.substitute(width=width, number=i)
        else:
            text += NAMED_SLOT.substitute(width=width, number=i, member=member)
    return text


def render_constants(entry):
    enumerators, macros = "", ""
    for name, value, comment in message_constants(entry):
        number = int(value) if re.match(r"-?\d+\Z", value) else None
        if number is not None and not -2**31 <= number < 2**31:
            value = ("INT64_C(%d)" if number < 2**63 else "UINT64_C(%d)") % number
            macros += WIDE_CONSTANT.substitute(name=name, value=value,
                                               comment=comment_text(comment))
        else:
            enumerators += ENUMERATOR.substitute(name=name, value=value,
                                                 comment=comment_text(comment))
    return CONSTANTS.substitute(enumerators=enumerators, macros=macros) if enumerators else ""


def frame_comment(entry):
    if entry.frame is None:
        return ""
    frame = entry.frame
    more = "".join([", CAN FD" * frame["fd"],
                    ", diagnostic %s" % frame["diagnostic"]["role"] if frame["diagnostic"] else ""])
    return FRAME_COMMENT.substitute(
        message=comment_text(frame["name"]), network=comment_text(entry.network),
        id="%X" % frame["id"], bits="29-bit" if frame["extended"] else "11-bit",
        length="%d byte%s" % (frame["length"], "s" * (frame["length"] != 1)), more=more)


def render_record(entry):
    return RECORD.substitute(what=WHAT[entry.kind], position=entry.position,
                             name=comment_name(entry), shape=record_shape(entry),
                             frame=frame_comment(entry), identifier=entry.identifier,
                             capacity_constant=entry.capacity_constant, slots=render_slots(entry),
                             constants=render_constants(entry))


def render_declarations(entry):
    return "\n".join(DECLARATION.substitute(result=result, name=name, parameters=parameters)
                     for name, result, parameters, _ in accessors_of(entry))


def group(entries, *kinds):
    return [e for e in entries if e.kind in kinds]


def render_public_header(entries):
    return PUBLIC_HEADER.substitute(
        banner=banner("c"),
        variables="\n".join(render_variable_declaration(e) for e in entries),
        records="\n".join(render_record(e) for e in entries if has_record(e)),
        messages="\n".join(render_declarations(e) for e in group(entries, "message")),
        objects="\n".join(render_declarations(e) for e in group(entries, "object", "transmit")),
        jobs="\n".join(render_declarations(e) for e in group(entries, "job")),
        networks="\n".join(render_declarations(e) for e in group(entries, "network")))


def render_binding(entry):
    return '    {%s, VEXLO_W("%s"), &%s},' % (entry.kind_constant, c_string(entry.name),
                                             index_variable(entry))


def render_layout(entry):
    message = ("MessageRecord" if entry.capacity_constant == "VEXLO_SHORT_DATA_SIZE"
               else "LongMessageRecord")
    text = LAYOUT.substitute(identifier=entry.identifier, message=message,
                             signals=entry.signal_count)
    if entry.signal_count:
        text += FIRST_SLOT_LAYOUT.substitute(identifier=entry.identifier, message=message)
    for slot, member in enumerate(signal_members(entry)):
        if member is not None:
            text += SLOT_NAME_LAYOUT.substitute(identifier=entry.identifier, member=member,
                                                slot=slot)
    return text


def render_objects_source(entries):
    return OBJECTS_SOURCE.substitute(
        banner=banner("cpp"),
        variables="\n".join("ObjectIndex %s = %d;" % (index_variable(e), e.position)
                            for e in entries),
        bindings="\n".join(render_binding(e) for e in entries),
        layouts="".join(render_layout(e) for e in entries if has_record(e)))


def render_definitions(entry):
    lines = ["// %s %d: %s" % (WHAT[entry.kind], entry.position, comment_name(entry))]
    if entry.signal_count:
        lines.append(WIDTHS.substitute(constant=widths_constant(entry), count=entry.signal_count,
                                       widths=", ".join(str(w) for w in entry.widths)))
    lines += [DEFINITION.substitute(result=result, name=name, parameters=parameters, body=body)
              for name, result, parameters, body in accessors_of(entry)]
    return "\n".join(lines) + "\n"


def render_accessors_source(entries, what, implementation):
    return ACCESSORS_SOURCE.substitute(
        banner=banner("cpp"), what=what, implementation=implementation,
        definitions="\n".join(render_definitions(e) for e in entries))


def outputs(entries):
    return {
        "include/vexlo/catalogue_entries.inc": render_entries_inc(entries),
        "include/vexlo/catalogue_networks.inc": render_networks_inc(entries),
        "include/vexlo/catalogue_database.inc": render_database_inc(entries),
        "include/vexlo/catalogue_objects.h": render_public_header(entries),
        "database/catalogue_objects.cpp": render_objects_source(entries),
        "database/message_accessors.cpp": render_accessors_source(
            group(entries, "message", "object", "transmit"),
            "The accessors of the database messages, the message object and the "
            "transmit message.",
            "database/message_objects.h"),
        "database/job_network_accessors.cpp": render_accessors_source(
            group(entries, "job", "network"),
            "The accessors of the diagnostic jobs and the networks.",
            "database/value_accessors.h"),
    }


def write_if_changed(path, text):
    try:
        with open(path, encoding="utf-8", newline="\n") as existing:
            if existing.read() == text:
                return
    except FileNotFoundError:
        pass
    os.makedirs(os.path.dirname(path), exist_ok=True)
    temporary = path + ".tmp"
    with open(temporary, "w", encoding="utf-8", newline="\n") as out:
        out.write(text)
    os.replace(temporary, path)


def main(argv):
    if len(argv) != 3:
        sys.stderr.write(__doc__)
        return 2
    global CATALOGUE_NAME
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    relative = os.path.relpath(os.path.abspath(argv[1]), root)
    CATALOGUE_NAME = (os.path.basename(argv[1]) if relative.startswith("..")
                      else relative.replace(os.sep, "/"))
    try:
        catalogue = parse_catalogue(argv[1])
        check_catalogue(catalogue)
    except (CatalogueError, ValueError, OSError) as error:
        sys.stderr.write("generate_catalogue.py: %s\n" % error)
        return 1
    for relative, text in outputs(catalogue.entries).items():
        write_if_changed(os.path.join(argv[2], relative), text)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
