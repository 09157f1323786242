#!/usr/bin/env python3
"""Seeds and runs the fuzz targets.

  fuzz_test.py seeds  KIND WORK CORPUS CASES
  fuzz_test.py replay KIND WORK CORPUS CASES BINARY
  fuzz_test.py fuzz   KIND WORK CORPUS CASES BINARY SECONDS [libFuzzer flags...]

KIND is "check" (the checker with plain runs against itself without),
"whole_run" (the checker against the checker on the reference scanner, with
the check target's seeds), "scan", "differential" (the scanner against the
reference scanner, with the scan target's seeds) or "lsp" (the language
server's frames and messages, whose seeds are client sessions, some with a
corpus document in them). The seeds are written afresh into
WORK/MODE-seeds-KIND (a writable folder: the corpus folder may be
read-only): every .tex document of CORPUS, and every input of the end-to-end
cases in CASES (with the files their make.py writes, up to 64 KiB), each
behind the header that the target reads, with the case's options and its
.zorvet; the check targets get documents with a .zorvet holding records of
every keyword for command names of every kind as well. "replay" feeds the
seeds to a replay program; "fuzz" runs a libFuzzer program for SECONDS with
new inputs going to WORK/found-KIND and crashes to WORK/crashes-KIND.
"""
import json
import os
import shutil
import subprocess
import sys
import tempfile

MAX_SEED = 65536
EXPECTED = {"args", "stdin", "make.py", "out", "err", "status"}

# Option letters and the bit of the header's first byte that they set.
CHECK_FLAGS = {"!": 1, "A": 2, "u": 4, "U": 8}
CHECK_A_FLAGS = {"^": 16, "_": 32, "#": 64, "b": 128}
SCAN_FLAGS = {"!": 1, "A": 2, "u": 4}


def parse_options(args):
    """The option arguments of a case: (flags, m value, file arguments)."""
    flags, m, i = 0, 1, 0
    while i < len(args) and args[i].startswith("-") and args[i] != "-":
        arg, j = args[i], 1
        while j < len(arg):
            c = arg[j]
            if c == "a":
                rest = arg[j + 1:]
                for k, bit in CHECK_A_FLAGS.items():
                    if rest == "" or k in rest:
                        flags |= bit
                break
            if c == "m":
                k = j + 1
                while k < len(arg) and arg[k].isdigit():
                    k += 1
                if k > j + 1:
                    m = min(int(arg[j + 1:k]), 63)
                j = k
                continue
            flags |= CHECK_FLAGS.get(c, 0)
            j += 1
        i += 1
    return flags, m, args[i:]


def check_header(flags, m, info):
    """The check target's header: flags, -m number, info file."""
    if info is None:
        length, body = 0, b""
    elif info == "directory":
        length, body = 0xFFFF, b""
    elif info == b"":
        length, body = 0xFFFE, b""
    else:
        body = info[:0xFFFD]
        length = len(body)
    return bytes([flags, m & 63, length & 0xFF, length >> 8]) + body


def scan_header(flags):
    return bytes([sum(bit for k, bit in SCAN_FLAGS.items() if flags & CHECK_FLAGS[k])])


# Inputs for the scan target whose byte at the given place stands about
# 100 000 times in the input: tokens and lines longer than the scanner's
# buffer, with and without a line end behind them.
STRETCHED = [
    (b"x %ab\nc_1\n", 3), (b"x %ab", 3), (b"%\n \ty", 2), (b"\\begin{ab}\n", 8),
    (b"\\begin{ab", 8), (b"\\begin {a}", 6), (b"\\abc* x", 2), (b"\\verb+ab+c\n", 7),
    (b"\\verb+ab", 7), (b"ab cd\n", 1), (b"\xc3\xa9\xc3x", 1), (b"x\r\ny", 1),
]


# The targets that read a header with options and a .zorvet.
CHECK_KINDS = ("check", "whole_run")

# Command names of every kind that the scanner makes: control symbols (the
# two-byte "Other" tokens), control words, "\@" names, starred forms,
# accents, the math switches and the lone backslash. A blank ends a field of
# the .zorvet, so "\ " has no record; the documents hold it all the same.
CONTROL_SYMBOLS = ["\\" + c for c in "\\,;:!+-/<>#&%_{}$|@"]
COMMAND_NAMES = CONTROL_SYMBOLS + [
    "\\foo", "\\v", "\\par", "\\label", "\\item", "\\protect", "\\ensuremath",
    "\\newcommand", "\\@foo", "\\@foo*", "\\foo*", "\\'", '\\"', "\\^", "\\~",
    "\\=", "\\.", "\\`", "\\(", "\\[", "\\"]
ENVIRONMENT_NAMES = ["\\begin{x}", "\\begin{x*}", "\\begin{equation}", "\\begin{verbatim}",
                     "\\begin{a{b}", "\\begin{@x}"]
COMMAND_KEYS = ["blankOK", "mathpar", "skippar", "cmdpar"]
ENVIRONMENT_KEYS = ["mathenv", "skipenv"]

# Where a command stands: first in the file, after plain text, after a line
# feed or another command (inside one run of plain tokens), before a blank,
# behind two non-ASCII characters, and last in the file; its parameters hold
# what math or a skip changes.
COMMAND_USES = ["NAME{$}\n", "abcNAME{$}{x_1}\n", "a NAME{x_1}[o]{^}\n", "x\\parNAME{$}\n",
                "x\\fooNAME[o]{#}{$}\n", "x\nNAME {^} \\ x\n", "ééNAME{x}\n", "}tNAME"]
ENVIRONMENT_USES = ["NAME$x_1END\n", "abcNAME{$}x_1\n\nEND\n", "x\\parNAME}^END\n",
                    "}tNAME"]


def info_seeds():
    """(name, .zorvet, document) for the check targets: one record of each
    keyword for each command name (parameter records with one and with two
    parameters), and one file of all records."""
    seeds, every = [], []
    for key in COMMAND_KEYS + ENVIRONMENT_KEYS:
        names = COMMAND_NAMES if key in COMMAND_KEYS else ENVIRONMENT_NAMES
        uses = COMMAND_USES if key in COMMAND_KEYS else ENVIRONMENT_USES
        values = "12" if key in ("mathpar", "skippar") else "1"
        for i, name in enumerate(names):
            end = "\\end" + name[len("\\begin"):]
            text = "".join(use.replace("NAME", name).replace("END", end) for use in uses)
            for value in values:
                record = "%s %s %s\n" % (key, name, value)
                seeds.append(("%s-%s-%d" % (key, value, i), record.encode(), text.encode()))
            every.append(record)
    text = "".join(use.replace("NAME", name) for name in COMMAND_NAMES for use in COMMAND_USES[1:3])
    seeds.append(("every-record", "".join(every).encode(), text.encode()))
    return seeds


def stretched_seed(text, at):
    return bytes([16, at & 0xFF, at >> 8, 0, 200]) + text


def case_inputs(case):
    """(flags, m, info, [(name, bytes)]) of one end-to-end case."""
    with tempfile.TemporaryDirectory(prefix="zorvet-seeds-") as work:
        for name in os.listdir(case):
            src = os.path.join(case, name)
            if name in EXPECTED:
                continue
            if os.path.isdir(src):
                shutil.copytree(src, os.path.join(work, name), symlinks=True)
            else:
                shutil.copy(src, os.path.join(work, name))
        make = os.path.join(case, "make.py")
        if os.path.exists(make):
            subprocess.run([sys.executable, make], cwd=work, check=True,
                           stdout=subprocess.DEVNULL)
        args = []
        if os.path.exists(os.path.join(case, "args")):
            with open(os.path.join(case, "args"), encoding="utf-8") as f:
                args = [line.rstrip("\n") for line in f if line.rstrip("\n")]
        flags, m, files = parse_options(args)
        info_path = os.path.join(work, ".zorvet")
        info = None
        if os.path.isdir(info_path):
            info = "directory"
        elif os.path.isfile(info_path):
            with open(info_path, "rb") as f:
                info = f.read(MAX_SEED)
        inputs = []
        if os.path.exists(os.path.join(case, "stdin")) and (not files or "-" in files):
            with open(os.path.join(case, "stdin"), "rb") as f:
                inputs.append(("stdin", f.read(MAX_SEED)))
        for name in files:
            path = os.path.join(work, name)
            if os.path.isfile(path) and os.path.getsize(path) <= MAX_SEED:
                with open(path, "rb") as f:
                    inputs.append((name, f.read()))
        return flags, m, info, inputs


def lsp_frame(message):
    body = message if isinstance(message, bytes) else json.dumps(message).encode()
    return b"Content-Length: %d\r\n\r\n" % len(body) + body


# The lsp target puts its private folder, of the same length, in place of this.
LSP_ROOT = "/tmp/zorvet-lsp-XXXXXX"

# Nested deeper than the server takes, and deeper than a recursive copy of
# the message would survive.
LSP_DEEP = 200000

# Capabilities of a client that takes edits and creates files.
LSP_EDITS = {"applyEdit": True, "workspaceEdit": {"documentChanges": True,
                                                  "resourceOperations": ["create"]}}


def lsp_session(text, uri="file://" + LSP_ROOT + "/a b/-%25x.tex", workspace=None, extra=()):
    """The frames of a client session over one document; extra messages go
    before the shutdown."""
    doc = {"uri": uri}
    pos = {"line": 0, "character": 1}
    rng = {"start": {"line": 0, "character": 0}, "end": {"line": 3, "character": 0}}
    messages = [
        {"id": 1, "method": "initialize", "params": {
            "processId": 1, "rootUri": "file://" + LSP_ROOT,
            "capabilities": {"textDocument": {"hover": {"contentFormat": ["markdown"]},
                                              "codeAction": {"disabledSupport": True}},
                             "workspace": dict(workspace or {}, didChangeWatchedFiles={
                                 "dynamicRegistration": True})},
            "initializationOptions": {"zorvet": {"options": "-ab", "timeout": 2}}}},
        {"method": "initialized", "params": {}},
        {"id": "zorvet-watch", "result": None},
        {"method": "textDocument/didOpen", "params": {"textDocument": dict(
            doc, languageId="latex", version=1, text=text)}},
        {"method": "textDocument/didChange", "params": {
            "textDocument": dict(doc, version=2),
            "contentChanges": [{"range": rng, "text": "x^2 \\LaTeX is {"}, {"text": text}]}},
        {"id": 2, "method": "textDocument/hover", "params": {"textDocument": doc, "position": pos}},
        {"id": 3, "method": "textDocument/codeAction", "params": {
            "textDocument": doc, "range": rng, "context": {"diagnostics": [], "only": ["quickfix"]}}},
        {"id": 4, "method": "workspace/executeCommand", "params": {
            "command": "zorvet.addInfoRecord",
            "arguments": [{"uri": uri, "key": "blankOK", "name": "\\LaTeX"}]}},
        {"method": "$/cancelRequest", "params": {"id": 4}},
        {"method": "workspace/didChangeWatchedFiles", "params": {
            "changes": [{"uri": "file://" + LSP_ROOT + "/.zorvet", "type": 2}]}},
        {"method": "workspace/didChangeConfiguration", "params": {
            "settings": {"zorvet.path": "", "zorvet.options": ["-a^", "x"]}}},
        {"method": "textDocument/didSave", "params": {"textDocument": doc}},
        {"method": "textDocument/didClose", "params": {"textDocument": doc}},
    ] + list(extra) + [
        {"id": 5, "method": "shutdown"},
        {"method": "exit"},
    ]
    return b"".join(m if isinstance(m, bytes) else lsp_frame(dict(m, jsonrpc="2.0"))
                    for m in messages)


def lsp_deep(opening, closing, depth=LSP_DEEP):
    return opening * depth + b"1" + closing * depth


LSP_BAD = [
    b"Content-Type: x\r\n\r\n{}",
    b"Content-Length: twelve\r\n\r\n{}",
    b"Content-Length: 99999999999\r\n\r\n{}",
    b"Content-Length: 100\r\n\r\n{\"jsonrpc\"",
    b"garbage\nContent-Length: 2\n\n{}",
    lsp_frame(b"{\"jsonrpc\": \"2.0\", \"id\": 1, "),
    lsp_frame(b"[1, 2]"),
    lsp_frame({"jsonrpc": "2.0", "id": {}, "method": "shutdown"}),
    lsp_frame({"jsonrpc": "2.0", "id": 2, "method": "textDocument/hover", "params": "x"}),
    lsp_frame({"jsonrpc": "2.0", "method": "textDocument/didOpen",
               "params": {"textDocument": {"uri": "untitled:1", "text": 5}}}),
]


def write_lsp_seeds(put, corpus):
    text = "\\begin{align}\n a_1 \\foo x\n\\end{align}\n{\n"
    put("lsp-session", lsp_session(text))
    put("lsp-info-file", lsp_session("blankOK \\x\nmathpars \\y\n", "file://" + LSP_ROOT + "/.zorvet"))
    # A client that takes edits, with the info file open: the fixes become
    # workspace/applyEdit requests, one of them answered as not applied.
    info = {"uri": "file://" + LSP_ROOT + "/a b/.zorvet", "languageId": "plaintext",
            "version": 1, "text": "blankOK \\y\r\n"}
    fix = {"command": "zorvet.addInfoRecord",
           "arguments": [{"uri": "file://" + LSP_ROOT + "/a b/-%25x.tex", "key": "mathenv",
                          "name": "\\begin{align}"}]}
    put("lsp-edits", lsp_session(text, workspace=LSP_EDITS, extra=[
        {"id": 6, "method": "workspace/executeCommand", "params": fix},
        {"method": "textDocument/didOpen", "params": {"textDocument": info}},
        {"id": 7, "method": "workspace/executeCommand", "params": fix},
        {"id": "zorvet-edit-2", "result": {"applied": False, "failureReason": "no"}}]))
    # The check of the workspace, from its code action, with the client's
    # progress token.
    put("lsp-workspace", lsp_session(text, extra=[
        {"id": 6, "method": "textDocument/codeAction", "params": {
            "textDocument": {"uri": "file://" + LSP_ROOT + "/a b/-%25x.tex"},
            "range": {"start": {"line": 0, "character": 0}, "end": {"line": 0, "character": 0}},
            "context": {"diagnostics": [], "only": ["source"]}}},
        {"id": 7, "method": "workspace/executeCommand", "params": {
            "command": "zorvet.checkWorkspace", "workDoneToken": "w"}}]))
    # Messages nested far deeper than any client sends: a request, a
    # notification and an answer.
    deep = [b'{"jsonrpc": "2.0", "id": 8, "method": "textDocument/hover", "params": {"x": '
            + lsp_deep(b"[", b"]") + b"}}",
            b'{"jsonrpc": "2.0", "method": "workspace/didChangeConfiguration", '
            b'"params": {"settings": ' + lsp_deep(b'{"a": ', b"}", LSP_DEEP // 2) + b"}}",
            b'{"jsonrpc": "2.0", "id": "zorvet-watch", "result": ' + lsp_deep(b"[", b"]") + b"}"]
    for i, body in enumerate(deep):
        put("lsp-deep-%d" % i, lsp_session(text, extra=[lsp_frame(body)]))
    for i, bad in enumerate(LSP_BAD):
        put("lsp-bad-%d" % i, lsp_session("{")[:200] + bad + lsp_session("x")[-60:])
    if os.path.isdir(corpus):
        for name in sorted(n for n in os.listdir(corpus) if n.endswith(".tex"))[:8]:
            with open(os.path.join(corpus, name), "rb") as f:
                text = f.read(MAX_SEED // 2).decode("utf-8", "replace")
            put("lsp-corpus-" + name, lsp_session(text))


def write_seeds(kind, work, corpus, cases, mode):
    seeds = os.path.join(work, "%s-seeds-%s" % (mode, kind))
    shutil.rmtree(seeds, ignore_errors=True)
    os.makedirs(seeds)

    def put(name, data):
        with open(os.path.join(seeds, name.replace("/", "_")), "wb") as f:
            f.write(data)

    if kind == "lsp":
        write_lsp_seeds(put, corpus)
        return seeds

    if os.path.isdir(corpus):
        for name in sorted(os.listdir(corpus)):
            if name.endswith(".tex"):
                with open(os.path.join(corpus, name), "rb") as f:
                    text = f.read(MAX_SEED)
                put("corpus-" + name, (check_header(0, 1, None) if kind in CHECK_KINDS
                                       else scan_header(0)) + text)
    if kind in ("scan", "differential"):
        for i, (text, at) in enumerate(STRETCHED):
            put("stretched-%d" % i, stretched_seed(text, at))
    if kind in CHECK_KINDS:
        for name, info, text in info_seeds():
            put("info-" + name, check_header(0, 1, info) + text)
    for case in sorted(os.listdir(cases)):
        flags, m, info, inputs = case_inputs(os.path.join(cases, case))
        for name, text in inputs:
            head = check_header(flags, m, info) if kind in CHECK_KINDS else scan_header(flags)
            put("case-%s-%s" % (case, name), head + text)
    return seeds


def main():
    mode, kind = sys.argv[1:3]
    work, corpus, cases = (os.path.abspath(p) for p in sys.argv[3:6])
    if kind not in CHECK_KINDS + ("scan", "differential", "lsp"):
        sys.exit("unknown target kind " + kind)
    os.makedirs(work, exist_ok=True)
    seeds = write_seeds(kind, work, corpus, cases, mode)
    if mode == "seeds":
        return 0
    binary = os.path.abspath(sys.argv[6])
    if mode == "replay":
        return subprocess.run([binary, seeds]).returncode
    if mode != "fuzz":
        sys.exit("unknown mode " + mode)
    seconds = sys.argv[7]
    found = os.path.join(work, "found-" + kind)
    crashes = os.path.join(work, "crashes-" + kind)
    os.makedirs(found, exist_ok=True)
    os.makedirs(crashes, exist_ok=True)
    # New inputs go to the first folder; the seeds stay as they were written.
    # The lsp seeds with deep nesting are some 800 kB long.
    max_len = 1 << 20 if kind == "lsp" else MAX_SEED
    command = [binary, "-max_total_time=" + seconds, "-max_len=%d" % max_len, "-timeout=30",
               "-rss_limit_mb=4096", "-close_fd_mask=2", "-print_final_stats=1",
               "-artifact_prefix=" + crashes + "/"] + sys.argv[8:] + [found, seeds]
    print(" ".join(command), flush=True)
    return subprocess.run(command).returncode


if __name__ == "__main__":
    sys.exit(main())
