#!/usr/bin/env python3
"""The checker against the reference scanner, on the corpus, the mixed
benchmark and inputs whose tokens straddle a refill of the scanner's buffer.

  differential_test.py ZORVET ZORVET_REFERENCE LEX_DIFFERENTIAL CORPUS MIXED_PY

Token by token (LEX_DIFFERENTIAL, through files and pipes), then message by
message: zorvet and zorvet_reference (the same checker on the reference
scanner) must print the same standard output and error and end with the
same status, given the files as arguments and on standard input, under
several options. A missing corpus is skipped with a note.
"""
import os
import subprocess
import sys
import tempfile

# Places where the scanner's buffer is refilled (its read block and its
# first size), and what is put across them.
BOUNDARIES = [8192, 65536]
PIECES = [b"\\alphabet*", b"\\begin{equation}", b"\\end {x}", "é".encode(), "定".encode(),
          "😀".encode(), b"\xc3x", b"% a comment\n  ", b"\\verb|x_y|", b"\\verb+x\n", b"\r\n",
          b"$\\frac{a}{b}$", b"\\\\", b"|see", b"##"]
OPTIONS = [[], ["-A"], ["-u"], ["-U", "-a"], ["-m3"]]


def straddling(work):
    filler = "Prose with é and \\emph{x} {y} $z$ % c\n".encode()
    paths = []
    for boundary in BOUNDARIES:
        for k, piece in enumerate(PIECES):
            for d in range(-len(piece) - 1, 3):
                head = (filler * (boundary // len(filler) + 1))[: boundary + d]
                path = os.path.join(work, "straddle-%d-%d-%d.tex" % (boundary, k, d + 20))
                with open(path, "wb") as f:
                    f.write(head + piece + filler * 4)
                paths.append(path)
    return paths


def split(path, work, size=20000):
    with open(path, "rb") as f:
        data = f.read()
    paths, at = [], 0
    while at < len(data):
        cut = data.find(b"\n", at + size)
        cut = len(data) if cut < 0 else cut + 1
        paths.append(os.path.join(work, "piece-%04d.tex" % len(paths)))
        with open(paths[-1], "wb") as f:
            f.write(data[at:cut])
        at = cut
    return paths


def run(binary, args, paths, stdin_path=None):
    stdin = open(stdin_path, "rb") if stdin_path else subprocess.DEVNULL
    try:
        r = subprocess.run([binary] + args + paths, stdin=stdin, capture_output=True, timeout=300)
    finally:
        if stdin_path:
            stdin.close()
    return r.stdout, r.stderr, r.returncode


def main():
    zorvet, reference, lexdiff, corpus, mixed_py = sys.argv[1:6]
    with tempfile.TemporaryDirectory(prefix="zorvet-diff-") as work:
        files = []
        if os.path.isdir(corpus):
            files += sorted(os.path.join(corpus, n) for n in os.listdir(corpus)
                            if n.endswith((".tex", ".ltx")))
        else:
            print("skipped: the corpus (no folder %s)" % corpus)
        mixed = os.path.join(work, "mixed.tex")
        # The first 8 MB of the benchmark's kind (its long lines included),
        # so that the test stays quick in a debug build.
        subprocess.run([sys.executable, mixed_py, mixed, "--size", "8000000"], check=True)
        straddle = straddling(work)
        r = subprocess.run([lexdiff] + files + [mixed] + straddle, capture_output=True, text=True)
        sys.stdout.write(r.stdout)
        if r.returncode != 0:
            sys.exit("the scanners differ")

        # Whole runs: many files to one run (each is checked afresh; the
        # bad-token count and the total run over all of them alike).
        runs = []
        concat = os.path.join(work, "corpus.tex")
        with open(concat, "wb") as out:
            for path in files:
                with open(path, "rb") as f:
                    out.write(f.read())
        if files:
            runs += [(args, files, None) for args in OPTIONS]
            runs += [([], [], concat), (["-A"], [], concat), (["-!"], files[:20], None)]
        runs += [([], [mixed], None), (["-A"], [mixed], None), (["-u"], [mixed], None), ([], [], mixed)]
        # The benchmark in pieces of about 20 KB, each checked afresh: a file
        # shows only its first warnings, a piece shows those of its part.
        pieces = split(mixed, work)
        runs += [(args, pieces, None) for args in OPTIONS]
        runs += [(args, straddle, None) for args in OPTIONS + [["-!"]]]
        runs += [([], [], path) for path in straddle[::7]]
        for args, paths, stdin_path in runs:
            a = run(zorvet, args, paths, stdin_path)
            b = run(reference, args, paths, stdin_path)
            if a != b:
                what = stdin_path or " ".join(os.path.basename(p) for p in paths[:3])
                print("%s %s: zorvet and the reference differ" % (" ".join(args), what))
                for name, x, y in zip(("out", "err", "status"), a, b):
                    if x != y:
                        print("  %s: %r\n  reference: %r" % (name, x if name == "status" else x[:400],
                                                              y if name == "status" else y[:400]))
                sys.exit(1)
        inputs = sum(len(paths) + (stdin_path is not None) for _, paths, stdin_path in runs)
        print("%d whole runs (%d inputs) compared with the reference's: no difference" % (len(runs), inputs))


if __name__ == "__main__":
    main()
