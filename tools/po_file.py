"""Reads the entries of a gettext PO or POT file, enough for our own catalogue.

Shared by gen_catalogue_table.py and check_catalogue.py. Only what our files use
is accepted: msgid / msgstr with continued strings, flags and comments; obsolete
entries (#~) are skipped. Anything else stops with the line that holds it.
"""


_ESCAPES = {"n": "\n", "r": "\r", "t": "\t", '"': '"', "\\": "\\", "a": "\a", "b": "\b",
            "f": "\f", "v": "\v"}


def _unquote(text, where):
    if len(text) < 2 or text[0] != '"' or text[-1] != '"':
        raise SystemExit(f"{where}: expected a quoted string, found {text!r}")
    out = []
    body = text[1:-1]
    i = 0
    while i < len(body):
        c = body[i]
        if c == "\\":
            if i + 1 >= len(body) or body[i + 1] not in _ESCAPES:
                raise SystemExit(f"{where}: unknown escape in {text!r}")
            out.append(_ESCAPES[body[i + 1]])
            i += 2
        else:
            out.append(c)
            i += 1
    return "".join(out)


class Entry:
    def __init__(self):
        self.msgid = None
        self.msgstr = None
        self.flags = set()
        self.line = 0


def read_entries(path):
    """Returns the file's entries in order, the header (msgid "") included."""
    entries = []
    current = None
    field = None
    with open(path, encoding="utf-8") as f:
        for number, raw in enumerate(f, 1):
            line = raw.strip()
            where = f"{path}:{number}"
            if line.startswith("#~"):
                continue
            if not line:
                if current is not None:
                    entries.append(current)
                current, field = None, None
                continue
            if current is None:
                current = Entry()
                current.line = number
            if line.startswith("#,"):
                current.flags.update(flag.strip() for flag in line[2:].split(","))
            elif line.startswith("#"):
                continue
            elif line.startswith("msgid "):
                current.msgid = _unquote(line[6:].strip(), where)
                field = "msgid"
            elif line.startswith("msgstr "):
                current.msgstr = _unquote(line[7:].strip(), where)
                field = "msgstr"
            elif line.startswith('"') and field:
                setattr(current, field, getattr(current, field) + _unquote(line, where))
            else:
                raise SystemExit(f"{where}: not understood: {line!r}")
    if current is not None:
        entries.append(current)
    for e in entries:
        if e.msgid is None or e.msgstr is None:
            raise SystemExit(f"{path}:{e.line}: an entry without msgid or msgstr")
    return entries


def messages(path):
    """The entries other than the header."""
    return [e for e in read_entries(path) if e.msgid != ""]


def c_string(text):
    """A C++ string literal for UTF-8 text, safe for any byte."""
    out = []
    for byte in text.encode("utf-8"):
        ch = chr(byte)
        if ch in '"\\':
            out.append("\\" + ch)
        elif 0x20 <= byte < 0x7F and ch != "?":
            out.append(ch)
        else:
            out.append(f"\\{byte:03o}")
    return '"' + "".join(out) + '"'


