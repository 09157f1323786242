"""Helpers shared by the integration tests: running commands, finding the
tools they drive (skipped when missing, failed under CI=true), and the sample
documents whose findings every editor and CI test reads back."""
import glob
import os
import shutil
import subprocess
import sys

SKIP = 77  # ctest's SKIP_RETURN_CODE for these tests

SOURCE_DIR = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))


def skip(why):
    print("SKIPPED: " + why)
    sys.exit(SKIP)


def fail(why):
    print("FAILED: " + why)
    sys.exit(1)


def run(cmd, **kw):
    kw.setdefault("stdin", subprocess.DEVNULL)
    kw.setdefault("stdout", subprocess.PIPE)
    kw.setdefault("stderr", subprocess.PIPE)
    kw.setdefault("timeout", 300)
    return subprocess.run(cmd, **kw)


def check(cmd, **kw):
    """Runs cmd and fails the test, showing its output, unless it succeeds."""
    r = run(cmd, **kw)
    if r.returncode != 0:
        fail("%s exited with %d\n--- stdout\n%s\n--- stderr\n%s" % (
            " ".join(cmd), r.returncode, _text(r.stdout), _text(r.stderr)))
    return r


def _text(data):
    if isinstance(data, bytes):
        return data.decode("utf-8", "replace")
    return data or ""


def need_tool(command, package):
    """Returns the path of command. A missing tool skips the test, or fails it
    when CI=true: scripts/setup installs every tool the tests use."""
    path = shutil.which(command)
    if path:
        return path
    why = "%s is missing; install the Debian package %s (scripts/setup tools does)" % (
        command, package)
    if os.environ.get("CI") == "true":
        fail(why)
    skip(why)


def need_file(pattern, package):
    """Returns the first file matching the glob pattern, which a package
    without a command installs; missing, it skips the test (fails under CI=true)."""
    found = sorted(glob.glob(pattern))
    if found:
        return found[0]
    why = "%s is missing; install the Debian package %s (scripts/setup tools does)" % (
        pattern, package)
    if os.environ.get("CI") == "true":
        fail(why)
    skip(why)


def install_staged(cmake, build, tmp, prefix):
    """Installs the build with the prefix into tmp/stage as a package would
    (DESTDIR); returns the stage folder."""
    stage = os.path.join(tmp, "stage")
    check([cmake, "--install", build, "--prefix", prefix], env=dict(os.environ, DESTDIR=stage))
    return stage


def path_with_zorvet(binary, tmp, json_binary=None):
    """A PATH on which "zorvet" is the binary under test, and "zorvet-json"
    beside it when json_binary is given."""
    bindir = os.path.join(tmp, "bin")
    os.makedirs(bindir, exist_ok=True)
    for name, target in (("zorvet", binary), ("zorvet-json", json_binary)):
        link = os.path.join(bindir, name)
        if target and not os.path.exists(link):
            os.symlink(os.path.abspath(target), link)
    return bindir + os.pathsep + os.environ.get("PATH", "")


def program_runs(json_binary):
    """The editor linters' runs: (label, zorvet-json or None) with zorvet-json
    beside zorvet when the build has it, and with zorvet alone."""
    return ([("zorvet-json", json_binary)] if json_binary else []) + [("zorvet alone", None)]


def older_zorvet(tmp):
    """The checker as an install without zorvet-json has it: the full path
    of tmp/bin/zorvet (of path_with_zorvet without json_binary), which the
    editor linters are set to run. No zorvet-json lies beside it, wherever
    else one is installed."""
    path = os.path.join(tmp, "bin", "zorvet")
    if os.path.exists(os.path.join(tmp, "bin", "zorvet-json")):
        fail("a zorvet-json beside %s" % path)
    return path


# A document with a finding of every output shape: warnings, errors, a report
# without a type word, and a warning whose token text is a line feed (a UTF-8
# lead byte cut off by the line end), which takes two output lines.
SAMPLE_TEX = (b"Let x^2 be {big}.\n"
              b"\\verb x\n"
              b"\\" + b"a" * 300 + b"\n"
              b"caf\xc3\n"
              b"{\n")

# (line, type, text): type W or E; the text as the message shows it.
SAMPLE_FINDINGS = [
    (2, "E", r"\verb followed by space"),
    (3, "E", "overly long token; discarded"),
    (5, "E", "unmatched {"),
    (1, "W", "'^' outside math mode"),
    (4, "W", "bad token"),
]

# An info file with one fault, reported on standard error at its line 2.
SAMPLE_INFO = b"% project commands\nmathpars \\norm 1\n"
SAMPLE_INFO_FINDING = (2, "W", "unknown key `mathpars'")

# A second document whose name needs quoting and begins with "-".
DASH_NAME = "-my draft.tex"
DASH_TEX = b"Text with x_1 in it.\n"
DASH_FINDINGS = [(1, "W", "'_' outside math mode")]


def write_samples(folder):
    for name, data in (("sample.tex", SAMPLE_TEX), (".zorvet", SAMPLE_INFO),
                       (DASH_NAME, DASH_TEX)):
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)


# A project as the editor linters see it: the documents lie in
# project/chapters/, the nearest .zorvet in project/ (its fault shows that the
# checker ran there), and a .zorvet above the project that must not be read.
OUTER_INFO = b"blankOK x\n"
# Blanks, a leading dash, a quote and shell characters in one name.
ODD_NAME = "-it's $(x) a;b.tex"
PAPER_NAME = "paper.tex"
PAPER_TEX = (b"\\documentclass{article}\n"
             b"\\begin{document}\n"
             b"See x_1 and {this.\n"
             b"\\end{document}\n")
PAPER_FINDINGS = [(3, "E", "unmatched {"), (3, "W", "'_' outside math mode")]
# Line 3 of the paper as the modified buffer holds it, and its findings.
PAPER_EDITED_LINE = "See x^1 and this."
PAPER_EDITED_FINDINGS = [(3, "W", "'^' outside math mode")]
# A Latin-1 file: its byte 0xE9 is not UTF-8.
LATIN1_NAME = "latin1.tex"
LATIN1_TEX = (b"\\documentclass{article}\n\\begin{document}\n"
              b"Caf\xe9 au lait.\n\\end{document}\n")
LATIN1_FINDINGS = [(3, "W", "bad token")]
# Places that the line alone does not tell, as the editors show them in
# characters: two '_' on one line after non-ASCII characters, one of them
# outside the Basic Multilingual Plane (one character, two UTF-16 units, four
# bytes); a control character after a non-ASCII one; \verb and its blank; a
# command before a blank; and an empty range at a line end.
COLUMNS_NAME = "columns.tex"
COLUMNS_LINES = ["Gr\u00f6\u00dfe \U0001F600 x_1 and y_2.",
                 "S\u00fc\u00df {\u00f6} \\verb x",
                 "caf\u00e9\x0c and \\LaTeX is",
                 "\\verb+x"]
COLUMNS_TEX = "".join(line + "\n" for line in COLUMNS_LINES).encode("utf-8")
# (line, type, text, column, end column): in characters from 1, the end
# excluded.
COLUMNS_FINDINGS = [
    (1, "W", "UTF8 string(s) unprotected", 4, 5),
    (1, "W", "'_' outside math mode", 10, 11),
    (1, "W", "'_' outside math mode", 18, 19),
    (2, "W", "UTF8 string(s) unprotected", 3, 4),
    (2, "E", r"\verb followed by space", 9, 15),
    (3, "W", "bad token", 5, 6),
    (3, "W", r"command \LaTeX followed by blank", 11, 17),
    (4, "E", r"\verb ended by end of line", 8, 8),
]
# The id that zorvet-json gives each finding of the document, which the
# editors show as its code.
COLUMNS_IDS = {
    "UTF8 string(s) unprotected": "unprotected-utf8",
    "'_' outside math mode": "outside-math",
    r"\verb followed by space": "verb-space",
    "bad token": "bad-token",
    r"command \LaTeX followed by blank": "blank-after-command",
    r"\verb ended by end of line": "verb-eol",
}


def code_faults(label, got, with_codes):
    """The faults of the codes of got, (line, type, text, code) lists from
    the document COLUMNS_NAME: each finding's id from zorvet-json, or none
    from zorvet."""
    faults = []
    for line, _, text, code in got:
        want = COLUMNS_IDS.get(shown(text)) if with_codes else None
        if (code or None) != want:
            faults.append("%s: line %d, %s: code %r, want %r" % (label, line, text, code, want))
    return faults


# The bad token of the Latin-1 file: the UTF-8 box finds it at the blank
# after the lone byte 0xE9, and the range is the letter it leaves
# unfinished (the 4th character, the 4th and 5th bytes in UTF-8).
LATIN1_LINE = "Caf\u00e9 au lait."
LATIN1_PLACED = [(3, "W", "bad token", 4, 5)]
# Line 3 of that document as a modified buffer holds it (checked on standard
# input), and the document's findings then.
COLUMNS_EDITED_LINE = "S\u00fc\u00dfe x^2"
COLUMNS_EDITED_FINDINGS = [f for f in COLUMNS_FINDINGS if f[0] != 3] + [
    (3, "W", "UTF8 string(s) unprotected", 3, 4),
    (3, "W", "'^' outside math mode", 7, 8),
]
# A UTF-8 file with a byte order mark, which the checker counts on line 1
# and the editors leave out of the line.
BOM_NAME = "bom.tex"
BOM_LINE = "Gr\u00f6\u00dfe x_1"
BOM_TEX = b"\xef\xbb\xbf" + (BOM_LINE + "\n").encode("utf-8")
BOM_FINDINGS = [(1, "W", "UTF8 string(s) unprotected", 4, 5),
                (1, "W", "'_' outside math mode", 8, 9)]


def byte_columns(name, findings, edit=""):
    """The findings of a document of write_project, whose line 3 is edit
    unless that is empty, with their columns in the bytes of its UTF-8
    text, as Vim and Neovim count them."""
    lines = {COLUMNS_NAME: COLUMNS_LINES, BOM_NAME: [BOM_LINE]}.get(name, ["", "", LATIN1_LINE])
    if edit:
        lines = lines[:2] + [edit] + lines[3:]

    def byte(line, column):
        before = lines[line - 1][:column - 1]
        past_end = column - 1 - len(before)
        return len(before.encode("utf-8")) + past_end + 1
    return [f[:3] + (byte(f[0], f[3]), byte(f[0], f[4])) if len(f) == 5 and f[3] else f
            for f in findings]


def lines_only(findings):
    """The findings as zorvet's lines give them: no columns."""
    return [f[:3] + (None, None) for f in findings]


# The fault of project/.zorvet as a linter shows it: a warning on line 1.
INFO_LINE = ".zorvet:%d: %s in info file" % (SAMPLE_INFO_FINDING[0], SAMPLE_INFO_FINDING[2])
INFO_FINDING = (1, "W", INFO_LINE)


def write_project(root):
    """Writes the project under root; returns the folder of its documents."""
    chapters = os.path.join(root, "project", "chapters")
    os.makedirs(chapters)
    for name, data in ((os.path.join(root, ".zorvet"), OUTER_INFO),
                       (os.path.join(root, "project", ".zorvet"), SAMPLE_INFO),
                       (os.path.join(chapters, PAPER_NAME), PAPER_TEX),
                       (os.path.join(chapters, ODD_NAME), SAMPLE_TEX),
                       (os.path.join(chapters, LATIN1_NAME), LATIN1_TEX),
                       (os.path.join(chapters, COLUMNS_NAME), COLUMNS_TEX),
                       (os.path.join(chapters, BOM_NAME), BOM_TEX)):
        with open(name, "wb") as f:
            f.write(data)
    return chapters


def shown(text):
    """A finding's text as the tests compare it: every character outside
    printable ASCII as '?' (the editors' scripts make the same replacement
    before they write their results), trailing blanks dropped, and a bad
    token's text, which the editor shows in its own way, left out."""
    text = "".join(c if " " <= c <= "~" else "?" for c in text).rstrip()
    return "bad token" if text.startswith("bad token") else text


def compare(label, got, want):
    """A fault line unless the lists of (line, type, text) agree in any
    order. A finding wanted with its columns, (line, type, text, column,
    end), None for none, must be got with them; got holds the columns where
    the editor gave them."""
    def key(f):
        return (f[0], f[1], shown(f[2])) + tuple(f[3:5]) + (None,) * (5 - len(f[:5]))
    left = [key(f) for f in got]
    missing = []
    # Findings with columns first, so that one without takes what is left.
    for f in sorted(want, key=lambda f: -len(f)):
        n = len(f)
        match = next((g for g in left if g[:n] == key(f)[:n]), None)
        if match is None:
            missing.append(key(f)[:n])
        else:
            left.remove(match)
    if missing or left:
        return ["%s:\n  got:  %s\n  want: %s\n  missing: %s\n  not wanted: %s" % (
            label, sorted(key(f) for f in got), sorted(key(f)[:len(f)] for f in want),
            missing, left)]
    return []


def editor_cases(columns=True):
    """The cases every editor linter runs on the project of write_project:
    (key, file, new text of line 3 or '', options, findings). With columns
    (zorvet-json is there) some findings have their columns in characters,
    and the reports of no token none; without, no finding has columns."""
    info = [INFO_FINDING + (None, None)]
    cases = [
        ("paper", PAPER_NAME, "", "", info + PAPER_FINDINGS),
        ("odd name", ODD_NAME, "", "", info + SAMPLE_FINDINGS[:1] +
         [SAMPLE_FINDINGS[1] + (None, None)] + SAMPLE_FINDINGS[2:]),
        ("latin1", LATIN1_NAME, "", "", info + LATIN1_PLACED),
        ("columns", COLUMNS_NAME, "", "", info + COLUMNS_FINDINGS),
        ("bom", BOM_NAME, "", "", info + BOM_FINDINGS),
        ("columns modified", COLUMNS_NAME, COLUMNS_EDITED_LINE, "", info + COLUMNS_EDITED_FINDINGS),
        ("modified", PAPER_NAME, PAPER_EDITED_LINE, "", info + PAPER_EDITED_FINDINGS),
        ("options", PAPER_NAME, "", "-a_",
         info + [f for f in PAPER_FINDINGS if "'_'" not in f[2]]),
    ]
    if not columns:
        cases = [c[:4] + (lines_only(c[4]),) for c in cases]
    return cases
