"""A DBC file read statement by statement on our own, so that what canmatrix made of it can be held
against the text. canmatrix skips a line that it cannot parse (printing at most its number), passes
over lines that it does not know, lets a quote that is never closed swallow the lines after it, and
drops a value description or a comment whose message or signal does not exist; each of these is a
fault here, reported with its line.

The reading follows canmatrix's own: one statement per line, except that the quoted text of a
comment (CM_) may run over several lines.
"""

import re

# Statements whose content canmatrix does not use: only their quoting is checked.
IGNORED_KEYWORDS = {
    "BS_", "NS_DESC_", "CAT_DEF_", "CAT_", "FILTER", "EV_DATA_", "ENVVAR_DATA_", "SGTYPE_",
    "SGTYPE_VAL_", "BA_DEF_SGTYPE_", "BA_SGTYPE_", "SIG_TYPE_REF_", "SIGTYPE_VALTYPE_",
    "BA_DEF_REL_", "BA_REL_", "BA_DEF_DEF_REL_", "BU_SG_REL_", "BU_EV_REL_", "BU_BO_REL_",
}
READ_KEYWORDS = {
    "VERSION", "NS_", "BU_", "VAL_TABLE_", "BO_", "SG_", "BO_TX_BU_", "CM_", "BA_DEF_",
    "BA_DEF_DEF_", "BA_", "VAL_", "SIG_VALTYPE_", "SIG_GROUP_", "SG_MUL_VAL_", "EV_",
}
KEYWORDS = IGNORED_KEYWORDS | READ_KEYWORDS

# canmatrix files the signals of the BO_ "VECTOR__INDEPENDENT_SIG_MSG" (identifier 0x40000000,
# extended) as the database's signals of no message, and drops that message.
INDEPENDENT_SIGNALS_ID = 0xC0000000

_TOKEN = re.compile(r"""
      (?P<newline>\n)
    | (?P<space>[ \t\r\f\v]+)
    | (?P<comment>//[^\n]*)
    | (?P<string>"(?:\\.|[^"\\]|\\\Z)*(?P<close>"?))
    | (?P<number>(?:\d+\.?\d*|\.\d+)(?:[eE][-+]?\d+)?)
    | (?P<word>[^\W\d][^\s:;,|@()\[\]"]*)
    | (?P<punct>.)
""", re.VERBOSE | re.DOTALL)
_MULTIPLEXING = re.compile(r"(?:M|m\d+M?)\Z")


class DbcError(Exception):
    def __init__(self, line, what):
        super().__init__("line %d: %s" % (line, what))
        self.line = line
        self.what = what


class Token:
    __slots__ = ("kind", "text", "line", "closed")

    def __init__(self, kind, text, line, closed=True):
        self.kind, self.text, self.line, self.closed = kind, text, line, closed

    def shown(self):
        return "quoted text" if self.kind == "string" else "'%s'" % self.text


class Message:
    def __init__(self, line, frame_id, name, length):
        self.line, self.frame_id, self.name, self.length = line, frame_id, name, length
        self.signals = []


class Signal:
    def __init__(self, line, name, start_bit, length, little_endian, signed):
        self.line, self.name, self.start_bit, self.length = line, name, start_bit, length
        self.little_endian, self.signed = little_endian, signed


class Reading:
    """What a DBC file holds, as far as the checks need it, each item with its line."""

    def __init__(self):
        self.messages = []
        self.nodes = set()
        self.value_tables = set()
        self.environment_variables = set()
        # (line, frame id, signal name, {raw: name}) of each VAL_ of a signal.
        self.value_descriptions = []
        # (line, frame id, signal name, type) of each SIG_VALTYPE_.
        self.value_types = []
        # (line, keyword, what it names) of every statement that refers to another: ("message",
        # id), ("signal", id, name), ("node", name), ("environment variable", name) or
        # ("value table", name).
        self.references = []
        self.errors = []

    def messages_canmatrix_keeps(self):
        return [m for m in self.messages if m.frame_id != INDEPENDENT_SIGNALS_ID]


class _Statement:
    """The tokens of one statement, taken from the left."""

    def __init__(self, tokens, reading):
        self.tokens = tokens
        self.reading = reading
        self.at = 1
        self.keyword = tokens[0].text
        self.line = tokens[0].line
        self.context = self.keyword

    def peek(self):
        return self.tokens[self.at] if self.at < len(self.tokens) else None

    def fail(self, expected):
        token = self.peek()
        found = token.shown() if token else "the end of the line"
        raise DbcError(token.line if token else self.line,
                       "%s: expected %s, found %s" % (self.context, expected, found))

    def is_next(self, kind, text=None):
        token = self.peek()
        return token is not None and token.kind == kind and (text is None or token.text == text)

    def take(self, kind, expected, text=None):
        if not self.is_next(kind, text):
            self.fail(expected)
        self.at += 1
        return self.tokens[self.at - 1].text

    def has(self, kind, text):
        if self.is_next(kind, text):
            self.at += 1
            return True
        return False

    def punct(self, text, expected=None):
        return self.take("punct", expected or "'%s'" % text, text)

    def word(self, expected):
        return self.take("word", expected)

    def string(self, expected):
        return self.take("string", expected)

    def unsigned(self, expected):
        if not self.is_next("number") or not self.peek().text.isdigit():
            self.fail(expected)
        self.at += 1
        return int(self.tokens[self.at - 1].text)

    def number(self, expected):
        """A decimal number with an optional sign, as text."""
        sign = "-" if self.has("punct", "-") else ""
        if not sign:
            self.has("punct", "+")
        return sign + self.take("number", expected)

    def integer(self, expected):
        text = self.number(expected)
        if not text.lstrip("-").isdigit():
            self.at -= 1
            self.fail(expected)
        return int(text)

    def end(self, with_semicolon):
        if with_semicolon:
            self.punct(";", "';' at the end of the statement")
        if self.peek() is not None:
            self.fail("the end of the line")

    def refers(self, *target):
        self.reading.references.append((self.line, self.keyword, target))


def _statements(text):
    """The token lists of the file's statements: its lines, but for quoted text that runs over."""
    tokens = []
    line = 1
    for match in _TOKEN.finditer(text):
        kind = match.lastgroup
        value = match.group()
        if kind == "newline":
            if tokens:
                yield tokens
            tokens = []
            line += 1
        elif kind == "string":
            closed = match.group("close") == '"'
            tokens.append(Token("string", value[1:-1] if closed else value[1:], line, closed))
            line += value.count("\n")
        elif kind not in ("space", "comment"):
            tokens.append(Token(kind, value, line))
    if tokens:
        yield tokens


def _strings_on_their_lines(s):
    """canmatrix reads quoted text over several lines in a comment only (which checks its own)."""
    if s.keyword == "CM_":
        return
    for token in s.tokens:
        if token.kind == "string" and (not token.closed or "\n" in token.text):
            raise DbcError(token.line, "%s: the quoted text is not closed on its line" % s.keyword)


def _value_pairs(s):
    """{raw: name} of value descriptions, up to the ';'."""
    pairs = {}
    while not s.is_next("punct", ";"):
        raw = s.integer("a raw value or ';'")
        pairs[raw] = s.string("the quoted name of the value %d" % raw).replace('\\"', '"')
    return pairs


def _object_reference(s):
    """The BU_ name, BO_ id, SG_ id name or EV_ name that may follow, as a reference."""
    if s.has("word", "BU_"):
        s.refers("node", s.word("a node name"))
    elif s.has("word", "BO_"):
        s.refers("message", s.unsigned("a message identifier"))
    elif s.has("word", "SG_"):
        frame_id = s.unsigned("a message identifier")
        s.refers("signal", frame_id, s.word("a signal name"))
    elif s.has("word", "EV_"):
        s.refers("environment variable", s.word("a variable name"))


def _read_message(s):
    frame_id = s.unsigned("the message identifier")
    name = s.word("the message name")
    s.context = "BO_ %s" % name
    s.punct(":", "':' after the message name")
    length = s.unsigned("the message length in bytes")
    s.word("the sending node (Vector__XXX for none)")
    s.end(False)
    s.reading.messages.append(Message(s.line, frame_id, name, length))


def _read_signal(s, previous):
    if previous not in ("BO_", "SG_") or not s.reading.messages:
        raise DbcError(s.line, "SG_ outside a message: it must follow a BO_ line or another SG_")
    name = s.word("the signal name")
    s.context = "SG_ %s" % name
    if s.is_next("word") and _MULTIPLEXING.match(s.peek().text):
        s.at += 1
    s.punct(":", "':' after the signal name")
    start_bit = s.unsigned("the start bit")
    s.punct("|", "'|' after the start bit")
    length = s.unsigned("the length in bits")
    s.punct("@", "'@' after the length in bits")
    if not (s.is_next("number", "0") or s.is_next("number", "1")):
        s.fail("the byte order (0 Motorola, 1 Intel)")
    little_endian = s.take("number", "the byte order") == "1"
    signed = s.has("punct", "-")
    if not signed and not s.has("punct", "+"):
        s.fail("'+' (unsigned) or '-' (signed) after the byte order")
    s.punct("(", "'(' before the factor")
    s.number("the factor")
    s.punct(",", "',' between factor and offset")
    s.number("the offset")
    s.punct(")", "')' after the offset")
    s.punct("[", "'[' before the minimum")
    s.number("the minimum")
    s.punct("|", "'|' between minimum and maximum")
    s.number("the maximum")
    s.punct("]", "']' after the maximum")
    s.string("the quoted unit")
    if s.peek() is not None:
        s.word("a receiving node")
        while s.has("punct", ","):
            s.word("a receiving node after ','")
    s.end(False)
    s.reading.messages[-1].signals.append(Signal(s.line, name, start_bit, length, little_endian,
                                                 signed))


def _read_comment(s):
    _object_reference(s)
    s.string("the quoted comment")
    text = s.tokens[s.at - 1]
    if not text.closed:
        raise DbcError(text.line, "CM_: its quoted text is never closed")
    if not s.is_next("punct", ";") and "\n" in text.text:
        # A quote left open takes the lines after it into the comment, up to the next quote.
        raise DbcError(text.line, "CM_: its quoted text is not closed on its line (it runs on "
                                  "into line %d)" % (text.line + text.text.count("\n")))
    s.end(True)


def _read_attribute_definition(s):
    for kind in ("BU_", "BO_", "SG_", "EV_"):
        if s.has("word", kind):
            break
    s.string("the quoted attribute name")
    kind = s.word("the value type (INT, HEX, FLOAT, STRING or ENUM)")
    if kind in ("INT", "HEX", "FLOAT"):
        s.number("the least value")
        s.number("the greatest value")
    elif kind == "ENUM":
        s.string("the first quoted name")
        while s.has("punct", ","):
            s.string("a quoted name after ','")
    elif kind != "STRING":
        s.at -= 1
        s.fail("the value type (INT, HEX, FLOAT, STRING or ENUM)")
    s.end(True)


def _attribute_value(s):
    if not s.has("string", None):
        s.number("the value")


def _read_value_descriptions(s):
    if s.is_next("word"):
        s.refers("environment variable", s.word("a variable name"))
        _value_pairs(s)
        s.end(True)
        return
    frame_id = s.unsigned("a message identifier or a variable name")
    name = s.word("a signal name")
    s.context = "VAL_ %s" % name
    s.refers("signal", frame_id, name)
    if s.is_next("word"):
        table = s.word("a value table name")
        s.end(True)
        s.refers("value table", table)
        return
    pairs = _value_pairs(s)
    s.end(True)
    s.reading.value_descriptions.append((s.line, frame_id, name, pairs))


def _read_statement(s, previous):
    keyword = s.keyword
    reading = s.reading
    if keyword == "VERSION":
        s.string("the quoted version")
        s.end(False)
    elif keyword == "NS_":
        s.punct(":")
        while s.peek() is not None:
            s.word("a keyword")
    elif keyword == "BU_":
        s.punct(":", "':' after BU_")
        while s.peek() is not None:
            reading.nodes.add(s.word("a node name"))
    elif keyword == "VAL_TABLE_":
        reading.value_tables.add(s.word("the table name"))
        _value_pairs(s)
        s.end(True)
    elif keyword == "BO_":
        _read_message(s)
    elif keyword == "SG_":
        _read_signal(s, previous)
    elif keyword == "BO_TX_BU_":
        s.refers("message", s.unsigned("a message identifier"))
        s.punct(":")
        s.word("a sending node")
        while s.has("punct", ","):
            s.word("a sending node after ','")
        s.end(True)
    elif keyword == "CM_":
        _read_comment(s)
    elif keyword == "BA_DEF_":
        _read_attribute_definition(s)
    elif keyword == "BA_DEF_DEF_":
        s.string("the quoted attribute name")
        _attribute_value(s)
        s.end(True)
    elif keyword == "BA_":
        s.string("the quoted attribute name")
        _object_reference(s)
        _attribute_value(s)
        s.end(True)
    elif keyword == "VAL_":
        _read_value_descriptions(s)
    elif keyword == "SIG_VALTYPE_":
        frame_id = s.unsigned("a message identifier")
        name = s.word("a signal name")
        s.punct(":")
        value_type = s.unsigned("the value type (1 float, 2 double)")
        s.end(True)
        s.refers("signal", frame_id, name)
        reading.value_types.append((s.line, frame_id, name, value_type))
    elif keyword == "SIG_GROUP_":
        frame_id = s.unsigned("a message identifier")
        s.word("the group name")
        s.unsigned("the repetitions")
        s.punct(":")
        while s.is_next("word"):
            s.refers("signal", frame_id, s.word("a signal name"))
        s.end(True)
    elif keyword == "SG_MUL_VAL_":
        frame_id = s.unsigned("a message identifier")
        s.refers("signal", frame_id, s.word("the multiplexed signal"))
        s.refers("signal", frame_id, s.word("its multiplexer"))
        while True:
            s.unsigned("the lowest value of a range")
            s.punct("-", "'-' in a range")
            s.unsigned("the highest value of a range")
            if not s.has("punct", ","):
                break
        s.end(True)
    elif keyword == "EV_":
        reading.environment_variables.add(s.word("the variable name"))
        if not (s.tokens[-1].kind == "punct" and s.tokens[-1].text == ";"):
            s.at = len(s.tokens)
            s.fail("';' at the end of the statement")


def _check_references(reading):
    # Two messages with one identifier are refused elsewhere; here they hold the signals of both.
    messages = {}
    for m in reading.messages:
        messages.setdefault(m.frame_id, []).append(m)
    for line, keyword, (kind, *names) in reading.references:
        if kind in ("message", "signal") and names[0] not in messages:
            what = "names message %d, which no BO_ defines" % names[0]
        elif kind == "signal" and not any(s.name == names[1] for m in messages[names[0]]
                                          for s in m.signals):
            what = "names signal %s, which message %s (%d) does not have" % (
                names[1], messages[names[0]][0].name, names[0])
        elif kind == "node" and names[0] not in reading.nodes:
            what = "names node %s, which BU_ does not list" % names[0]
        elif kind == "environment variable" and names[0] not in reading.environment_variables:
            what = "names the variable %s, which no EV_ defines" % names[0]
        elif kind == "value table" and names[0] not in reading.value_tables:
            what = "names the value table %s, which no VAL_TABLE_ defines" % names[0]
        elif kind == "value table":
            what = ("names the value table %s, which canmatrix does not read for a signal; write "
                    "the table's values into this line" % names[0])
        else:
            continue
        reading.errors.append(DbcError(line, "%s: %s" % (keyword, what)))


def read(text):
    """The Reading of a DBC file's text (decoded as canmatrix decodes it, Latin-1); its errors
    hold every fault found, each statement's first."""
    reading = Reading()
    previous = None
    for tokens in _statements(text):
        first = tokens[0]
        if previous == "NS_" and len(tokens) == 1 and first.kind == "word":
            continue  # the keywords listed under NS_, one a line
        try:
            if first.kind != "word" or first.text not in KEYWORDS:
                raise DbcError(first.line, "%s begins no DBC statement" % first.shown())
            statement = _Statement(tokens, reading)
            _strings_on_their_lines(statement)
            if first.text in READ_KEYWORDS:
                _read_statement(statement, previous)
        except DbcError as error:
            reading.errors.append(error)
        previous = first.text
    _check_references(reading)
    return reading


def first_error(reading):
    """The fault nearest the top of the file, or None."""
    return min(reading.errors, key=lambda e: e.line, default=None)
