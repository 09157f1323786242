"""Just enough Markdown for the tests that hold the README to the program:
fenced blocks, tables under a heading, code spans, and the notation of the
message examples."""
import re

_SPAN = re.compile(r"(?<!`)(`+)(?!`)(.+?)(?<!`)\1(?!`)")


def code_spans(text):
    spans = []
    for m in _SPAN.finditer(text):
        s = m.group(2)
        if len(s) >= 2 and s[0] == " " and s[-1] == " " and s.strip():
            s = s[1:-1]
        spans.append((s, m.end()))
    return spans


def section(readme, heading):
    """The text under a heading line, up to the next heading of that level or higher."""
    level = len(heading) - len(heading.lstrip("#"))
    lines = readme.split("\n")
    try:
        start = lines.index(heading) + 1
    except ValueError:
        raise SystemExit("FAILED: the README has no heading %r" % heading)
    end = start
    while end < len(lines):
        m = re.match(r"(#+) ", lines[end])
        if m and len(m.group(1)) <= level:
            break
        end += 1
    return "\n".join(lines[start:end])


def table(text):
    """The rows (lists of cell texts) of the first table in text, header excluded."""
    rows = []
    for line in text.split("\n"):
        if line.startswith("|"):
            cells = [c.strip().replace("\\|", "|")
                     for c in re.split(r"(?<!\\)\|", line.strip())[1:-1]]
            rows.append(cells)
        elif rows:
            break
    if len(rows) < 2 or not set("".join(rows[1])) <= set("-: "):
        raise SystemExit("FAILED: no table found in:\n" + text[:300])
    return rows[2:]


def fenced_blocks(text, lang=None):
    blocks = re.findall(r"^```(\w*)\n(.*?)^```$", text, re.S | re.M)
    return [body for tag, body in blocks if lang is None or tag == lang]


def from_pictures(text):
    """Control pictures stand for the control characters; a newline symbol for a line feed."""
    out = []
    for ch in text:
        c = ord(ch)
        if 0x2400 <= c <= 0x241F:
            out.append(chr(c - 0x2400))
        elif c == 0x2424:
            out.append("\n")
        elif c == 0x2421:
            out.append("\x7f")
        else:
            out.append(ch)
    return "".join(out)


def example(cell):
    """(input text, expected output line) of an example cell, or None without one.
    The input is the code spans before <br>, each repeated by a "×N" after it."""
    if "<br>" not in cell:
        return None
    given, shown = cell.split("<br>", 1)
    pieces = []
    for s, end in code_spans(given):
        m = re.match(r"×(\d+)", given[end:])
        pieces.append(s * (int(m.group(1)) if m else 1))
    out = code_spans(shown)
    if not pieces or not out:
        raise SystemExit("FAILED: unreadable example cell: " + cell)
    return from_pictures("".join(pieces)), from_pictures(out[0][0])


def format_regex(fmt):
    """A message format as a pattern: %s stands for any token text."""
    return ".*".join(re.escape(part) for part in fmt.split("%s"))
