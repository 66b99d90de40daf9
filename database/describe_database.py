#!/usr/bin/python3
"""Prints what a database holds, as the module and the host see it: every message with its
identifier, length and sender, and every signal with its slot in the module's record, start bit,
length, byte order, type, scaling, range and unit, its value names and multiplexing, and the
names that a module built from it offers (the record, its slot names, DB_..._Id, _Flags and the
value-name constants), with the bits that each signal takes in the frame.

Usage: describe_database.py [NETWORK=]FILE...

FILE is a project database (.json), a catalogue written by catalogue_from_database.py (.txt), or
any file that convert_database.py reads, converted on the way; NETWORK= as catalogue_from_database.py
takes it. A file that the tools refuse is refused as they refuse it, with one line and exit status
1.
"""

import os
import string
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import catalogue_from_database  # noqa: E402
import convert_database  # noqa: E402
import generate_catalogue  # noqa: E402
from convert_database import DatabaseError  # noqa: E402

# The marks of the signals in a frame's bit grid, in slot order.
MARKS = string.ascii_uppercase + string.ascii_lowercase + string.digits
SHARED_MARK = "#"


def described_entries(arguments):
    """The described catalogue entries of the arguments, with the networks' sources."""
    if len(arguments) == 1 and arguments[0].lower().endswith(".txt"):
        catalogue = generate_catalogue.parse_catalogue(arguments[0])
        generate_catalogue.check_catalogue(catalogue)
        return [e for e in catalogue.entries if e.frame is not None], {}
    networks = [n for argument in arguments for n in catalogue_from_database.read_networks(argument)]
    text = catalogue_from_database.catalogue_text(arguments, networks)
    catalogue = generate_catalogue.parse_catalogue_lines(text.splitlines())
    generate_catalogue.check_catalogue(catalogue)
    senders = {(n["name"], m["name"]): (m["sender"], m["cycle_time"])
               for n in networks for m in n["messages"]}
    sources = {n["name"]: os.path.basename(n["path"]) for n in networks}
    entries = [e for e in catalogue.entries if e.frame is not None]
    for e in entries:
        e.frame["sender"], e.frame["cycle_time"] = senders[(e.network, e.frame["name"])]
    return entries, sources


def signal_bits(signal):
    """The bits of the frame that the signal takes, numbered as DBC numbers them (bit 0 = least
    significant bit of byte 0)."""
    start, length = signal["start_bit"], signal["length"]
    if signal["byte_order"] == "intel":
        return set(range(start, start + length))
    # A Motorola signal starts at its most significant bit and runs towards less significant bits,
    # into the next byte after bit 0 of one.
    first = 8 * (start // 8) + 7 - start % 8
    return {8 * (b // 8) + 7 - b % 8 for b in range(first, first + length)}


def table(rows, right=()):
    """Rows of texts in columns, the columns in `right` aligned to the right."""
    widths = [max(len(row[i]) for row in rows) for i in range(len(rows[0]))]
    lines = []
    for row in rows:
        cells = [cell.rjust(w) if i in right else cell.ljust(w)
                 for i, (cell, w) in enumerate(zip(row, widths))]
        lines.append("  ".join(cells).rstrip())
    return lines


def number(text):
    return "-" if text is None else text


def signal_rows(entry):
    members = generate_catalogue.signal_members(entry)
    rows = [("slot", "signal", "member", "start", "bits", "order", "type", "factor", "offset",
             "minimum", "maximum", "unit")]
    for slot, (signal, member) in enumerate(zip(entry.frame["signals"], members)):
        kind = ("float" if signal["float"] else "signed" if signal["signed"] else "unsigned")
        rows.append((str(slot), signal["name"], member or generate_catalogue.slot_name(slot),
                     str(signal["start_bit"]), str(signal["length"]),
                     "Intel" if signal["byte_order"] == "intel" else "Motorola", kind,
                     signal["factor"], signal["offset"], number(signal["minimum"]),
                     number(signal["maximum"]), signal["unit"]))
    return table(rows, right=(0, 3, 4))


def layout_lines(entry):
    """The frame's bytes, bit 7 to bit 0, each bit marked with the signal that takes it."""
    frame = entry.frame
    owners = {}
    for slot, signal in enumerate(frame["signals"]):
        for bit in signal_bits(signal):
            owners.setdefault(bit, []).append(slot)
    lines = ["         bit  7 6 5 4 3 2 1 0"]
    for byte in range(frame["length"]):
        cells = []
        for bit in range(8 * byte + 7, 8 * byte - 1, -1):
            slots = owners.get(bit, [])
            cells.append("." if not slots else SHARED_MARK if len(slots) > 1 else
                         MARKS[slots[0]] if slots[0] < len(MARKS) else "?")
        lines.append("    byte %3d  %s" % (byte, " ".join(cells)))
    legend = ["%s %s" % (MARKS[slot] if slot < len(MARKS) else "?", s["name"])
              for slot, s in enumerate(frame["signals"])]
    if any(len(slots) > 1 for slots in owners.values()):
        legend.append("%s more than one (multiplexed)" % SHARED_MARK)
    if legend:
        lines.append("    " + ", ".join(legend))
    return lines


def describe(entry, source):
    frame = entry.frame
    names = {name: value for name, value, _ in generate_catalogue.message_constants(entry)}
    lines = ["%s: %s on %s%s" % (entry.name, frame["name"], entry.network,
                                 " (%s)" % source if source else "")]
    bits = "29-bit" if frame["extended"] else "11-bit"
    lines.append("  identifier 0x%X (%s)%s: %s_Id; flags %s: %s_Flags" % (
        frame["id"], bits, ", CAN FD" * frame["fd"], entry.identifier,
        names[entry.identifier + "_Flags"], entry.identifier))
    facts = ["%d byte%s" % (frame["length"], "s" * (frame["length"] != 1)),
             "record of %d data bytes" % entry.capacity]
    if frame.get("sender"):
        facts.append("sent by %s" % frame["sender"])
    if frame.get("cycle_time"):
        facts.append("every %d ms" % frame["cycle_time"])
    if frame["diagnostic"]:
        partner = frame["diagnostic"]["flow_control_id"]
        facts.append("diagnostic %s%s" % (frame["diagnostic"]["role"], "" if partner is None else
                                          ", flow control on 0x%X" % partner))
    if frame["extended_multiplexing"]:
        facts.append("extended multiplexing")
    lines.append("  " + "; ".join(facts))
    if not frame["signals"]:
        return lines
    lines += ["  " + line for line in signal_rows(entry)]
    multiplexed = [s for s in frame["signals"] if s["multiplexer"] is not None]
    if multiplexed:
        lines.append("  multiplexing:")
        lines += ["    %s when %s is %s" % (s["name"], s["multiplexer"], ", ".join(
            str(lo) if lo == hi else "%d..%d" % (lo, hi) for lo, hi in s["multiplexer_values"]))
            for s in multiplexed]
    constants = generate_catalogue.value_constants(entry)
    if constants:
        lines.append("  value names:")
        rows = [(frame["signals"][slot]["name"], str(raw), '"%s"' % text, name)
                for name, raw, slot, text in constants]
        lines += ["    " + line for line in table(rows, right=(1,))]
    lines.append("  layout:")
    lines += layout_lines(entry)
    return lines


def main(argv):
    arguments = argv[1:]
    if not arguments or any(a.startswith("-") for a in arguments):
        sys.stderr.write(__doc__)
        return 2
    try:
        entries, sources = described_entries(arguments)
    except (DatabaseError, generate_catalogue.CatalogueError, OSError) as error:
        convert_database.report_failure("describe_database.py", error)
        return 1
    if not entries:
        sys.stderr.write("%s: describes no message: the host invents their layout\n"
                         % arguments[0])
        return 1
    blocks = ["\n".join(describe(e, sources.get(e.network))) for e in entries]
    sys.stdout.write("\n\n".join(blocks) + "\n")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
