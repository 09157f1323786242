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


def path_with_zorvet(binary, tmp):
    """A PATH on which "zorvet" is the binary under test."""
    bindir = os.path.join(tmp, "bin")
    os.makedirs(bindir, exist_ok=True)
    link = os.path.join(bindir, "zorvet")
    if not os.path.exists(link):
        os.symlink(os.path.abspath(binary), link)
    return bindir + os.pathsep + os.environ.get("PATH", "")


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
                       (os.path.join(chapters, LATIN1_NAME), LATIN1_TEX)):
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
    """A fault line unless the (line, type, text) lists agree in any order."""
    got = sorted((line, kind, shown(text)) for line, kind, text in got)
    want = sorted((line, kind, shown(text)) for line, kind, text in want)
    if got != want:
        return ["%s:\n  got:  %s\n  want: %s" % (label, got, want)]
    return []


def editor_cases():
    """The cases every editor linter runs on the project of write_project:
    (key, file, new text of line 3 or '', options, findings)."""
    info = [INFO_FINDING]
    return [
        ("paper", PAPER_NAME, "", "", info + PAPER_FINDINGS),
        ("odd name", ODD_NAME, "", "", info + SAMPLE_FINDINGS),
        ("latin1", LATIN1_NAME, "", "", info + LATIN1_FINDINGS),
        ("modified", PAPER_NAME, PAPER_EDITED_LINE, "", info + PAPER_EDITED_FINDINGS),
        ("options", PAPER_NAME, "", "-a_",
         info + [f for f in PAPER_FINDINGS if "'_'" not in f[2]]),
    ]
