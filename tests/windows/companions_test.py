#!/usr/bin/env python3
"""The companions of the Windows build under Wine (the emulator in
ZORVET_EMULATOR), one check per run:

  companions_test.py lsp LSP_EXE      the scripted client speaks to
                                      zorvet-lsp.exe with C: URIs as Windows
                                      editors send them; the server runs the
                                      zorvet-json.exe beside it
  companions_test.py sarif SARIF_EXE  zorvet-sarif.exe with Windows paths
"""
import json
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "integration"))
import lsp_client  # noqa: E402

failures = []

# The SARIF validator from npm (scripts/setup tools), a Linux program.
MULTITOOL = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", ".tools",
                         "node_modules", "@microsoft", "sarif-multitool-linux", "Sarif.Multitool")


def expect(what, actual, wanted):
    if actual != wanted:
        failures.append("%s: got %r, wanted %r" % (what, actual, wanted))


def emulator():
    return os.environ.get("ZORVET_EMULATOR", "wine").split()


def severities(diags):
    return sorted((d["range"]["start"]["line"], d["severity"]) for d in diags or [])


def lsp(server):
    # Wine's drive C: is the prefix's drive_c.
    drive_c = os.path.join(os.environ["WINEPREFIX"], "drive_c")
    ws = tempfile.mkdtemp(prefix="zorvet-lsp-", dir=drive_c)
    name = os.path.basename(ws)
    try:
        os.mkdir(os.path.join(ws, "sub"))
        with open(os.path.join(ws, ".zorvet"), "wb") as f:
            f.write(b"bogus \\x\n")
        root = "file:///c%3A/" + name
        c = lsp_client.Client(emulator() + [server], cwd=ws)
        r = c.request("initialize", {"processId": os.getpid(), "capabilities": {},
                                     "rootUri": root,
                                     "workspaceFolders": [{"uri": root, "name": name}]})
        expect("initialize answered", r is not None and "result" in r, True)
        c.notify("initialized", {})
        # Two "_" on a line: each at its own place, which the zorvet-json.exe
        # beside the checker tells.
        text = "x_1 y_2\n{\n"
        # The forms Windows editors send: an escaped colon and a small drive
        # letter, a capital one, backslashes.
        for what, uri in (("file:///c%3A/", root + "/sub/paper.tex"),
                          ("file:///C:/", "file:///C:/%s/sub/Other.tex" % name),
                          ("backslashes", "file:///C:\\%s\\sub\\third.tex" % name)):
            c.notify("textDocument/didOpen", {"textDocument": {
                "uri": uri, "languageId": "latex", "version": 1, "text": text}})
            diags = c.diagnostics(uri)
            expect(what + ": diagnostics", severities(diags), [(0, 2), (0, 2), (1, 1)])
            expect(what + ": the ranges of the '_'",
                   sorted((d["range"]["start"]["character"], d["range"]["end"]["character"])
                          for d in diags or [] if d.get("code") == "outside-math"),
                   [(1, 2), (5, 6)])
        # The .zorvet found above the document's folder, on the C: drive,
        # with its faults on its own URI.
        info = c.diagnostics(root + "/.zorvet")
        expect("info file diagnostics", [d["range"]["start"]["line"] for d in info or []], [0])
        # A URI that climbs with an escaped backslash is no file.
        bad = root + "/sub/..%5C..%5Cx.tex"
        c.notify("textDocument/didOpen", {"textDocument": {
            "uri": bad, "languageId": "latex", "version": 1, "text": text}})
        r = c.request("shutdown")
        expect("shutdown answered", r is not None and "result" in r, True)
        c.notify("exit")
        status, err = c.finish()
        expect("exit status", status, 0)
        if "zorvet-lsp:" in err and "cannot" in err:
            failures.append("standard error: %r" % err)
    finally:
        shutil.rmtree(ws, ignore_errors=True)


def sarif(program):
    with tempfile.TemporaryDirectory(prefix="zorvet-sarif-") as work:
        os.mkdir(os.path.join(work, "sub"))
        with open(os.path.join(work, "sub", "a.tex"), "wb") as f:
            f.write(b"x_1\n{\n")
        outside = tempfile.mkdtemp(prefix="zorvet-sarif-outside-")
        with open(os.path.join(outside, "b.tex"), "wb") as f:
            f.write(b"}\n")
        windows = "Z:" + work.replace("/", "\\")
        windows_outside = "Z:" + outside.replace("/", "\\")
        run = subprocess.run(emulator() + [program, "sub\\a.tex", windows + "\\sub\\a.tex",
                                           windows_outside + "\\b.tex"],
                             cwd=work, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                             stderr=subprocess.PIPE, timeout=120)
        shutil.rmtree(outside, ignore_errors=True)
        expect("status", run.returncode, 1)
        expect("standard error", run.stderr, b"")
        expect("lines ending in CR LF", run.stdout.count(b"\r\n"), 0)
        try:
            log = json.loads(run.stdout)
        except ValueError:
            failures.append("no JSON: %r" % run.stdout[:500])
            return
        r = log["runs"][0]
        # Relative URIs with "/" against the run's folder, which is a
        # file:///Z:/... URI; a file elsewhere has its own.
        expect("base", r["originalUriBaseIds"]["%SRCROOT%"]["uri"],
               "file:///Z:" + work + "/")
        expect("artifacts", [a["location"] for a in r["artifacts"]],
               [{"uri": "sub/a.tex", "uriBaseId": "%SRCROOT%"},
                {"uri": "file:///Z:" + outside + "/b.tex"}])
        places = sorted((x["locations"][0]["physicalLocation"]["artifactLocation"]["index"],
                         x["locations"][0]["physicalLocation"]["region"]["startLine"],
                         x["level"]) for x in r["results"])
        expect("results", places, [(0, 1, "warning"), (0, 1, "warning"), (0, 2, "error"),
                                   (0, 2, "error"), (1, 1, "error")])
        validate(run.stdout, work)


def validate(log, work):
    """The log passes the validator with GitHub's rules and SARIF's own."""
    if not os.access(MULTITOOL, os.X_OK):
        why = "%s is missing; scripts/setup tools installs @microsoft/sarif-multitool" % MULTITOOL
        if os.environ.get("CI") == "true":
            failures.append(why)
        else:
            print("not validated: " + why)
        return
    path, report = os.path.join(work, "windows.sarif"), os.path.join(work, "validation.sarif")
    with open(path, "wb") as f:
        f.write(log)
    env = dict(os.environ, DOTNET_SYSTEM_GLOBALIZATION_INVARIANT="1",
               DOTNET_CLI_TELEMETRY_OPTOUT="1")
    v = subprocess.run([MULTITOOL, "validate", "--rule-kind", "Gh;Sarif", "--output", report, path],
                       stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                       env=env, timeout=120)
    if v.returncode != 0 or not os.path.exists(report):
        failures.append("validate exited with %d: %s" % (v.returncode, v.stdout.decode()[-2000:]))
        return
    with open(report, encoding="utf-8") as f:
        checked = json.load(f)
    for r in checked["runs"][0].get("results", []):
        if r.get("level") == "error":
            failures.append("validator: %s %s" % (r["ruleId"], r["message"].get("text")))


def main():
    check, program = sys.argv[1], os.path.abspath(sys.argv[2])
    {"lsp": lsp, "sarif": sarif}[check](program)
    for failure in failures:
        print(failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
