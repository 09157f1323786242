#!/usr/bin/env python3
"""Runs one end-to-end case against the real binary.

A case is a folder holding:
  args      the command-line arguments, one per line (optional: none)
  stdin     bytes fed to standard input (optional: /dev/null)
  make.py   a script run in the work folder first, to write inputs with raw
            bytes or of great size (optional)
  out, err  the exact expected standard output and standard error
  status    the expected exit status (optional: 0)
Every other file (the inputs, a .zorvet) is copied into a fresh temporary
work folder, in which the program runs. With ZORVET_UPDATE=1 the expected
files are rewritten from the actual run, for review with git diff.

The Windows build runs under the emulator named in ZORVET_EMULATOR (wine).
Its messages name the program as it was called, zorvet.exe, where the
expected files (written by the Linux build) say zorvet; all else is the same
bytes.
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile

EXPECTED = {"args", "stdin", "make.py", "out", "err", "status"}


def as_named(expected, name):
    """The expected bytes with the program called name instead of zorvet."""
    if name == b"zorvet":
        return expected
    expected = re.sub(rb"(?m)^zorvet: ", name + b": ", expected)
    return expected.replace(b"Call is: zorvet ", b"Call is: " + name + b" ")


def case_args(case):
    """The case's command-line arguments, one a line; none without the file."""
    path = os.path.join(case, "args")
    if not os.path.exists(path):
        return []
    with open(path, encoding="utf-8") as f:
        return [line.rstrip("\n") for line in f if line.rstrip("\n") != ""]


def prepare_work(case, work):
    """Copies the case's inputs into the work folder and runs its make.py there."""
    for name in os.listdir(case):
        if name in EXPECTED:
            continue
        src = os.path.join(case, name)
        if os.path.isdir(src):
            shutil.copytree(src, os.path.join(work, name), symlinks=True)
        else:
            shutil.copy(src, os.path.join(work, name))
    if os.path.exists(os.path.join(case, "make.py")):
        subprocess.run([sys.executable, os.path.join(case, "make.py")], cwd=work, check=True)


def main():
    binary, case = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    update = os.environ.get("ZORVET_UPDATE") == "1"
    emulator = os.environ.get("ZORVET_EMULATOR", "").split()
    if update and emulator:
        print("the expected files are written by the native build")
        return 1
    with tempfile.TemporaryDirectory(prefix="zorvet-e2e-") as work:
        prepare_work(case, work)
        args = case_args(case)
        stdin_path = os.path.join(case, "stdin")
        stdin = open(stdin_path, "rb") if os.path.exists(stdin_path) else open(os.devnull, "rb")
        with stdin:
            run = subprocess.run(emulator + [binary] + args, cwd=work, stdin=stdin,
                                 stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=100)
    actual = {"out": run.stdout, "err": run.stderr, "status": b"%d\n" % run.returncode}
    failed = False
    for name, data in actual.items():
        path = os.path.join(case, name)
        if update:
            if name == "status" and run.returncode == 0:
                if os.path.exists(path):
                    os.remove(path)
                continue
            with open(path, "wb") as f:
                f.write(data)
            continue
        if os.path.exists(path):
            with open(path, "rb") as f:
                want = f.read()
        else:
            want = b"0\n" if name == "status" else b""
        if name == "status":
            want = want.strip() + b"\n"
        else:
            want = as_named(want, os.path.basename(binary).encode())
        if want != data:
            failed = True
            sys.stdout.write("--- %s differs\n--- expected:\n" % name)
            sys.stdout.write(want.decode("utf-8", "backslashreplace"))
            sys.stdout.write("\n--- actual:\n")
            sys.stdout.write(data.decode("utf-8", "backslashreplace"))
            sys.stdout.write("\n")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
