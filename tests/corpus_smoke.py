#!/usr/bin/env python3
"""Runs the checker on every document of a corpus folder, one run a file:
each must end with status 0 or 1 within its time and print nothing on
standard error (no crash, no hang, no internal error). Without the corpus
folder the test is skipped, or fails when CI=true. The Windows build runs
under the emulator named in ZORVET_EMULATOR (wine)."""
import os
import subprocess
import sys


def main():
    binary, corpus = sys.argv[1], sys.argv[2]
    emulator = os.environ.get("ZORVET_EMULATOR", "").split()
    if not os.path.isdir(corpus):
        # Skipped (ctest's SKIP_RETURN_CODE) where the corpus may be missing; CI must have it.
        print("corpus folder %s not found" % corpus)
        return 1 if os.environ.get("CI") == "true" else 77
    names = sorted(n for n in os.listdir(corpus) if n.endswith(".tex"))
    bad = 0
    for name in names:
        path = os.path.join(corpus, name)
        try:
            run = subprocess.run(emulator + [binary, path], stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                 stderr=subprocess.PIPE, timeout=20)
        except subprocess.TimeoutExpired:
            print("%s: timed out" % name)
            bad += 1
            continue
        if run.returncode not in (0, 1) or run.stderr or b"internal error" in run.stdout:
            print("%s: status %d, stderr %r" % (name, run.returncode, run.stderr[:200]))
            bad += 1
    print("%d files checked, %d bad" % (len(names), bad))
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
