#!/usr/bin/env python3
"""Generates the module's catalogue layer from database/catalogue.txt.

Usage: generate_catalogue.py CATALOGUE OUTPUT_DIR

Writes, below OUTPUT_DIR:
  include/vexlo/catalogue_entries.inc     X-macro list of the entries, for tests and hosts
  include/vexlo/catalogue_networks.inc    X-macro list of the networks and their bus kind, for hosts
  include/vexlo/catalogue_objects.h       ObjectIndex variables, record types, accessor declarations
  database/catalogue_objects.cpp          variables, binding table, record layout assertions
  database/message_accessors.cpp          messages: one-line calls into message_objects.h
  database/job_network_accessors.cpp      jobs, networks: one-line calls into value_accessors.h

The generator is made of named templates (string.Template) filled by small functions, one per
kind of generated text. Host-visible facts (object kinds, data sizes, record parts) appear in the
generated code under their public names; their values are read from include/vexlo, their one home.
A file is rewritten only when its content changes. Python 3 standard library only.
"""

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
                 bus="CAN"):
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


class Catalogue:
    def __init__(self, entries, totals):
        self.entries = entries                # in catalogue order
        self.totals = totals                  # what the catalogue says its entries add up to


def identifier_of(name):
    """Every character other than an ASCII letter, digit or underscore becomes one underscore."""
    return re.sub(r"[^A-Za-z0-9_]", "_", name)


def parse_catalogue(path, facts=None):
    with open(path, encoding="utf-8") as source:
        return parse_catalogue_lines(source, path, facts)


def parse_catalogue_lines(lines, path="catalogue", facts=None):
    facts = facts or PublicFacts()
    entries = []
    totals = {}
    positions = {kind: 0 for kind in OBJECT_KINDS}
    for number, line in enumerate(lines, 1):
        line = line.rstrip("\n")
        if not line.strip() or line.lstrip().startswith("#"):
            continue
        fields = [field.strip() for field in line.split(" | ")]
        kind = fields[0]
        where = "%s:%d" % (path, number)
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
            entry = Entry(facts, kind, name, positions[kind], signals, capacity, widths)
        elif kind == "network":
            if len(fields) not in (2, 3) or (len(fields) == 3 and fields[2] not in BUS_KINDS):
                raise CatalogueError("%s: a network has a name and may name its bus, %s"
                                     % (where, " or ".join(BUS_KINDS)))
            bus = fields[2] if len(fields) == 3 else "CAN"
            entry = Entry(facts, kind, fields[1], positions[kind], bus=bus)
        else:
            if len(fields) != 2:
                raise CatalogueError("%s: a %s has a name only" % (where, kind))
            long_size = facts.constants["VEXLO_LONG_DATA_SIZE"]
            capacity = long_size if kind in ("object", "transmit") else 0
            entry = Entry(facts, kind, fields[1], positions[kind], 0, capacity)
        prefix = NAME_PREFIXES.get(kind)
        if prefix and not entry.name.startswith(prefix):
            raise CatalogueError("%s: a %s name begins %s" % (where, kind, prefix))
        if kind in ("message", "object", "transmit") and entry.identifier != entry.name:
            raise CatalogueError("%s: a message name must already be an identifier" % where)
        positions[kind] += 1
        entries.append(entry)
    return Catalogue(entries, totals)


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
    symbols = [symbol for e in entries for symbol in symbols_of(e)]
    duplicates = sorted({s for s in symbols if symbols.count(s) > 1})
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
    return symbols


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
 * their order and layout; then HostBlock and HostExtra, which the host writes at _Init; then, for a
 * database message with signals, one slot per signal, Signal0 first. The caller owns the record. */
$records
/* --- Database messages ---
 * _Init first; then _GetRawValues / _GetPhysicalValues fill an array of N values, _Transmit and
 * _TransmitRaw return the host's result, _UpdateBytesFrom... return 1 when the host encoded. */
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
/* $what $position: $name; $shape. */
typedef struct $identifier {
  VEXLO_MESSAGE_FIELDS($capacity_constant)
  VEXLO_RECORD_ALIGN uint8_t HostBlock[VEXLO_HOST_BLOCK_SIZE];
  uint8_t HostExtra[VEXLO_HOST_EXTRA_SIZE];
$slots} $identifier;
""")

SLOT = Template("  VexloSignal$width Signal$number;\n")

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
$layouts
#undef VEXLO_ASSERT_RECORD_LAYOUT
#undef VEXLO_ASSERT_FIRST_SLOT
""")

LAYOUT = Template("VEXLO_ASSERT_RECORD_LAYOUT($identifier, $message, $signals);\n")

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
    return "%d data bytes, %d signals of %s bits" % (
        entry.capacity, entry.signal_count, ", ".join(str(w) for w in entry.widths))


def render_record(entry):
    slots = "".join(SLOT.substitute(width=w, number=i) for i, w in enumerate(entry.widths))
    return RECORD.substitute(what=WHAT[entry.kind], position=entry.position,
                             name=comment_name(entry), shape=record_shape(entry),
                             identifier=entry.identifier,
                             capacity_constant=entry.capacity_constant, slots=slots)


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
