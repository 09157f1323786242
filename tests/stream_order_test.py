#!/usr/bin/env python3
"""Standard output is written in large blocks when it is no terminal, yet a
reader of both streams together sees the lines in the order they were made:
findings of the first file, the cannot-open line, findings of the next.
The Windows build runs under the emulator named in ZORVET_EMULATOR (wine)."""
import os
import subprocess
import sys
import tempfile


def main():
    binary = os.path.abspath(sys.argv[1])
    emulator = os.environ.get("ZORVET_EMULATOR", "").split()
    with tempfile.TemporaryDirectory() as work:
        with open(os.path.join(work, "a.tex"), "w") as f:
            f.write("}\n" * 3 + "x^y\n")
        with open(os.path.join(work, "b.tex"), "w") as f:
            f.write("{\n")
        with open(os.path.join(work, ".zorvet"), "w") as f:
            f.write("bogus \\x\n")
        run = subprocess.run(emulator + [binary, "a.tex", "missing.tex", "b.tex"], cwd=work,
                             stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                             stderr=subprocess.STDOUT)
    want = (".zorvet:1: unknown key `bogus' in info file\n"
            "a.tex:1: Error: unmatched }\n"
            "a.tex:2: Error: unmatched }\n"
            "a.tex:3: Error: unmatched }\n"
            "a.tex:4: Warning: '^' outside math mode\n"
            "%s: cannot open file `missing.tex'; file skipped\n"
            ".zorvet:1: unknown key `bogus' in info file\n"
            "b.tex:1: Error: unmatched {\n"
            "There are 4 errors in total\n") % os.path.basename(binary)
    got = run.stdout.decode("utf-8", "backslashreplace")
    if got != want or run.returncode != 1:
        print("status %d, output:\n%s\nwanted:\n%s" % (run.returncode, got, want))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
