#!/usr/bin/env python3
"""What an info file for packages does to the findings on a corpus: each
document is checked in a run of its own, once without an info file and once
with the file as .zorvet.

    bench/packages_effect.py [--zorvet BIN] [--corpus DIR] [--info FILE | --assemble]
                             [--options OPTS] [--seed] [--candidates] [--list]

Printed:
- finding lines without and with the file, in total and per document, the
  documents without any, and the documents that reach the limit of 20
  warnings (their 20th warning is the line ">>>> too many messages");
- the finding lines by message (command names and the like replaced by %s),
  without and with, and the commonest findings that the file hides;
- with --seed: faults seeded into copies of each document, one per copy (an
  unmatched "{", a "$" removed from a pair, a misspelt \\end{...}, a "_" in
  a sentence), and how many are reported without and with the file. A fault
  reported without the file but not with it is listed with where it stands:
  inside a body or a parameter that the file skips on purpose (or makes
  math), or elsewhere, which is a fault of the file;
- with --candidates: what the file leaves: the commands most often followed
  by a blank, and the environments around "_" and "^" outside math mode;
- with --list: each hidden or added finding with its document and line.

--options gives option letters for both runs (for instance -U); --corpus may
be given more than once. A document that reached the limit without the file
may show warnings with it that the limit dropped before: these are counted as
"uncapped", not as added."""
import argparse
import collections
import concurrent.futures
import hashlib
import os
import re
import shutil
import subprocess
import tempfile

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), ".."))
CAP = "Error: >>>> too many messages"
LINE = re.compile(rb"^(\d+): (.*)$")  # what follows "FILE:" in a finding
GENERAL = [
    (re.compile(r"^(Warning: command )\S+( followed by blank)$"), r"\1%s\2"),
    (re.compile(r"^(Error: unmatched ).*$"), r"\1%s"),
    (re.compile(r"^(Warning: strange or missing  parameter for ).*$"), r"\1%s"),
    (re.compile(r"^(Warning: ).*( already in math section)$"), r"\1%s\2"),
    (re.compile(r"^(Error: ).*( in math parameter)$"), r"\1%s\2"),
    (re.compile(r"^(Error: (?:missing \{ in |bad command name in |no command name "
                r"\(missing backslash\?\) in )).*$"), r"\1%s"),
    (re.compile(r"^(Error: non-terminated ).*( parameter)$"), r"\1%s\2"),
    (re.compile(r"^(Warning: bad token ).*$", re.S), r"\1%s"),
    (re.compile(r"^(Error: malformed \\(?:begin|end)).+$"), r"\1%s"),
]
FAULTS = ["unmatched {", "$ removed from a pair", r"misspelt \end", "_ in a sentence"]


def general(text):
    for pattern, repl in GENERAL:
        if pattern.match(text):
            return pattern.sub(repl, text)
    return text


def findings(zorvet, options, folder, path):
    r = subprocess.run([zorvet] + options + [path], cwd=folder, stdout=subprocess.PIPE,
                       stderr=subprocess.PIPE, timeout=120)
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


def read_info(path):
    """The records of an info file: {keyword: {name: value}}."""
    records = collections.defaultdict(dict)
    with open(path, encoding="utf-8") as f:
        for line in f:
            if line.startswith("%"):
                continue
            fields = line.split()
            if len(fields) >= 2:
                records[fields[0]].setdefault(fields[1], fields[2] if len(fields) > 2 else "")
    return records


# Seeding. Positions are drawn from the text with a generator seeded by the
# document's name, so every run seeds the same faults.

WORD_GAP = re.compile(rb"(?<=[A-Za-z]{3}) (?=[A-Za-z]{3})")
INLINE = re.compile(rb"(?<![\\$])\$(?!\$)[^$\n%\\]{1,40}(?<![\\$])\$(?!\$)")
END = re.compile(rb"\\end\{([A-Za-z]{3,})\}")


def prose_gaps(text):
    """Offsets of blanks between words on lines that read like sentences."""
    gaps = []
    start = text.find(rb"\begin{document}")
    pos = max(start, 0)
    for line in text[pos:].split(b"\n"):
        cut = line.find(b"%")
        body = line if cut < 0 else line[:cut]
        if len(re.findall(rb"(?:^| )[A-Za-z]{2,}(?= |$|[,.;:])", body)) >= 5:
            gaps += [pos + m.start() for m in WORD_GAP.finditer(body)]
        pos += len(line) + 1
    return gaps


def pick(name, kind, items):
    if not items:
        return None
    h = hashlib.sha256(("%s\0%s" % (name, kind)).encode()).digest()
    return items[int.from_bytes(h[:8], "big") % len(items)]


def seed(name, text, kind):
    """(copy with the fault, offset of the fault) or None."""
    if kind == "unmatched {":
        at = pick(name, kind, prose_gaps(text))
        return None if at is None else (text[:at + 1] + b"{" + text[at + 1:], at + 1)
    if kind == "_ in a sentence":
        at = pick(name, kind, prose_gaps(text))
        return None if at is None else (text[:at] + b"_" + text[at + 1:], at)
    if kind == "$ removed from a pair":
        m = pick(name, kind, [m for m in INLINE.finditer(text) if not _commented(text, m.start())])
        return None if m is None else (text[:m.start()] + text[m.start() + 1:], m.start())
    if kind == r"misspelt \end":
        ends = [m for m in END.finditer(text) if m.group(1) != b"document"
                and not _commented(text, m.start())
                and b"\\begin{" + m.group(1) + b"}" in text]
        m = pick(name, kind, ends)
        if m is None:
            return None
        env = m.group(1)
        wrong = env[:-2] + env[-1:] + env[-2:-1] if env[-1] != env[-2] else env[:-1]
        return text[:m.start(1)] + wrong + text[m.end(1):], m.start()
    raise ValueError(kind)


def _commented(text, at):
    line = text[text.rfind(b"\n", 0, at) + 1:at]
    return re.search(rb"(?<!\\)%", line) is not None


MATH_WARNINGS = re.compile(r"^Warning: ('.' outside math mode|too many newlines in "
                           r".* segment|.* already in math section)$")


def reported(kind, base, seeded, line):
    """Whether the seeded copy's findings show the fault: a new error, or for
    the faults that give warnings, a new warning of their kind. Other new
    warnings may only be ones that the 20-warning limit dropped before."""
    new = collections.Counter(seeded) - collections.Counter(base)
    if kind == "_ in a sentence":
        return any(l == line and t == "Warning: '_' outside math mode" for l, t in new)
    # Where the token stack overflows (a fatal report) moves with any fault
    # before it: that alone tells nothing.
    if any(t.startswith("Error: ") and t != CAP for _, t in new):
        return True
    return kind == "$ removed from a pair" and any(
        l >= line and MATH_WARNINGS.match(t) for l, t in new)


def _param_end(text, at, count):
    """The end of count braced parameters after offset at (bracketed options
    before each skipped too), or at when they are not there."""
    p, n = at, 0
    while n < count:
        while p < len(text) and text[p:p + 1] in b" \t\r\n":
            p += 1
        if text[p:p + 1] not in (b"[", b"{"):
            return p
        opening, closing = text[p:p + 1], b"]" if text[p:p + 1] == b"[" else b"}"
        depth, p = 1, p + 1
        while p < len(text) and depth:
            c = text[p:p + 1]
            if c == b"\\":
                p += 1
            elif c == opening:
                depth += 1
            elif c == closing:
                depth -= 1
            p += 1
        if opening == b"{":
            n += 1
    return p


def where(info, text, at):
    """Which record of the info file covers offset at, if any."""
    for key in ("skipenv", "mathenv"):
        for name in info.get(key, {}):
            begin = name.encode()
            end = b"\\end{" + begin[len(b"\\begin{"):]
            p = text.rfind(begin, 0, at)
            if p >= 0 and text.find(end, p) >= at:
                return "inside %s %s" % ("skipped body" if key == "skipenv" else "math body", name)
    for key in ("skippar", "mathpar"):
        for name, value in info.get(key, {}).items():
            count = int(value[:1]) if value[:1].isdigit() else 0
            command = name.encode()
            p = text.rfind(command, max(0, at - 20000), at)
            while p >= 0:
                after = text[p + len(command):p + len(command) + 1]
                if not (command[-1:].isalpha() and after.isalpha()):
                    if _param_end(text, p + len(command), count) > at:
                        return "inside a %s parameter of %s" % (
                            "skipped" if key == "skippar" else "math", name)
                p = text.rfind(command, max(0, at - 20000), p)
    return "elsewhere"


def check_document(args, doc, index, plain, aware, info):
    if args.assemble:
        # The document's own .zorvet, made from the packages it loads.
        aware = os.path.join(args.work, "doc%d" % index)
        os.mkdir(aware)
        r = subprocess.run([args.infofile, doc], stdout=subprocess.PIPE,
                           stderr=subprocess.DEVNULL, check=True, timeout=60)
        with open(os.path.join(aware, ".zorvet"), "wb") as f:
            f.write(r.stdout)
        info = read_info(os.path.join(aware, ".zorvet"))
    try:
        return _check_document(args, doc, index, plain, aware, info)
    finally:
        if args.assemble:
            shutil.rmtree(aware)


def _check_document(args, doc, index, plain, aware, info):
    a = findings(args.zorvet, args.options, plain, doc)
    b = findings(args.zorvet, args.options, aware, doc)
    result = {"a": a, "b": b, "seeds": []}
    if not args.seed:
        return result
    with open(doc, "rb") as f:
        text = f.read()
    name = os.path.basename(doc)
    for n, kind in enumerate(FAULTS):
        s = seed(name, text, kind)
        if s is None:
            continue
        copy, at = s
        line = text.count(b"\n", 0, at) + 1
        folder = os.path.join(args.work, "seed%d" % n)
        path = os.path.join(folder, "%d-%s" % (index, name))
        with open(path, "wb") as f:
            f.write(copy)
        sa = findings(args.zorvet, args.options, plain, path)
        sb = findings(args.zorvet, args.options, aware, path)
        os.remove(path)
        ra, rb = reported(kind, a, sa, line), reported(kind, b, sb, line)
        spot = ""
        if ra and not rb:
            spot = where(info, copy, at)
            runaway = [l for l, t in sb if t.startswith("Error: non-terminated")
                       or t == "Error: premature end of file" and (l, t) not in sa]
            if spot == "elsewhere" and runaway:
                spot = ("elsewhere, silenced by a skip from line %d on that runs to the "
                        "end of the file" % runaway[0])
            elif spot == "elsewhere" and any(t == CAP and l <= line for l, t in sb):
                spot = "elsewhere, past the 20-warning limit"
        result["seeds"].append((kind, line, ra, rb, spot))
    return result


def candidates(args, docs, results):
    blank, env = collections.Counter(), collections.Counter()
    blank_docs = collections.defaultdict(set)
    opener = re.compile(rb"\\(begin|end)\{([^}]*)\}")
    for doc, r in zip(docs, results):
        lines = [l for l, t in r["b"] if t in ("Warning: '_' outside math mode",
                                                "Warning: '^' outside math mode")]
        for _, t in r["b"]:
            m = re.match(r"Warning: command (\S+) followed by blank$", t)
            if m:
                blank[m.group(1)] += 1
                blank_docs[m.group(1)].add(doc)
        if not lines:
            continue
        with open(doc, "rb") as f:
            text = f.read().split(b"\n")
        stack, wanted = [], collections.Counter(lines)
        for number, line in enumerate(text, 1):
            for m in opener.finditer(line.split(b"%")[0]):
                if m.group(1) == b"begin":
                    stack.append(m.group(2))
                elif m.group(2) in stack:
                    del stack[len(stack) - 1 - stack[::-1].index(m.group(2)):]
            if number in wanted:
                inner = stack[-1].decode("utf-8", "replace") if stack else "(none)"
                env[inner] += wanted[number]
    print("\ncandidates: commands followed by blank (findings, documents)")
    for name, count in blank.most_common(args.top):
        print("  %5d %4d  %s" % (count, len(blank_docs[name]), name))
    print("\ncandidates: innermost environment around '_' or '^' outside math")
    for name, count in env.most_common(args.top // 2):
        print("  %5d  %s" % (count, name))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--zorvet", default=os.path.join(ROOT, "build", "dev", "zorvet"))
    ap.add_argument("--corpus", action="append")
    ap.add_argument("--info", default=os.path.join(ROOT, "data", "packages.zorvet"))
    ap.add_argument("--assemble", action="store_true",
                    help="give each document the .zorvet that zorvet-infofile makes for it "
                         "in place of --info")
    ap.add_argument("--infofile", default=os.path.join(ROOT, "build", "dev", "zorvet-infofile"))
    ap.add_argument("--options", default="", help="option letters for both runs, e.g. -U")
    ap.add_argument("--seed", action="store_true")
    ap.add_argument("--candidates", action="store_true")
    ap.add_argument("--list", action="store_true")
    ap.add_argument("--top", type=int, default=60, help="candidates shown")
    ap.add_argument("--jobs", type=int, default=6)
    args = ap.parse_args()
    args.zorvet = os.path.abspath(args.zorvet)
    args.infofile = os.path.abspath(args.infofile)
    args.options = args.options.split()
    corpora = args.corpus or [os.path.join(ROOT, "..", "shared", "corpus")]
    docs = sorted(os.path.join(os.path.abspath(c), n) for c in corpora
                  for n in os.listdir(c) if not n.startswith("."))
    info = {} if args.assemble else read_info(args.info)
    with tempfile.TemporaryDirectory() as plain, tempfile.TemporaryDirectory() as aware, \
            tempfile.TemporaryDirectory() as work:
        if not args.assemble:
            shutil.copy(args.info, os.path.join(aware, ".zorvet"))
        args.work = work
        for n in range(len(FAULTS)):
            os.mkdir(os.path.join(work, "seed%d" % n))
        with concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
            results = list(pool.map(lambda d: check_document(args, d[1], d[0], plain, aware,
                                                             info), enumerate(docs)))
    report(args, docs, results, info)


def report(args, docs, results, info):
    n = len(docs)
    total, clean, capped = collections.Counter(), collections.Counter(), collections.Counter()
    by_message = {"a": collections.Counter(), "b": collections.Counter()}
    hidden, added, uncapped = (collections.Counter() for _ in range(3))
    listing = []
    for doc, r in zip(docs, results):
        for k in ("a", "b"):
            total[k] += len(r[k])
            clean[k] += not r[k]
            capped[k] += any(t == CAP for _, t in r[k])
            for _, t in r[k]:
                by_message[k][general(t)] += 1
        ca, cb = collections.Counter(r["a"]), collections.Counter(r["b"])
        was_capped = any(t == CAP for _, t in r["a"])
        for f, c in (ca - cb).items():
            hidden[f[1]] += c
            listing.append(("hidden", os.path.basename(doc), f))
        for f, c in (cb - ca).items():
            why = "uncapped" if was_capped and f[1].startswith("Warning: ") else "added"
            (uncapped if why == "uncapped" else added)[f[1]] += c
            listing.append((why, os.path.basename(doc), f))
    print("documents: %d%s; %s" % (n, "; options " + " ".join(args.options) if args.options else "",
                                   "each with the .zorvet that zorvet-infofile makes for it"
                                   if args.assemble else "the file " + args.info))
    for k, what in (("a", "without"), ("b", "with")):
        print("%-7s the file: %6d finding lines, %5.2f per document, %4d documents "
              "without any, %4d reach the 20-warning limit"
              % (what, total[k], total[k] / max(n, 1), clean[k], capped[k]))
    if total["a"]:
        print("cut: %.1f %%" % (100.0 * (total["a"] - total["b"]) / total["a"]))
    print("\nby message              without     with   change")
    for text in sorted(set(by_message["a"]) | set(by_message["b"]),
                       key=lambda t: -by_message["a"][t]):
        a, b = by_message["a"][text], by_message["b"][text]
        print("  %7d %7d %+7d  %s" % (a, b, b - a, text))
    print("\nuncapped (warnings that the 20-warning limit dropped without the file): %d"
          % sum(uncapped.values()))
    for title, counter in (("hidden", hidden), ("added", added)):
        print("\n%s: %d" % (title, sum(counter.values())))
        for text, count in counter.most_common(40):
            print("  %5d  %s" % (count, text))
    if args.seed:
        print("\nseeded faults   seeded  reported without  reported with  hidden by the file")
        spots = []
        for kind in FAULTS:
            rows = [s for r in results for s in r["seeds"] if s[0] == kind]
            lost = [s for s in rows if s[2] and not s[3]]
            print("  %-22s %5d %10d %16d %10d" % (kind, len(rows), sum(s[2] for s in rows),
                                                   sum(s[3] for s in rows), len(lost)))
        for doc, r in zip(docs, results):
            for kind, line, ra, rb, spot in r["seeds"]:
                if ra and not rb:
                    spots.append((spot.startswith("elsewhere"), os.path.basename(doc), line,
                                  kind, spot))
        print("\nseeded faults hidden by the file, and where they stand:")
        for is_elsewhere, doc, line, kind, spot in sorted(spots):
            print("  %s:%d: %s, %s" % (doc, line, kind, spot))
        print("elsewhere: %d" % sum(s[0] for s in spots))
    if args.candidates:
        candidates(args, docs, results)
    if args.list:
        print()
        for what, doc, (line, text) in listing:
            print("%s %s:%d: %s" % (what, doc, line, text))


if __name__ == "__main__":
    main()
