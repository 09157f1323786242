#!/usr/bin/env python3
"""zorvet-json against zorvet: the same findings in the same order, the same
standard error and exit status, on every end-to-end case and on the corpus
under several option sets; and each finding's place lies on its printed line
and holds the token its message names.

  json_differential_test.py ZORVET ZORVET_JSON E2E_CASES CORPUS
"""
import json
import os
import re
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "e2e"))
from run_case import case_args, prepare_work  # noqa: E402

TOTAL = re.compile(rb"There (is|are) \d+ errors? in total\n\Z")
CORPUS_OPTIONS = [[], ["-a"], ["-A"], ["-u"], ["-U", "-m3"]]
ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def formats():
    with open(os.path.join(ROOT, "data", "messages.json"), encoding="utf-8") as f:
        table = json.load(f)["messages"]
    return {m["id"]: m["message"].encode() for m in table if m["group"] == "finding"}


FORMATS = formats()


def argument(finding, message):
    """The token text that the message's %s stands for, or None."""
    fmt = FORMATS.get(finding.get("id", ""))
    if fmt is None or b"%s" not in fmt:
        return None
    head, tail = fmt.split(b"%s", 1)
    if not (message.startswith(head) and message.endswith(tail)):
        return None
    return message[len(head):len(message) - len(tail)]


def printed(findings):
    out = b""
    for f in findings:
        message = bytes.fromhex(f["message_hex"]) if "message_hex" in f else f["message"].encode()
        if f["line"] != 0:
            out += f["file"].encode() + b":%d: " % f["line"]
        if f["type"]:
            out += f["type"].encode() + b": "
        out += message + b"\n"
    return out


def place_faults(findings, read):
    faults = []
    for f in findings:
        if "message_hex" in f:
            try:
                bytes.fromhex(f["message_hex"]).decode("utf-8")
                faults.append("%s:%d: %s: message_hex on a UTF-8 message" %
                              (f["file"], f["line"], f["message"]))
            except UnicodeDecodeError:
                pass
        if "offset" not in f:
            continue
        data = read(f["file"])
        start, length = f["offset"], f["length"]
        where = "%s:%d: %s" % (f["file"], f["line"], f["message"])
        if data.count(b"\n", 0, start) + 1 != f["line"]:
            faults.append(where + ": offset %d is not on the printed line" % start)
        line_start = data.rfind(b"\n", 0, start) + 1
        if f["column"] != start - line_start + 1 or f["end_column"] != f["column"] + length:
            faults.append(where + ": columns disagree with the offset")
        line = data[line_start:data.find(b"\n", start) if b"\n" in data[start:] else len(data)]
        try:
            line.decode("utf-8")

            def units(b):
                return len(b.decode("utf-8").encode("utf-16-le")) // 2

            if (f["column_utf16"] != units(data[line_start:start]) + 1 or
                    f["end_column_utf16"] != f["column_utf16"] + units(data[start:start + length])):
                faults.append(where + ": UTF-16 columns disagree with the bytes")
        except UnicodeDecodeError:
            # A line that is not UTF-8: editors differ in what they show, but
            # each byte from 0x80 up between ASCII ones is one character in all.
            if all(line[i - 1:i] < b"\x80" and line[i + 1:i + 2] < b"\x80"
                   for i in range(len(line)) if line[i] >= 0x80):
                if (f["column_utf16"], f["end_column_utf16"]) != (f["column"], f["end_column"]):
                    faults.append(where + ": UTF-16 columns disagree with the bytes")
        got = data[start:start + length]
        if b"\n" in got:
            faults.append(where + ": the range leaves its line")
        message = bytes.fromhex(f["message_hex"]) if "message_hex" in f else f["message"].encode()
        arg = argument(f, message)
        if f.get("id") == "bad-token":
            # The bad byte itself, or the character it leaves unfinished.
            after = data[start + length:start + length + 1]
            unfinished = (0 < length < 4 and got[0] >= 0xC0 and
                          all(0x80 <= b < 0xC0 for b in got[1:]) and
                          (4 if got[0] >= 0xF0 else 3 if got[0] >= 0xE0 else 2) > length and
                          after and after in arg)
            if not unfinished and (length != 1 or got not in arg):
                faults.append(where + ": %r is not the bad byte" % got)
        elif arg and not (got and (arg.startswith(got) or got.startswith(arg))):
            faults.append(where + ": the range holds %r, not the token %r" % (got, arg))
    return faults


def compare(label, zorvet, zorvet_json, args, cwd, stdin_path, read):
    def run(binary):
        stdin = open(stdin_path, "rb") if stdin_path else open(os.devnull, "rb")
        with stdin:
            return subprocess.run([binary] + args, cwd=cwd, stdin=stdin, stdout=subprocess.PIPE,
                                  stderr=subprocess.PIPE, timeout=200)

    want, got = run(zorvet), run(zorvet_json)
    faults = []
    try:
        findings = [json.loads(line) for line in got.stdout.decode("utf-8").splitlines()]
    except (UnicodeDecodeError, json.JSONDecodeError) as e:
        return ["%s: output is not JSON lines: %s" % (label, e)]
    if printed(findings) != TOTAL.sub(b"", want.stdout):
        faults.append("%s: findings differ\n--- zorvet:\n%s\n--- zorvet-json as printed:\n%s" %
                      (label, want.stdout.decode("utf-8", "backslashreplace"),
                       printed(findings).decode("utf-8", "backslashreplace")))
    if got.stderr.replace(b"zorvet-json", b"zorvet") != want.stderr:
        faults.append("%s: standard error differs: %r / %r" % (label, want.stderr, got.stderr))
    if got.returncode != want.returncode:
        faults.append("%s: status %d, zorvet %d" % (label, got.returncode, want.returncode))
    faults += ["%s: %s" % (label, f) for f in place_faults(findings, read)]
    return faults


def e2e_faults(zorvet, zorvet_json, cases):
    faults = []
    for case_name in sorted(os.listdir(cases)):
        case = os.path.join(cases, case_name)
        if not os.path.isdir(case):
            continue
        args = case_args(case)
        if any(a.startswith("-") and "!" in a for a in args):
            continue  # the token dump is the checker's alone
        with tempfile.TemporaryDirectory(prefix="zorvet-json-") as work:
            prepare_work(case, work)
            stdin_path = os.path.join(case, "stdin")
            stdin_path = stdin_path if os.path.exists(stdin_path) else None

            def read(name):
                if name == "standard input":
                    return open(stdin_path, "rb").read() if stdin_path else b""
                return open(os.path.join(work, name), "rb").read()

            faults += compare(case_name, zorvet, zorvet_json, args, work, stdin_path, read)
    return faults


def corpus_faults(zorvet, zorvet_json, corpus):
    names = sorted(n for n in os.listdir(corpus) if n.endswith(".tex"))
    faults = []
    for options in CORPUS_OPTIONS:
        for i in range(0, len(names), 60):
            batch = names[i:i + 60]

            def read(name):
                return open(os.path.join(corpus, name), "rb").read()

            faults += compare("corpus %s %s.." % (" ".join(options), batch[0]), zorvet,
                              zorvet_json, options + batch, corpus, None, read)
    return faults


# Documents with bad bytes, and the (offset, length) of each bad-token range.
BAD_BYTES = [
    (b"caf\xe9 x\n", [(3, 1)]),        # Latin-1 letter before a blank: the letter
    (b"caf\xe9\nx\n", [(3, 1)]),      # before the line end: the letter, on its line
    (b"\xe2\x82 b\n", [(0, 2)]),      # two bytes of three, then a blank
    (b"a\x0cb\n", [(1, 1)]),           # a control character is itself the bad byte
    (b"\xc3\xa9\x80 x\n", [(2, 1)]),  # a whole character, then a stray continuation
    (b"x\xffy\n", [(1, 1)]),
    (b"\\begin{a\xe9}\n", [(8, 1)]),  # inside a longer token
]


def bad_byte_faults(zorvet, zorvet_json):
    faults = []
    with tempfile.TemporaryDirectory(prefix="zorvet-json-") as work:
        path = os.path.join(work, "b.tex")
        for data, want in BAD_BYTES:
            with open(path, "wb") as f:
                f.write(data)
            out = subprocess.run([zorvet_json, "b.tex"], cwd=work, stdout=subprocess.PIPE,
                                 timeout=60).stdout
            got = [(j["offset"], j["length"]) for j in map(json.loads, out.splitlines())
                   if j.get("id") == "bad-token"]
            if got != want:
                faults.append("bad bytes %r: ranges %r, not %r" % (data, got, want))
            faults += compare("bad bytes %r" % data, zorvet, zorvet_json, ["b.tex"], work, None,
                              lambda name: data)
    return faults


def main():
    zorvet, zorvet_json, cases, corpus = (os.path.abspath(a) for a in sys.argv[1:5])
    faults = e2e_faults(zorvet, zorvet_json, cases) + bad_byte_faults(zorvet, zorvet_json)
    if os.path.isdir(corpus):
        faults += corpus_faults(zorvet, zorvet_json, corpus)
    else:
        print("no corpus at %s: only the end-to-end cases were compared" % corpus)
    for f in faults[:40]:
        print(f)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
