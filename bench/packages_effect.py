#!/usr/bin/env python3
"""Findings per document of a corpus with and without packages.zorvet as the
info file, and every finding that it hides or adds, grouped by message.

    bench/packages_effect.py [--zorvet BIN] [--corpus DIR] [--list]

A document that reached the limit of 20 warnings without the file shows
warnings with it that were dropped before: these are counted apart.
--list prints each hidden or added finding with its file and line."""
import argparse
import collections
import os
import re
import shutil
import subprocess
import tempfile

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), ".."))
CAP = "Error: >>>> too many messages"
LINE = re.compile(rb"^(\d+): (.*)$")  # what follows "FILE:" in a finding


def findings(zorvet, folder, path):
    r = subprocess.run([zorvet, path], cwd=folder, stdout=subprocess.PIPE,
                       stderr=subprocess.PIPE, timeout=60)
    if r.stderr:
        raise SystemExit("%s on %s wrote to standard error:\n%s" % (
            zorvet, path, r.stderr.decode("utf-8", "replace")))
    found = []
    prefix = path.encode() + b":"
    for line in r.stdout.splitlines():
        m = LINE.match(line[len(prefix):]) if line.startswith(prefix) else None
        if m:
            found.append((int(m.group(1)), m.group(2).decode("utf-8", "replace")))
    return found




def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--zorvet", default=os.path.join(ROOT, "build", "dev", "zorvet"))
    ap.add_argument("--corpus", default=os.path.join(ROOT, "..", "shared", "corpus"))
    ap.add_argument("--info", default=os.path.join(ROOT, "data", "packages.zorvet"))
    ap.add_argument("--list", action="store_true")
    args = ap.parse_args()
    zorvet = os.path.abspath(args.zorvet)
    docs = sorted(os.path.join(os.path.abspath(args.corpus), n)
                  for n in os.listdir(args.corpus) if not n.startswith("."))
    with tempfile.TemporaryDirectory() as plain, tempfile.TemporaryDirectory() as aware:
        shutil.copy(args.info, os.path.join(aware, ".zorvet"))
        total = {"without": 0, "with": 0}
        hidden, added, uncapped = (collections.Counter() for _ in range(3))
        listing = []
        clean = {"without": 0, "with": 0}
        for doc in docs:
            a = findings(zorvet, plain, doc)
            b = findings(zorvet, aware, doc)
            total["without"] += len(a)
            total["with"] += len(b)
            clean["without"] += not a
            clean["with"] += not b
            ca, cb = collections.Counter(a), collections.Counter(b)
            capped = any(text == CAP for _, text in a)
            for f, n in (ca - cb).items():
                hidden[f[1]] += n
                listing.append(("hidden", os.path.basename(doc), f))
            for f, n in (cb - ca).items():
                # Warnings past the 20th were dropped without the file.
                why = "uncapped" if capped and f[1].startswith("Warning: ") else "added"
                (uncapped if why == "uncapped" else added)[f[1]] += n
                listing.append((why, os.path.basename(doc), f))
    n = len(docs)
    print("documents: %d" % n)
    for k in ("without", "with"):
        print("%-8s packages.zorvet: %5d findings, %.2f per document, %d documents without any"
              % (k, total[k], total[k] / n, clean[k]))
    print("\nuncapped (warnings that the 20-warning limit dropped without it): %d" %
          sum(uncapped.values()))
    for title, counter in (("hidden", hidden), ("added", added)):
        print("\n%s: %d" % (title, sum(counter.values())))
        for text, count in counter.most_common():
            print("  %5d  %s" % (count, text))
    if args.list:
        print()
        for what, doc, (line, text) in listing:
            print("%s %s:%d: %s" % (what, doc, line, text))


if __name__ == "__main__":
    main()
