#!/usr/bin/env python3
"""cmake --install into a temporary DESTDIR puts the program, its manual page,
the README and the Vim plugin under the prefix; the installed program checks
the faulty example as the build does, and man finds the installed page."""
import os
import shutil
import sys
import tempfile

import common

PREFIX = "/usr/local"
FILES = ["bin/zorvet", "share/man/man1/zorvet.1", "share/doc/zorvet/README.md",
         "share/doc/zorvet/examples/faulty.tex", "share/vim/vimfiles/compiler/zorvet.vim"]
# The editor files (editors_install_test.py tries them in the editors).
FILES += ["share/nvim/site/compiler/zorvet.vim", "share/vim/vimfiles/autoload/zorvet.vim",
          "share/vim/vimfiles/ale_linters/tex/zorvet.vim",
          "share/vim/vimfiles/ale_linters/plaintex/zorvet.vim",
          "share/nvim/site/autoload/zorvet.vim", "share/nvim/site/ale_linters/tex/zorvet.vim",
          "share/nvim/site/ale_linters/plaintex/zorvet.vim",
          "share/nvim/site/lua/lint/linters/zorvet.lua", "share/emacs/site-lisp/zorvet.el"]


def main():
    cmake, build, version = sys.argv[1], sys.argv[2], sys.argv[3]
    faults = []
    with tempfile.TemporaryDirectory(prefix="zorvet-install-") as tmp:
        stage = os.path.join(tmp, "stage")
        common.check([cmake, "--install", build, "--prefix", PREFIX],
                     env=dict(os.environ, DESTDIR=stage))
        root = stage + PREFIX
        for name in FILES:
            if not os.path.isfile(os.path.join(root, name)):
                faults.append("not installed: %s" % name)
        if faults:
            common.fail("\n".join(faults))
        program = os.path.join(root, "bin", "zorvet")
        if not os.access(program, os.X_OK):
            faults.append("the installed program is not executable")
        shutil.copy(os.path.join(root, "share/doc/zorvet/examples/faulty.tex"), tmp)
        r = common.run([program, "faulty.tex"], cwd=tmp)
        with open(os.path.join(common.SOURCE_DIR, "examples", "faulty.out"), "rb") as f:
            want = f.read()
        if r.stdout != want or r.returncode != 1:
            faults.append("the installed program printed (status %d)\n%s" % (
                r.returncode, r.stdout.decode(errors="replace")))
        with open(os.path.join(root, "share/man/man1/zorvet.1"), encoding="utf-8") as f:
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
    print("installed under DESTDIR%s: %d files, program and manual page work" % (PREFIX, len(FILES)))


if __name__ == "__main__":
    main()
