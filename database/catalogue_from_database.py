#!/usr/bin/python3
"""Writes a catalogue (the format of database/catalogue.txt) for another project, from its network
databases, so that `cmake --preset <p> -DVEXLO_CATALOGUE=<file>` builds a module whose accessors
are named after that project's messages.

Usage: catalogue_from_database.py -o CATALOGUE.txt [NETWORK=]FILE...

FILE is a project database (.json, from convert_database.py) or any file that canmatrix reads,
converted on the way. The networks are those the files name (a converted FILE without NETWORK=
is "HS CAN"); NETWORK= binds a file's one network to NETWORK. One message entry per database
message, DB_<message>_<network>, with the raw value widths of its signals (8, 16, 32 or 64 bits),
then its frame line and one signal line per signal, which give the module's records their
signals' names and constants and the host the message's layout (database/catalogue.txt's header
describes them); networks and messages in the order of the arguments and the files. A file that convert_database.py
refuses is refused as it refuses it, and a name that does not make a valid, unique C identifier
with the file and the message named; nothing is written then. On success one line sums up what
was written.
"""

import json
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import convert_database  # noqa: E402
import generate_catalogue  # noqa: E402
from convert_database import DatabaseError  # noqa: E402

C_IDENTIFIER = re.compile(r"[A-Za-z_][A-Za-z0-9_]*\Z")


def read_networks(argument):
    """The networks of one [NETWORK=]FILE argument, as the project database holds them."""
    network, separator, path = argument.partition("=")
    if not separator:
        network, path = None, argument
    if path.lower().endswith(".json"):
        try:
            with open(path, encoding="utf-8") as source:
                database = json.load(source)
        except (OSError, ValueError) as error:
            raise DatabaseError(path, "cannot read it: %s" % error)
        if not isinstance(database, dict) or \
                database.get("format") != convert_database.FORMAT_NAME:
            raise DatabaseError(path, "not a project database")
        networks = database.get("networks", [])
        if network is not None:
            if len(networks) != 1:
                raise DatabaseError(path, "holds %d networks; NETWORK=FILE binds a file of one"
                                    % len(networks))
            networks[0]["name"] = network
    else:
        networks = [convert_database.convert_network(
            network or convert_database.DEFAULT_NETWORK, path)]
    for n in networks:
        n["path"] = path
    return networks


def quoted(text):
    return json.dumps(text, ensure_ascii=False)


def frame_line(network, message):
    fields = ["frame   ", network["name"], message["name"], "0x%X" % message["id"],
              "%d byte%s" % (message["length"], "" if message["length"] == 1 else "s")]
    fields += [option for option, present in (("extended", message["extended"]),
                                              ("CAN FD", message["fd"]),
                                              ("extended multiplexing",
                                               message["extended_multiplexing"])) if present]
    diagnostic = message.get("diagnostic")
    if diagnostic:
        fields.append("diagnostic " + diagnostic["role"])
        if diagnostic["flow_control_id"] is not None:
            fields.append("flow control 0x%X" % diagnostic["flow_control_id"])
    return " | ".join(fields)


def signal_line(signal):
    layout = "%d|%d@%d%s (%s,%s) [%s|%s] %s" % (
        signal["start_bit"], signal["length"], 1 if signal["byte_order"] == "intel" else 0,
        "-" if signal["signed"] else "+", signal["factor"], signal["offset"],
        signal["minimum"] if signal["minimum"] is not None else "",
        signal["maximum"] if signal["maximum"] is not None else "", quoted(signal["unit"]))
    fields = ["signal  ", signal["name"], layout]
    if signal["float"]:
        fields.append("float")
    if signal["is_multiplexer"]:
        fields.append("multiplexer")
    if signal["multiplexer"] is not None:
        fields.append("multiplexed by %s %s" % (signal["multiplexer"], ", ".join(
            str(lo) if lo == hi else "%d..%d" % (lo, hi)
            for lo, hi in signal["multiplexer_values"])))
    if signal["values"]:
        fields.append("values " + " ".join("%d %s" % (raw, quoted(text))
                                           for raw, text in signal["values"]))
    return " | ".join(fields)


def written_name(path, where, name):
    """A name as a catalogue line can hold it: no field separator, no line break, no spaces around
    it."""
    if not name or "|" in name or "\n" in name or name != name.strip() or '"' in name:
        raise DatabaseError(path, "%s: the name %r cannot be written into a catalogue" % (where, name))
    return name


def catalogue_text(arguments, networks):
    lines = []
    names = {}
    for network in networks:
        for message in network["messages"]:
            name = generate_catalogue.object_name(message["name"], network["name"])
            where = "message %s" % message["name"]
            if not C_IDENTIFIER.match(name):
                raise DatabaseError(network["path"], "%s: '%s' is not a C identifier"
                                    % (where, name))
            if name in names:
                raise DatabaseError(network["path"], "%s: '%s' is the name of message %s as well"
                                    % (where, name, names[name]))
            names[name] = message["name"]
            widths = [generate_catalogue.slot_width(s["length"]) for s in message["signals"]]
            capacity = generate_catalogue.record_capacity(message["length"])
            lines.append("message  | %s | %d | %d | %s" % (
                name, len(widths), capacity, ", ".join(map(str, widths)) or "none"))
            written_name(network["path"], "network", network["name"])
            lines.append(frame_line(network, message))
            for signal in message["signals"]:
                written_name(network["path"], "%s signal" % where, signal["name"])
                if signal["multiplexer"] is not None:
                    written_name(network["path"], "%s signal" % where, signal["multiplexer"])
                lines.append(signal_line(signal))
    messages = lines
    # A network that carries any CAN FD message is a CAN FD network.
    lines = ["network  | %s%s" % (n["name"], " | CAN FD" * any(m["fd"] for m in n["messages"]))
             for n in networks] + messages
    if not messages:
        raise DatabaseError(None, "the databases hold no messages")
    entries = generate_catalogue.parse_catalogue_lines(lines).entries
    totals = generate_catalogue.catalogue_totals(entries)
    sources = [a.rpartition("=")[0] + "=" * ("=" in a) + os.path.basename(a.rpartition("=")[2])
               for a in arguments]
    header = ["# The catalogue of the project in %s." % ", ".join(sources),
              "# Written by database/catalogue_from_database.py; build a module from it with",
              "#   cmake --preset <preset> -DVEXLO_CATALOGUE=<this file>", ""]
    header += ["total    | %-21s | %d" % (key, totals[key]) for key in generate_catalogue.TOTALS]
    return "\n".join(header + [""] + lines) + "\n"


def check_whole(path):
    """The generator must take the catalogue whole, or nothing is written."""
    generate_catalogue.check_catalogue(generate_catalogue.parse_catalogue(path))


def main(argv):
    arguments = argv[1:]
    if len(arguments) < 3 or arguments[0] not in ("-o", "--output"):
        sys.stderr.write(__doc__)
        return 2
    output, arguments = arguments[1], arguments[2:]
    try:
        networks = [n for argument in arguments for n in read_networks(argument)]
        seen = set()
        for n in networks:
            if n["name"] in seen:
                raise DatabaseError(n["path"], "network '%s' has a database already" % n["name"])
            seen.add(n["name"])
        convert_database.write_whole(output, catalogue_text(arguments, networks), check_whole)
    except (DatabaseError, generate_catalogue.CatalogueError, OSError) as error:
        convert_database.report_failure("catalogue_from_database.py", error)
        return 1
    print(convert_database.summary(output, networks))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
