#!/usr/bin/env python3
"""The README's build-tool recipes, run by the real tools with a stub
pdflatex: a document with errors stops the build before TeX runs, with the
findings shown; one with warnings only, or none, is built.

    buildtools_test.py ZORVET latexmk|make"""
import os
import sys
import tempfile

import common
import markdown

# Writes NAME.log and NAME.pdf as pdflatex would, and notes each run.
STUB_PDFLATEX = r"""#!/bin/sh
for a; do f=$a; done
base=$(basename "$f" .tex)
echo "This is pdfTeX, Version 3.141592653 (a stub)" > "$base.log"
echo "Output written on $base.pdf (1 page, 100 bytes)." >> "$base.log"
printf '%%PDF-1.4\n%%%%EOF\n' > "$base.pdf"
echo "$f" >> pdflatex-runs
"""

GOOD = b"\\documentclass{article}\n\\begin{document}\nFine.\n\\end{document}\n"
WARNED = b"\\documentclass{article}\n\\begin{document}\nx_1 only.\n\\end{document}\n"
FAULTY = b"\\documentclass{article}\n\\begin{document}\nAn open {brace.\n\\end{document}\n"


def recipe(heading, lang):
    with open(os.path.join(common.SOURCE_DIR, "README.md"), encoding="utf-8") as f:
        blocks = markdown.fenced_blocks(markdown.section(f.read(), heading), lang)
    if len(blocks) != 1:
        common.fail("%s: expected one %s block, found %d" % (heading, lang, len(blocks)))
    return blocks[0]


def setup(tmp, zorvet):
    env = dict(os.environ, PATH=common.path_with_zorvet(zorvet, tmp))
    stub = os.path.join(tmp, "bin", "pdflatex")
    with open(stub, "w") as f:
        f.write(STUB_PDFLATEX)
    os.chmod(stub, 0o755)
    work = os.path.join(tmp, "work")
    os.makedirs(os.path.join(work, "chapters"))
    return env, work


def write(path, data):
    with open(path, "wb") as f:
        f.write(data)


def runs(work):
    path = os.path.join(work, "pdflatex-runs")
    if not os.path.exists(path):
        return []
    with open(path) as f:
        return f.read().split("\n")[:-1]


def try_latexmk(zorvet, faults):
    latexmk = common.need_tool("latexmk", "latexmk")
    with tempfile.TemporaryDirectory(prefix="zorvet-latexmk-") as tmp:
        env, work = setup(tmp, zorvet)
        write(os.path.join(work, ".latexmkrc"), recipe("### latexmk", "perl").encode())
        # (file, content, built?)
        for name, text, built in [("my paper.tex", FAULTY, False), ("good.tex", GOOD, True),
                                  ("warned.tex", WARNED, True)]:
            write(os.path.join(work, name), text)
            r = common.run([latexmk, "-pdf", name], cwd=work, env=env, timeout=60)
            out = r.stdout.decode("utf-8", "replace") + r.stderr.decode("utf-8", "replace")
            base = name[:-4]
            has_pdf = os.path.exists(os.path.join(work, base + ".pdf"))
            if built != (r.returncode == 0) or built != has_pdf or \
                    built != (name in runs(work)):
                faults.append("latexmk %s: status %d, pdf %s, pdflatex runs %r\n%s" % (
                    name, r.returncode, has_pdf, runs(work), out))
            if not built and "%s:3: Error: unmatched {" % name not in out:
                faults.append("latexmk %s does not show the finding:\n%s" % (name, out))
            if name == "warned.tex" and "warned.tex:3: Warning: '_' outside math mode" not in out:
                faults.append("latexmk %s does not show the warning:\n%s" % (name, out))


def try_make(zorvet, faults):
    make = common.need_tool("make", "make")
    with tempfile.TemporaryDirectory(prefix="zorvet-make-") as tmp:
        env, work = setup(tmp, zorvet)
        write(os.path.join(work, "Makefile"), recipe("### make", "make").encode())
        write(os.path.join(work, "paper.tex"), GOOD)
        chapter = os.path.join(work, "chapters", "intro.tex")

        def build(step, want_status, want_runs, want_checks):
            r = common.run([make], cwd=work, env=env, timeout=60)
            out = r.stdout.decode("utf-8", "replace") + r.stderr.decode("utf-8", "replace")
            checks = out.count("zorvet ./")
            if (r.returncode == 0) != (want_status == 0) or len(runs(work)) != want_runs or \
                    checks != want_checks:
                faults.append("make, %s: status %d, %d pdflatex runs (want %d), %d checks "
                              "(want %d)\n%s" % (step, r.returncode, len(runs(work)), want_runs,
                                                 checks, want_checks, out))
            return out

        write(chapter, FAULTY)
        out = build("a chapter with errors", 2, 0, 2)
        if "chapters/intro.tex:3: Error: unmatched {" not in out:
            faults.append("make does not show the finding:\n" + out)
        build("the same again", 2, 0, 1)  # the paper passed: only the chapter again
        write(chapter, WARNED)
        build("the chapter mended", 0, 1, 1)
        build("nothing changed", 0, 1, 0)
        write(os.path.join(work, ".zorvet"), b"blankOK \\foo\n")
        build("a new .zorvet", 0, 2, 2)


def main():
    zorvet, tool = sys.argv[1], sys.argv[2]
    faults = []
    {"latexmk": try_latexmk, "make": try_make}[tool](zorvet, faults)
    if faults:
        common.fail("\n".join(faults))
    print("%s: the README's recipe stops the build on errors and builds otherwise" % tool)


if __name__ == "__main__":
    main()
