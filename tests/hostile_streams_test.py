#!/usr/bin/env python3
"""What the program does when its streams misbehave, one check per run:

  hostile_streams_test.py BINARY write_error  standard output is /dev/full
  hostile_streams_test.py BINARY closed_pipe  the reader of standard output goes away
  hostile_streams_test.py BINARY pipe_input   lines of megabytes without a line end
                                              come through a pipe, which cannot seek
  hostile_streams_test.py BINARY closed_streams  the program starts with standard
                                              input, output or error closed
  hostile_streams_test.py BINARY spill        a long "%" line from a pipe, with
                                              TMPDIR usable, missing or full
"""
import os
import resource
import signal
import subprocess
import sys
import tempfile
import time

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


def spill_links(pid, folder):
    """The open files of process pid that lie in folder."""
    links = []
    try:
        for fd in os.listdir("/proc/%d/fd" % pid):
            try:
                target = os.readlink("/proc/%d/fd/%s" % (pid, fd))
            except OSError:
                continue
            if target.startswith(folder + "/"):
                links.append(target)
    except OSError:
        pass
    return links


def wait_for(what, test):
    deadline = time.monotonic() + 30
    while not test():
        if time.monotonic() > deadline:
            failures.append(what)
            return
        time.sleep(0.01)


def spill(binary, work):
    scratch = os.path.join(work, "scratch")
    os.mkdir(scratch)
    source = os.path.join(work, "line.tex")
    wanted = b"standard input:1: Warning: '_' outside math mode\n"

    def run_piped(size, tmpdir, file_limit=None):
        """Pipes in a "%" line of size bytes without line end; the status,
        the outputs and the program's peak memory in KiB."""
        with open(source, "wb") as f:
            f.write(b"%")
            for _ in range(size >> 20):
                f.write(b"x" * (1 << 20))
            f.write(b"x" * (size & ((1 << 20) - 1)) + b" x_1")

        def limit():
            if file_limit is not None:
                signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
                resource.setrlimit(resource.RLIMIT_FSIZE, (file_limit, file_limit))

        cat = subprocess.Popen(["cat", source], stdout=subprocess.PIPE)
        run = subprocess.Popen([binary], cwd=work, stdin=cat.stdout, stdout=subprocess.PIPE,
                               stderr=subprocess.PIPE, env=dict(os.environ, TMPDIR=tmpdir),
                               preexec_fn=limit)
        cat.stdout.close()
        out = run.stdout.read()
        err = run.stderr.read()
        _, status, usage = os.wait4(run.pid, 0)
        run.returncode = os.waitstatus_to_exitcode(status)
        cat.wait()
        return run.returncode, out, err, usage.ru_maxrss

    # The line has no line end: all of it is read again, from the file. The
    # file goes where TMPDIR says: where it cannot be made, the line is held
    # in memory, and the peak memory shows which it was.
    for name, tmpdir, in_memory in (("TMPDIR usable", scratch, False),
                                    ("TMPDIR missing", os.path.join(work, "missing"), True)):
        status, out, err, peak = run_piped(64 << 20, tmpdir)
        expect(name + ": status", status, 0)
        expect(name + ": standard output", out, wanted)
        expect(name + ": standard error", err, b"")
        if not in_memory and peak > 32 << 10:
            failures.append("%s: %d KiB of memory for a line kept in a file" % (name, peak))
        if in_memory and peak < 48 << 10:
            failures.append("%s: only %d KiB of memory for a line of 64 MiB" % (name, peak))
    expect("TMPDIR usable: files left", os.listdir(scratch), [])
    # A full disk: the file takes 200 000 bytes, then every write fails, in
    # the middle of the line and at its end; the line comes back into memory.
    for name, size in (("full in the middle", 4 << 20), ("full at the end", 230000)):
        status, out, err, _ = run_piped(size, scratch, 200000)
        expect(name + ": status", status, 0)
        expect(name + ": standard output", out, wanted)
        expect(name + ": standard error", err, b"")

    # The file is removed at once and closed as soon as the line has its
    # line feed, while the input goes on (with enough text behind it to fill
    # a block of reading).
    run = subprocess.Popen([binary], cwd=work, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                           stderr=subprocess.PIPE, env=dict(os.environ, TMPDIR=scratch))
    run.stdin.write(b"%" + b"x" * (1 << 20))
    run.stdin.flush()
    wait_for("no temporary file in TMPDIR while the line is read",
             lambda: spill_links(run.pid, scratch))
    links = spill_links(run.pid, scratch)
    expect("temporary file removed", [l.endswith(" (deleted)") for l in links], [True])
    expect("TMPDIR while the line is read", os.listdir(scratch), [])
    run.stdin.write(b"\nx_1\n" + b"text\n" * 5000)
    run.stdin.flush()
    wait_for("temporary file still open after the line end",
             lambda: not spill_links(run.pid, scratch))
    out, err = run.communicate(b"y^2\n", timeout=60)
    expect("line end: status", run.returncode, 0)
    expect("line end: standard output", out,
           b"standard input:2: Warning: '_' outside math mode\n"
           b"standard input:5003: Warning: '^' outside math mode\n")


def main():
    binary, check = os.path.abspath(sys.argv[1]), sys.argv[2]
    checks = {"write_error": write_error, "closed_pipe": closed_pipe, "pipe_input": pipe_input,
              "closed_streams": closed_streams, "spill": spill}
    with tempfile.TemporaryDirectory(prefix="zorvet-hostile-streams-") as work:
        checks[check](binary, work)
    for failure in failures:
        print(failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
