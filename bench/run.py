#!/usr/bin/env python3
"""Throughput and memory of the checker on real and synthetic inputs.

Builds the release preset, writes the inputs into a scratch folder, runs the
program several times on each and prints a table: input, size, median
seconds, MB/s, peak resident memory, and the ratio to a whole-process
`wc -l` of the same file. Usage: bench/run.py [--runs N] [--quick]
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
CORPUS = os.path.join(ROOT, "..", "shared", "corpus")
BIN = os.path.join(ROOT, "build", "release", "zorvet")
MiB = 1 << 20


def build():
    subprocess.run(["cmake", "--preset", "release"], cwd=ROOT, check=True, stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", "--preset", "release"], cwd=ROOT, check=True,
                   stdout=subprocess.DEVNULL)


GNU_TIME = "/usr/bin/time" if os.path.exists("/usr/bin/time") else None


def run_once(argv):
    """Wall seconds of one run."""
    start = time.perf_counter()
    code = subprocess.run(argv, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                          stderr=subprocess.DEVNULL).returncode
    elapsed = time.perf_counter() - start
    if code not in (0, 1):
        sys.exit("%s ended with status %d" % (" ".join(argv[:2]), code))
    return elapsed


def peak_rss(argv):
    """Peak resident memory (KiB) of one run, by GNU time: the getrusage of a
    child forked from this interpreter would count the interpreter too."""
    if GNU_TIME is None:
        return None
    r = subprocess.run([GNU_TIME, "-f", "%M"] + argv, stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    return int(r.stderr.decode().strip().splitlines()[-1])


def measure(argv, runs):
    return statistics.median(run_once(argv) for _ in range(runs))


def edited(text):
    # Comment out the document ends so that the whole input is checked.
    return text.replace(b"\\end{document}", b"%\\end{document}").replace(b"\\endinput", b"%\\endinput")


def write_repeated(path, block, size):
    with open(path, "wb") as f:
        written = 0
        while written < size:
            f.write(block)
            written += len(block)


def make_inputs(work, quick):
    names = sorted(n for n in os.listdir(CORPUS) if n.endswith((".tex", ".ltx")))
    small = os.path.join(work, "files")
    os.mkdir(small)
    parts = []
    for n in names:
        with open(os.path.join(CORPUS, n), "rb") as f:
            data = edited(f.read())
        with open(os.path.join(small, n), "wb") as f:
            f.write(data)
        parts.append(data)
    concat = b"".join(parts)
    inputs = {}
    inputs["corpus (1x)"] = os.path.join(work, "corpus1.tex")
    with open(inputs["corpus (1x)"], "wb") as f:
        f.write(concat)
    big = 10 if not quick else 2
    inputs["corpus x%d" % big] = os.path.join(work, "corpus.tex")
    with open(inputs["corpus x%d" % big], "wb") as f:
        for _ in range(big):
            f.write(concat)
    synth = 48 * MiB if not quick else 8 * MiB
    line = b"abcdefghij klmnopqrst uvwxyzABCD EFGHIJKLMN OPQRSTUVWX YZabcdefgh\n"
    cases = {
        "letters only": b"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ" * 20 + b"\n",
        "prose lines": line * 16,
        "command every few bytes": b"\\alpha x \\beta{y} \\gamma\\delta z \\item w\n" * 16,
        "braces and dollars": b"{a}{$b$}{{c}} $x$ $$y$$ \\(z\\) \\[w\\]\n" * 16,
        "bad UTF-8 everywhere": b"a\xc3 b\xa9\xff c\xe2\x82 d\xf0\x9f\x98 e\n" * 16,
    }
    for name, block in cases.items():
        path = os.path.join(work, name.replace(" ", "_") + ".tex")
        write_repeated(path, block, synth)
        inputs[name] = path
    huge = 256 * MiB if not quick else 32 * MiB
    mem_inputs = {}
    p = os.path.join(work, "text_256.tex")
    write_repeated(p, line * 64, huge)
    mem_inputs["ordinary text"] = p
    for name, head, fill, tail in [
        ("one comment line", b"%", b"c", b"\nx\n"),
        ("environment name", b"\\begin{", b"n", b"}\n"),
        ("\\verb argument", b"\\verb|", b"v", b"|\n"),
    ]:
        p = os.path.join(work, name.replace(" ", "_").replace("\\", "") + ".tex")
        with open(p, "wb") as f:
            f.write(head)
            chunk = fill * MiB
            for _ in range(huge // MiB):
                f.write(chunk)
            f.write(tail)
        mem_inputs[name] = p
    return inputs, mem_inputs, small, names


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--runs", type=int, default=5)
    ap.add_argument("--quick", action="store_true", help="smaller inputs, for a trial")
    args = ap.parse_args()
    build()
    work = tempfile.mkdtemp(prefix="zorvet-bench-")
    try:
        inputs, mem_inputs, small, names = make_inputs(work, args.quick)
        print("| input | size | median s | MB/s | peak RSS | wc -l s | zorvet/wc |")
        print("|---|---|---|---|---|---|---|")
        for name, path in list(inputs.items()) + list(mem_inputs.items()):
            size = os.path.getsize(path)
            runs = args.runs if size <= 64 * MiB else max(1, args.runs // 2)
            t = measure([BIN, path], runs)
            wc = measure(["wc", "-l", path], runs)
            rss = peak_rss([BIN, path])
            shown = "%.1f MiB" % (rss / 1024) if rss is not None else "n/a"
            print("| %s | %.1f MB | %.4f | %.0f | %s | %.4f | %.1f |" %
                  (name, size / 1e6, t, size / 1e6 / t, shown, wc, t / wc))
        one = [BIN, inputs["corpus (1x)"]]
        many = [BIN] + [os.path.join(small, n) for n in names]
        t_one = measure(one, args.runs * 2)
        t_many = measure(many, args.runs * 2)
        print()
        print("%d files as %d arguments: %.4f s; their concatenation: %.4f s; ratio %.2f" %
              (len(names), len(names), t_many, t_one, t_many / t_one))
    finally:
        shutil.rmtree(work)


if __name__ == "__main__":
    main()
