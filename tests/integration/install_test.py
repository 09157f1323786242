#!/usr/bin/env python3
"""cmake --install into a temporary DESTDIR puts the program, its compressed
manual page, the README, the license, every file of examples/ and the editor
files under the prefix, and the README's table of installed files names every
file installed; the installed program gives each installed example its
installed expected output, and man finds the installed page."""
import gzip
import os
import re
import shutil
import sys
import tempfile

import common
import markdown

PREFIX = "/usr/local"
FILES = ["bin/zorvet", "share/man/man1/zorvet.1.gz", "share/doc/zorvet/README.md",
         "share/doc/zorvet/LICENSE", "share/vim/vimfiles/compiler/zorvet.vim"]
# The editor files (editors_install_test.py tries them in the editors).
FILES += ["share/nvim/site/compiler/zorvet.vim", "share/vim/vimfiles/autoload/zorvet.vim",
          "share/vim/vimfiles/ale_linters/tex/zorvet.vim",
          "share/vim/vimfiles/ale_linters/plaintex/zorvet.vim",
          "share/nvim/site/autoload/zorvet.vim", "share/nvim/site/ale_linters/tex/zorvet.vim",
          "share/nvim/site/ale_linters/plaintex/zorvet.vim",
          "share/nvim/site/lua/lint/linters/zorvet.lua", "share/emacs/site-lisp/zorvet.el"]
EXAMPLES = os.path.join(common.SOURCE_DIR, "examples")


def check_readme_table(root, faults):
    with open(os.path.join(common.SOURCE_DIR, "README.md"), encoding="utf-8") as f:
        rows = markdown.table(markdown.section(f.read(), "## Installing"))
    # Every code span of a row's first cell; {a,b} stands for both, and a
    # path ending in "/" or "/..." for everything under that folder.
    listed = []
    for row in rows:
        for span, _ in markdown.code_spans(row[0]):
            m = re.match(r"(.*)\{([^}]*)\}(.*)$", span)
            alternatives = m.group(2).split(",") if m else [""]
            for alt in alternatives:
                path = m.group(1) + alt + m.group(3) if m else span
                listed.append(path[:-3] if path.endswith("/...") else path)
    for folder, _, names in os.walk(root):
        for name in names:
            path = os.path.relpath(os.path.join(folder, name), root)
            if not any(path == p or (p.endswith("/") and path.startswith(p)) for p in listed):
                faults.append("installed, but not in the README's table: %s" % path)


def main():
    cmake, build, version = sys.argv[1], sys.argv[2], sys.argv[3]
    faults = []
    with tempfile.TemporaryDirectory(prefix="zorvet-install-") as tmp:
        root = common.install_staged(cmake, build, tmp, PREFIX) + PREFIX
        examples = sorted(os.listdir(EXAMPLES))
        for name in FILES + ["share/doc/zorvet/examples/" + e for e in examples]:
            if not os.path.isfile(os.path.join(root, name)):
                faults.append("not installed: %s" % name)
        if faults:
            common.fail("\n".join(faults))
        check_readme_table(root, faults)
        program = os.path.join(root, "bin", "zorvet")
        if not os.access(program, os.X_OK):
            faults.append("the installed program is not executable")
        # Each document with the output beside it, run in a copy of the folder.
        copy = os.path.join(tmp, "examples")
        shutil.copytree(os.path.join(root, "share/doc/zorvet/examples"), copy)
        for name in examples:
            if not name.endswith(".tex"):
                continue
            expected = os.path.join(copy, name[:-4] + ".out")
            if not os.path.exists(expected):
                faults.append("examples/%s is installed without its .out" % name)
                continue
            r = common.run([program, name], cwd=copy)
            with open(expected, "rb") as f:
                if r.stdout != f.read():
                    faults.append("the installed program printed on %s (status %d)\n%s" % (
                        name, r.returncode, r.stdout.decode(errors="replace")))
        with gzip.open(os.path.join(root, "share/man/man1/zorvet.1.gz"), "rt",
                       encoding="utf-8") as f:
            if '"zorvet %s"' % version not in f.readline():
                faults.append("the installed manual page does not carry version %s" % version)
        man = shutil.which("man")
        if man:
            r = common.run([man, "-M", os.path.join(root, "share", "man"), "zorvet"],
                           env=dict(os.environ, MANPAGER="cat", PAGER="cat", MANWIDTH="80"))
            if r.returncode != 0 or b"zorvet" not in r.stdout:
                faults.append("man -M ... zorvet: status %d\n%s" % (r.returncode, r.stderr.decode()))
        else:
            print("man is not installed; the page was not looked up by name")
    if faults:
        common.fail("\n".join(faults))
    print("installed under DESTDIR%s: %d files and %d examples; program and manual page work" % (
        PREFIX, len(FILES), len(examples)))


if __name__ == "__main__":
    main()
