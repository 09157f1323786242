#!/usr/bin/env python3
"""Holds the README to the program: every example of the message tables is run
and must print the line shown, in the shape of its message and type; every
message the sources can report is in a table; the options table and the
usage report shown match the program's usage report."""
import glob
import os
import re
import sys
import tempfile

import common
import markdown

TYPE_WORD = {"Warning": "Warning: ", "Error": "Error: ", "none": ""}


def run_in(folder, binary, files, cmd):
    for name, data in files.items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)
    env = dict(os.environ, PATH=common.path_with_zorvet(binary, folder))
    r = common.run(["sh", "-c", cmd], cwd=folder, env=env, timeout=60)
    return r.stdout.decode("utf-8", "replace"), r.stderr.decode("utf-8", "replace")


def check_findings(readme, binary, faults):
    listed = []
    for row in markdown.table(markdown.section(readme, "### Findings")):
        fmt = markdown.code_spans(row[0])[0][0]
        listed.append(fmt)
        ex = markdown.example(row[2])
        if ex is None:
            if "internal error" not in fmt:
                faults.append("findings: %r has no example" % fmt)
            continue
        given, shown = ex
        kind = row[1].split()[0]
        shape = r"f\.tex:\d+: " + re.escape(TYPE_WORD[kind]) + markdown.format_regex(fmt)
        if not re.fullmatch(shape, shown, re.S):
            faults.append("findings: example line %r is not a %s %r" % (shown, kind, fmt))
        with tempfile.TemporaryDirectory(prefix="zorvet-readme-") as tmp:
            out, _ = run_in(tmp, binary, {"f.tex": (given + "\n").encode()}, "zorvet f.tex")
        # A text that ends in a line feed continues on the next output line.
        if shown not in out.split("\n") and shown + "\n" not in out:
            faults.append("findings: %r on input %r printed\n%s" % (shown, given[:80], out))
    return listed


def check_info_file(readme, binary, faults):
    listed = []
    for row in markdown.table(markdown.section(readme, "### The info file")):
        fmt = markdown.code_spans(row[0])[0][0]
        listed.append(fmt)
        given, shown = markdown.example(row[1])
        if not re.fullmatch(r"\.zorvet:\d+: " + markdown.format_regex(fmt) + " in info file",
                            shown):
            faults.append("info file: example line %r is not %r" % (shown, fmt))
        with tempfile.TemporaryDirectory(prefix="zorvet-readme-") as tmp:
            files = {".zorvet": (given + "\n").encode(), "f.tex": b"x\n"}
            _, err = run_in(tmp, binary, files, "zorvet f.tex")
        if shown not in err.split("\n"):
            faults.append("info file: %r on %r printed\n%s" % (shown, given[:60], err))
    return listed


def check_command_line(readme, binary, faults):
    for row in markdown.table(markdown.section(readme, "### Command line and files")):
        spans = markdown.code_spans(row[1])
        if "<br>" not in row[1]:
            if "never" not in row[1]:
                faults.append("command line: %r has no example" % row[0])
            continue
        cmd, shown = spans[0][0], spans[1][0]
        with tempfile.TemporaryDirectory(prefix="zorvet-readme-") as tmp:
            _, err = run_in(tmp, binary, {"f.tex": b"{\n"}, cmd)
        if shown not in err.split("\n"):
            faults.append("command line: %r gave\n%s" % (cmd, err))


def source_messages():
    """The formats that the sources hand to the reporter and the info-file writer."""
    found = set()
    literal = re.compile(r'R"\((.*?)\)"|"((?:[^"\\]|\\.)*)"', re.S)
    for path in glob.glob(os.path.join(common.SOURCE_DIR, "src", "*.cpp")):
        with open(path, encoding="utf-8") as f:
            text = f.read()
        calls = re.findall(r"\breport\((?:Warning|Error|Fatal),(.*?)\);", text, re.S)
        calls += re.findall(r"\binfo_file_error\((\s*\".*?)\);", text, re.S)
        calls += re.findall(r"case Err\w+:\s*return (R?\".*?\");", text)
        for call in calls:
            for raw, plain in literal.findall(call):
                s = raw or re.sub(r"\\(.)", r"\1", plain)
                if s:
                    found.add(s)
    return found


def check_options(readme, binary, faults):
    r = common.run([binary, "-x"])
    usage = r.stderr.decode()
    options = dict(re.findall(r"^\t(\S+)\t(.*)$", usage, re.M))
    if len(options) < 7:
        faults.append("options: usage report not understood:\n" + usage)
    rows = markdown.table(markdown.section(readme, "## Options"))
    documented = {}
    for row in rows:
        documented[markdown.code_spans(row[0])[0][0]] = row[1]
    for opt, text in options.items():
        if opt not in documented:
            faults.append("options: %s is not in the options table" % opt)
        elif "`%s`" % text not in documented[opt]:
            faults.append("options: %s is shown as %r, the program says %r" % (
                opt, documented[opt], text))
    if "-!" not in documented:
        faults.append("options: the debugging option -! is not in the table")
    for opt in set(documented) - set(options) - {"-!"}:
        faults.append("options: the table has %s, which the program does not know" % opt)
    shown = markdown.fenced_blocks(markdown.section(readme, "## Options"), "text")
    norm = lambda t: [" ".join(line.split()) for line in t.strip("\n").split("\n")]
    if not shown or norm(shown[0]) != norm(usage):
        faults.append("options: the usage report shown differs from the program's:\n" + usage)


def main():
    binary = os.path.abspath(sys.argv[1])
    with open(os.path.join(common.SOURCE_DIR, "README.md"), encoding="utf-8") as f:
        readme = f.read()
    faults = []
    listed = check_findings(readme, binary, faults)
    listed += check_info_file(readme, binary, faults)
    check_command_line(readme, binary, faults)
    for fmt in sorted(source_messages() - set(listed)):
        faults.append("messages: %r can be printed but is not in the README's tables" % fmt)
    check_options(readme, binary, faults)
    if faults:
        common.fail("\n".join(faults))
    print("README: %d messages, their examples and the options agree with the program"
          % len(listed))


if __name__ == "__main__":
    main()
