#!/usr/bin/env python3
"""The documents in examples/ give exactly their .out files (standard output,
run in that folder) with nothing on standard error: the good one no finding
and status 0, the sample two warnings and status 0, the faulty one its
findings and status 1; no document is there without its case here. The
README shows the faulty one's output too, and every file its Examples section
names is there. With ZORVET_UPDATE=1 the .out files
are rewritten."""
import os
import re
import sys

import common
import markdown

CASES = [("good.tex", 0), ("sample.tex", 0), ("faulty.tex", 1)]


def main():
    binary = os.path.abspath(sys.argv[1])
    folder = os.path.join(common.SOURCE_DIR, "examples")
    faults = []
    outputs = {}
    for name in sorted(os.listdir(folder)):
        if name.endswith(".tex") and name not in dict(CASES):
            faults.append("examples/%s has no case in this test" % name)
    for name, status in CASES:
        r = common.run([binary, name], cwd=folder)
        expected_path = os.path.join(folder, name[:-4] + ".out")
        if os.environ.get("ZORVET_UPDATE") == "1":
            with open(expected_path, "wb") as f:
                f.write(r.stdout)
        with open(expected_path, "rb") as f:
            want = f.read()
        outputs[name] = want
        if r.stdout != want:
            faults.append("%s printed\n%s\ninstead of\n%s" % (
                name, r.stdout.decode(errors="replace"), want.decode(errors="replace")))
        if r.stderr:
            faults.append("%s wrote on standard error: %r" % (name, r.stderr))
        if r.returncode != status:
            faults.append("%s ended with status %d, not %d" % (name, r.returncode, status))
    with open(os.path.join(common.SOURCE_DIR, "README.md"), encoding="utf-8") as f:
        section = markdown.section(f.read(), "## Examples")
    shown = markdown.fenced_blocks(section, "text")
    for span, _ in markdown.code_spans(section):
        name = os.path.basename(span)
        if re.fullmatch(r"\w[\w-]*\.(tex|out)", name) and not os.path.exists(
                os.path.join(folder, name)):
            faults.append("the README's Examples section names %s, which examples/ lacks" % span)
    if not shown or shown[0].encode() != outputs["faulty.tex"]:
        faults.append("the README's Examples section does not show faulty.out")
    if faults:
        common.fail("\n".join(faults))
    print("examples match their expected output")


if __name__ == "__main__":
    main()
