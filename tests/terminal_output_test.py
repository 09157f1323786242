#!/usr/bin/env python3
"""Control bytes from the input are made visible on a terminal, as cat -v
shows them, and reach pipes unchanged. The program runs with standard output
and standard error on pseudo-terminals of their own (raw, so that the line
discipline adds nothing), or on pipes.

  terminal_output_test.py BINARY
"""
import os
import pty
import subprocess
import sys
import tempfile
import tty

# Expected texts are lists of plain bytes and (raw, shown) pairs: a pipe
# gets the raw bytes, a terminal the shown ones.
ESC = (b"\x1b", b"^[")
CSI = (b"\x9b", b"M-^[")              # a stray C1 byte
CSI_CHAR = (b"\xc2\x9b", b"M-BM-^[")  # the same control written as a UTF-8 character
E_ACUTE = b"\xc3\xa9"                 # text, shown as it is
BEL = (b"\x07", b"^G")
DEL = (b"\x7f", b"^?")


def join(parts, shown):
    return b"".join(p if isinstance(p, bytes) else p[1 if shown else 0] for p in parts)


# A colour change in an environment name with a C1 byte, a letter and a C1
# control character; a window title after a backslash; a backspace and DEL
# inside a \verb argument, which is never shown.
BEGIN = [b"\\begin{x", ESC, b"[31my", CSI, E_ACUTE, CSI_CHAR, b"}"]
FILES = {
    "f.tex": join([b"\\begin{x\x1b[31my\x9b\xc3\xa9\xc2\x9b}\n",
                   b"\\\x1b]0;t\x07 \\verb+a\x08\x7f+\n"], False),
    "g.tex": b"\x1b\x9b\x7f\n",
    "plain.tex": b"x\n",
    "h\x07.tex": b"{\n",
}

CASES = [
    # (name, arguments, .zorvet, standard output, standard error)
    ("findings", ["f.tex"], None,
     [b"f.tex:2: Error: incorrect use of \\\n",
      b"f.tex:1: Error: unmatched "] + BEGIN + [b"\n",
      b"f.tex:1: Warning: bad token "] + BEGIN + [b"\n",
      b"f.tex:1: Warning: bad token "] + BEGIN + [b"\n",
      b"f.tex:2: Warning: bad token ", ESC, b"\n",
      b"f.tex:2: Warning: bad token ", BEL, b"\n",
      b"There are 2 errors in total\n"], []),
    ("token dump", ["-!", "g.tex"], None,
     [b"From gettoken: token 1,1:\t", ESC, b"\tOther\n",
      b"From gettoken: token 1,2:\t", CSI, b"\tOther\n",
      b"From gettoken: token 1,3:\t", DEL, b"\tOther\n",
      b"From gettoken: token 1,4:\t<NL>\tNewline\n",
      b"g.tex:1: Warning: bad token ", ESC, b"\n",
      b"g.tex:1: Warning: bad token ", CSI, b"\n"], []),
    ("file names", ["n\x1b[8m.tex", "h\x07.tex"], None,
     [b"h", BEL, b".tex:1: Error: unmatched {\n", b"There is 1 error in total\n"],
     [b"zorvet: cannot open file `n", ESC, b"[8m.tex'; file skipped\n"]),
    ("info file", ["plain.tex"], b"mathpars\x1b[5m \\x 1\nmathpar n\x0f 1\n", [],
     [b".zorvet:1: unknown key `mathpars", ESC, b"[5m' in info file\n",
      b".zorvet:2: n", (b"\x0f", b"^O"), b" is not a command in info file\n"]),
    ("bad option", ["-x\x1b[2J"], None, [],
     [b"zorvet: error in option parameter -x", ESC, b"[2J\n", b"Call is: zorvet "]),
]


def read_all(fd):
    data = b""
    while True:
        try:
            chunk = os.read(fd, 65536)
        except OSError:  # EIO: the other side is closed
            return data
        if not chunk:
            return data
        data += chunk


def run(binary, work, args, terminals):
    """Runs the program with standard output and standard error each on a
    terminal or on a pipe, as the two flags of terminals say."""
    ends = []  # per stream: what the child gets, and where the parent reads
    for terminal in terminals:
        if terminal:
            master, slave = pty.openpty()
            tty.setraw(slave)
        else:
            master, slave = os.pipe()
        ends.append((slave, master))
    p = subprocess.Popen([binary] + args, cwd=work, stdin=subprocess.DEVNULL,
                         stdout=ends[0][0], stderr=ends[1][0])
    for slave, _ in ends:
        os.close(slave)
    # Small outputs: each fits in a pipe or terminal buffer, so reading one
    # after the other cannot block the program.
    out, err = read_all(ends[0][1]), read_all(ends[1][1])
    p.wait(timeout=60)
    for _, master in ends:
        os.close(master)
    return out, err


def main():
    binary = os.path.abspath(sys.argv[1])
    failures = []
    with tempfile.TemporaryDirectory(prefix="zorvet-terminal-") as work:
        for name, data in FILES.items():
            with open(os.path.join(work, name), "wb") as f:
                f.write(data)
        info = os.path.join(work, ".zorvet")
        for name, args, zorvet, want_out, want_err in CASES:
            if zorvet is not None:
                with open(info, "wb") as f:
                    f.write(zorvet)
            elif os.path.exists(info):
                os.remove(info)
            for terminals in ((True, True), (False, False), (True, False), (False, True)):
                out, err = run(binary, work, args, terminals)
                if name == "bad option":
                    err = err[:len(join(want_err, terminals[1]))]  # the usage report follows
                for stream, got, want, terminal in (("output", out, want_out, terminals[0]),
                                                    ("error", err, want_err, terminals[1])):
                    if got != join(want, terminal):
                        failures.append("%s: standard %s on %s (%r) is\n%r\nwanted\n%r" % (
                            name, stream, "a terminal" if terminal else "a pipe", terminals,
                            got, join(want, terminal)))
    for failure in failures:
        print(failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
