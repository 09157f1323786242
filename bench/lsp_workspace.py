#!/usr/bin/env python3
"""The time zorvet-lsp takes to check a whole workspace.

  bench/lsp_workspace.py [--files N] [--runs R] [--bin FOLDER]

Writes a workspace of N .tex files (default 1000: ten folders of chapters of
about 3 KB, every tenth with an unmatched brace), starts the language server
of FOLDER (default build/release, else build/dev) on it, sends the command
"Check every .tex file of the workspace" and measures, from the request, the
time to the first and to the last of the N files' diagnostics. Median of R
runs (default 3), each with a fresh server.
"""
import argparse
import os
import statistics
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tests", "integration"))
from lsp_client import Client, uri_of  # noqa: E402

CHAPTER = ("\\section{Part %d}\n"
           "Some text with $x_1$ and \\emph{words}, a list:\n"
           "\\begin{itemize}\n\\item one\n\\item two\n\\end{itemize}\n") * 20


def write_workspace(folder, n):
    uris = []
    for i in range(n):
        path = os.path.join(folder, "part%d" % (i % 10), "chapter%04d.tex" % i)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w") as f:
            f.write(CHAPTER.replace("%d", str(i)) + ("{\n" if i % 10 == 0 else ""))
        uris.append(uri_of(path))
    return set(uris)


def one_run(server, checker, folder, uris):
    c = Client([server], cwd=folder)
    try:
        c.initialize(folder, options={"zorvet": {"path": checker}})
        left = set(uris)
        rid = c.next_id
        started = time.monotonic()
        c.request("workspace/executeCommand", {"command": "zorvet.checkWorkspace"}, wait=0)
        first = last = None
        deadline = time.time() + 600
        while left:
            m = c.receive(deadline)
            if m is None:
                raise SystemExit("the server stopped publishing with %d files left" % len(left))
            if m.get("method") == "textDocument/publishDiagnostics" and m["params"]["uri"] in left:
                now = time.monotonic() - started
                first = now if first is None else first
                left.discard(m["params"]["uri"])
                last = now
            if m.get("id") == rid and "error" in m:
                raise SystemExit("the command failed: %r" % m)
        c.request("shutdown")
        c.notify("exit")
        c.finish()
        return first, last
    finally:
        c.kill()


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--files", type=int, default=1000)
    ap.add_argument("--runs", type=int, default=3)
    ap.add_argument("--bin")
    args = ap.parse_args()
    folder = args.bin
    if folder is None:
        for preset in ["release", "dev"]:
            if os.path.exists(os.path.join(ROOT, "build", preset, "zorvet-lsp")):
                folder = os.path.join(ROOT, "build", preset)
                break
    if folder is None:
        raise SystemExit("no zorvet-lsp built: cmake --build --preset release")
    folder = os.path.abspath(folder)
    server, checker = os.path.join(folder, "zorvet-lsp"), os.path.join(folder, "zorvet")
    with tempfile.TemporaryDirectory(prefix="zorvet-workspace-") as tmp:
        tmp = os.path.realpath(tmp)
        uris = write_workspace(tmp, args.files)
        firsts, lasts = [], []
        for _ in range(args.runs):
            first, last = one_run(server, checker, tmp, uris)
            firsts.append(first)
            lasts.append(last)
    print("%d files, %s: first diagnostics after %.0f ms, last after %.0f ms (median of %d)"
          % (args.files, folder, statistics.median(firsts) * 1000,
             statistics.median(lasts) * 1000, args.runs))


if __name__ == "__main__":
    main()
