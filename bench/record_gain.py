#!/usr/bin/env python3
"""How many finding lines each record of an info file saves on a corpus, and
how many each candidate record would save if it were added: the figure by
which to choose what goes into a file of limited size.

    bench/record_gain.py [--zorvet BIN] [--info FILE] [--candidates FILE]
                         [--corpus DIR]...

A record of the file is measured by leaving it out, a candidate by adding it;
either way only on the documents whose text holds the record's name, each in
a run of its own against the same file. Records that work together (a
\\begin record and the skipped parameter of the same name) are measured one
by one. The candidates file has the info file's form; its `%` lines are
passed over."""
import argparse
import collections
import concurrent.futures
import os
import subprocess
import tempfile

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), ".."))


def records(path):
    out = []
    with open(path, encoding="utf-8") as f:
        for line in f:
            if line.startswith("%") or not line.split():
                continue
            out.append(line.rstrip("\n"))
    return out


def name_of(record):
    return record.split()[1]


def lines(zorvet, folder, doc):
    r = subprocess.run([zorvet, doc], cwd=folder, stdout=subprocess.PIPE,
                       stderr=subprocess.DEVNULL, timeout=120)
    return sum(1 for l in r.stdout.splitlines() if l.startswith(doc.encode() + b":"))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--zorvet", default=os.path.join(ROOT, "build", "dev", "zorvet"))
    ap.add_argument("--info", default=os.path.join(ROOT, "data", "packages.zorvet"))
    ap.add_argument("--candidates")
    ap.add_argument("--corpus", action="append")
    ap.add_argument("--jobs", type=int, default=6)
    args = ap.parse_args()
    zorvet = os.path.abspath(args.zorvet)
    corpora = args.corpus or [os.path.join(ROOT, "..", "shared", "corpus")]
    docs = sorted(os.path.join(os.path.abspath(c), n) for c in corpora
                  for n in os.listdir(c) if not n.startswith("."))
    texts = {}
    for d in docs:
        with open(d, "rb") as f:
            texts[d] = f.read()
    base = records(args.info)
    candidates = [r for r in (records(args.candidates) if args.candidates else [])
                  if r not in base]
    variants = [("-", r, [x for x in base if x != r]) for r in base] + \
               [("+", r, base + [r]) for r in candidates]
    with tempfile.TemporaryDirectory() as work:
        def folder_for(n, recs):
            path = os.path.join(work, str(n))
            os.mkdir(path)
            with open(os.path.join(path, ".zorvet"), "w", encoding="utf-8") as f:
                f.write("\n".join(recs) + "\n")
            return path
        full = folder_for("full", base)
        jobs = []
        for n, (sign, rec, recs) in enumerate(variants):
            folder = folder_for(n, recs)
            needle = name_of(rec).encode()
            for d in docs:
                if needle in texts[d]:
                    jobs.append((n, folder, d))
        wanted = sorted({d for _, _, d in jobs})
        with concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
            at_full = dict(zip(wanted, pool.map(lambda d: lines(zorvet, full, d), wanted)))
            counts = list(pool.map(lambda j: lines(zorvet, j[1], j[2]), jobs))
    gain, reach = collections.Counter(), collections.Counter()
    for (n, _, d), c in zip(jobs, counts):
        sign = variants[n][0]
        g = c - at_full[d] if sign == "-" else at_full[d] - c
        gain[n] += g
        reach[n] += g != 0
    print("documents: %d; records in the file: %d; candidates: %d"
          % (len(docs), len(base), len(candidates)))
    print("  saves  documents  record (- in the file, + a candidate)")
    for n in sorted(range(len(variants)), key=lambda n: -gain[n]):
        print("  %5d  %9d  %s %s" % (gain[n], reach[n], variants[n][0], variants[n][1]))


if __name__ == "__main__":
    main()
