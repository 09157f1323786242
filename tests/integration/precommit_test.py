#!/usr/bin/env python3
"""Runs the real pre-commit against a temporary Git repository: the hook of
.pre-commit-hooks.yaml (tried from a hook repository that holds only that
manifest) passes on good .tex files and fails on a faulty one, also when the
faulty file's name begins with "-"; options given as args reach the program."""
import os
import sys
import tempfile

import common

GOOD = b"\\documentclass{article}\n\\begin{document}\nFine $x^2$.\n\\end{document}\n"
FAULTY = b"\\begin{document}\nAn {open group.\n\\end{document}\n"


def git(args, cwd, env):
    common.check(["git"] + args, cwd=cwd, env=env)


def make_repo(path, files, env):
    os.makedirs(path)
    git(["init", "-q"], path, env)
    for name, data in files.items():
        with open(os.path.join(path, name), "wb") as f:
            f.write(data)
    git(["add", "--"] + list(files), path, env)
    git(["commit", "-q", "-m", "files"], path, env)


def main():
    binary = os.path.abspath(sys.argv[1])
    common.need_tool("git", "git")
    pre_commit = common.need_tool("pre-commit", "pre-commit")
    faults = []
    with tempfile.TemporaryDirectory(prefix="zorvet-pre-commit-") as tmp:
        env = dict(os.environ, PATH=common.path_with_zorvet(binary, tmp), HOME=tmp,
                   PRE_COMMIT_HOME=os.path.join(tmp, "cache"), GIT_CONFIG_NOSYSTEM="1",
                   GIT_AUTHOR_NAME="t", GIT_AUTHOR_EMAIL="t@localhost",
                   GIT_COMMITTER_NAME="t", GIT_COMMITTER_EMAIL="t@localhost")
        hooks = os.path.join(tmp, "hooks")
        with open(os.path.join(common.SOURCE_DIR, ".pre-commit-hooks.yaml"), "rb") as f:
            make_repo(hooks, {".pre-commit-hooks.yaml": f.read()}, env)

        def try_repo(name, files, status, shown):
            repo = os.path.join(tmp, name)
            make_repo(repo, files, env)
            r = common.run([pre_commit, "try-repo", hooks, "zorvet", "--all-files"],
                           cwd=repo, env=env, timeout=600)
            out = r.stdout.decode(errors="replace") + r.stderr.decode(errors="replace")
            if r.returncode != status or any(s not in out for s in shown):
                faults.append("%s: status %d (want %d), want %s in:\n%s" % (
                    name, r.returncode, status, shown, out))
            return repo

        try_repo("good", {"a.tex": GOOD, "b.tex": GOOD}, 0, ["Passed"])
        try_repo("faulty", {"a.tex": GOOD, "bad.tex": FAULTY}, 1,
                 ["Failed", "bad.tex:2: Error: unmatched {"])
        # Sorted first, this name would be read as an option without its ./
        try_repo("dash", {"-bad.tex": FAULTY, "a.tex": GOOD}, 1,
                 ["./-bad.tex:2: Error: unmatched {"])

        # args from a config come before the names: -e lets the faulty file pass.
        rev = common.check(["git", "rev-parse", "HEAD"], cwd=hooks, env=env).stdout.decode().strip()
        repo = os.path.join(tmp, "faulty")
        with open(os.path.join(repo, ".pre-commit-config.yaml"), "w") as f:
            f.write("repos:\n  - repo: %s\n    rev: %s\n    hooks:\n      - id: zorvet\n"
                    "        args: [-e]\n" % (hooks, rev))
        r = common.run([pre_commit, "run", "--all-files"], cwd=repo, env=env, timeout=600)
        out = r.stdout.decode(errors="replace") + r.stderr.decode(errors="replace")
        if r.returncode != 0 or "Passed" not in out:
            faults.append("run with args [-e]: status %d\n%s" % (r.returncode, out))
    if faults:
        common.fail("\n".join(faults))
    print("pre-commit: the hook passes and fails as it should")


if __name__ == "__main__":
    main()
