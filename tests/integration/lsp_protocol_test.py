#!/usr/bin/env python3
"""Drives zorvet-lsp with a small scripted client over its standard input and
output.

  lsp_protocol_test.py SERVER ZORVET GROUP

GROUP is one of: lifecycle (initialize, shutdown, exit and their order),
bad_input (malformed frames and messages: each gets an error answer or is
logged and dropped, and the server goes on or ends cleanly), checks (what is
checked, where and when: disk bytes, the info file, debouncing, names that
need escaping, options), isolation (a checker that hangs or crashes, a large
document), hostile_files (a deep message; info files and documents that are
pipes, devices or /proc files, each within a time limit), quick_fixes (the
info-file records added by the server), fix_writes (where a fix may write:
open documents in a workspace folder, never through a link, through the
editor with workspace/applyEdit when it can), projects (the files a document
reads, checked without being opened), workspace (the command that checks
every .tex file of the workspace), ranges (each finding at its own place,
in each encoding, from the disk bytes too; the old guess through a wrapper
checker; output of a zorvet-json that is not its own shown as a failure)."""
import os
import sys
import tempfile
import time

import common
import lsp_client
from lsp_client import Client, frame, uri_of

SERVER = ZORVET = None
faults = []


def expect(ok, what):
    if not ok:
        faults.append(what)
    return ok


def start(tmp, options=None, cmd=None, capabilities=None, root=None):
    c = Client(cmd or [SERVER], cwd=tmp)
    opts = {"zorvet": dict({"path": ZORVET}, **(options or {}))}
    r = c.initialize(root or tmp, options=opts, capabilities=capabilities)
    expect(r is not None and "result" in r, "initialize answered %r" % r)
    return c


def error_code(answer):
    return None if answer is None else answer.get("error", {}).get("code")


def brief(diags):
    """(line, severity, code) of each diagnostic, sorted."""
    return sorted((d["range"]["start"]["line"], d["severity"], d.get("code")) for d in diags or [])


def alive(c, what):
    """The server still answers a request."""
    r = c.request("textDocument/hover", {"textDocument": {"uri": "file:///none.tex"},
                                         "position": {"line": 0, "character": 0}}, wait=60)
    return expect(r is not None and "result" in r, "after %s the server does not answer: %r"
                  % (what, r))


def end_cleanly(c, status, what):
    c.request("shutdown") if status == 0 else None
    if status == 0:
        c.notify("exit")
    else:
        c.close_input()
    got, err = c.finish()
    expect(got == status, "%s: exit status %r, want %d; stderr:\n%s" % (what, got, status, err))


def lifecycle(tmp):
    c = Client([SERVER], cwd=tmp)
    r = c.request("textDocument/hover", {})
    expect(error_code(r) == -32002, "a request before initialize: %r" % r)
    c.notify("textDocument/didOpen", {"textDocument": {"uri": uri_of(tmp + "/early.tex"),
                                                       "languageId": "latex", "version": 1,
                                                       "text": "{"}})
    r = c.initialize(tmp, options={"zorvet": {"path": ZORVET}})
    caps = r["result"]["capabilities"]
    expect(caps["textDocumentSync"]["change"] == 2 and caps["hoverProvider"] and
           caps["positionEncoding"] == "utf-16" and
           "zorvet.addInfoRecord" in caps["executeCommandProvider"]["commands"],
           "capabilities: %r" % caps)
    expect(error_code(c.request("initialize", {"capabilities": {}})) == -32600,
           "a second initialize is an invalid request")
    expect(error_code(c.request("textDocument/definition", {})) == -32601,
           "an unknown request gets MethodNotFound")
    c.notify("$/setTrace", {"value": "off"})
    c.notify("no/such/notification", {})
    c.notify("$/cancelRequest", {"id": 99})
    alive(c, "unknown notifications and a cancel")
    expect(not any(m.get("method") == "textDocument/publishDiagnostics" for m in c.seen),
           "a document opened before initialize was checked")
    expect(c.request("shutdown") == {"jsonrpc": "2.0", "id": 6, "result": None, "_taken": True},
           "shutdown answers null")
    expect(error_code(c.request("textDocument/hover", {})) == -32600,
           "a request after shutdown is an invalid request")
    c.notify("exit")
    status, err = c.finish()
    expect(status == 0, "exit after shutdown: status %r" % status)
    expect(err == "", "the server wrote on standard error: %r" % err)

    c = start(tmp)
    c.notify("exit")
    expect(c.finish()[0] == 1, "exit without shutdown ends with status 1")
    c = start(tmp)
    c.close_input()
    expect(c.finish()[0] == 1, "the end of input without exit ends with status 1")
    r = common.run([SERVER, "--version"])
    expect(r.returncode == 0 and r.stdout.startswith(b"zorvet-lsp "), "--version: %r" % r.stdout)
    r = common.run([SERVER, "--nonsense"])
    expect(r.returncode == 2 and r.stdout == b"", "an unknown argument: %r" % (r,))


# (what, bytes sent, error code of the answer or None for logged and dropped)
BAD_FRAMES = [
    ("no Content-Length", b"Content-Type: text/plain\r\n\r\n{}", None),
    ("a length that is no number", b"Content-Length: twelve\r\n\r\n{}", None),
    ("garbage before a header", b"garbage\r\n" + frame({"jsonrpc": "2.0", "id": 500,
                                                          "method": "no/such"}), -32601),
    ("a header line without CR", b"Content-Length: 2\n\n{}", -32600),
    ("invalid JSON", frame(b"{\"jsonrpc\": \"2.0\", \"id\": 1, "), -32700),
    ("JSON that is not an object", frame(b"[1, 2, 3]"), -32600),
    ("an id that is an object", frame({"jsonrpc": "2.0", "id": {}, "method": "shutdown"}), -32600),
    ("a method that is a number", frame({"jsonrpc": "2.0", "id": 7, "method": 7}), -32600),
    ("params that are a string", frame({"jsonrpc": "2.0", "id": 8, "method": "shutdown",
                                        "params": "x"}), -32600),
    ("hover without a position", frame({"jsonrpc": "2.0", "id": 9, "method": "textDocument/hover",
                                        "params": {"textDocument": {"uri": "file:///a.tex"}}}),
     -32602),
    ("codeAction with a range of strings",
     frame({"jsonrpc": "2.0", "id": 10, "method": "textDocument/codeAction",
            "params": {"textDocument": {"uri": "file:///a.tex"},
                       "range": {"start": "x", "end": "y"}}}), -32602),
    ("an unknown method", frame({"jsonrpc": "2.0", "id": 11, "method": "zorvet/nothing"}), -32601),
    ("didOpen of the wrong shape", frame({"jsonrpc": "2.0", "method": "textDocument/didOpen",
                                          "params": {"textDocument": {"uri": 5}}}), None),
    ("didChange of a document never opened",
     frame({"jsonrpc": "2.0", "method": "textDocument/didChange",
            "params": {"textDocument": {"uri": "file:///x.tex"}, "contentChanges": [{"text": ""}]}}),
     None),
    ("a non-file URI", frame({"jsonrpc": "2.0", "method": "textDocument/didOpen",
                              "params": {"textDocument": {"uri": "untitled:Untitled-1",
                                                          "languageId": "latex", "version": 1,
                                                          "text": "{"}}}), None),
    ("a file URI of another host", frame({"jsonrpc": "2.0", "method": "textDocument/didOpen",
                                          "params": {"textDocument": {"uri": "file://host/a.tex",
                                                                      "languageId": "latex",
                                                                      "version": 1, "text": "{"}}}),
     None),
    ("a command from nowhere", frame({"jsonrpc": "2.0", "id": 12,
                                      "method": "workspace/executeCommand",
                                      "params": {"command": "zorvet.addInfoRecord",
                                                 "arguments": [{"uri": "file:///etc/passwd",
                                                                "key": "skippar",
                                                                "name": "\\x"}]}}), -32602),
]


def bad_input(tmp):
    c = start(tmp)
    for what, data, code in BAD_FRAMES:
        c.seen.clear()
        c.write(data)
        if code is not None:
            r = c.wait_for(lambda m: "error" in m, wait=10)
            expect(error_code(r) == code, "%s: answer %r, want error %d" % (what, r, code))
        alive(c, what)
        expect(not any(m.get("method") == "textDocument/publishDiagnostics" for m in c.seen),
               "%s: diagnostics were published" % what)
    end_cleanly(c, 0, "after the bad frames")

    # Frames that end the input: a body cut short, a huge length, a header cut short.
    for what, data in [("a frame cut short", b"Content-Length: 100\r\n\r\n{\"jsonrpc\""),
                       ("a huge length", b"Content-Length: 99999999999999\r\n\r\n{}"),
                       ("a header cut short", b"Content-Len")]:
        c = start(tmp)
        c.write(data)
        start_time = time.time()
        end_cleanly(c, 1, what)
        expect(time.time() - start_time < 10, "%s: the server took long to end" % what)


def spans(diags):
    """(line, first and last column, code) of each diagnostic, sorted."""
    return sorted((d["range"]["start"]["line"], d["range"]["start"]["character"],
                   d["range"]["end"]["character"], d.get("code")) for d in diags or [])


# (what, bytes on disk, the editor's text, the diagnostics' spans)
TEXT_NOT_ON_DISK = [
    ("two lines inserted before the server started", b"x^2\n", "\n\nx^2\n",
     [(2, 1, 2, "outside-math")]),
    ("a GBK file", "\u4e2d\u6587 x^2\n".encode("gbk"), "\u4e2d\u6587 x^2\n",
     [(0, 1, 2, "unprotected-utf8"), (0, 4, 5, "outside-math")]),
    # Read as Latin-1 it is the editor's text: its bytes are checked, the
    # columns counted on the two characters the editor shows.
    ("a Latin-1 file whose bytes are UTF-8", b"\xc3\xa9 x^2\n", "\u00c3\u00a9 x^2\n",
     [(0, 4, 5, "outside-math")]),
]


def checks(tmp):
    project = os.path.join(tmp, "project")
    chapter = os.path.join(project, "chap ters", "100% \u00e9t\u00e9")
    os.makedirs(chapter)
    with open(os.path.join(project, ".zorvet"), "wb") as f:
        f.write(b"blankOK \\foo\nmathpars \\x 1\n")
    name = os.path.join(chapter, "-draft \u00e9.tex")
    with open(name, "wb") as f:
        f.write(b"\\foo bar \\LaTeX is\ncaf\xe9 x^2\n")
    c = start(tmp, root=project)
    # A Latin-1 file as the editor shows it: its bytes are checked, so that
    # the bad token shows; the .zorvet two folders up applies.
    uri = c.open_file(name, language="tex")
    got = c.diagnostics(uri)
    expect(brief(got) == [(0, 2, "blank-after-command"), (1, 2, "bad-token"),
                          (1, 2, "outside-math")],
           "the disk bytes with the info file: %r" % got)
    info = c.diagnostics(uri_of(os.path.join(project, ".zorvet")))
    expect(brief(info) == [(1, 2, "info-unknown-key")] and
           info[0]["range"]["end"]["character"] == 8,
           "the info file's fault is a diagnostic on it: %r" % info)

    # The editor's text when it is not what the file holds, with ranges on it.
    for k, (what, disk, text, want) in enumerate(TEXT_NOT_ON_DISK):
        path = os.path.join(project, "differs%d.tex" % k)
        with open(path, "wb") as f:
            f.write(disk)
        got = spans(c.diagnostics(c.open(path, text)))
        expect(got == want, "%s: %r, want %r" % (what, got, want))

    # Changes: debounced, the last text wins; checked as the editor's text.
    # They are written at once: the quiet time is short, and a loaded
    # machine may pause the writer between two of them.
    c.write(b"".join(
        frame({"jsonrpc": "2.0", "method": "textDocument/didChange",
               "params": {"textDocument": {"uri": uri, "version": version},
                          "contentChanges": [{"text": text}]}})
        for version, text in enumerate(["{", "{{", "\\LaTeX is\ncaf\u00e9\n"], start=2)))
    got = c.diagnostics(uri)
    expect(brief(got) == [(0, 2, "blank-after-command")], "after the changes: %r" % got)
    time.sleep(0.5)
    expect(c.diagnostics(uri, wait=0.1) is None, "a check of a superseded text was published")
    # Saved as Latin-1: the disk bytes again.
    with open(name, "wb") as f:
        f.write(b"\\LaTeX is\ncaf\xe9\n")
    c.notify("textDocument/didSave", {"textDocument": {"uri": uri}})
    got = c.diagnostics(uri)
    expect(brief(got) == [(0, 2, "blank-after-command"), (1, 2, "bad-token")],
           "after saving, the disk bytes: %r" % got)

    # The info file changes on disk: the document is checked again.
    with open(os.path.join(project, ".zorvet"), "wb") as f:
        f.write(b"blankOK \\foo\n")
    c.notify("workspace/didChangeWatchedFiles",
             {"changes": [{"uri": uri_of(os.path.join(project, ".zorvet")), "type": 2}]})
    expect(c.diagnostics(uri) is not None and
           c.diagnostics(uri_of(os.path.join(project, ".zorvet"))) == [],
           "after the info file changed")
    # Changed again, unreported: the next check, of another document, notices it.
    with open(os.path.join(project, ".zorvet"), "wb") as f:
        f.write(b"blankOK \\foo\nblankOK \\LaTeX\n")
    c.open(os.path.join(project, "another.tex"), "")
    got = c.diagnostics(uri)
    expect(brief(got) == [(1, 2, "bad-token")], "after an unreported change of the info file: %r"
           % got)

    # Options from the settings; a .tex file with another languageId is checked too,
    # a text file is not.
    c.notify("workspace/didChangeConfiguration", {"settings": {"zorvet": {"options": "-a^ -u"}}})
    got = c.diagnostics(uri)
    expect(brief(got) == [], "with -a^ -u: %r" % got)
    other = c.open(os.path.join(tmp, "notes.txt"), "{", language="plaintext")
    ltx = c.open(os.path.join(tmp, "style.ltx"), "{", language="plaintext")
    expect(brief(c.diagnostics(ltx)) == [(0, 1, "unmatched")], "a .ltx file is checked")
    expect(c.diagnostics(other, wait=0.5) is None, "a plain text file was checked")
    c.notify("textDocument/didClose", {"textDocument": {"uri": ltx}})
    expect(c.diagnostics(ltx) == [], "closing a document clears its diagnostics")
    end_cleanly(c, 0, "checks")


def messages(c, method, text):
    """The messages of method received so far whose text holds text."""
    return [m for m in c.seen if m.get("method") == method and text in m["params"]["message"]]


def shown(c, text, wait=15):
    """Waits for a window/showMessage holding text."""
    return c.wait_for(lambda m: m.get("method") == "window/showMessage" and
                      text in m["params"]["message"], wait=wait) is not None


def gone(pid):
    """The process has ended (or is a zombie about to be reaped)."""
    deadline = time.time() + 30
    while time.time() < deadline:
        try:
            with open("/proc/%d/stat" % pid) as f:
                if f.read().rsplit(")", 1)[1].split()[0] == "Z":
                    return True
        except FileNotFoundError:
            return True
        time.sleep(0.05)
    return False


def peak_memory_kb(pid):
    with open("/proc/%d/status" % pid) as f:
        return int(next(l for l in f if l.startswith("VmHWM:")).split()[1])


def isolation(tmp):
    bindir = os.path.join(tmp, "bin")
    os.makedirs(bindir)
    pidfile = os.path.join(tmp, "left.pid")
    fakes = [("hang", "exec sleep 60\n"), ("crash", "kill -SEGV $$\n"),
             # A wrapper whose child would outlive it.
             ("wrapper", "sleep 60 & echo $! >'%s.new'; mv '%s.new' '%s'; wait\n"
              % (pidfile, pidfile, pidfile)),
             ("flood", "exec yes 'standard input:1: Warning: command \\foo followed by blank'\n"),
             ("total_only", "echo 'There is 1 error in total'; exit 1\n"),
             ("garbage", "echo 'standard input:1: Warning: unmatched {'; echo hello\n")]
    for name, body in fakes:
        with open(os.path.join(bindir, name), "w") as f:
            f.write("#!/bin/sh\ncat >/dev/null\n" + body)
        os.chmod(os.path.join(bindir, name), 0o755)
    doc = os.path.join(tmp, "a.tex")
    with open(doc, "wb") as f:
        f.write(b"x^2 {\n")

    def use(**settings):
        c.notify("workspace/didChangeConfiguration", {"settings": {"zorvet": settings}})

    def fake(name):
        return os.path.join(bindir, name)

    c = start(tmp)
    uri = c.open_file(doc)
    expect(brief(c.diagnostics(uri)) == [(0, 1, "unmatched"), (0, 2, "outside-math")],
           "the first check")
    seen = len(c.seen)
    use(path=fake("hang"), timeout=4)
    # A server that waited for the check would answer only once the limit
    # stopped it.
    alive(c, "a hanging check started")
    expect(not messages(c, "window/logMessage", "took longer"),
           "the server did not answer while a check hangs")
    expect(shown(c, "took longer than 4000 ms"), "the stopped check was not shown")
    c.wait_for(lambda m: False, wait=1.5)  # all that comes meanwhile
    expect(len(messages(c, "window/logMessage", "took longer")) == 1,
           "the timeout was reported more than once")
    # However small, a limit is one.
    use(timeout=0.0001)
    expect(shown(c, "took longer than 1 ms"), "a limit of 0.0001 s did not stop the check")
    # The limit ends the whole process group (the wrapper has time to start
    # its child, even on a loaded machine).
    use(path=fake("wrapper"), timeout=5)
    expect(shown(c, "took longer than 5000 ms"), "the wrapper was not stopped")
    if expect(os.path.exists(pidfile), "the wrapper did not start its child within 5 s"):
        with open(pidfile) as f:
            left = int(f.read())
        expect(gone(left), "the wrapper's child %d was left running" % left)
        if not gone(left):
            os.kill(left, 9)
    # Endless output: read as it comes, so that the server does not grow.
    before = peak_memory_kb(c.proc.pid)
    use(path=fake("flood"), timeout=3)
    expect(shown(c, "took longer than 3000 ms"), "the flood was not stopped")
    grown = peak_memory_kb(c.proc.pid) - before
    expect(grown < 64 * 1024, "under a flood of output the server grew by %d kB" % grown)

    use(path=fake("crash"), timeout=10)
    expect(shown(c, "(signal 11)"), "the crashed check was not shown")
    alive(c, "a crashed check")
    # A missing checker is shown once, however many documents it fails on.
    use(path=os.path.join(tmp, "no such checker"))
    second = c.open(os.path.join(tmp, "b.tex"), "{")
    expect(shown(c, "cannot run"), "a missing checker was not shown")
    expect(c.wait_for(lambda m: m.get("method") == "window/logMessage" and
                      "cannot run" in m["params"]["message"] and
                      m is not messages(c, "window/logMessage", "cannot run")[0], wait=15)
           is not None, "the missing checker was not logged for the second document")
    alive(c, "a missing checker")
    expect(len(messages(c, "window/showMessage", "cannot run")) == 1,
           "a missing checker was shown more than once")
    use(path=ZORVET, options="-x")
    expect(shown(c, "error in option parameter -x"), "the checker's usage report was not shown")
    for name, what in [("total_only", "no finding"), ("garbage", "line it never prints: hello")]:
        use(path=fake(name), options="")
        expect(shown(c, what), "the output of %s was taken for findings" % name)
    expect(not any(m.get("method") == "textDocument/publishDiagnostics" and
                   m["params"]["uri"] == uri for m in c.seen[seen:]),
           "a check that did not run changed the diagnostics")
    # A check that goes well ends the failure: it is shown again when it comes back.
    use(path=ZORVET, options="-a^")
    expect(brief(c.diagnostics(uri)) == [(0, 1, "unmatched")], "with -a^")
    use(path=os.path.join(tmp, "no such checker"))
    expect(shown(c, "cannot run"), "a missing checker was not shown again after a good check")
    # Settings of the wrong type are refused with a message; the old ones stay.
    use(path=ZORVET)
    expect(brief(c.diagnostics(uri)) == [(0, 1, "unmatched")], "the checker back")
    use(options=42, timeout="soon")
    expect(shown(c, "zorvet.options must be a string or a list of strings, not a number"),
           "options of the wrong type were not refused")
    expect(messages(c, "window/showMessage", "zorvet.timeout must be")
           or shown(c, "zorvet.timeout must be"), "a timeout of the wrong type was not refused")
    expect(brief(c.diagnostics(uri)) == [(0, 1, "unmatched")],
           "refused options changed the options")
    c.notify("textDocument/didClose", {"textDocument": {"uri": second}})

    # 10 MB, checked by a checker that takes its time: the server answers
    # while the check runs.
    slow = os.path.join(bindir, "slow")
    with open(slow, "w") as f:
        f.write("#!/bin/sh\nsleep 4\nexec '%s' \"$@\"\n" % ZORVET)
    os.chmod(slow, 0o755)
    use(path=slow, options="")
    big = os.path.join(tmp, "big.tex")
    big_uri = c.open(big, ("x " * 50 + "\n") * 100000 + "{\n")
    alive(c, "opening a 10 MB document")
    alive(c, "a 10 MB document being checked")
    # The checker waits 4 s before it reads: a server that stalled would
    # answer only after the diagnostics.
    expect(not any(m.get("method") == "textDocument/publishDiagnostics" and
                   m["params"]["uri"] == big_uri for m in c.seen),
           "the server stalled while a 10 MB document was checked")
    got = c.diagnostics(big_uri, wait=60)
    expect(brief(got) == [(100000, 1, "unmatched")], "the 10 MB document: %r" % got)

    # A million errors on one line of 3 MB: the first thousand are shown, soon.
    use(path=ZORVET)
    started = time.time()
    many_uri = c.open(os.path.join(tmp, "many.tex"), "\\1 " * 1000000)
    got = c.diagnostics(many_uri, wait=60)
    took = time.time() - started
    expect(got is not None and len(got) == 1000 and took < 20,
           "a million errors: %d diagnostics after %.1f s" % (len(got or []), took))
    # Each on its own backslash, however long the line.
    expect([(d["range"]["start"], d["range"]["end"]) for d in got or []] ==
           [({"line": 0, "character": 3 * k}, {"line": 0, "character": 3 * k + 1})
            for k in range(1000)], "a million errors: ranges %r" % (got or [])[:3])
    expect(c.wait_for(lambda m: m.get("method") == "window/logMessage" and
                      "the first 1000" in m["params"]["message"], wait=5) is not None,
           "the cut was not logged")
    end_cleanly(c, 0, "isolation")


def log_says(c, text, wait=10):
    return c.wait_for(lambda m: m.get("method") == "window/logMessage" and
                      text in m["params"]["message"], wait=wait) is not None


def peak_memory_kib(c):
    with open("/proc/%d/status" % c.proc.pid) as f:
        for line in f:
            if line.startswith("VmHWM:"):
                return int(line.split()[1])
    return 0


def hostile_files(tmp):
    c = start(tmp)
    # A message nested 150 000 deep: refused with its id, the server lives on.
    deep = b"[" * 150000 + b"]" * 150000
    c.write(frame(b'{"jsonrpc": "2.0", "id": 900, "method": "textDocument/hover", "params": {"x": '
                  + deep + b"}}"))
    r = c.wait_for(lambda m: m.get("id") == 900, wait=20)
    expect(error_code(r) == -32600, "the deep message: %r" % r)
    if not expect(c.proc.poll() is None, "the deep message killed the server: status %r"
                  % c.proc.poll()):
        return
    c.write(frame(b'{"jsonrpc": "2.0", "method": "workspace/didChangeConfiguration", '
                  b'"params": {"settings": ' + deep + b"}}"))
    alive(c, "a deep notification")

    # Info files that are a pipe and a link to /dev/zero; documents that are
    # a pipe, a link to /dev/zero and the server's own standard input. Each
    # is passed over (the editor's text is checked), and the server answers
    # within the limit.
    for name, make in [("fifo", lambda p: os.mkfifo(p)),
                       ("zero", lambda p: os.symlink("/dev/zero", p))]:
        folder = os.path.join(tmp, name)
        os.makedirs(folder)
        make(os.path.join(folder, ".zorvet"))
        doc = os.path.join(folder, "a.tex")
        with open(doc, "wb") as f:
            f.write(b"\\foo bar\n")
        uri = c.open(doc, "")
        started = time.time()
        c.notify("workspace/didChangeWatchedFiles",
                 {"changes": [{"uri": uri_of(os.path.join(folder, ".zorvet")), "type": 2}]})
        expect(log_says(c, "not a regular file"), "%s .zorvet: not reported" % name)
        r = c.request("textDocument/codeAction", {
            "textDocument": {"uri": uri}, "context": {"diagnostics": []},
            "range": {"start": {"line": 0, "character": 0}, "end": {"line": 0, "character": 9}}},
            wait=10)
        expect(r is not None and "result" in r, "%s .zorvet: code action %r" % (name, r))
        r = c.request("workspace/executeCommand", {
            "command": "zorvet.addInfoRecord",
            "arguments": [{"uri": uri, "key": "blankOK", "name": "\\foo"}]}, wait=10)
        expect(error_code(r) == -32803 and ("not a regular file" in r["error"]["message"] or
                                            "link" in r["error"]["message"]),
               "%s .zorvet: the fix %r" % (name, r))
        alive(c, "a %s .zorvet" % name)
        expect(time.time() - started < 10, "%s .zorvet: the server took %.1f s"
               % (name, time.time() - started))
        if name == "fifo":
            # Nothing was written into the pipe either.
            fd = os.open(os.path.join(folder, ".zorvet"), os.O_RDONLY | os.O_NONBLOCK)
            expect(os.read(fd, 100) == b"", "the fix wrote into the pipe")
            os.close(fd)

    docs = os.path.join(tmp, "docs")
    os.makedirs(docs)
    os.mkfifo(os.path.join(docs, "fifo.tex"))
    os.symlink("/dev/zero", os.path.join(docs, "zero.tex"))
    for path in [os.path.join(docs, "fifo.tex"), os.path.join(docs, "zero.tex"),
                 "/proc/self/fd/0"]:
        started = time.time()
        uri = c.open(path, "{\n", language="latex")
        got = c.diagnostics(uri, wait=10)
        expect(brief(got) == [(0, 1, "unmatched")] and time.time() - started < 10,
               "the document %s: %r after %.1f s" % (path, got, time.time() - started))
        expect(log_says(c, path + ": not a regular file"), "the document %s: not reported" % path)
        alive(c, "the document " + path)
    expect(peak_memory_kib(c) < 200 * 1024, "the server's memory peaked at %d KiB"
           % peak_memory_kib(c))
    end_cleanly(c, 0, "hostile files")


def quick_fixes(tmp):
    doc = os.path.join(tmp, "a.tex")
    with open(doc, "wb") as f:
        f.write(b"\\begin{align}\n  a_1 \\foo b\n\\end{align}\n")
    c = start(tmp, capabilities={"textDocument": {"codeAction": {"disabledSupport": True}}})
    uri = c.open_file(doc)
    got = c.diagnostics(uri)
    expect(brief(got) == [(1, 2, "blank-after-command"), (1, 2, "outside-math")], "first: %r" % got)
    r = c.request("textDocument/codeAction", {
        "textDocument": {"uri": uri}, "context": {"diagnostics": got or []},
        "range": {"start": {"line": 1, "character": 0}, "end": {"line": 1, "character": 0}}})
    # The edits of the document come first, the records for .zorvet after them.
    actions = r["result"] if r else []
    kinds = ["edit" if "edit" in a else "command" for a in actions]
    expect(kinds == sorted(kinds, key=lambda k: k != "edit"), "edits first: %r" % actions)
    actions = [a for a in actions if "command" in a]
    commands = sorted((a["command"]["arguments"][0]["key"], a["command"]["arguments"][0]["name"])
                      for a in actions)
    expect(commands == [("blankOK", "\\foo"), ("mathenv", "\\begin{align}")],
           "the quick fixes offered: %r" % actions)
    for a in actions:
        r = c.request("workspace/executeCommand", a["command"])
        expect(r is not None and "result" in r, "executing %s: %r" % (a["title"], r))
    with open(os.path.join(tmp, ".zorvet"), "rb") as f:
        info = f.read()
    expect(sorted(info.split(b"\n")) == [b"", b"blankOK \\foo", b"mathenv \\begin{align}"],
           "the info file made: %r" % info)
    deadline = time.time() + 60
    while time.time() < deadline:
        got = c.diagnostics(uri, wait=deadline - time.time())
        if got == []:
            break
    expect(got == [], "the findings did not go: %r" % got)
    # Once more: the record is present and nothing is written.
    r = c.request("workspace/executeCommand", actions[0]["command"] if actions else {})
    expect(error_code(r) == -32803, "adding a present record again: %r" % r)
    with open(os.path.join(tmp, ".zorvet"), "rb") as f:
        expect(f.read() == info, "the record was added twice")

    # A full info file: the action says why and nothing is written.
    with open(os.path.join(tmp, ".zorvet"), "wb") as f:
        f.write(b"".join(b"blankOK \\c%d\n" % i for i in range(127)))
    c.notify("workspace/didChangeWatchedFiles",
             {"changes": [{"uri": uri_of(os.path.join(tmp, ".zorvet")), "type": 2}]})
    got = c.diagnostics(uri)
    r = c.request("textDocument/codeAction", {
        "textDocument": {"uri": uri}, "context": {"diagnostics": got or []},
        "range": {"start": {"line": 1, "character": 0}, "end": {"line": 1, "character": 9}}})
    reasons = [a.get("disabled", {}).get("reason", "") for a in (r or {}).get("result", [])
               if "command" in a]
    expect(len(reasons) == 2 and all("127 records" in x for x in reasons),
           "a full info file: %r" % r)

    # The info file's own faults: a keyword in another case, an environment
    # without \begin{...}; the edits go to the open .zorvet.
    info = os.path.join(tmp, "sub", ".zorvet")
    os.makedirs(os.path.dirname(info))
    with open(info, "wb") as f:
        f.write(b"Blankok \\x\nmathenv \\align\nmathpars \\y\n")
    info_uri = c.open_file(info, language="plaintext")
    got = c.diagnostics(info_uri)
    expect(brief(got) == [(0, 2, "info-unknown-key"), (1, 2, "info-not-environment"),
                          (2, 2, "info-unknown-key")], "the info file's faults: %r" % got)
    r = c.request("textDocument/codeAction", {
        "textDocument": {"uri": info_uri}, "context": {"diagnostics": got or []},
        "range": {"start": {"line": 0, "character": 0}, "end": {"line": 2, "character": 0}}})
    edits = sorted((e["range"]["start"]["line"], e["range"]["start"]["character"],
                    e["range"]["end"]["character"], e["newText"])
                   for a in (r or {}).get("result", []) for e in a["edit"]["changes"][info_uri])
    expect(edits == [(0, 0, 7, "blankOK"), (1, 8, 14, "\\begin{align}")],
           "the info file's quick fixes: %r" % r)
    end_cleanly(c, 0, "quick fixes")


def add_record(c, uri, name="\\foo"):
    return c.request("workspace/executeCommand", {"command": "zorvet.addInfoRecord", "arguments": [
        {"uri": uri, "key": "blankOK", "name": name}]}, wait=10)


def read_bytes(path):
    try:
        with open(path, "rb") as f:
            return f.read()
    except OSError:
        return None


def write_bytes(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


def fix_writes(tmp):
    ws, out = os.path.join(tmp, "ws"), os.path.join(tmp, "outside")
    for d in ["top/sub", "linked", "dangling", "crlf", "open", "new"]:
        os.makedirs(os.path.join(ws, d))
    os.makedirs(os.path.join(out, "deep"))
    # No .zorvet at the top of the workspace: a fix elsewhere makes one
    # beside its document.
    write_bytes(os.path.join(ws, "top", ".zorvet"), b"mathenv \\begin{x}\n")
    write_bytes(os.path.join(ws, "top", "sub", ".zorvet"), b"")
    write_bytes(os.path.join(out, "target"), b"kept\n")
    os.symlink(os.path.join(out, "target"), os.path.join(ws, "linked", ".zorvet"))
    os.symlink(os.path.join(out, "made"), os.path.join(ws, "dangling", ".zorvet"))
    os.symlink(os.path.join(out, "deep"), os.path.join(ws, "escape"))
    write_bytes(os.path.join(ws, "crlf", ".zorvet"), b"blankOK \\a\r\n")

    # A client that takes no edits: every fix is written by the server, or refused.
    root_info = read_bytes("/.zorvet")
    c = start(tmp, root=ws)
    refused = [
        # (what, URI, opened first, words of the reason)
        ("a document not open", uri_of(os.path.join(ws, "a.tex")), False, "is not open"),
        ("a document outside the workspace", uri_of(os.path.join(out, "b.tex")), True,
         "outside every workspace folder"),
        ("a document at the root", "file:///zorvet-lsp-test-a.tex", True,
         "outside every workspace folder"),
        ("a URI climbing out with ..", "file://" + ws + "/sub/../../outside/c.tex", True,
         "outside every workspace folder"),
        ("a URI climbing out with %2F", "file://" + ws + "/..%2F..%2Foutside/d.tex", True,
         "is not open"),
        ("a .zorvet linked to a file elsewhere", uri_of(os.path.join(ws, "linked", "e.tex")), True,
         "symbolic link"),
        ("a dangling .zorvet link", uri_of(os.path.join(ws, "dangling", "f.tex")), True,
         "symbolic link"),
        ("a folder linked to outside", uri_of(os.path.join(ws, "escape", "g.tex")), True,
         "leads outside the workspace folder"),
    ]
    for what, uri, opened, reason in refused:
        if opened:
            c.notify("textDocument/didOpen", {"textDocument": {
                "uri": uri, "languageId": "latex", "version": 1, "text": "\\foo bar\n"}})
        r = add_record(c, uri)
        expect(error_code(r) == -32803 and reason in r["error"]["message"],
               "%s: %r, want a refusal saying %r" % (what, r, reason))
    expect(brief(c.diagnostics(uri_of(os.path.join(out, "b.tex")))) ==
           [(0, 2, "blank-after-command")], "a document outside the workspace is checked")
    r = c.request("textDocument/codeAction", {
        "textDocument": {"uri": uri_of(os.path.join(out, "b.tex"))},
        "context": {"diagnostics": []},
        "range": {"start": {"line": 0, "character": 0}, "end": {"line": 0, "character": 9}}})
    titles = [a["title"] for a in (r or {}).get("result", []) if "command" in a]
    expect(titles and all("outside every workspace folder" in t for t in titles),
           "the code action outside the workspace: %r" % r)
    expect(read_bytes(os.path.join(out, "target")) == b"kept\n", "written through a link")
    expect(read_bytes("/.zorvet") == root_info, "/.zorvet was written")
    for path in [os.path.join(out, "made"), os.path.join(out, ".zorvet"),
                 os.path.join(out, "deep", ".zorvet"), os.path.join(tmp, ".zorvet"),
                 os.path.join(ws, ".zorvet")]:
        expect(not os.path.lexists(path), "%s was written" % path)

    # A URI that is not normalised finds the .zorvet of the folder it is in;
    # a CRLF .zorvet gets a CRLF record.
    r = add_record(c, c.open(os.path.join(ws, "top", "sub") + "/../h.tex", "\\foo bar\n"))
    expect(r is not None and "result" in r, "the fix of sub/../h.tex: %r" % r)
    expect(read_bytes(os.path.join(ws, "top", ".zorvet")) ==
           b"mathenv \\begin{x}\nblankOK \\foo\n" and
           read_bytes(os.path.join(ws, "top", "sub", ".zorvet")) == b"",
           "sub/../h.tex: %r" % read_bytes(os.path.join(ws, "top", ".zorvet")))
    r = add_record(c, c.open(os.path.join(ws, "crlf", "i.tex"), "\\foo bar\n"))
    expect(read_bytes(os.path.join(ws, "crlf", ".zorvet")) == b"blankOK \\a\r\nblankOK \\foo\r\n",
           "the CRLF .zorvet: %r, %r" % (read_bytes(os.path.join(ws, "crlf", ".zorvet")), r))
    # Open in an editor that takes no edits: refused, the file left alone.
    write_bytes(os.path.join(ws, "open", ".zorvet"), b"")
    c.open(os.path.join(ws, "open", ".zorvet"), "blankOK \\x\n", language="plaintext")
    r = add_record(c, c.open(os.path.join(ws, "open", "j.tex"), "\\foo bar\n"))
    expect(error_code(r) == -32803 and "takes no edits" in r["error"]["message"] and
           read_bytes(os.path.join(ws, "open", ".zorvet")) == b"",
           "an open .zorvet without applyEdit: %r" % r)
    end_cleanly(c, 0, "fixes without edits")

    # A client that takes edits and creates files: the open .zorvet is changed
    # in the editor, a missing one is created there; nothing is written.
    caps = {"workspace": {"applyEdit": True, "workspaceEdit": {
        "documentChanges": True, "resourceOperations": ["create", "rename", "delete"]}}}
    c = start(tmp, root=ws, capabilities=caps)
    info_uri = c.open(os.path.join(ws, "open", ".zorvet"), "blankOK \\x\r\nmathenv \\begin{y}",
                      language="plaintext")
    for what, doc, want in [
        ("the open .zorvet", os.path.join(ws, "open", "j.tex"),
         {"changes": {info_uri: [{"range": {"start": {"line": 1, "character": 17},
                                            "end": {"line": 1, "character": 17}},
                                  "newText": "\r\nblankOK \\foo\r\n"}]}}),
        ("a missing .zorvet", os.path.join(ws, "new", "k.tex"),
         {"documentChanges": [
             {"kind": "create", "uri": uri_of(os.path.join(ws, "new", ".zorvet")),
              "options": {"overwrite": False, "ignoreIfExists": True}},
             {"textDocument": {"uri": uri_of(os.path.join(ws, "new", ".zorvet")), "version": None},
              "edits": [{"range": {"start": {"line": 0, "character": 0},
                                   "end": {"line": 0, "character": 0}},
                         "newText": "blankOK \\foo\n"}]}]}),
    ]:
        uri = c.open(doc, "\\foo bar\n")
        rid = c.next_id
        c.write(frame({"jsonrpc": "2.0", "id": rid, "method": "workspace/executeCommand",
                       "params": {"command": "zorvet.addInfoRecord",
                                  "arguments": [{"uri": uri, "key": "blankOK", "name": "\\foo"}]}}))
        c.next_id += 1
        edit = c.wait_for(lambda m: m.get("method") == "workspace/applyEdit", wait=10)
        expect(edit is not None and edit["params"]["edit"] == want,
               "%s: the edit %r" % (what, edit and edit["params"]["edit"]))
        if edit is not None:
            c.write(frame({"jsonrpc": "2.0", "id": edit["id"], "result": {"applied": True}}))
        r = c.wait_for(lambda m: m.get("id") == rid and "method" not in m, wait=10)
        expect(r is not None and "result" in r, "%s: the command %r" % (what, r))
    expect(read_bytes(os.path.join(ws, "open", ".zorvet")) == b"" and
           not os.path.lexists(os.path.join(ws, "new", ".zorvet")),
           "a file was written behind the editor")
    # An edit the editor turns down is told of.
    c.write(frame({"jsonrpc": "2.0", "id": "zorvet-edit-9", "result": {"applied": False,
                                                                        "failureReason": "no"}}))
    expect(log_says(c, "not made"), "a refused edit was not told of")
    end_cleanly(c, 0, "fixes through the editor")


def made_info_file(tmp):
    """Where no .zorvet applies, a source action makes one for the packages
    that the document loads; it never overwrites one."""
    ws = os.path.join(tmp, "ws")
    for d in ["paper", "has"]:
        os.makedirs(os.path.join(ws, d))
    write_bytes(os.path.join(ws, "has", ".zorvet"), b"")
    c = start(tmp, root=ws)
    text = ("\\documentclass{article}\n\\usepackage{tikz,natbib}\n\\begin{document}\n"
            "\\draw (0,0);\n\\end{document}\n")
    paper = c.open(os.path.join(ws, "paper", "p.tex"), text)
    before = brief(c.diagnostics(paper))
    expect(before == [(3, 2, "blank-after-command")], "before: %r" % before)

    def source_actions(uri, only=None):
        context = {"diagnostics": []}
        if only is not None:
            context["only"] = only
        r = c.request("textDocument/codeAction", {
            "textDocument": {"uri": uri}, "context": context,
            "range": {"start": {"line": 0, "character": 0}, "end": {"line": 0, "character": 0}}})
        return [a for a in (r or {}).get("result", []) if a.get("kind") == "source"]

    got = source_actions(paper, ["source"])
    expect(len(got) == 1 and got[0]["command"]["command"] == "zorvet.makeInfoFile" and
           got[0]["command"]["arguments"] == [{"uri": paper}], "the action: %r" % got)
    expect(source_actions(paper) == [] and source_actions(paper, ["quickfix"]) == [],
           "offered when source actions are not asked for")
    expect(source_actions(c.open(os.path.join(ws, "has", "q.tex"), text), ["source"]) == [],
           "offered where a .zorvet applies")
    make = {"command": "zorvet.makeInfoFile", "arguments": [{"uri": paper}]}
    r = c.request("workspace/executeCommand", make, wait=10)
    made = read_bytes(os.path.join(ws, "paper", ".zorvet")) or b""
    expect(r is not None and "result" in r and
           made.startswith(b"% zorvet info file made by zorvet-infofile for documents that load "
                           b"tikz, xcolor, graphicx, natbib;") and
           b"\nblankOK \\draw\n" in made and b"\nskippar \\citet 1\n" in made,
           "the file made: %r, %r" % (r, made[:200]))
    # The document is checked again with the new file.
    after = c.diagnostics(paper)
    for _ in range(3):
        if after != [] and after is not None:
            after = c.diagnostics(paper, wait=5)
    expect(after == [], "after: %r" % after)
    r = c.request("workspace/executeCommand", make, wait=10)
    expect(error_code(r) == -32803 and "exists" in r["error"]["message"] and
           read_bytes(os.path.join(ws, "paper", ".zorvet")) == made,
           "made again: %r" % r)
    end_cleanly(c, 0, "the info file made")

    # A client that resolves code actions gets the edit when it chooses the
    # action, as a new file for it to make; nothing is written meanwhile.
    os.makedirs(os.path.join(ws, "late"))
    c = start(tmp, root=ws, capabilities={
        "textDocument": {"codeAction": {"resolveSupport": {"properties": ["edit"]}}},
        "workspace": {"workspaceEdit": {"resourceOperations": ["create"]}}})
    late = c.open(os.path.join(ws, "late", "l.tex"), text)
    got = source_actions(late, ["source"])
    expect(len(got) == 1 and "command" not in got[0] and "edit" not in got[0] and
           "data" in got[0], "the action to resolve: %r" % got)
    r = c.request("codeAction/resolve", got[0] if got else {}, wait=10)
    changes = ((r or {}).get("result") or {}).get("edit", {}).get("documentChanges", [])
    info_uri = uri_of(os.path.join(ws, "late", ".zorvet"))
    expect(len(changes) == 2 and changes[0] == {
        "kind": "create", "uri": info_uri,
        "options": {"overwrite": False, "ignoreIfExists": True}} and
           changes[1]["edits"][0]["newText"].encode() == made,
           "the resolved edit: %r" % r)
    expect(read_bytes(os.path.join(ws, "late", ".zorvet")) is None,
           "the server wrote the file itself")
    end_cleanly(c, 0, "the info file made by the editor")


def published(c, uri, wait=20, quiet=1):
    """The diagnostics last published for uri once none come for quiet seconds."""
    got = c.diagnostics(uri, wait=wait)
    while got is not None:
        again = c.diagnostics(uri, wait=quiet)
        if again is None:
            break
        got = again
    return got


def projects(tmp):
    """The files that a document reads are checked too, without being opened,
    found from the main file's folder; a chapter names its main file with a
    "% !TEX root" line; cycles of reads end; a closed chapter keeps its
    diagnostics."""
    ws = os.path.join(tmp, "ws")
    main = os.path.join(ws, "thesis", "main.tex")
    one, two = (os.path.join(ws, "thesis", "chapters", n) for n in ("one.tex", "two.tex"))
    write_bytes(main, b"\\documentclass{book}\n\\begin{document}\n\\input{chapters/one}\n"
                      b"\\include{chapters/two}\n\\end{document}\n")
    write_bytes(one, b"% !TEX root = ../main.tex\nFine.\n")
    write_bytes(two, b"A broken {chapter.\n")
    c = start(tmp, root=ws)
    expect(published(c, c.open_file(main)) == [], "the main file has findings")
    expect(brief(published(c, uri_of(two))) == [(0, 1, "unmatched")],
           "the broken chapter, not open")
    expect(published(c, uri_of(one)) == [], "the good chapter, not open")
    end_cleanly(c, 0, "a project from its main file")

    # From a chapter: its main file, and through it the other chapter.
    c = start(tmp, root=ws)
    c.open_file(one)
    expect(brief(published(c, uri_of(two))) == [(0, 1, "unmatched")],
           "the broken chapter, from the other one's !TEX root")
    expect(published(c, uri_of(main)) == [], "the main file named by !TEX root")
    # Open, mended in the editor, closed: its findings are those on disk again.
    uri = c.open_file(two)
    c.notify("textDocument/didChange", {"textDocument": {"uri": uri, "version": 2},
                                        "contentChanges": [{"text": "Mended.\n"}]})
    expect(published(c, uri) == [], "the chapter mended in the editor")
    c.notify("textDocument/didClose", {"textDocument": {"uri": uri}})
    expect(brief(published(c, uri)) == [(0, 1, "unmatched")], "the chapter closed unsaved")
    end_cleanly(c, 0, "a project from a chapter")

    # Files that read each other: each is checked once, and the server goes on.
    loop = os.path.join(ws, "loop")
    for name, reads in [("a", "b"), ("b", "c"), ("c", "a")]:
        write_bytes(os.path.join(loop, name + ".tex"),
                    ("\\input %s\n\\input{%s.tex}\n{\n" % (reads, reads)).encode())
    c = start(tmp, root=ws)
    c.open_file(os.path.join(loop, "a.tex"))
    for name in "bc":
        got = brief(published(c, uri_of(os.path.join(loop, name + ".tex"))))
        expect([d for d in got if d[1] == 1] == [(2, 1, "unmatched")],
               "%s.tex in a cycle: %r" % (name, got))
    alive(c, "a cycle of reads")
    counts = [sum(1 for m in c.seen if m.get("method") == "textDocument/publishDiagnostics" and
                  m["params"]["uri"] == uri_of(os.path.join(loop, n + ".tex"))) for n in "bc"]
    expect(counts == [1, 1], "a cycle of reads checked its files %r times" % counts)
    end_cleanly(c, 0, "a cycle of reads")


def workspace(tmp):
    """The command that checks every .tex file of the workspace, offered as a
    source action on any document, publishes them all and shows its progress."""
    ws = os.path.join(tmp, "ws")
    names = ["part%d/doc%02d.tex" % (i % 3, i) for i in range(30)]
    for i, name in enumerate(names):
        write_bytes(os.path.join(ws, name), b"{\n" if i % 10 == 0 else b"Fine.\n")
    write_bytes(os.path.join(ws, ".git", "hidden.tex"), b"{\n")
    write_bytes(os.path.join(ws, "notes.txt"), b"{\n")
    c = start(tmp, root=ws, capabilities={"window": {"workDoneProgress": True}})
    write_bytes(os.path.join(ws, "open.tex"), b"Fine on disk.\n")
    uri = c.open(os.path.join(ws, "open.tex"), "{\n")
    expect(brief(c.diagnostics(uri)) == [(0, 1, "unmatched")], "the open document")
    r = c.request("textDocument/codeAction", {
        "textDocument": {"uri": uri}, "context": {"diagnostics": [], "only": ["source"]},
        "range": {"start": {"line": 0, "character": 0}, "end": {"line": 0, "character": 0}}})
    actions = [a for a in (r or {}).get("result", [])
               if a.get("command", {}).get("command") == "zorvet.checkWorkspace"]
    expect(len(actions) == 1 and actions[0]["kind"] == "source.zorvet.checkWorkspace",
           "the action on any document: %r" % r)
    # Kinds are dotted: a request for a kind holds those below it.
    for only, found in ((["source.zorvet"], True), (["source.zorvet.checkWorkspace"], True),
                        (["source.zorvetx"], False), (["quickfix"], False)):
        got = c.request("textDocument/codeAction", {
            "textDocument": {"uri": uri}, "context": {"diagnostics": [], "only": only},
            "range": {"start": {"line": 0, "character": 0}, "end": {"line": 0, "character": 0}}})
        expect(any(a.get("kind") == "source.zorvet.checkWorkspace"
                   for a in (got or {}).get("result", [])) == found,
               "actions for only %r: %r" % (only, got))
    r = c.request("workspace/executeCommand", actions[0]["command"] if actions else
                  {"command": "zorvet.checkWorkspace"})
    expect(r is not None and "result" in r, "the command: %r" % r)
    create = c.wait_for(lambda m: m.get("method") == "window/workDoneProgress/create")
    expect(create is not None, "no progress token was asked for")
    token = create and create["params"]["token"]
    if create is not None:
        c.write(frame({"jsonrpc": "2.0", "id": create["id"], "result": None}))
    kinds = []
    while True:
        m = c.wait_for(lambda m: m.get("method") == "$/progress" and
                       m["params"]["token"] == token, wait=30)
        if m is None:
            break
        kinds.append(m["params"]["value"]["kind"])
        if kinds[-1] == "end":
            break
    expect(kinds[:1] == ["begin"] and kinds[-1:] == ["end"] and "report" in kinds,
           "the progress: %r" % kinds)
    for i, name in enumerate(names):
        got = published(c, uri_of(os.path.join(ws, name)), wait=5, quiet=0.05)
        expect(brief(got) == ([(0, 1, "unmatched")] if i % 10 == 0 else []),
               "%s: %r" % (name, got))
    expect(brief(published(c, uri, wait=5)) == [(0, 1, "unmatched")], "the open document again")
    expect(not any(m.get("method") == "textDocument/publishDiagnostics" and
                   m["params"]["uri"] in (uri_of(os.path.join(ws, ".git", "hidden.tex")),
                                          uri_of(os.path.join(ws, "notes.txt")))
                   for m in c.seen), "a hidden folder or another kind of file was checked")
    expect(log_says(c, "31/31 files of the workspace checked"), "the end is not logged")
    end_cleanly(c, 0, "the workspace")

    # Without a workspace folder there is nothing to check, and that is said.
    c = Client([SERVER], cwd=tmp)
    c.initialize(None, options={"zorvet": {"path": ZORVET}})
    r = c.request("workspace/executeCommand", {"command": "zorvet.checkWorkspace"})
    expect(error_code(r) == -32803 and "no workspace folder" in r["error"]["message"],
           "without a workspace folder: %r" % r)
    end_cleanly(c, 0, "no workspace")


def columns(text, encoding):
    """The columns of text in an encoding of the protocol."""
    if encoding == "utf-8":
        return len(text.encode("utf-8"))
    if encoding == "utf-32":
        return len(text)
    return len(text.encode("utf-16-le")) // 2


# (the client's encodings, the one agreed)
OFFERED_ENCODINGS = [
    (None, "utf-16"),
    (["utf-8"], "utf-8"),
    (["utf-32", "utf-8"], "utf-32"),
    (["utf-7", "utf-16", "utf-8"], "utf-16"),
    (["utf-7"], "utf-16"),
]


def encodings(tmp):
    # Non-ASCII, astral characters and CRLF line ends: a column counted in
    # the wrong units lands elsewhere on the line.
    lines = ["\u00e9\U0001d538 x^2", "\U0001d538\u20ac y_1"]
    for offered, agreed in OFFERED_ENCODINGS:
        caps = {"general": {"positionEncodings": offered}} if offered else {}
        c = Client([SERVER], cwd=tmp)
        r = c.initialize(tmp, options={"zorvet": {"path": ZORVET}}, capabilities=caps)
        got = r["result"]["capabilities"]["positionEncoding"]
        expect(got == agreed, "offered %r, agreed %r" % (offered, got))
        uri = c.open(os.path.join(tmp, "enc.tex"), "\r\n".join(lines) + "\r\n")
        m = c.wait_for(lambda m: m.get("method") == "textDocument/publishDiagnostics")
        diags = [d for d in m["params"]["diagnostics"] if d.get("code") == "outside-math"]
        want = [(n, columns(line[:line.index(t)], agreed), columns(line[:line.index(t) + 1], agreed))
                for n, (line, t) in enumerate(zip(lines, "^_"))]
        got = sorted((d["range"]["start"]["line"], d["range"]["start"]["character"],
                      d["range"]["end"]["character"]) for d in diags)
        expect(got == want, "%s: ranges %r, want %r" % (agreed, got, want))
        expect(m["params"].get("version") == 1, "%s: version %r" % (agreed, m["params"]))
        hover = c.request("textDocument/hover", {"textDocument": {"uri": uri},
                                                 "position": {"line": 1,
                                                              "character": want[1][1]}})
        expect(hover and hover.get("result") and "_" in hover["result"]["contents"]["value"],
               "%s: no hover at the '_': %r" % (agreed, hover))
        # Ranged changes in the agreed units, each on the text the one before
        # left: "$" around both tokens' words; then nothing is found.
        def at(n, text):
            return {"line": n, "character": columns(text, agreed)}
        changes = []
        for n, line in enumerate(lines):
            word = line.index(" ") + 1
            changes.append({"range": {"start": at(n, line[:word]), "end": at(n, line[:word])},
                            "text": "$"})
            grown = line[:word] + "$" + line[word:]
            changes.append({"range": {"start": at(n, grown), "end": at(n, grown)},
                            "text": "$"})
        changes.append({"range": {"start": at(1, lines[1] + "$$"), "end": at(2, "")},
                        "text": " \u00e9\r\n"})
        c.notify("textDocument/didChange", {"textDocument": {"uri": uri, "version": 7},
                                            "contentChanges": changes})
        m = c.wait_for(lambda m: m.get("method") == "textDocument/publishDiagnostics" and
                       m["params"].get("version") == 7)
        left = [d for d in (m or {"params": {"diagnostics": ["none"]}})["params"]["diagnostics"]
                if not isinstance(d, dict) or d.get("code") != "unprotected-utf8"]
        expect(left == [], "%s: after the ranged changes: %r" % (agreed, left))
        end_cleanly(c, 0, "encodings")

    # Code actions for the findings the range meets, in the agreed units.
    c = Client([SERVER], cwd=tmp)
    c.initialize(tmp, options={"zorvet": {"path": ZORVET}},
                 capabilities={"general": {"positionEncodings": ["utf-8"]}})
    line = "\\mbox{\u00e9\U0001d538} \\LaTeX is \\TeX or \\foo x"
    uri = c.open(os.path.join(tmp, "actions.tex"), line + "\n")
    c.wait_for(lambda m: m.get("method") == "textDocument/publishDiagnostics")
    def names(start, end):
        r = c.request("textDocument/codeAction", {
            "textDocument": {"uri": uri},
            "range": {"start": {"line": 0, "character": columns(line[:start], "utf-8")},
                      "end": {"line": 0, "character": columns(line[:end], "utf-8")}},
            "context": {"diagnostics": []}})
        return sorted({a["command"]["arguments"][0]["name"] for a in r["result"]
                       if a.get("command", {}).get("arguments")})
    tex = line.index("\\TeX")
    for what, (start, end), want in [
            ("a selection of \\TeX", (tex, tex + 4), ["\\TeX"]),
            ("a cursor on \\TeX", (tex + 2, tex + 2), ["\\TeX"]),
            ("a selection of two", (tex, len(line)), ["\\TeX", "\\foo"]),
            ("a cursor on no finding", (1, 1), ["\\LaTeX", "\\TeX", "\\foo"])]:
        got = names(start, end)
        expect(got == want, "code actions for %s: %r, want %r" % (what, got, want))
    end_cleanly(c, 0, "code actions")


# Findings whose token text the old guess could not place (it occurs twice
# on the line, or the message names no token): (line, its findings as
# (code, first and last index of the range in the line)). Each line opens
# with characters that count differently in each encoding, a pair of them
# unprotected.
PLACED_LINES = [
    ("\u00e9\U0001d538 a_b c_d",
     [("unprotected-utf8", 1, 2), ("outside-math", 4, 5), ("outside-math", 8, 9)]),
    ("\u00e9\U0001d538 \\LaTeX{} and \\LaTeX is",
     [("unprotected-utf8", 1, 2), ("blank-after-command", 16, 22)]),
    ("\u00e9\U0001d538 a # b", [("unprotected-utf8", 1, 2), ("stray-hash", 5, 6)]),
    # \verb and its blank.
    ("\u00e9\U0001d538 \\verb|a| \\verb x",
     [("unprotected-utf8", 1, 2), ("verb-space", 12, 18)]),
    # The first letter inside the braces.
    ("\u00e9\U0001d538 textbf{b} ok", [("unprotected-utf8", 1, 2), ("suspect-brace", 10, 11)]),
]
# A Latin-1 file as the editor shows it, checked from its bytes: each bad
# byte is its own range, on the character the editor shows for it.
LATIN1_LINE = (b"20\xb0C x_1 y_2 5\xb0",
               [("bad-token", 2, 3), ("outside-math", 6, 7), ("outside-math", 10, 11),
                ("bad-token", 14, 15)])


def placed_spans(diags):
    """(line, first and last column, code) of each diagnostic, sorted."""
    return sorted((d["range"]["start"]["line"], d["range"]["start"]["character"],
                   d["range"]["end"]["line"], d["range"]["end"]["character"], d.get("code"))
                  for d in diags or [])


def want_spans(rows, encoding):
    return sorted((n, columns(line[:start], encoding), n, columns(line[:end], encoding), code)
                  for n, (line, found) in enumerate(rows) for code, start, end in found)


def ranges(tmp):
    text = "\n".join(line for line, _ in PLACED_LINES) + "\n"
    latin1 = os.path.join(tmp, "latin1.tex")
    with open(latin1, "wb") as f:
        f.write(LATIN1_LINE[0] + b"\n")
    latin1_rows = [(LATIN1_LINE[0].decode("latin-1"), LATIN1_LINE[1])]
    for encoding in ["utf-8", "utf-16", "utf-32"]:
        c = Client([SERVER], cwd=tmp)
        c.initialize(tmp, options={"zorvet": {"path": ZORVET}},
                     capabilities={"general": {"positionEncodings": [encoding]}})
        uri = c.open(os.path.join(tmp, "placed.tex"), text)
        got = placed_spans(c.diagnostics(uri))
        want = want_spans(PLACED_LINES, encoding)
        expect(got == want, "%s: ranges\n%r, want\n%r" % (encoding, got, want))
        got = placed_spans(c.diagnostics(c.open_file(latin1)))
        want = want_spans(latin1_rows, encoding)
        expect(got == want, "%s: the Latin-1 file's ranges %r, want %r" % (encoding, got, want))
        # The second "_" of its line has its fix now that it has its place.
        line = PLACED_LINES[0][0]
        at = {"line": 0, "character": columns(line[:8], encoding)}
        r = c.request("textDocument/codeAction", {
            "textDocument": {"uri": uri}, "range": {"start": at, "end": at},
            "context": {"diagnostics": []}})
        edits = [a["edit"]["changes"][uri][0] for a in (r or {}).get("result", [])
                 if a.get("title") == "Write \\_"]
        expect([e["range"] for e in edits] == [{"start": at, "end": {
            "line": 0, "character": columns(line[:9], encoding)}}],
               "%s: the fix of the second '_': %r" % (encoding, r))
        end_cleanly(c, 0, "ranges")

    # A checker with no zorvet-json beside it (a wrapper script): ranges as
    # its lines allow, each of these on the whole line. A wrapper of another
    # name beside a zorvet-json is run too (its option -a_ shows it), while
    # a zorvet there is passed over for that zorvet-json.
    plain, both = os.path.join(tmp, "plain"), os.path.join(tmp, "both")
    os.makedirs(plain)
    os.makedirs(both)
    for folder, name, options in [(plain, "zorvet", ""), (both, "wrapped", "-a_ ")]:
        with open(os.path.join(folder, name), "w") as f:
            f.write("#!/bin/sh\nexec '%s' %s\"$@\"\n" % (ZORVET, options))
        os.chmod(os.path.join(folder, name), 0o755)
    os.symlink(ZORVET, os.path.join(both, "zorvet"))
    os.symlink(os.path.join(os.path.dirname(ZORVET), "zorvet-json"),
               os.path.join(both, "zorvet-json"))
    whole = sorted((n, 0, n, columns(line, "utf-16"), code)
                   for n, (line, found) in enumerate(PLACED_LINES) for code, _, _ in found)
    c = Client([SERVER], cwd=tmp)
    c.initialize(tmp, options={"zorvet": {"path": os.path.join(plain, "zorvet")}})
    uri = c.open(os.path.join(tmp, "placed.tex"), text)
    for what, path, want in [
            ("through a wrapper", None, whole),
            ("through a wrapper beside zorvet-json", os.path.join(both, "wrapped"),
             [w for w in whole if w[4] != "outside-math"]),
            ("zorvet beside zorvet-json", os.path.join(both, "zorvet"),
             want_spans(PLACED_LINES, "utf-16"))]:
        if path:
            c.notify("workspace/didChangeConfiguration", {"settings": {"zorvet": {"path": path}}})
        got = placed_spans(c.diagnostics(uri))
        expect(got == want, "%s: %r, want %r" % (what, got, want))
    # Output of a zorvet-json that is not its own is a failure, shown; the
    # diagnostics stay.
    fake = os.path.join(tmp, "fake")
    os.makedirs(fake)
    os.symlink(ZORVET, os.path.join(fake, "zorvet"))
    c.notify("workspace/didChangeConfiguration",
             {"settings": {"zorvet": {"path": os.path.join(fake, "zorvet")}}})
    for body, what in [
            ("echo hello", "line it never prints: hello"),
            ("echo '{\"file\":\"standard input\",\"line\":1}'",
             'line it never prints: {"file":"standard input","line":1}'),
            ("echo 'There is 1 error in total'", "line it never prints: There is 1"),
            ("echo oops >&2; exit 1", "did not check: oops")]:
        with open(os.path.join(fake, "zorvet-json.new"), "w") as f:
            f.write("#!/bin/sh\ncat >/dev/null\n%s\n" % body)
        os.chmod(os.path.join(fake, "zorvet-json.new"), 0o755)
        os.replace(os.path.join(fake, "zorvet-json.new"), os.path.join(fake, "zorvet-json"))
        c.notify("textDocument/didSave", {"textDocument": {"uri": uri}})
        expect(shown(c, what), "the fake zorvet-json's %r was not shown as %r" % (body, what))
    expect(c.diagnostics(uri, wait=0.5) is None, "a failed check changed the diagnostics")
    end_cleanly(c, 0, "ranges through a wrapper")


def index_at(line, cols, encoding):
    """The index in line of a column counted in an encoding of the protocol."""
    for i in range(len(line) + 1):
        if columns(line[:i], encoding) >= cols:
            return i
    return len(line)


# One finding a line, after characters that count differently in each encoding.
EDITED_LINES = [
    "\U0001d538 \\LaTeX is",
    "\U0001d538 x_1 and",
    "\u00e9 2^{10} or",
    "\u00e9 a # b",
    "\U0001d538 textbf{b}",
    "\u00e9 \\protect x",
    "\\begin{itemize} \u00e9",
    "\\end{enumerate}",
]


def document_edits(tmp):
    # Each fix that edits the document, made as the editor makes it and
    # checked again by the server: its finding goes and none comes.
    text = "\n".join(EDITED_LINES) + "\n"
    for encoding in ["utf-8", "utf-16", "utf-32"]:
        c = Client([SERVER], cwd=tmp)
        c.initialize(tmp, options={"zorvet": {"path": ZORVET}},
                     capabilities={"general": {"positionEncodings": [encoding]}})
        uri = c.open(os.path.join(tmp, "edits.tex"), text)
        m = c.wait_for(lambda m: m.get("method") == "textDocument/publishDiagnostics")
        before = sorted((d["range"]["start"]["line"], d["message"])
                        for d in (m or {"params": {"diagnostics": []}})["params"]["diagnostics"])
        expect(len(before) == len(EDITED_LINES), "%s: the findings %r" % (encoding, before))
        version, made = 1, 0
        for n in range(len(EDITED_LINES)):
            r = c.request("textDocument/codeAction", {
                "textDocument": {"uri": uri}, "context": {"diagnostics": []},
                "range": {"start": {"line": n, "character": 0},
                          "end": {"line": n, "character": 0}}})
            for a in (r or {}).get("result", []):
                if "edit" not in a:
                    continue
                (edit,) = a["edit"]["changes"][uri]
                lines = text.split("\n")
                start, end = edit["range"]["start"], edit["range"]["end"]
                expect(start["line"] == end["line"], "%s: %r spans lines" % (encoding, a))
                line = lines[start["line"]]
                lines[start["line"]] = (line[:index_at(line, start["character"], encoding)] +
                                        edit["newText"] +
                                        line[index_at(line, end["character"], encoding):])
                version += 1
                made += 1
                c.notify("textDocument/didChange", {
                    "textDocument": {"uri": uri, "version": version},
                    "contentChanges": [{"text": "\n".join(lines)}]})
                m = c.wait_for(lambda m: m.get("method") == "textDocument/publishDiagnostics"
                               and m["params"].get("version") == version)
                after = sorted((d["range"]["start"]["line"], d["message"])
                               for d in (m or {"params": {"diagnostics": []}})["params"]
                               ["diagnostics"])
                fixed = [d["message"] for d in a["diagnostics"]]
                left = [f for f in before if not (f[0] == n and f[1] in fixed)]
                expect(m is not None and all(f in left for f in after),
                       "%s: %s on line %d left %r, want some of %r" %
                       (encoding, a["title"], n, after, left))
                # Undone, and checked, before the next fix is asked for.
                version += 1
                c.notify("textDocument/didChange", {
                    "textDocument": {"uri": uri, "version": version},
                    "contentChanges": [{"text": text}]})
                c.wait_for(lambda m: m.get("method") == "textDocument/publishDiagnostics"
                           and m["params"].get("version") == version)
        # Two fixes on each line but those of "#", the brace and \protect.
        expect(made == 13, "%s: %d edits made, want 13" % (encoding, made))
        end_cleanly(c, 0, "document edits")


def pulls(tmp):
    with open(os.path.join(tmp, ".zorvet"), "wb") as f:
        f.write(b"mathpars \\x 1\n")
    c = Client([SERVER], cwd=tmp)
    r = c.initialize(tmp, options={"zorvet": {"path": ZORVET}},
                     capabilities={"textDocument": {"diagnostic": {}},
                                   "workspace": {"diagnostics": {"refreshSupport": True}}})
    provider = r["result"]["capabilities"].get("diagnosticProvider", {})
    expect(provider.get("workspaceDiagnostics") is True, "diagnosticProvider: %r" % provider)
    uri = c.open(os.path.join(tmp, "pulled.tex"), "{\n")

    def pull(previous=None):
        params = {"textDocument": {"uri": uri}}
        if previous:
            params["previousResultId"] = previous
        return c.request("textDocument/diagnostic", params)["result"]
    # Asked at once: answered when the check is done, not before with nothing.
    got = pull()
    expect(got["kind"] == "full" and brief(got["items"]) == [(0, 1, "unmatched")],
           "the first pull: %r" % got)
    expect(pull(got["resultId"]) == {"kind": "unchanged", "resultId": got["resultId"]},
           "a pull with nothing new")
    # The info file that is not open is still sent its diagnostics.
    info = c.diagnostics(uri_of(os.path.join(tmp, ".zorvet")))
    expect(brief(info) == [(0, 2, "info-unknown-key")], "the info file's: %r" % info)
    # A workspace pull with nothing new waits for the next check.
    c.write(frame({"jsonrpc": "2.0", "id": "ws", "method": "workspace/diagnostic",
                   "params": {"previousResultIds": [{"uri": uri, "value": got["resultId"]}]}}))
    time.sleep(0.3)
    expect(not any(m.get("id") == "ws" for m in c.seen + [c.receive(time.time() + 0.2)] if m),
           "a workspace pull with nothing new was answered at once")
    c.notify("textDocument/didChange", {"textDocument": {"uri": uri, "version": 5},
                                        "contentChanges": [{"text": "x^2\n"}]})
    ws = c.wait_for(lambda m: m.get("id") == "ws")
    items = ws["result"]["items"] if ws else []
    expect(len(items) == 1 and items[0]["uri"] == uri and items[0]["version"] == 5 and
           brief(items[0]["items"]) == [(0, 2, "outside-math")],
           "the workspace pull after a change: %r" % ws)
    # A check the client did not ask for: it is asked to pull again.
    c.notify("workspace/didChangeConfiguration", {"settings": {"zorvet": {"options": "-a^"}}})
    refresh = c.wait_for(lambda m: m.get("method") == "workspace/diagnostic/refresh")
    expect(refresh is not None, "no refresh after a check of new settings")
    if refresh:
        c.write(frame({"jsonrpc": "2.0", "id": refresh["id"], "result": None}))
    expect(brief(pull()["items"]) == [], "the pull after the refresh")
    expect(not any(m.get("method") == "textDocument/publishDiagnostics" and
                   m["params"]["uri"] == uri for m in c.seen),
           "diagnostics of the open document were sent to a client that pulls")
    end_cleanly(c, 0, "pulls")


def folder_settings(tmp):
    a, b = os.path.join(tmp, "a"), os.path.join(tmp, "b")
    os.makedirs(a)
    os.makedirs(b)
    c = Client([SERVER], cwd=tmp)
    c.request("initialize", {"processId": os.getpid(),
                             "capabilities": {"workspace": {"configuration": True}},
                             "workspaceFolders": [{"uri": uri_of(a), "name": "a"},
                                                  {"uri": uri_of(b), "name": "b"}],
                             "initializationOptions": {"zorvet": {"path": ZORVET}}})
    c.notify("initialized", {})

    def answer(values):
        ask = c.wait_for(lambda m: m.get("method") == "workspace/configuration")
        items = ask["params"]["items"] if ask else None
        expect(items == [{"section": "zorvet"}, {"scopeUri": uri_of(a), "section": "zorvet"},
                         {"scopeUri": uri_of(b), "section": "zorvet"}],
               "the settings asked for: %r" % items)
        if ask:
            c.write(frame({"jsonrpc": "2.0", "id": ask["id"], "result": values}))
    # Each folder's settings start from the session's.
    for values, want_a, want_b in [
            ([{"path": ZORVET}, None, {"options": "-a^"}], [(0, 2, "outside-math")], []),
            ([{"path": ZORVET, "options": "-a^"}, None, {"options": []}],
             [], [(0, 2, "outside-math")])]:
        if values[0].get("options") is None:
            answer(values)
            docs = [c.open(os.path.join(folder, "doc.tex"), "x^2\n") for folder in (a, b)]
        else:
            c.notify("workspace/didChangeConfiguration", {"settings": None})
            answer(values)
        for doc, want in zip(docs, [want_a, want_b]):
            got = brief(published(c, doc))
            expect(got == want, "%s with %r: %r, want %r" % (doc, values, got, want))
    end_cleanly(c, 0, "folder settings")


def main():
    global SERVER, ZORVET
    SERVER, ZORVET, group = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2]), sys.argv[3]
    with tempfile.TemporaryDirectory(prefix="zorvet-lsp-") as tmp:
        globals()[group](os.path.realpath(tmp))
    if faults:
        common.fail("\n".join(faults))
    print("zorvet-lsp %s: as expected" % group)


if __name__ == "__main__":
    main()
