#!/usr/bin/env python3
"""cmake --install into a temporary DESTDIR puts zorvet-lsp and its compressed
manual page under the prefix; the page renders without a groff warning and carries the
version; the installed server runs the zorvet installed beside it, with
nothing but the system folders on PATH, and a server with no zorvet beside it
runs the one on PATH."""
import gzip
import os
import shutil
import sys
import tempfile

import common
from lsp_client import Client

PREFIX = "/usr/local"


def main():
    cmake, build, version = sys.argv[1], sys.argv[2], sys.argv[3]
    groff = common.need_tool("groff", "groff-base")
    faults = []
    with tempfile.TemporaryDirectory(prefix="zorvet-lsp-install-") as tmp:
        root = common.install_staged(cmake, build, tmp, PREFIX) + PREFIX
        server = os.path.join(root, "bin", "zorvet-lsp")
        page = os.path.join(root, "share", "man", "man1", "zorvet-lsp.1.gz")
        for path in (server, page):
            if not os.path.isfile(path):
                common.fail("not installed: " + path)
        with gzip.open(page) as f:
            text = f.read().decode("utf-8")
        r = common.run([groff, "-man", "-ww", "-z"], stdin=None, input=text.encode())
        if r.returncode != 0 or r.stderr:
            faults.append("groff -man -ww -z: status %d\n%s" % (r.returncode, r.stderr.decode()))
        if not text.startswith(".TH ZORVET-LSP 1 ") or '"zorvet %s"' % version not in text:
            faults.append("the title line does not carry version %s" % version)
        for word in ("zorvet.path", "zorvet.options", "zorvet.timeout", "zorvet.addInfoRecord",
                     "EXIT STATUS"):
            if word not in text:
                faults.append("the manual page does not mention %s" % word)

        doc = os.path.join(os.path.realpath(tmp), "a.tex")
        with open(doc, "wb") as f:
            f.write(b"x_1 {\n")
        alone = os.path.join(tmp, "alone")
        os.makedirs(alone)
        shutil.copy(server, alone)
        runs = [("beside", server, "/usr/bin:/bin"),
                ("on PATH", os.path.join(alone, "zorvet-lsp"),
                 common.path_with_zorvet(os.path.join(root, "bin", "zorvet"), tmp))]
        for what, program, path in runs:
            c = Client([program], cwd=tmp, env=dict(os.environ, PATH=path))
            try:
                c.initialize(os.path.realpath(tmp))
                uri = c.open_file(doc)
                got = c.diagnostics(uri)
                lines = sorted((d["range"]["start"]["line"], d.get("code")) for d in got or [])
                if lines != [(0, "outside-math"), (0, "unmatched")]:
                    faults.append("the checker %s: the server published %r; messages: %r"
                                  % (what, got, c.seen))
                c.request("shutdown")
                c.notify("exit")
                status, err = c.finish()
                if status != 0:
                    faults.append("the checker %s: the server ended with %r: %s"
                                  % (what, status, err))
            finally:
                c.kill()
    if faults:
        common.fail("\n".join(faults))
    print("zorvet-lsp: installed with its manual page, runs the zorvet beside it or on PATH")


if __name__ == "__main__":
    main()
