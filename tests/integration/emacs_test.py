#!/usr/bin/env python3
"""Runs real Emacs in batch mode with the README's zorvet-check command on the
sample documents: the compilation buffer's built-in rules must find every
finding with its file, line and type (warning or error; the reports without a
type word as errors), also for a name that needs quoting and begins with "-"."""
import json
import os
import sys
import tempfile

import common
import markdown

# compilation-mode types: 2 error, 1 warning.
TYPE = {"E": 2, "W": 1}

DRIVER = r"""
(require 'compile)
(require 'json)
(load-file %(snippet)s)
(defun zorvet-test-messages ()
  (let (found msg)
    (with-current-buffer "*compilation*"
      (compilation--ensure-parse (point-max))
      (goto-char (point-min))
      (while (setq msg (condition-case nil
                           (progn (compilation-next-error 1)
                                  (get-text-property (point) 'compilation-message))
                         (error nil)))
        (let ((loc (compilation--message->loc msg)))
          (push (vector (expand-file-name (caar (compilation--loc->file-struct loc)))
                      (compilation--loc->line loc)
                      (compilation--message->type msg))
                found))))
    (nreverse found)))
(let (results)
  (dolist (name (list "sample.tex" %(dash)s))
    (with-current-buffer (find-file-noselect name)
      (zorvet-check)
      (while (get-buffer-process "*compilation*")
        (accept-process-output nil 0.1))
      (push (list name (vconcat (zorvet-test-messages))) results)))
  (with-temp-file %(result)s
    (insert (json-encode (vconcat (nreverse results))))))
"""


def lisp_string(s):
    return json.dumps(s)  # the escapes of a JSON string mean the same in Lisp


def main():
    binary = os.path.abspath(sys.argv[1])
    emacs = common.need_tool("emacs", "emacs-nox")
    with open(os.path.join(common.SOURCE_DIR, "README.md"), encoding="utf-8") as f:
        blocks = markdown.fenced_blocks(markdown.section(f.read(), "### Emacs"), "elisp")
    if not blocks:
        common.fail("the README's Emacs section has no elisp block")
    with tempfile.TemporaryDirectory(prefix="zorvet-emacs-") as tmp:
        work = os.path.realpath(os.path.join(tmp, "work"))
        os.mkdir(work)
        common.write_samples(work)
        snippet, driver, result = (os.path.join(tmp, n) for n in ("s.el", "d.el", "r.json"))
        with open(snippet, "w") as f:
            f.write(blocks[0])
        with open(driver, "w") as f:
            f.write(DRIVER % {"snippet": lisp_string(snippet), "dash": lisp_string(common.DASH_NAME),
                              "result": lisp_string(result)})
        env = dict(os.environ, PATH=common.path_with_zorvet(binary, tmp), HOME=tmp)
        r = common.run([emacs, "--batch", "-Q", "-l", driver], cwd=work, env=env, timeout=300)
        if not os.path.exists(result):
            common.fail("Emacs wrote no result (status %d):\n%s%s" % (
                r.returncode, common._text(r.stdout), common._text(r.stderr)))
        with open(result) as f:
            got = {k: [tuple(e) for e in v] for k, v in json.load(f)}
    info = (os.path.join(work, ".zorvet"), common.SAMPLE_INFO_FINDING[0], 2)
    faults = []
    for name, findings in (("sample.tex", common.SAMPLE_FINDINGS),
                           (common.DASH_NAME, common.DASH_FINDINGS)):
        want = [info] + [(os.path.join(work, name), line, TYPE[kind])
                         for line, kind, _ in findings]
        if got.get(name) != want:
            faults.append("%s:\n got:  %s\n want: %s" % (name, got.get(name), want))
    if faults:
        common.fail("\n".join(faults))
    print("Emacs compile: findings as expected")


if __name__ == "__main__":
    main()
