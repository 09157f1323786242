#!/usr/bin/env python3
"""The checker against the checker on the reference scanner, on generated
documents with generated info files and options.

  generated_info_test.py ZORVET ZORVET_REFERENCE [ROUNDS [SEED]]

Each round writes a ".zorvet" whose records name commands of every kind
(control symbols, control words, "\\@" names, starred forms, accents, math
switches, environments) under every keyword, with odd values and faulty
lines among them, and documents that use those commands: after plain text,
at the start and the end of the file, after a line feed or another command,
with groups that hold what a math or skipped parameter changes. Every
round puts one control symbol after plain text with a parameter record, so
that each of them is met under "skippar" and under "mathpar". Both programs
check the documents as file arguments (under one option set of the round)
and one of them on standard input; they must print the same standard
output and error and end with the same status.
"""
import os
import random
import subprocess
import sys
import tempfile

CONTROL_SYMBOLS = ["\\" + c for c in "\\,;:!+-/<>#&%_{}$|"]
NAMES = CONTROL_SYMBOLS + [
    "\\@", "\\foo", "\\bar", "\\v", "\\x", "\\par", "\\label", "\\ref", "\\cite", "\\item",
    "\\protect", "\\ensuremath", "\\newcommand", "\\url", "\\em", "\\hline", "\\LaTeX",
    "\\@foo", "\\@x", "\\foo*", "\\@foo*", "\\newcommand*", "\\section*", "\\'", '\\"',
    "\\.", "\\=", "\\^", "\\`", "\\~", "\\(", "\\)", "\\[", "\\]", "\\", "\\begin", "\\end"]
ENVIRONMENTS = ["x", "x*", "equation", "verbatim", "array", "figure", "a{b", "@x"]
KEYS = ["blankOK", "mathenv", "skipenv", "mathpar", "skippar", "cmdpar"]
VALUES = ["", "0", "1", "1", "1", "2", "3", "12", "x", "1 more words"]
FAULTY_LINES = ["% a comment", "", "   ", " blankOK \\foo", "Mathpar \\foo 1", "mathpar foo 1",
                "mathenv \\foo", "mathenv \\begin {x}", "skippar", "mathpar \\label 1",
                "skipenv \\begin{equation} 1"]
OPTIONS = [["-A"], ["-u"], ["-U"], ["-a"], ["-a^"], ["-a_"], ["-a#"], ["-ab"], ["-m0"],
           ["-m3"], ["-!"], ["-e"]]
# Text pieces; "\udcff" stands for the byte 0xFF, which is no UTF-8.
TEXT = ["abc", "x", " ", "  ", "\n", "\n\n", "\r\n", "\t", "é", "éé", "定", "\udcff\udcff", "\\\\",
        "\\ ", "#", "#1", "##", "^", "_", "[", "]", "~", "|see", "%c\n", "%c\n  x", "\\verb|a$|",
        "\\verb+x\n", "\\*", "1.5", "\\\\[1em]"]
DELIMITERS = ["$", "{", "}", "\\(", "\\)", "\\[", "\\]", "$x_1$", "{a}", "$$"]

# A control symbol after plain text, with the shapes in which the plain run
# used to take it as plain: a group behind it that must be skipped or read
# as math, or the end of the file right behind it; or behind two non-ASCII
# characters, whose warning at the line end a line break drops.
FEATURED = ["abcNAME{$}", "}tNAME", "a NAME{x_1}", "x\\parNAME{$}{$}", "x\\fooNAME{$}",
            "x\nNAME{x_1}{$}", "ééNAME{x}\n", "éé xNAME{é}\n"]


def group(rng, depth):
    inner = "".join(piece(rng, depth + 1) for _ in range(rng.randrange(4)))
    return rng.choice(["{%s}", "{%s}", "[%s]", "{%s", " {%s}"]) % inner


def command_use(rng, name, depth):
    return name + "".join(group(rng, depth) for _ in range(rng.randrange(4)))


def piece(rng, depth, names=None):
    r = rng.random()
    if depth > 2 or r < 0.4:
        return rng.choice(TEXT + DELIMITERS)
    if r < 0.55:
        env = rng.choice(ENVIRONMENTS)
        return rng.choice(["\\begin{%s}", "\\end{%s}", "\\begin{%s}$x\\end{%s}"]).replace("%s", env)
    return command_use(rng, rng.choice(names or NAMES), depth)


def info_file(rng, featured, key):
    records = ["%s %s %s" % (key, featured, rng.choice(["1", "1", "2", "3"]))]
    names = [featured]
    for _ in range(rng.randrange(10)):
        k = rng.choice(KEYS)
        if k in ("mathenv", "skipenv") and rng.random() < 0.8:
            name = "\\begin{%s}" % rng.choice(ENVIRONMENTS)
        else:
            name = rng.choice(NAMES)
            names.append(name)
        records.append(("%s %s %s" % (k, name, rng.choice(VALUES))).rstrip(" "))
    for _ in range(rng.randrange(3)):
        records.append(rng.choice(FAULTY_LINES))
    rng.shuffle(records)
    end = rng.choice(["\n", "\n", "\r\n"])
    return end.join(records) + rng.choice([end, ""]), names


def document(rng, featured, names):
    pieces = [piece(rng, 0, names) for _ in range(rng.randrange(3, 30))]
    shape = rng.choice(FEATURED).replace("NAME", featured)
    # First in the file, it stands outside braces, where the checks count.
    pieces.insert(0 if rng.random() < 0.35 else rng.randrange(len(pieces) + 1), shape)
    if rng.random() < 0.3:
        pieces.append(rng.choice(["}t", "abc", "x "]) + featured)
    return "".join(pieces).encode("utf-8", "surrogateescape")


def run(binary, args, files, work, stdin_path=None):
    stdin = open(stdin_path, "rb") if stdin_path else subprocess.DEVNULL
    try:
        r = subprocess.run([binary] + args + files, stdin=stdin, cwd=work, capture_output=True,
                           timeout=60)
    finally:
        if stdin_path:
            stdin.close()
    return r.stdout, r.stderr, r.returncode


def show(difference):
    info, args, docs, ours, theirs = difference
    print("--- .zorvet: %r" % info)
    print("--- options %s, documents:" % " ".join(args))
    for doc in docs:
        print("  %r" % doc)
    for name, a, b in zip(("out", "err", "status"), ours, theirs):
        if a != b:
            print("  %s: %r\n  reference: %r" % (name, a, b))


def main():
    zorvet, reference = (os.path.abspath(p) for p in sys.argv[1:3])
    rounds = int(sys.argv[3]) if len(sys.argv) > 3 else 1000
    seed = int(sys.argv[4]) if len(sys.argv) > 4 else 21
    differences, runs = [], 0
    with tempfile.TemporaryDirectory(prefix="zorvet-generated-") as work:
        for n in range(rounds):
            rng = random.Random(seed * 1000003 + n)
            featured = CONTROL_SYMBOLS[n % len(CONTROL_SYMBOLS)]
            key = "skippar" if n // len(CONTROL_SYMBOLS) % 2 == 0 else "mathpar"
            info, names = info_file(rng, featured, key)
            with open(os.path.join(work, ".zorvet"), "w", encoding="utf-8", newline="") as f:
                f.write(info)
            docs = [document(rng, featured, names) for _ in range(3)]
            files = []
            for i, doc in enumerate(docs):
                files.append("d%d.tex" % i)
                with open(os.path.join(work, files[-1]), "wb") as f:
                    f.write(doc)
            args = [a for _ in range(rng.randrange(3)) for a in rng.choice(OPTIONS)]
            for run_args, run_files, stdin_path in ((args, files, None),
                                                    ([], [], os.path.join(work, files[0]))):
                ours = run(zorvet, run_args, run_files, work, stdin_path)
                theirs = run(reference, run_args, run_files, work, stdin_path)
                runs += 1
                if ours != theirs:
                    shown = docs if run_files else docs[:1]
                    differences.append((info, run_args, shown, ours, theirs))
    if differences:
        for difference in differences[:3]:
            show(difference)
        sys.exit("%d of %d runs on generated info files differ from the reference's"
                 % (len(differences), runs))
    print("%d runs on generated info files (%d rounds, seed %d) compared with the reference's:"
          " no difference" % (runs, rounds, seed))


if __name__ == "__main__":
    main()
