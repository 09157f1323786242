#!/usr/bin/env python3
"""The Windows build under Wine (the emulator in ZORVET_EMULATOR), one check
per run:

  windows_test.py BINARY bytes        CR, Ctrl-Z and NUL bytes from a file and
                                      from standard input reach the scanner:
                                      the output is the Linux build's, byte
                                      for byte
  windows_test.py BINARY names        file names that are not ASCII open and
                                      are printed as UTF-8
  windows_test.py BINARY closed_pipe  the reader of standard output goes away
  windows_test.py BINARY spill        a long "%" line from a pipe, with TMP
                                      usable or missing
"""
import os
import subprocess
import sys
import tempfile
import time

failures = []


def expect(what, actual, wanted):
    if actual != wanted:
        failures.append("%s: got %r, wanted %r" % (what, actual, wanted))


def emulator():
    return os.environ.get("ZORVET_EMULATOR", "wine").split()


def command(binary, *args):
    return emulator() + [binary] + list(args)


def windows_path(path):
    """The path as a Windows program sees it: Wine's drive Z: is /."""
    return "Z:" + path.replace("/", "\\")


# A CR inside a token, a Ctrl-Z (which a text-mode read takes for the end of
# the file) and a NUL byte, with findings before and after each.
BYTES = b"\\begin{x\r\n}\r\na\x1a b_1\x00 c\r\n{\r\n"
FINDINGS = (b"%s:1: Error: malformed \\begin{x\r\n"
            b"%s:2: Error: unmatched }\n"
            b"%s:4: Error: unmatched {\n"
            b"%s:3: Warning: bad token \x1a\n"
            b"%s:3: Warning: '_' outside math mode\n"
            b"There are 3 errors in total\n")


def bytes_check(binary, work):
    path = os.path.join(work, "bytes.tex")
    with open(path, "wb") as f:
        f.write(BYTES)
    for name, args, stdin in (("from a file", ["bytes.tex"], None),
                              ("from standard input", [], BYTES),
                              ("from standard input named -", ["-"], BYTES)):
        feed = {"stdin": subprocess.DEVNULL} if stdin is None else {"input": stdin}
        run = subprocess.run(command(binary, *args), cwd=work, stdout=subprocess.PIPE,
                             stderr=subprocess.PIPE, timeout=60, **feed)
        shown = b"bytes.tex" if stdin is None else b"standard input"
        expect(name + ": status", run.returncode, 1)
        expect(name + ": standard output", run.stdout, FINDINGS.replace(b"%s", shown))
        expect(name + ": standard error", run.stderr, b"")
    # The token dump: the NUL is a token of its own, the CR is in the text
    # of \begin{x, and every line ends in LF alone.
    run = subprocess.run(command(binary, "-!", "bytes.tex"), cwd=work, stdin=subprocess.DEVNULL,
                         stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=60)
    for line in (b"From gettoken: token 3,6:\t\x1a\tOther\n",
                 b"From gettoken: token 3,11:\t\tOther\n",
                 b"From gettoken: token 4,16:\t<NL>\tNewline\n"):
        if line not in run.stdout:
            failures.append("token dump: no line %r in %r" % (line, run.stdout[:2000]))
    expect("token dump: lines ending in CR LF", run.stdout.count(b"\r\n"), 1)
    # The info file is read in binary mode as well: its Ctrl-Z ends nothing.
    with open(os.path.join(work, ".zorvet"), "wb") as f:
        f.write(b"bad1 x\r\n\x1a\nbad2 y\n")
    run = subprocess.run(command(binary, "bytes.tex"), cwd=work, stdin=subprocess.DEVNULL,
                         stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, timeout=60)
    expect("info file: standard error", run.stderr,
           b".zorvet:1: unknown key `bad1' in info file\n"
           b".zorvet:2: unknown key `\x1a' in info file\n"
           b".zorvet:3: unknown key `bad2' in info file\n")
    os.remove(os.path.join(work, ".zorvet"))


def names(binary, work):
    program = os.path.basename(binary).encode()
    # Latin, Greek and a character beyond the 16-bit range (a surrogate pair
    # in UTF-16), in the work folder and in a folder named so.
    folder = os.path.join(work, "Ordner-\u00e4")
    os.mkdir(folder)
    env = dict(os.environ, LC_ALL="C.UTF-8")
    for name in ("\u00dcbung.tex", "\u03b1\u03b2\u03b3.tex", "note-\U0001f600.tex",
                 os.path.join("Ordner-\u00e4", "\u00e9t\u00e9.tex")):
        with open(os.path.join(work, name), "wb") as f:
            f.write(b"x_1\n")
        run = subprocess.run(command(binary, name), cwd=work, stdin=subprocess.DEVNULL,
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=env, timeout=60)
        expect(name + ": status", run.returncode, 0)
        expect(name + ": standard output", run.stdout,
               name.encode() + b":1: Warning: '_' outside math mode\n")
        expect(name + ": standard error", run.stderr, b"")
    # By its Windows path, and a name that does not open.
    path = os.path.join(work, "\u00dcbung.tex")
    run = subprocess.run(command(binary, windows_path(path), "fehlt-\u00fc.tex"), cwd=work,
                         stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                         env=env, timeout=60)
    expect("Windows path: status", run.returncode, 1)
    expect("Windows path: standard output", run.stdout,
           windows_path(path).encode() + b":1: Warning: '_' outside math mode\n")
    expect("missing file: standard error", run.stderr,
           program + b": cannot open file `fehlt-\xc3\xbc.tex'; file skipped\n")


def closed_pipe(binary, work):
    many = os.path.join(work, "many.tex")
    with open(many, "wb") as f:
        f.write(b"\\1\n" * 200000)  # one error line each, about 7 MB in all
    run = subprocess.Popen(command(binary, "many.tex"), cwd=work, stdin=subprocess.DEVNULL,
                           stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    first = run.stdout.readline()
    run.stdout.close()
    err = run.stderr.read()
    run.wait(timeout=60)
    # Windows has no SIGPIPE: the run ends silently with the status a POSIX
    # shell shows for a program that SIGPIPE ended.
    expect("first line", first, b"many.tex:1: Error: incorrect use of \\\n")
    expect("status", run.returncode, 141)
    expect("standard error", err, b"")


def with_tmp(binary, tmp):
    """The command that runs the program with TMP and TEMP set to tmp. Wine
    sets both in each program it starts from the prefix's registry, so they
    are set by cmd.exe, which then starts the program."""
    return emulator() + ["cmd", "/c", "set TMP=%s&& set TEMP=%s&& %s" %
                         (tmp, tmp, windows_path(binary))]


def spill(binary, work):
    scratch = os.path.join(work, "scratch")
    os.mkdir(scratch)
    wanted = b"standard input:1: Warning: '_' outside math mode\n"
    line = b"%" + b"x" * (8 << 20) + b" x_1"
    # The line has no line end: it is read again from the temporary file in
    # TMP; where TMP names no folder, it is held in memory. Either way the
    # result is the same, and no file is left.
    for name, tmp in (("TMP usable", windows_path(scratch)),
                      ("TMP missing", windows_path(os.path.join(work, "missing")))):
        run = subprocess.run(with_tmp(binary, tmp), cwd=work, input=line, stdout=subprocess.PIPE,
                             stderr=subprocess.PIPE, timeout=100)
        expect(name + ": status", run.returncode, 0)
        expect(name + ": standard output", run.stdout, wanted)
        expect(name + ": standard error", run.stderr, b"")
        expect(name + ": files left", os.listdir(scratch), [])
    # While the line is read the file is in TMP (Windows deletes it when it
    # is closed); it goes as soon as the line has its line feed.
    run = subprocess.Popen(with_tmp(binary, windows_path(scratch)), cwd=work,
                           stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    run.stdin.write(b"%" + b"x" * (1 << 20))
    run.stdin.flush()
    deadline = time.monotonic() + 30
    while not os.listdir(scratch) and time.monotonic() < deadline:
        time.sleep(0.05)
    held = os.listdir(scratch)
    if len(held) != 1 or not held[0].startswith("zorvet-"):
        failures.append("while the line is read: %r in TMP" % held)
    run.stdin.write(b"\nx_1\n" + b"text\n" * 5000)
    run.stdin.flush()
    deadline = time.monotonic() + 30
    while os.listdir(scratch) and time.monotonic() < deadline:
        time.sleep(0.05)
    expect("after the line end: files in TMP", os.listdir(scratch), [])
    out, err = run.communicate(b"y^2\n", timeout=60)
    expect("line end: status", run.returncode, 0)
    expect("line end: standard output", out,
           b"standard input:2: Warning: '_' outside math mode\n"
           b"standard input:5003: Warning: '^' outside math mode\n")
    expect("line end: standard error", err, b"")


def main():
    binary, check = os.path.abspath(sys.argv[1]), sys.argv[2]
    checks = {"bytes": bytes_check, "names": names, "closed_pipe": closed_pipe, "spill": spill}
    with tempfile.TemporaryDirectory(prefix="zorvet-windows-") as work:
        checks[check](binary, work)
    for failure in failures:
        print(failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
