#!/usr/bin/env python3
"""What the program does when its streams misbehave, one check per run:

  hostile_streams_test.py BINARY write_error  standard output is /dev/full
  hostile_streams_test.py BINARY closed_pipe  the reader of standard output goes away
  hostile_streams_test.py BINARY pipe_input   lines of megabytes without a line end
                                              come through a pipe, which cannot seek
  hostile_streams_test.py BINARY closed_streams  the program starts with standard
                                              input, output or error closed
"""
import os
import signal
import subprocess
import sys
import tempfile

failures = []


def expect(what, actual, wanted):
    if actual != wanted:
        failures.append("%s: got %r, wanted %r" % (what, actual, wanted))


def write_error(binary, work):
    # Few findings, written only when the output is flushed at the end; and
    # many, whose writes fail long before the end.
    few = os.path.join(work, "few.tex")
    many = os.path.join(work, "many.tex")
    with open(few, "wb") as f:
        f.write(b"x_1\n}\n")
    with open(many, "wb") as f:
        f.write(b"\\1\n" * 100000)
    for name, args in (("few findings", [few]), ("many findings", [many, few]),
                       ("before a cannot-open line", [few, "missing.tex"])):
        with open("/dev/full", "wb") as full:
            run = subprocess.run([binary] + args, cwd=work, stdin=subprocess.DEVNULL,
                                 stdout=full, stderr=subprocess.PIPE, timeout=60)
        expect(name + ": status", run.returncode, 2)
        expect(name + ": standard error", run.stderr,
               b"zorvet: cannot write standard output: No space left on device\n")
    # An endless input with an error on every line, and the token dump of
    # one: the first failed write ends the run, not the end of the input.
    for name, args in (("endless errors", []), ("endless dump", ["-!"])):
        source = subprocess.Popen(["yes", "\\begin{x"], stdout=subprocess.PIPE)
        with open("/dev/full", "wb") as full:
            run = subprocess.Popen([binary] + args, cwd=work, stdin=source.stdout, stdout=full,
                                   stderr=subprocess.PIPE)
        source.stdout.close()
        try:
            err = run.communicate(timeout=60)[1]
        except subprocess.TimeoutExpired:
            run.kill()
            err = run.communicate()[1]
            failures.append(name + ": still running after a minute")
        source.kill()
        source.wait()
        expect(name + ": status", run.returncode, 2)
        expect(name + ": standard error", err,
               b"zorvet: cannot write standard output: No space left on device\n")
    # Nothing to write: nothing fails.
    clean = os.path.join(work, "clean.tex")
    with open(clean, "wb") as f:
        f.write(b"text\n")
    with open("/dev/full", "wb") as full:
        run = subprocess.run([binary, clean], stdin=subprocess.DEVNULL, stdout=full,
                             stderr=subprocess.PIPE, timeout=60)
    expect("no findings: status", run.returncode, 0)
    expect("no findings: standard error", run.stderr, b"")


def closed_pipe(binary, work):
    many = os.path.join(work, "many.tex")
    with open(many, "wb") as f:
        f.write(b"\\1\n" * 200000)  # one error line each, about 7 MB in all
    # The child inherits this process's ignored SIGPIPE: only the program's
    # own choice can make it end by the signal.
    run = subprocess.Popen([binary, many], stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                           stderr=subprocess.PIPE, restore_signals=False)
    first = run.stdout.readline()
    run.stdout.close()
    err = run.stderr.read()
    run.wait(timeout=60)
    expect("first line", first, b"%s:1: Error: incorrect use of \\\n" % many.encode())
    expect("status", run.returncode, -signal.SIGPIPE)
    expect("standard error", err, b"")


def pipe_input(binary, work):
    # One "%" that starts no comment, and two million of them.
    for name, line in (("one %", b"%" + b"ab " * ((64 << 20) // 3) + b"x_1"),
                       ("many %", b"%" * (2 << 20) + b" x_1")):
        run = subprocess.run([binary], cwd=work, input=line, stdout=subprocess.PIPE,
                             stderr=subprocess.PIPE, timeout=100)
        expect(name + ": status", run.returncode, 0)
        expect(name + ": standard output", run.stdout,
               b"standard input:1: Warning: '_' outside math mode\n")
        expect(name + ": standard error", run.stderr, b"")


def closed_streams(binary, work):
    faulty = os.path.join(work, "faulty.tex")
    with open(faulty, "wb") as f:
        f.write(b"{\n")

    def closing(*fds):
        return lambda: [os.close(fd) for fd in fds]

    bad_fd = b"zorvet: cannot write standard output: Bad file descriptor\n"
    # A long "%" line without line end from a pipe is kept in a temporary
    # file and read again: that file must not take the place of standard
    # output and receive the findings made while it is read.
    spilling = b"%" + b"x" * (4 << 20) + b"\\1" * 10000
    for name, args, stdin, closed, status, err in (
            ("output closed", [faulty], b"", (1,), 2, bad_fd),
            ("output closed, spilled line", [], spilling, (1,), 2, bad_fd),
            ("output and error closed", [faulty], b"", (1, 2), 2, None),
            ("input closed", [], None, (0,), 0, b"")):
        run = subprocess.run([binary] + args, cwd=work,
                             input=stdin, stdout=None if 1 in closed else subprocess.DEVNULL,
                             stderr=None if 2 in closed else subprocess.PIPE,
                             preexec_fn=closing(*closed), timeout=60)
        expect(name + ": status", run.returncode, status)
        if err is not None:
            expect(name + ": standard error", run.stderr, err)
    # With standard error closed the findings still come, and nothing else
    # lands among them.
    run = subprocess.run([binary, faulty, "missing.tex"], cwd=work, stdin=subprocess.DEVNULL,
                         stdout=subprocess.PIPE, preexec_fn=closing(2), timeout=60)
    expect("error closed: status", run.returncode, 1)
    expect("error closed: standard output", run.stdout,
           b"%s:1: Error: unmatched {\nThere is 1 error in total\n" % faulty.encode())


def main():
    binary, check = os.path.abspath(sys.argv[1]), sys.argv[2]
    checks = {"write_error": write_error, "closed_pipe": closed_pipe, "pipe_input": pipe_input,
              "closed_streams": closed_streams}
    with tempfile.TemporaryDirectory(prefix="zorvet-hostile-streams-") as work:
        checks[check](binary, work)
    for failure in failures:
        print(failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
