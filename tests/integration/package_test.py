#!/usr/bin/env python3
"""CPack makes a Debian package named zorvet_VERSION_ARCH.deb whose fields
carry the project's version and whose contents (checked with dpkg-deb) hold
the program, the manual page, the README and the Vim plugin under /usr; the
program unpacked from it works."""
import glob
import os
import sys
import tempfile

import common

CONTENTS = ["./usr/bin/zorvet", "./usr/share/man/man1/zorvet.1",
            "./usr/share/doc/zorvet/README.md", "./usr/share/vim/vimfiles/compiler/zorvet.vim"]
# The editor files where Debian's Vim, Neovim and Emacs find them.
CONTENTS += ["./usr/share/nvim/site/compiler/zorvet.vim",
             "./usr/share/vim/vimfiles/ale_linters/tex/zorvet.vim",
             "./usr/share/nvim/site/ale_linters/tex/zorvet.vim",
             "./usr/share/nvim/site/lua/lint/linters/zorvet.lua",
             "./usr/share/emacs/site-lisp/zorvet.el"]


def main():
    cpack, build, version = sys.argv[1], sys.argv[2], sys.argv[3]
    dpkg_deb = common.need_tool("dpkg-deb", "dpkg")
    arch = common.check(["dpkg", "--print-architecture"]).stdout.decode().strip()
    faults = []
    with tempfile.TemporaryDirectory(prefix="zorvet-package-") as tmp:
        r = common.check([cpack, "-G", "DEB", "--config",
                          os.path.join(build, "CPackConfig.cmake"), "-B", tmp], cwd=tmp)
        if b"Warning" in r.stdout + r.stderr:
            faults.append("cpack warned:\n" + (r.stdout + r.stderr).decode(errors="replace"))
        debs = glob.glob(os.path.join(tmp, "*.deb"))
        if [os.path.basename(d) for d in debs] != ["zorvet_%s_%s.deb" % (version, arch)]:
            common.fail("cpack made %s, not zorvet_%s_%s.deb" % (debs, version, arch))
        deb = debs[0]
        fields = {}
        for line in common.check([dpkg_deb, "-f", deb]).stdout.decode().split("\n"):
            if ":" in line and not line.startswith(" "):
                key, value = line.split(":", 1)
                fields[key] = value.strip()
        for key, value in (("Package", "zorvet"), ("Version", version), ("Architecture", arch)):
            if fields.get(key) != value:
                faults.append("field %s is %r, not %r" % (key, fields.get(key), value))
        for key in ("Maintainer", "Description", "Depends"):
            if not fields.get(key):
                faults.append("field %s is missing" % key)
        if "libc6" not in fields.get("Depends", ""):
            faults.append("Depends does not name libc6: %r" % fields.get("Depends"))
        listing = common.check([dpkg_deb, "-c", deb]).stdout.decode()
        paths = {line.split()[-1] for line in listing.split("\n") if line.strip()}
        for path in CONTENTS:
            if path not in paths:
                faults.append("the package lacks %s" % path)
        unpacked = os.path.join(tmp, "root")
        common.check([dpkg_deb, "-x", deb, unpacked])
        with open(os.path.join(unpacked, "usr/share/man/man1/zorvet.1"), encoding="utf-8") as f:
            if '"zorvet %s"' % version not in f.readline():
                faults.append("the packaged manual page does not carry version %s" % version)
        r = common.run([os.path.join(unpacked, "usr/bin/zorvet"), "faulty.tex"],
                       cwd=os.path.join(common.SOURCE_DIR, "examples"))
        with open(os.path.join(common.SOURCE_DIR, "examples", "faulty.out"), "rb") as f:
            if r.stdout != f.read() or r.returncode != 1:
                faults.append("the packaged program printed (status %d)\n%s" % (
                    r.returncode, r.stdout.decode(errors="replace")))
    if faults:
        common.fail("\n".join(faults))
    print("package zorvet_%s_%s.deb: fields and contents as expected" % (version, arch))


if __name__ == "__main__":
    main()
