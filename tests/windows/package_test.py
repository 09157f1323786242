#!/usr/bin/env python3
"""The Windows .zip as the README's Windows section has it: CPack makes it
from the build, it unpacks to one folder with the files listed there, the
programs need no DLL beside them (only DLLs of Windows itself), and with the
folder on the path (WINEPATH, Wine's addition to PATH) a console runs
`zorvet paper.tex`.

  package_test.py CPACK BUILD_DIR VERSION OBJDUMP PROGRAM...

The programs are every .exe that the zip must hold.
"""
import os
import re
import subprocess
import sys
import tempfile
import zipfile

# DLLs that come with Windows; any other one would have to ship beside the
# programs.
SYSTEM_DLLS = {"kernel32.dll", "msvcrt.dll", "user32.dll", "advapi32.dll", "shell32.dll",
               "ws2_32.dll", "ntdll.dll", "api-ms-win-crt-runtime-l1-1-0.dll"}

EDITOR_FILES = ["editors/vim/compiler/zorvet.vim", "editors/vim/autoload/zorvet.vim",
                "editors/vim/ale_linters/tex/zorvet.vim",
                "editors/vim/ale_linters/plaintex/zorvet.vim",
                "editors/vim/lua/lint/linters/zorvet.lua", "editors/emacs/zorvet.el"]


def main():
    cpack, build, version, objdump = sys.argv[1:5]
    programs = sys.argv[5:]
    faults = []
    emulator = os.environ.get("ZORVET_EMULATOR", "wine").split()
    with tempfile.TemporaryDirectory(prefix="zorvet-zip-") as work:
        run = subprocess.run([cpack, "--config", os.path.join(build, "CPackConfig.cmake"),
                              "-G", "ZIP", "-B", work], stdin=subprocess.DEVNULL,
                             stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=300)
        top = "zorvet-%s-win64" % version
        archive = os.path.join(work, top + ".zip")
        if run.returncode != 0 or not os.path.exists(archive):
            print(run.stdout.decode("utf-8", "replace"))
            print("cpack made no %s" % archive)
            return 1
        with zipfile.ZipFile(archive) as z:
            names = {n for n in z.namelist() if not n.endswith("/")}
            z.extractall(work)
        wanted = {top + "/" + n for n in [os.path.basename(p) for p in programs] +
                  ["README.md", "LICENSE", "packages.zorvet"] + EDITOR_FILES}
        if names != wanted:
            faults.append("the zip holds %s; missing %s, more than wanted %s" % (
                sorted(names), sorted(wanted - names), sorted(names - wanted)))
        folder = os.path.join(work, top)
        for program in programs:
            dump = subprocess.run([objdump, "-p", os.path.join(folder, os.path.basename(program))],
                                  stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=60)
            dlls = {d.decode().lower() for d in re.findall(rb"DLL Name: (\S+)", dump.stdout)}
            if not dlls or dlls - SYSTEM_DLLS:
                faults.append("%s needs %s" % (os.path.basename(program), sorted(dlls - SYSTEM_DLLS)
                                                or "no DLL at all?"))
        # The folder on the path; the checker found by its name alone, and
        # the info file for common packages copied beside the paper.
        paper = os.path.join(work, "paper")
        os.mkdir(paper)
        with open(os.path.join(paper, "paper.tex"), "wb") as f:
            # gather is math only with packages.zorvet
            f.write(b"\\begin{gather}a_1\\end{gather} x_2\n")
        with open(os.path.join(folder, "packages.zorvet"), "rb") as f:
            info = f.read()
        with open(os.path.join(paper, ".zorvet"), "wb") as f:
            f.write(info)
        env = dict(os.environ, WINEPATH="Z:" + folder.replace("/", "\\"))
        run = subprocess.run(emulator + ["cmd", "/c", "zorvet paper.tex"], cwd=paper,
                             stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                             stderr=subprocess.PIPE, env=env, timeout=60)
        want = b"paper.tex:1: Warning: '_' outside math mode\n"
        if run.stdout != want or run.stderr != b"" or run.returncode != 0:
            faults.append("zorvet paper.tex from the path: status %d, output %r, error %r; "
                          "wanted %r" % (run.returncode, run.stdout, run.stderr, want))
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
