#!/usr/bin/env python3
"""cmake --install puts zorvet-sarif beside zorvet, its compressed manual page
(which renders without a groff warning) and packages.zorvet under share/zorvet; the
installed zorvet-sarif runs the zorvet beside it before one on PATH, and the
one on PATH when none is beside it."""
import filecmp
import gzip
import json
import os
import shutil
import sys
import tempfile

import common

PREFIX = "/usr/local"


def main():
    cmake, build = sys.argv[1], sys.argv[2]
    groff = common.need_tool("groff", "groff-base")
    faults = []
    with tempfile.TemporaryDirectory(prefix="zorvet-sarif-install-") as tmp:
        root = common.install_staged(cmake, build, tmp, PREFIX) + PREFIX
        program = os.path.join(root, "bin", "zorvet-sarif")
        page = os.path.join(root, "share", "man", "man1", "zorvet-sarif.1.gz")
        info = os.path.join(root, "share", "zorvet", "packages.zorvet")
        for path in (program, page, info):
            if not os.path.isfile(path):
                common.fail("not installed: " + os.path.relpath(path, root))
        if not filecmp.cmp(info, os.path.join(common.SOURCE_DIR, "data", "packages.zorvet"),
                           shallow=False):
            faults.append("the installed packages.zorvet differs from data/packages.zorvet")
        with gzip.open(page) as f:
            r = common.run([groff, "-man", "-ww", "-z"], stdin=None, input=f.read())
        if r.returncode != 0 or r.stderr:
            faults.append("groff -man -ww -z %s:\n%s" % (page, r.stderr.decode()))

        # A zorvet on PATH that tells itself apart by its status.
        decoy = os.path.join(tmp, "decoy")
        os.makedirs(decoy)
        with open(os.path.join(decoy, "zorvet"), "w") as f:
            f.write("#!/bin/sh\nexit 42\n")
        os.chmod(os.path.join(decoy, "zorvet"), 0o755)
        env = dict(os.environ, PATH=decoy + os.pathsep + os.environ.get("PATH", ""))
        work = os.path.join(tmp, "work")
        os.makedirs(work)
        shutil.copy(os.path.join(common.SOURCE_DIR, "examples", "faulty.tex"), work)

        r = common.run([program, "faulty.tex"], cwd=work, env=env)
        results = json.loads(r.stdout)["runs"][0]["results"] if r.stdout else []
        if r.returncode != 1 or len(results) < 20:
            faults.append("installed zorvet-sarif: status %d, %d results (the zorvet beside it "
                          "should have run)\n%s" % (r.returncode, len(results), r.stderr.decode()))
        alone = os.path.join(tmp, "alone")
        os.makedirs(alone)
        shutil.copy(program, alone)
        r = common.run([os.path.join(alone, "zorvet-sarif"), "faulty.tex"], cwd=work, env=env)
        if r.returncode != 42:
            faults.append("zorvet-sarif without zorvet beside it: status %d, not the one on PATH"
                          % r.returncode)
        # No zorvet at all: status 127 and no log, which an upload would take
        # for a run without findings.
        r = common.run([os.path.join(alone, "zorvet-sarif"), "faulty.tex"], cwd=work,
                       env=dict(os.environ, PATH=os.path.join(tmp, "nowhere")))
        if r.returncode != 127 or r.stdout or b"zorvet" not in r.stderr:
            faults.append("zorvet-sarif with no zorvet: status %d, stdout %r, stderr %r" % (
                r.returncode, r.stdout[:100], r.stderr))
    if faults:
        common.fail("\n".join(faults))
    print("zorvet-sarif installed beside zorvet, runs it; manual page and packages.zorvet installed")


if __name__ == "__main__":
    main()
