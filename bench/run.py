#!/usr/bin/env python3
"""Throughput, cost per byte and memory of the checker.

  bench/run.py [--runs N] [--quick] [--bin PATH]

Builds the release preset (unless --bin names a program) and measures, on the
concatenation of ../shared/corpus (each \\end{document} and \\endinput
commented out, so that the whole text is checked) and on the mixed benchmark
of bench/mixed.py, after the corpus documents given as separate arguments of
one run (each checked from a fresh state, as a project is checked):

- CPU time (user + system) of whole runs, median of N runs alternated with
  lacheck and chktex where they are installed, as MB/s and as the ratio to
  each of them;
- wall times from hyperfine, where it is installed;
- instructions per byte (callgrind's Ir), where valgrind is installed;
- then the cost of one more file argument and of a 2 KB file's whole run, the
  peak resident memory on a 256 MiB comment line, and the throughput on a few
  inputs made of one kind of token.

Whatever is missing (the corpus, a tool) is named and skipped.
"""
import argparse
import hashlib
import json
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
CORPUS = os.path.join(ROOT, "..", "shared", "corpus")
CACHE = os.path.join(ROOT, "bench", "out")
MiB = 1 << 20
GNU_TIME = "/usr/bin/time" if os.path.exists("/usr/bin/time") else None


def note(text):
    print(text, flush=True)


def build():
    subprocess.run(["cmake", "--preset", "release"], cwd=ROOT, check=True, stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", "--preset", "release"], cwd=ROOT, check=True,
                   stdout=subprocess.DEVNULL)
    return os.path.join(ROOT, "build", "release", "zorvet")


def cpu_seconds(argv):
    """User plus system seconds of one whole run, and its exit status. The
    child is spawned, not forked: a forked copy of this interpreter would add
    its own page-table work to the child's time."""
    actions = [(os.POSIX_SPAWN_OPEN, fd, os.devnull, os.O_RDWR, 0) for fd in (0, 1, 2)]
    pid = os.posix_spawnp(argv[0], argv, os.environ, file_actions=actions)
    _, status, usage = os.wait4(pid, 0)
    return usage.ru_utime + usage.ru_stime, os.waitstatus_to_exitcode(status)


def peak_rss_kib(argv):
    """By GNU time: the rusage of a child forked from this interpreter would
    count the interpreter's pages too."""
    if GNU_TIME is None:
        return None
    r = subprocess.run([GNU_TIME, "-f", "%M"] + argv, stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    return int(r.stderr.decode().strip().splitlines()[-1])


def instructions(argv):
    """Instructions of a whole run (callgrind's Ir), or None without valgrind."""
    if shutil.which("valgrind") is None:
        return None
    r = subprocess.run(["valgrind", "--tool=callgrind", "--callgrind-out-file=/dev/null"] + argv,
                       stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    m = re.search(rb"Collected : (\d+)", r.stderr)
    return int(m.group(1)) if m else None


def edited(text):
    return text.replace(b"\\end{document}", b"%\\end{document}").replace(b"\\endinput", b"%\\endinput")


def corpus_inputs(work):
    """The corpus files, edited, and their concatenation; None without a corpus."""
    if not os.path.isdir(CORPUS):
        note("skipped: the corpus rows (no folder %s)" % os.path.normpath(CORPUS))
        return None
    names = sorted(n for n in os.listdir(CORPUS) if n.endswith((".tex", ".ltx")))
    if not names:
        note("skipped: the corpus rows (no .tex file in %s)" % os.path.normpath(CORPUS))
        return None
    folder = os.path.join(work, "files")
    os.mkdir(folder)
    parts, files = [], []
    for n in names:
        with open(os.path.join(CORPUS, n), "rb") as f:
            data = edited(f.read())
        files.append(os.path.join(folder, n))
        with open(files[-1], "wb") as f:
            f.write(data)
        parts.append(data)
    concat = os.path.join(work, "corpus.tex")
    with open(concat, "wb") as f:
        f.write(b"".join(parts))
    return concat, files


def mixed_input(size, short_lines):
    """The mixed benchmark, kept in bench/out until the generator changes."""
    gen = os.path.join(ROOT, "bench", "mixed.py")
    with open(gen, "rb") as f:
        key = hashlib.sha256(f.read() + b"%d %d" % (size, short_lines)).hexdigest()[:12]
    os.makedirs(CACHE, exist_ok=True)
    path = os.path.join(CACHE, "mixed-%s%s.tex" % (key, "-short" if short_lines else ""))
    if not os.path.exists(path):
        cmd = [sys.executable, gen, path + ".part", "--size", str(size)]
        subprocess.run(cmd + (["--short-lines"] if short_lines else []), check=True)
        os.replace(path + ".part", path)
    return path


def others():
    """The checkers to compare with: name and the command before the file."""
    found = []
    if shutil.which("lacheck"):
        found.append(("lacheck", ["lacheck"]))
    else:
        note("skipped: lacheck (not installed; scripts/setup bench installs it)")
    if shutil.which("chktex"):
        found.append(("chktex", ["chktex", "-q"]))
    else:
        note("skipped: chktex (not installed; scripts/setup bench installs it)")
    return found


def takes_whole(cmd, path):
    """lacheck gives up on lines longer than its scanner's buffer."""
    r = subprocess.run(cmd + [path], stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                       stderr=subprocess.STDOUT)
    return b"input buffer overflow" not in r.stdout


def alternated(programs, runs):
    """Median CPU seconds of each command, the commands taking turns."""
    times = {name: [] for name, _ in programs}
    for _ in range(runs):
        for name, argv in programs:
            times[name].append(cpu_seconds(argv)[0])
    return {name: statistics.median(t) for name, t in times.items()}


def hyperfine(programs, runs, work):
    if shutil.which("hyperfine") is None:
        note("skipped: hyperfine wall times (not installed; scripts/setup bench installs it)")
        return
    out = os.path.join(work, "hyperfine.json")
    cmd = ["hyperfine", "-N", "--style", "none", "--warmup", "1", "--runs", str(runs),
           "-i", "--export-json", out]
    for name, argv in programs:
        cmd += ["-n", name, " ".join(argv)]
    subprocess.run(cmd, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    with open(out) as f:
        results = json.load(f)["results"]
    note("  hyperfine, wall: " + ", ".join("%s %.4f s ± %.4f" % (r["command"], r["median"], r["stddev"] or 0)
                                         for r in results))


def compare(title, path, zorvet, checkers, runs, work):
    size = os.path.getsize(path)
    note("\n%s: %s, %.1f MB" % (title, os.path.basename(path), size / 1e6))
    programs = [("zorvet", [zorvet, path])]
    against = {}  # checker: the zorvet row it is compared with
    for name, cmd in checkers:
        target, base = path, "zorvet"
        if not takes_whole(cmd, path):
            if not title.startswith("mixed"):
                note("  %s stops early on this input: left out" % name)
                continue
            target, base = mixed_input(size, True), "zorvet (short lines)"
            note("  %s stops at the long lines: it and zorvet are compared on %s" %
                 (name, os.path.basename(target)))
            if base not in dict(programs):
                programs.append((base, [zorvet, target]))
        programs.append((name, cmd + [target]))
        against[name] = base
    medians = alternated(programs, runs)
    z = medians["zorvet"]
    note("  CPU time, median of %d alternated runs: zorvet %.4f s, %.0f MB/s" % (runs, z, size / 1e6 / z))
    for name, base in against.items():
        note("  %s %.4f s: zorvet (%.4f s) is %.1f times as fast" %
             (name, medians[name], medians[base], medians[name] / medians[base]))
    hyperfine(programs, runs, work)
    ir = instructions([zorvet, path])
    if ir is None:
        note("  skipped: instructions per byte (valgrind not installed; scripts/setup bench installs it)")
    else:
        note("  instructions: %d, %.2f per byte" % (ir, ir / size))


def separate_files(zorvet, files, runs):
    """The corpus documents as the arguments of one run."""
    size = sum(os.path.getsize(f) for f in files)
    note("\ncorpus documents as separate arguments: %d files, %.1f MB" % (len(files), size / 1e6))
    t = statistics.median(cpu_seconds([zorvet] + files)[0] for _ in range(runs))
    note("  CPU time, median of %d runs: %.4f s, %.0f MB/s" % (runs, t, size / 1e6 / t))
    ir = instructions([zorvet] + files)
    if ir is None:
        note("  skipped: instructions per byte (valgrind not installed; scripts/setup bench installs it)")
    else:
        note("  instructions: %d, %.2f per byte" % (ir, ir / size))


def small_costs(zorvet, work, runs):
    """A 2 KB file's whole run, and one more file argument."""
    small = os.path.join(work, "small.tex")
    with open(small, "wb") as f:
        f.write((b"Some text with \\emph{words} and $x^2$ math, "
                 b"{braces} and a % comment\n") * 30)
    note("\nsmall inputs: a %d-byte file" % os.path.getsize(small))
    one = instructions([zorvet, small])
    if one is not None:
        two = instructions([zorvet, small, small])
        empty = os.path.join(work, "empty.tex")
        open(empty, "wb").close()
        e1 = instructions([zorvet, empty])
        e2 = instructions([zorvet, empty, empty])
        note("  instructions: the whole run %d; one more empty file argument %d; "
             "one more such file %d" % (one, e2 - e1, two - one))
    times = [cpu_seconds([zorvet, small])[0] for _ in range(runs * 10)]
    note("  CPU time of the whole run, median of %d: %.5f s" % (len(times), statistics.median(times)))
    if shutil.which("hyperfine"):
        out = os.path.join(work, "small.json")
        subprocess.run(["hyperfine", "-N", "--style", "none", "--warmup", "20", "--runs", "300",
                        "--export-json", out, "%s %s" % (zorvet, small)],
                       check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        with open(out) as f:
            r = json.load(f)["results"][0]
        note("  hyperfine, wall: median %.5f s (user %.5f, system %.5f)" % (r["median"], r["user"], r["system"]))


def write_repeated(path, block, size):
    with open(path, "wb") as f:
        written = 0
        while written < size:
            f.write(block)
            written += len(block)


def one_kind(zorvet, work, quick, runs):
    note("\none kind of token (CPU time, median of %d runs):" % runs)
    synth = 48 * MiB if not quick else 8 * MiB
    line = b"abcdefghij klmnopqrst uvwxyzABCD EFGHIJKLMN OPQRSTUVWX YZabcdefgh\n"
    cases = {
        "prose lines": line * 16,
        "command every few bytes": b"\\alpha x \\beta{y} \\gamma\\delta z \\item w\n" * 16,
        "braces and dollars": b"{a}{$b$}{{c}} $x$ $$y$$ \\(z\\) \\[w\\]\n" * 16,
        "UTF-8 prose": "Grüße, déjà vu: χώρος и пространство 定理.\n".encode() * 16,
        "bad UTF-8 everywhere": b"a\xc3 b\xa9\xff c\xe2\x82 d\xf0\x9f\x98 e\n" * 16,
    }
    for name, block in cases.items():
        path = os.path.join(work, "kind.tex")
        write_repeated(path, block, synth)
        t = statistics.median(cpu_seconds([zorvet, path])[0] for _ in range(runs))
        note("  %-24s %6.0f MB/s" % (name, os.path.getsize(path) / 1e6 / t))


def memory(zorvet, work, quick):
    huge = 256 * MiB if not quick else 32 * MiB
    path = os.path.join(work, "comment.tex")
    with open(path, "wb") as f:
        f.write(b"%")
        chunk = b"c" * MiB
        for _ in range(huge // MiB):
            f.write(chunk)
        f.write(b"\nx\n")
    rss = peak_rss_kib([zorvet, path])
    if rss is None:
        note("\nskipped: peak memory (no GNU time at /usr/bin/time)")
    else:
        note("\npeak RSS on a %d MiB comment line: %.1f MiB" % (huge // MiB, rss / 1024))
    os.remove(path)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--runs", type=int, default=7)
    ap.add_argument("--quick", action="store_true", help="smaller inputs, for a trial")
    ap.add_argument("--bin", help="the program to measure (default: build the release preset)")
    args = ap.parse_args()
    zorvet = os.path.abspath(args.bin) if args.bin else build()
    work = tempfile.mkdtemp(prefix="zorvet-bench-")
    try:
        checkers = others()
        corpus = corpus_inputs(work)
        if corpus is not None:
            separate_files(zorvet, corpus[1], args.runs)
            compare("corpus concatenation", corpus[0], zorvet, checkers, args.runs, work)
        mixed = mixed_input(4 * 1000 * 1000 if args.quick else 32 * 1000 * 1000, False)
        compare("mixed benchmark", mixed, zorvet, checkers, args.runs, work)
        small_costs(zorvet, work, args.runs)
        if corpus is not None:
            t_many = statistics.median(cpu_seconds([zorvet] + corpus[1])[0] for _ in range(args.runs))
            t_one = statistics.median(cpu_seconds([zorvet, corpus[0]])[0] for _ in range(args.runs))
            note("  the %d corpus files as arguments: %.4f s CPU; their concatenation %.4f s" %
                 (len(corpus[1]), t_many, t_one))
        one_kind(zorvet, work, args.quick, args.runs)
        memory(zorvet, work, args.quick)
    finally:
        shutil.rmtree(work)


if __name__ == "__main__":
    main()
