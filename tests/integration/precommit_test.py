#!/usr/bin/env python3
"""Runs the real pre-commit against temporary Git repositories, with the hook
repository made of this tree's .pre-commit-hooks.yaml and hook script: tried
as the README says (pre-commit try-repo), the hook passes on good .tex files
and fails on a faulty one, also when the faulty file's name begins with "-";
each file is checked in a run of its own, so a file with too many bad
characters leaves the next file's findings whole; and the README's
.pre-commit-config.yaml, with its repository path and commit filled in,
passes the options in args to every run, also an option that is the name
of a file in the repository."""
import os
import re
import shutil
import sys
import tempfile

import common
import markdown

GOOD = b"\\documentclass{article}\n\\begin{document}\nFine $x^2$.\n\\end{document}\n"
FAULTY = b"\\begin{document}\nAn {open group.\n\\end{document}\n"
# More than 32 bad characters end a run ("too many bad tokens"); the file
# checked after it still has its own first bad character and an open brace.
NOISY = b"\x0c" * 40 + b"\n"
AFTER_NOISY = b"a\x0cb\n{\n"
HOOK_FILES = [".pre-commit-hooks.yaml", "editors/pre-commit/zorvet-hook"]


def git(args, cwd, env):
    common.check(["git"] + args, cwd=cwd, env=env)


def make_repo(path, files, env, source=None):
    """A repository holding files (name: bytes), or those names copied with
    their modes from the folder source."""
    os.makedirs(path)
    git(["init", "-q"], path, env)
    for name in files:
        target = os.path.join(path, name)
        os.makedirs(os.path.dirname(target), exist_ok=True)
        if source:
            shutil.copy(os.path.join(source, name), target)
        else:
            with open(target, "wb") as f:
                f.write(files[name])
    git(["add", "--"] + list(files), path, env)
    git(["commit", "-q", "-m", "files"], path, env)


def readme_config():
    """The README's .pre-commit-config.yaml with its two placeholders."""
    with open(os.path.join(common.SOURCE_DIR, "README.md"), encoding="utf-8") as f:
        blocks = markdown.fenced_blocks(markdown.section(f.read(), "### pre-commit"), "yaml")
    if not blocks:
        common.fail("the README's pre-commit section has no .pre-commit-config.yaml")
    config = blocks[0]
    # It names no tag (none exists): the user fills in a commit.
    for placeholder in ("repo: /path/to/zorvet", "rev: COMMIT"):
        if placeholder not in config:
            common.fail("the README's pre-commit config has no %r:\n%s" % (placeholder, config))
    return config


def main():
    binary = os.path.abspath(sys.argv[1])
    common.need_tool("git", "git")
    pre_commit = common.need_tool("pre-commit", "pre-commit")
    config = readme_config()
    faults = []
    with tempfile.TemporaryDirectory(prefix="zorvet-pre-commit-") as tmp:
        env = dict(os.environ, PATH=common.path_with_zorvet(binary, tmp), HOME=tmp,
                   PRE_COMMIT_HOME=os.path.join(tmp, "cache"), GIT_CONFIG_NOSYSTEM="1",
                   GIT_AUTHOR_NAME="t", GIT_AUTHOR_EMAIL="t@localhost",
                   GIT_COMMITTER_NAME="t", GIT_COMMITTER_EMAIL="t@localhost")
        hooks = os.path.join(tmp, "hooks")
        make_repo(hooks, HOOK_FILES, env, source=common.SOURCE_DIR)
        script = os.path.join(hooks, HOOK_FILES[1])
        if not os.access(script, os.X_OK):
            common.fail("%s is not executable" % HOOK_FILES[1])

        def try_repo(name, files, status, shown, absent=()):
            repo = os.path.join(tmp, name)
            make_repo(repo, files, env)
            r = common.run([pre_commit, "try-repo", hooks, "zorvet", "--all-files"],
                           cwd=repo, env=env, timeout=600)
            out = r.stdout.decode(errors="replace") + r.stderr.decode(errors="replace")
            if r.returncode != status or any(s not in out for s in shown) or \
                    any(s in out for s in absent):
                faults.append("%s: status %d (want %d), want %s and not %s in:\n%s" % (
                    name, r.returncode, status, shown, list(absent), out))
            return repo

        try_repo("good", {"a.tex": GOOD, "b.tex": GOOD}, 0, ["Passed"])
        try_repo("faulty", {"a.tex": GOOD, "bad.tex": FAULTY}, 1,
                 ["Failed", "bad.tex:2: Error: unmatched {"])
        # Sorted first, this name would be read as an option without its ./
        try_repo("dash", {"-bad.tex": FAULTY, "a.tex": GOOD}, 1,
                 ["./-bad.tex:2: Error: unmatched {"])
        # In one run b.tex would end at its first bad character.
        try_repo("separate runs", {"a.tex": NOISY, "b.tex": AFTER_NOISY}, 1,
                 ["a.tex:1: too many bad tokens", "b.tex:2: Error: unmatched {",
                  "b.tex:1: Warning: bad token"], ["b.tex:1: too many bad tokens"])

        # The README's config: -a_ reaches every run, before the file name.
        rev = common.check(["git", "rev-parse", "HEAD"], cwd=hooks, env=env).stdout.decode().strip()
        filled = re.sub(r"repo: /path/to/zorvet", "repo: " + hooks, config)
        filled = filled.replace("rev: COMMIT", "rev: " + rev)
        for name, data, status in (("config passes", b"x_1 and y_2\n", 0),
                                   ("config fails", b"x_1 and {\n", 1)):
            repo = os.path.join(tmp, name.replace(" ", "-"))
            make_repo(repo, {"one.tex": data, "two.tex": data}, env)
            with open(os.path.join(repo, ".pre-commit-config.yaml"), "w") as f:
                f.write(filled)
            r = common.run([pre_commit, "run", "--all-files"], cwd=repo, env=env, timeout=600)
            out = r.stdout.decode(errors="replace") + r.stderr.decode(errors="replace")
            if r.returncode != status or "outside math mode" in out or (
                    status and not all("%s:1: Error: unmatched {" % f in out
                                       for f in ("one.tex", "two.tex"))):
                faults.append("%s: status %d (want %d)\n%s" % (name, r.returncode, status, out))

        # An option that is also a file of the repository stays an option:
        # -e allows the errors, and the file -e is not checked.
        repo = os.path.join(tmp, "option-named-like-a-file")
        make_repo(repo, {"-e": b"{\n", "bad.tex": FAULTY}, env)
        with open(os.path.join(repo, ".pre-commit-config.yaml"), "w") as f:
            f.write(filled.replace("args: [-a_]", "args: [-e]"))
        r = common.run([pre_commit, "run", "--all-files", "--verbose"], cwd=repo, env=env,
                       timeout=600)
        out = r.stdout.decode(errors="replace") + r.stderr.decode(errors="replace")
        if r.returncode != 0 or "bad.tex:2: Error: unmatched {" not in out or "-e:" in out:
            faults.append("args [-e] beside a file -e: status %d (want 0)\n%s" % (r.returncode, out))
    if faults:
        common.fail("\n".join(faults))
    print("pre-commit: the hook passes and fails as it should, one run a file")


if __name__ == "__main__":
    main()
