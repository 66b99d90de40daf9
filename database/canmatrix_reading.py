"""Reads a network database through canmatrix (Debian's python3-canmatrix) and refuses what
canmatrix passes over. canmatrix prints or logs what it cannot parse and carries on without it;
each such complaint is a fault here. A DBC file is also read on our own (dbc_statements.py), which
finds what canmatrix drops without a word, and what canmatrix read is held against it.
"""

import ast
import contextlib
import io
import logging
import os
import re
import sys

import dbc_statements

CANMATRIX_PACKAGE = "python3-canmatrix"
# "error with line no: 56" (printed by the DBC reader), "Error decoding line: 56 (...)",
# "Error decoding line 56" (logged by the DBC and SYM readers).
_COMPLAINT_LINE = re.compile(r"\berror (?:with|decoding) line(?: no)?:? *(\d+)", re.IGNORECASE)


class DatabaseError(Exception):
    """A fault of the input; place is "file:line", "file", or None where no file is at fault."""

    def __init__(self, place, what):
        super().__init__("%s: %s" % (place, what) if place else what)
        self.place = place


class Places:
    """Where each message and signal of a network stands: "file:line" where the file's reader
    gives lines (DBC), else the file."""

    def __init__(self, path):
        self.path = path
        self._lines = {}

    def add(self, item, line):
        self._lines[id(item)] = line

    def of(self, item):
        line = self._lines.get(id(item))
        return "%s:%d" % (self.path, line) if line else self.path


class _Complaints(logging.Handler):
    def __init__(self):
        super().__init__(logging.ERROR)
        self.texts = []

    def emit(self, record):
        self.texts.append(record.getMessage())


def _canmatrix_formats():
    logger = logging.getLogger("canmatrix")
    # canmatrix notes at import every format that it cannot offer on this machine: not a fault.
    logger.setLevel(logging.ERROR)
    logger.propagate = False
    if not logger.handlers:
        logger.addHandler(logging.NullHandler())
    try:
        import canmatrix.formats
    except ImportError as error:
        raise DatabaseError(None, "%s cannot import canmatrix (%s): install Debian's %s "
                                  "(apt-get install %s) and run the tool by its path, which runs "
                                  "it with /usr/bin/python3"
                            % (sys.executable, error, CANMATRIX_PACKAGE, CANMATRIX_PACKAGE))
    return canmatrix.formats


def _format_of(path, formats):
    """The format canmatrix reads the file as: the first whose extension ends its name."""
    for name, extension in formats.extensionMapping.items():
        if path.lower().endswith(extension) and "load" in formats.supportedFormats[name]:
            return name
    readable = sorted(n for n, ways in formats.supportedFormats.items() if "load" in ways)
    raise DatabaseError(path, "canmatrix cannot read it: no format of its own ends the file's "
                              "name (it reads %s)" % ", ".join(readable))


def _quoted_line(text):
    """The file's line that a complaint quotes: canmatrix's DBC reader shows it as bytes."""
    text = text.strip()
    if text.startswith("(") and text.endswith(")"):
        text = text[1:-1]
    if text[:2] in ("b'", 'b"'):
        try:
            text = ast.literal_eval(text).decode("iso-8859-1")
        except (ValueError, SyntaxError):
            pass
    return text.strip()


def _line_of(lines, quoted, reported):
    """The number of the line that a complaint is about. canmatrix's DBC reader counts lines
    wrongly after a VAL_TABLE_ or VAL_ (it reuses its counter in a loop), so the line it quotes
    (whole, or as much as the SYM reader has left of it) decides, looked for from the number it
    gives on; without a quote the number stands."""
    if not quoted:
        return reported if 1 <= reported <= len(lines) else None
    start = min(max(reported - 1, 0), len(lines))
    for index in list(range(start, len(lines))) + list(range(0, start)):
        if quoted in lines[index]:
            return index + 1
    return None


def _complaints(path, printed, logged):
    """(line or None, what) of each complaint canmatrix made while it read the file."""
    with open(path, "rb") as source:
        lines = source.read().decode("iso-8859-1").split("\n")
    texts = [t for t in printed.splitlines() if t.strip()] + logged
    found = []
    while texts:
        text = texts.pop(0)
        match = _COMPLAINT_LINE.search(text)
        if not match:
            found.append((None, "canmatrix: %s" % text.strip()[:200]))
            continue
        # The line follows its number, or, where the number ends the complaint, comes next.
        rest = text[match.end():]
        quoted = _quoted_line(rest if rest.strip() else (texts.pop(0) if texts else ""))
        line = _line_of(lines, quoted, int(match.group(1)))
        shown = lines[line - 1].strip() if line else quoted
        shown = shown if len(shown) <= 60 else shown[:57] + "..."
        found.append((line, "canmatrix cannot read this line" + (": " + shown if shown else "")))
    return found


def _load(path, import_type, formats):
    """canmatrix's networks of the file (None where it raised), its complaints, and what it
    raised."""
    logger = logging.getLogger("canmatrix")
    complaints = _Complaints()
    printed = io.StringIO()
    logger.addHandler(complaints)
    loaded, raised = None, None
    try:
        with contextlib.redirect_stdout(printed):
            loaded = formats.loadp(path, import_type=import_type)
    except Exception as error:  # canmatrix raises whatever its parsers raise
        raised = error
    finally:
        logger.removeHandler(complaints)
    return loaded, _complaints(path, printed.getvalue(), complaints.texts), raised


def _misread(reading, matrix):
    """The DbcError nearest the top of the file where canmatrix's frames differ from the file's own
    statements, or None."""
    faults = []
    messages = reading.messages_canmatrix_keeps()
    frames = list(matrix.frames)
    for index, message in enumerate(messages):
        frame = frames[index] if index < len(frames) else None
        if frame is None or frame.arbitration_id.to_compound_integer() != message.frame_id or \
                frame.size != message.length:
            faults.append(dbc_statements.DbcError(
                message.line, "BO_ %s: canmatrix did not read this message as written"
                % message.name))
            break
        for at, own in enumerate(message.signals):
            theirs = frame.signals[at] if at < len(frame.signals) else None
            if theirs is None or (theirs.get_startbit(bit_numbering=1), theirs.size,
                                  bool(theirs.is_little_endian), bool(theirs.is_signed)) != \
                    (own.start_bit, own.length, own.little_endian, own.signed):
                faults.append(dbc_statements.DbcError(
                    own.line, "SG_ %s: canmatrix did not read this signal as written" % own.name))
                break
    # canmatrix files a VAL_ under the last message with the identifier, adding to earlier ones.
    by_id = {f.arbitration_id.to_compound_integer(): f for f in frames}
    described = {}
    for line, frame_id, name, pairs in reading.value_descriptions:
        _, so_far = described.get((frame_id, name), (line, {}))
        described[(frame_id, name)] = (line, dict(so_far, **{str(k): v for k, v in pairs.items()}))
    for (frame_id, name), (line, pairs) in described.items():
        signal = by_id[frame_id].signal_by_name(name) if frame_id in by_id else None
        if signal is not None and \
                {str(int(raw)): str(text) for raw, text in signal.values.items()} != pairs:
            faults.append(dbc_statements.DbcError(
                line, "VAL_ %s: canmatrix did not read these value names as written" % name))
    for line, frame_id, name, value_type in reading.value_types:
        if value_type not in (1, 2):
            faults.append(dbc_statements.DbcError(
                line, "SIG_VALTYPE_ %s: type %d; canmatrix reads every SIG_VALTYPE_ as a float, "
                      "so 1 (float) and 2 (double) are the types it reads as written"
                % (name, value_type)))
    return min(faults, key=lambda e: e.line, default=None)


def _networks(path, loaded):
    networks = []
    for key, matrix in (loaded or {}).items():
        own = matrix.attributes.get("DBName") or key or os.path.splitext(os.path.basename(path))[0]
        networks.append((str(own).strip('"'), matrix))
    return networks


def read_database(path):
    """(database name, canmatrix CanMatrix) of every network in the file, and the Places of their
    messages and signals."""
    if not os.path.exists(path):
        raise DatabaseError(path, "no such file")
    if not os.path.isfile(path) or not os.access(path, os.R_OK):
        raise DatabaseError(path, "cannot be read")
    formats = _canmatrix_formats()
    import_type = _format_of(path, formats)
    reading = None
    if import_type == "dbc":
        with open(path, "rb") as source:
            reading = dbc_statements.read(source.read().decode("iso-8859-1"))
    loaded, complaints, raised = _load(path, import_type, formats)
    networks = _networks(path, loaded)
    # The fault nearest the top of the file; on one line, our own reading names it best.
    faults = [(line, 2, what) for line, what in complaints if line is not None]
    if reading is not None:
        faults += [(e.line, 0, e.what) for e in reading.errors]
        misread = _misread(reading, networks[0][1]) if len(networks) == 1 else None
        if misread is not None:
            faults.append((misread.line, 1, misread.what))
    if faults:
        line, _, what = min(faults)
        raise DatabaseError("%s:%d" % (path, line), what)
    if raised is not None:
        raise DatabaseError(path, "canmatrix cannot read it: %s" % (raised or
                                                                    type(raised).__name__))
    if complaints:
        raise DatabaseError(path, complaints[0][1])
    if not networks:
        raise DatabaseError(path, "canmatrix cannot read it (unknown format or no network)")
    if not any(matrix.frames for _, matrix in networks):
        raise DatabaseError(path, "holds no messages (is it a database canmatrix reads?)")
    places = Places(path)
    if reading is not None:
        for frame, message in zip(networks[0][1].frames, reading.messages_canmatrix_keeps()):
            places.add(frame, message.line)
            for signal, own in zip(frame.signals, message.signals):
                places.add(signal, own.line)
    return networks, places
