#!/usr/bin/env python3
"""Holds the README to the program: every example of the message tables is run
and must print the line shown, in the shape of its message and type; every
message the sources can report is in a table (tests/messages_table_test.py
holds data/messages.json to the tables); the options table and the usage
report shown match the program's usage report; every other example output
(each text block, the token dump, the package name) is what the program
prints; and the contents list names every section."""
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
        # Further inputs named in the explanation: "`INPUT` draws the same warning".
        for more in re.findall(r"`([^`]+)` draws the same warning", row[3]):
            with tempfile.TemporaryDirectory(prefix="zorvet-readme-") as tmp:
                more_text = markdown.from_pictures(more)
                out, _ = run_in(tmp, binary, {"f.tex": (more_text + "\n").encode()},
                                "zorvet f.tex")
            if shown not in out.split("\n"):
                faults.append("findings: %r on input %r printed\n%s" % (shown, more, out))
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


def slug(heading):
    """The anchor that GitHub gives a heading."""
    text = re.sub(r"[^\w\- ]", "", heading.strip().lower().replace("`", ""))
    return text.replace(" ", "-")


def check_contents(readme, faults):
    """The contents list links every section, in order, and every link has its heading."""
    headings = re.findall(r"^(#{2,3}) (.+)$", readme, re.M)
    anchors = {slug(text) for _, text in headings}
    tops = [text for level, text in headings if level == "##"]
    sections = tops[tops.index("Contents") + 1:]
    links = re.findall(r"\[[^\]]+\]\(#([^)]+)\)", markdown.section(readme, "## Contents"))
    for anchor in links:
        if anchor not in anchors:
            faults.append("contents: #%s is no heading" % anchor)
    listed = [a for a in links if a in {slug(t) for t in sections}]
    if listed != [slug(t) for t in sections]:
        faults.append("contents: the list names %s, the sections are %s" % (
            listed, [slug(t) for t in sections]))
    for anchor in re.findall(r"\]\(#([^)]+)\)", readme):
        if anchor not in anchors:
            faults.append("link to #%s, which is no heading" % anchor)


def output_lines(binary, inputs):
    """Every line the program prints on standard output for each input file f.tex."""
    lines = set()
    for data in inputs:
        with tempfile.TemporaryDirectory(prefix="zorvet-readme-") as tmp:
            out, _ = run_in(tmp, binary, {"f.tex": data}, "zorvet f.tex")
        lines.update(out.split("\n"))
    return lines


def template_regex(line):
    """A line of the Output section as a pattern: FILE, LINE and MESSAGE are placeholders."""
    parts = re.split(r"(FILE|LINE|MESSAGE)", line)
    subst = {"FILE": r"f\.tex", "LINE": r"\d+", "MESSAGE": r".+"}
    return "".join(subst.get(p, re.escape(p)) for p in parts)


def check_output_section(block, binary, faults):
    inputs = [b"x^2 {\n", b"{" * 64 + b"\n", b"\x0c" * 33 + b"\n", b"\\" + b"a" * 300 + b"\n",
              b"{\n", b"{\n" * 5]
    lines = output_lines(binary, inputs)
    for line in block.strip("\n").split("\n"):
        pattern = template_regex(line)
        if not any(re.fullmatch(pattern, out) for out in lines):
            faults.append("output: no run prints a line like %r" % line)


def check_info_example(block, binary, faults):
    """The example .zorvet is read without a fault, and its records take effect."""
    tex = b"\\begin{align*}x^2\\end{align*} \\abs{$x$}\n"
    with tempfile.TemporaryDirectory(prefix="zorvet-readme-") as tmp:
        out, err = run_in(tmp, binary, {".zorvet": block.encode(), "f.tex": tex}, "zorvet f.tex")
    want = "f.tex:1: Error: $ in math parameter\n" * 2 + "There are 2 errors in total\n"
    if err or out != want:
        faults.append("info file example: printed\n%s%s" % (out, err))


def check_synopsis(block, binary, faults):
    """The checker's synopsis fits its usage report; a companion program's names
    a program with a manual page of its own."""
    m = re.fullmatch(r"(zorvet[\w-]*) \[options\] \[file \.\.\.\]\n", block)
    if m is None:
        faults.append("synopsis %r is not PROGRAM [options] [file ...]" % block)
    elif m.group(1) == "zorvet":
        usage = common.run([binary, "-x"]).stderr.decode()
        if "Call is: zorvet" not in usage or " file ..." not in usage:
            faults.append("synopsis %r does not fit the usage report\n%s" % (block, usage))
    elif not glob.glob(os.path.join(common.SOURCE_DIR, "*", m.group(1) + ".1.in")):
        faults.append("synopsis of %s, which has no manual page" % m.group(1))


def check_examples_section(block, binary, faults):
    with open(os.path.join(common.SOURCE_DIR, "examples", "faulty.out"), encoding="utf-8") as f:
        if block != f.read():
            faults.append("examples: the listing is not examples/faulty.out")


def check_text_blocks(readme, binary, faults):
    """Every text block is checked by the check of its section; none escapes."""
    checks = {"## Running it": check_synopsis, "## Code scanning": check_synopsis,
              "## Options": None,  # check_options
              "## The info file .zorvet": check_info_example,
              "## Output": check_output_section, "## Examples": check_examples_section}
    for heading in re.findall(r"^## .+$", readme, re.M):
        blocks = markdown.fenced_blocks(markdown.section(readme, heading), "text")
        if blocks and heading not in checks:
            faults.append("a text block under %r is not checked by this test" % heading)
        for block in blocks:
            if checks.get(heading) is not None:
                checks[heading](block, binary, faults)


def check_line_feed_message(binary, faults):
    """A bad token cut off by a line end prints its line feed: an empty line follows."""
    with tempfile.TemporaryDirectory(prefix="zorvet-readme-") as tmp:
        out, _ = run_in(tmp, binary, {"f.tex": b"caf\xc3\n"}, "zorvet f.tex")
    if out != "f.tex:1: Warning: bad token \n\n":
        faults.append("output: a line feed in a message printed %r" % out)


def check_bad_token_on_terminal(readme, binary, faults):
    """The notation's example: a form feed is written as it is, and as ^L on a terminal."""
    if "`bad token ^L`" not in markdown.section(readme, "## Messages"):
        faults.append("messages: the notation does not show the bad token on a terminal")
    script = common.need_tool("script", "bsdutils")
    with tempfile.TemporaryDirectory(prefix="zorvet-readme-") as tmp:
        out, _ = run_in(tmp, binary, {"f.tex": b"a\x0cb\n"}, "zorvet f.tex")
        r = common.run([script, "-qec", "zorvet f.tex", "/dev/null"], cwd=tmp,
                       env=dict(os.environ, PATH=common.path_with_zorvet(binary, tmp)))
    if out != "f.tex:1: Warning: bad token \x0c\n":
        faults.append("messages: the form feed printed %r into a pipe" % out)
    if r.stdout.replace(b"\r\n", b"\n") != b"f.tex:1: Warning: bad token ^L\n":
        faults.append("messages: the form feed printed %r on a terminal" % r.stdout)


def check_token_dump(readme, binary, faults):
    """The -! row describes the dump as the program prints it."""
    rows = markdown.table(markdown.section(readme, "## Options"))
    row = [r for r in rows if markdown.code_spans(r[0])[0][0] == "-!"][0]
    if "`From gettoken: token LINE,NUMBER:`" not in row[2] or "`<NL>`" not in row[2]:
        faults.append("options: the -! row does not show the dump's form")
    with tempfile.TemporaryDirectory(prefix="zorvet-readme-") as tmp:
        out, _ = run_in(tmp, binary, {"f.tex": b"a\n"}, "zorvet -! f.tex")
    if out != "From gettoken: token 1,1:\ta\tLetter\nFrom gettoken: token 1,2:\t<NL>\tNewline\n":
        faults.append("options: -! printed %r" % out)


def check_package_name(readme, faults):
    """The package file named in the README carries the project's version."""
    with open(os.path.join(common.SOURCE_DIR, "CMakeLists.txt"), encoding="utf-8") as f:
        version = re.search(r"project\(zorvet VERSION (\S+)", f.read()).group(1)
    names = set(re.findall(r"zorvet_[\w.\-]+\.deb", readme))
    if not names or names != {"zorvet_%s-1_amd64.deb" % version}:
        faults.append("installing: the package is named %s, not zorvet_%s-1_amd64.deb" % (
            sorted(names), version))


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
    check_contents(readme, faults)
    check_text_blocks(readme, binary, faults)
    check_line_feed_message(binary, faults)
    check_bad_token_on_terminal(readme, binary, faults)
    check_token_dump(readme, binary, faults)
    check_package_name(readme, faults)
    if faults:
        common.fail("\n".join(faults))
    print("README: %d messages, their examples, the options and every example output agree "
          "with the program" % len(listed))


if __name__ == "__main__":
    main()
