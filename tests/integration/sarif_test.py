#!/usr/bin/env python3
"""zorvet-sarif's logs pass the SARIF validator with GitHub's rules (no
result of level error from `validate --rule-kind "Gh;Sarif"`) and say what
the checker said: for examples/faulty.tex, for file names with blanks and
non-ASCII letters (and a byte that is no UTF-8 in a finding), standard input and a
file outside the folder, for a faulty info file, and for files checked
each in a run of its own (one that reaches the limit of bad characters, one
whose name holds a line feed)."""
import json
import os
import re
import shutil
import sys
import tempfile

import common
import markdown

# The validator is a self-contained .NET program in the npm package's Linux
# part; its bin.js runs it through a shell, which would cut "Gh;Sarif" at
# the semicolon, so it is run directly.
MULTITOOL = os.path.join(common.SOURCE_DIR, ".tools", "node_modules", "@microsoft",
                         "sarif-multitool-linux", "Sarif.Multitool")


def need_multitool():
    if os.access(MULTITOOL, os.X_OK):
        return MULTITOOL
    why = "%s is missing; scripts/setup tools installs @microsoft/sarif-multitool from npm" % (
        MULTITOOL)
    if os.environ.get("CI") == "true":
        common.fail(why)
    common.skip(why)


def findings(zorvet_out):
    """(line, level, text) of each finding line of the checker's output."""
    found = []
    for line in zorvet_out.decode("utf-8", "replace").splitlines():
        parts = line.split(":", 2)
        if len(parts) == 3 and parts[1].isdigit():
            text = parts[2][1:]
            level = "warning" if text.startswith("Warning: ") else "error"
            for word in ("Warning: ", "Error: "):
                if text.startswith(word):
                    text = text[len(word):]
            found.append((int(parts[1]), level, text))
    return found


def results(log):
    run = log["runs"][0]
    uris = [a["location"]["uri"] for a in run["artifacts"]]
    out = []
    for r in run["results"]:
        loc = r["locations"][0]["physicalLocation"]
        out.append((uris[loc["artifactLocation"]["index"]], loc["region"]["startLine"],
                    r["level"], r["message"]["text"].rstrip("\n")))
    return out


def workflow_step(sarif, work, tmp, faults):
    """Runs the command of the README workflow's check step; the log's path."""
    with open(os.path.join(common.SOURCE_DIR, "README.md"), encoding="utf-8") as f:
        workflow = markdown.fenced_blocks(markdown.section(f.read(), "## Code scanning"), "yaml")
    steps = [m for block in workflow for m in re.findall(r"^ +run: (.*zorvet-sarif.*)$", block, re.M)]
    if len(steps) != 1:
        common.fail("the README's workflow has %d zorvet-sarif steps" % len(steps))
    with open(os.path.join(work, "-draft.tex"), "wb") as f:
        f.write(b"{\n")
    if os.path.exists(os.path.join(work, ".zorvet")):
        os.remove(os.path.join(work, ".zorvet"))
    bindir = os.path.join(tmp, "bin")
    os.makedirs(bindir, exist_ok=True)
    if not os.path.exists(os.path.join(bindir, "zorvet-sarif")):
        os.symlink(os.path.abspath(sarif), os.path.join(bindir, "zorvet-sarif"))
    env = dict(os.environ, PATH=bindir + os.pathsep + os.environ.get("PATH", ""))
    r = common.run(["bash", "-e", "-c", steps[0]], cwd=work, env=env)
    path = os.path.join(work, "zorvet.sarif")
    with open(path, encoding="utf-8") as f:
        log = json.load(f)
    uris = sorted(a["location"]["uri"] for a in log["runs"][0]["artifacts"])
    want = ["-draft.tex", "chapitre%201/mon%20th%C3%A8se%20%231.tex", "faulty.tex"]
    if r.returncode != 1 or uris != want:
        faults.append("workflow step %r: status %d, artifacts %r" % (steps[0], r.returncode, uris))
    return path


def main():
    zorvet, sarif = sys.argv[1], sys.argv[2]
    tool = need_multitool()
    faults = []
    with tempfile.TemporaryDirectory(prefix="zorvet-sarif-") as tmp:
        work = os.path.join(tmp, "repo")
        os.makedirs(os.path.join(work, "chapitre 1"))
        shutil.copy(os.path.join(common.SOURCE_DIR, "examples", "faulty.tex"), work)
        odd = os.path.join("chapitre 1", "mon thèse #1.tex")
        with open(os.path.join(work, odd), "wb") as f:
            f.write(b"Caf\xff x_1 et {\n")  # a byte that is no UTF-8, '_' outside math, an open brace
        outside = os.path.join(tmp, "outside.tex")
        with open(outside, "wb") as f:
            f.write(b"x^2\n")

        def sarif_run(name, args, stdin=b"", info=None):
            if info is None:
                if os.path.exists(os.path.join(work, ".zorvet")):
                    os.remove(os.path.join(work, ".zorvet"))
            else:
                with open(os.path.join(work, ".zorvet"), "wb") as f:
                    f.write(info)
            r = common.run([sarif] + args, cwd=work, input=stdin, stdin=None)
            z = common.run([zorvet] + args, cwd=work, input=stdin, stdin=None)
            if r.returncode != z.returncode:
                faults.append("%s: status %d, the checker's %d" % (name, r.returncode,
                                                                    z.returncode))
            path = os.path.join(tmp, name + ".sarif")
            with open(path, "wb") as f:
                f.write(r.stdout)
            return path, json.loads(r.stdout), z

        base = "file://" + work.replace(" ", "%20") + "/"
        # examples/faulty.tex: every finding, in order, at its line and level.
        p1, log, z = sarif_run("faulty", ["faulty.tex"])
        want = [("faulty.tex",) + f for f in findings(z.stdout)]
        if results(log) != want or len(want) < 20:
            faults.append("faulty.tex: results %r, the checker's findings %r" % (results(log), want))
        if log["runs"][0]["originalUriBaseIds"]["%SRCROOT%"]["uri"] != base:
            faults.append("%SRCROOT% is " + log["runs"][0]["originalUriBaseIds"]["%SRCROOT%"]["uri"])

        # Names that need encoding, standard input, a file outside the folder.
        p2, log, z = sarif_run("names", ["-e", odd, "-", outside], stdin=b"{\n")
        got = results(log)
        encoded = "chapitre%201/mon%20th%C3%A8se%20%231.tex"
        for want in [(encoded, 1, "warning", "bad token \ufffd"),
                     (encoded, 1, "warning", "'_' outside math mode"),
                     (encoded, 1, "error", "unmatched {"),
                     ("stdin", 1, "error", "unmatched {"),
                     ("file://" + outside, 1, "warning", "'^' outside math mode")]:
            if want not in got:
                faults.append("names: no result %r in %r" % (want, got))
        bases = {a["location"]["uri"]: a["location"].get("uriBaseId")
                 for a in log["runs"][0]["artifacts"]}
        if bases != {encoded: "%SRCROOT%", "stdin": None, "file://" + outside: None}:
            faults.append("names: artifacts %r" % bases)

        # An info-file fault: a notification at its line of .zorvet, once for
        # the two files, and the checker's standard error passed on.
        p3, log, z = sarif_run("info", ["faulty.tex", odd], info=common.SAMPLE_INFO)
        notes = log["runs"][0]["invocations"][0]["toolExecutionNotifications"]
        line, _, text = common.SAMPLE_INFO_FINDING
        if len(notes) != 1 or notes[0]["level"] != "warning" or \
                notes[0]["descriptor"]["id"] != "info-unknown-key" or \
                text not in notes[0]["message"]["text"] or \
                notes[0]["locations"][0]["physicalLocation"]["region"]["startLine"] != line:
            faults.append("info: notifications %r" % notes)

        # Each file in a run of its own: the limit of bad characters that a
        # noisy file reaches leaves the next file's results whole; a name
        # with a line feed keeps its results.
        with open(os.path.join(work, "noisy.tex"), "wb") as f:
            f.write(b"\x0c" * 40 + b"\n")
        with open(os.path.join(work, "after.tex"), "wb") as f:
            f.write(b"a\x0cb\n{\n")
        fed = "line\nfeed.tex"
        with open(os.path.join(work, fed), "wb") as f:
            f.write(b"{\n")
        p5, log, z = sarif_run("runs", ["noisy.tex", "after.tex", fed])
        got = results(log)
        for want in [("after.tex", 1, "warning", "bad token \x0c"),
                     ("after.tex", 2, "error", "unmatched {"),
                     ("line%0Afeed.tex", 1, "error", "unmatched {")]:
            if want not in got:
                faults.append("runs: no result %r in %r" % (want, got))
        if ("after.tex", 1, "error", "too many bad tokens") in got:
            faults.append("runs: after.tex reached the limit of the file before it")
        for name in ("noisy.tex", "after.tex", fed):
            os.remove(os.path.join(work, name))

        # The README workflow's check step, run by bash in the repository
        # root: every .tex file below it, by a relative URI.
        p4 = workflow_step(sarif, work, tmp, faults)

        # The validator, with GitHub's rules and SARIF's own.
        report = os.path.join(tmp, "validation.sarif")
        env = dict(os.environ, DOTNET_SYSTEM_GLOBALIZATION_INVARIANT="1",
                   DOTNET_CLI_TELEMETRY_OPTOUT="1")
        v = common.run([tool, "validate", "--rule-kind", "Gh;Sarif", "--output", report,
                        p1, p2, p3, p4, p5], env=env, timeout=120)
        if v.returncode != 0 or not os.path.exists(report):
            common.fail("validate exited with %d\n%s" % (v.returncode, v.stdout.decode()))
        with open(report, encoding="utf-8") as f:
            checked = json.load(f)
        errors = [r for r in checked["runs"][0].get("results", []) if r.get("level") == "error"]
        for r in errors:
            faults.append("validator: %s %s" % (r["ruleId"], r["message"].get("text", r["message"])))
        warnings = len(checked["runs"][0].get("results", [])) - len(errors)
    if faults:
        common.fail("\n".join(faults))
    print("5 logs valid with rule kinds Gh;Sarif (%d warnings)" % warnings)


if __name__ == "__main__":
    main()
