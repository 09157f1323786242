#!/usr/bin/env python3
"""Every C++ file of the tree (the checker, its tests, benchmarks and fuzz
targets, and the companion programs' folders) is formatted as .clang-format
says: clang-format --dry-run finds nothing to change."""
import os
import sys

import common

SUFFIXES = (".cpp", ".hpp", ".cc", ".h")
# Not sources of the project: build output, version control, npm packages.
PASSED_OVER = {"build", "node_modules", ".git"}


def sources():
    found = []
    for folder, dirs, names in os.walk(common.SOURCE_DIR):
        dirs[:] = sorted(d for d in dirs if d not in PASSED_OVER and not d.startswith("."))
        found += [os.path.join(folder, n) for n in sorted(names) if n.endswith(SUFFIXES)]
    return found


def main():
    clang_format = common.need_tool("clang-format", "clang-format")
    files = sources()
    if not any(os.sep + "src" + os.sep in f for f in files):
        common.fail("no C++ sources found under %s" % common.SOURCE_DIR)
    r = common.run([clang_format, "--dry-run", "--Werror", "--style=file"] + files,
                   cwd=common.SOURCE_DIR)
    if r.returncode != 0:
        report = r.stderr.decode(errors="replace")
        unformatted = sorted({line.split(":")[0] for line in report.split("\n")
                              if ": error: code should be clang-formatted" in line})
        common.fail("not formatted (run clang-format -i on them):\n  %s\n\n%s" % (
            "\n  ".join(os.path.relpath(f, common.SOURCE_DIR) for f in unformatted),
            report[:4000]))
    print("%d C++ files formatted as .clang-format says" % len(files))


if __name__ == "__main__":
    main()
