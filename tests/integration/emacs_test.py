#!/usr/bin/env python3
"""Runs real Emacs in batch mode with zorvet.el and the README's setup, twice:
with the built-in TeX modes only (-Q), and as a Debian user starts it, with
AUCTeX (auctex) and flycheck (elpa-flycheck) loaded by the site start-up
files. On each document of the test project the flymake backend and the
flycheck checker give the typed findings at their lines (a Latin-1 file,
checked from disk, keeps its bad token; a modified buffer goes on standard
input; a name needs quoting; options reach the program; the program runs in
the folder of the nearest .zorvet). The README's key, in the built-in modes
and in AUCTeX's, and AUCTeX's command "Zorvet" check the file under compile,
whose built-in rules find every finding with its file, line and type."""
import json
import os
import sys
import tempfile

import common
import markdown

# compilation-mode types: 2 error, 1 warning.
COMPILE_TYPE = {"E": 2, "W": 1}
TYPE = {":error": "E", ":warning": "W", "error": "E", "warning": "W"}

DRIVER = r"""
(setq load-path (cons %(lisp)s load-path))
(require 'compile)
(require 'json)
(load-file %(snippet)s)
(defun zt-clean (text) (replace-regexp-in-string "[^ -~]" "?" text))
(defun zt-wait (done)
  (let ((n 0))
    (while (and (not (funcall done)) (< n 1200))
      (accept-process-output nil 0.05)
      (setq n (1+ n)))))
(defun zt-visit (case)
  (find-file (nth 1 case))
  (unless (string= (nth 2 case) "")
    (goto-char (point-min))
    (forward-line 2)
    (delete-region (line-beginning-position) (line-end-position))
    (insert (nth 2 case)))
  (setq zorvet-options (unless (string= (nth 3 case) "") (list (nth 3 case)))))
(defun zt-leave ()
  (set-buffer-modified-p nil)
  (kill-buffer))

(defun zt-flymake (case)
  (zt-visit case)
  ;; The README's hook has turned flymake on with the zorvet backend.
  (flymake-start)
  (zt-wait (lambda () (memq 'zorvet-flymake (flymake-reporting-backends))))
  ;; Emacs's own backends for TeX report too: only zorvet's findings count.
  (prog1 (vconcat (mapcar (lambda (d)
                            (vector (line-number-at-pos (flymake-diagnostic-beg d))
                                    (symbol-name (flymake-diagnostic-type d))
                                    (zt-clean (flymake-diagnostic-text d))))
                          (seq-filter (lambda (d) (eq (flymake-diagnostic-backend d)
                                                      'zorvet-flymake))
                                      (flymake-diagnostics))))
    (zt-leave)))

(defun zt-flycheck (case)
  (zt-visit case)
  (flymake-mode -1)
  (flycheck-mode 1)
  (let ((chosen (flycheck-get-checker-for-buffer)))
    (flycheck-buffer)
    (zt-wait (lambda () (not (flycheck-running-p))))
    (prog1 (vector (symbol-name chosen)
                   (vconcat (mapcar (lambda (e)
                                      (vector (flycheck-error-line e)
                                              (symbol-name (flycheck-error-level e))
                                              (zt-clean (flycheck-error-message e))))
                                    flycheck-current-errors)))
      (zt-leave))))

(defun zt-compile-messages ()
  (zt-wait (lambda () (not (get-buffer-process "*compilation*"))))
  (let (found msg (pos (point-min)))
    (with-current-buffer (get-buffer-create "*compilation*")
      (compilation--ensure-parse (point-max))
      ;; Every message, also several on one line of the same file.
      (while (setq pos (next-single-property-change pos 'compilation-message))
        (when (setq msg (get-text-property pos 'compilation-message))
          (let ((loc (compilation--message->loc msg)))
            (push (vector (expand-file-name (caar (compilation--loc->file-struct loc)))
                          (compilation--loc->line loc)
                          (compilation--message->type msg))
                  found)))))
    (kill-buffer "*compilation*")
    (vconcat (nreverse found))))

;; The key, or AUCTeX's command, on a file: the compile findings.
(defun zt-compile (name how)
  (find-file name)
  (setq zorvet-options nil)
  (let ((key (key-binding (kbd "C-c z"))))
    (cond ((not (eq how 'key)) (TeX-command "Zorvet" #'TeX-master-file))
          ((commandp key) (call-interactively key)))
    (prog1 (vector (symbol-name major-mode) (format "%%s" key) (zt-compile-messages))
      (kill-buffer))))

(let ((out (list (cons 'cases nil))))
  (dolist (case (append (json-read-from-string %(cases)s) nil))
    (let ((case (append case nil)))
      (push (cons (intern (nth 0 case))
                  (if (featurep 'flycheck) (zt-flycheck case) (zt-flymake case)))
            (cdr (assq 'cases out)))))
  (dolist (name (list %(paper)s %(odd)s))
    (push (cons (intern (concat "key " name)) (zt-compile name 'key)) out))
  (when (featurep 'tex)
    (push (cons 'auctex (zt-compile %(paper)s 'auctex)) out))
  (with-temp-file %(result)s
    (insert (json-encode out))))
"""

# The user's init file for the run with AUCTeX: flycheck comes from its
# Debian package through package.el, as in a user's Emacs.
FLYCHECK = "(package-initialize)\n(require 'flycheck)\n"


def cases():
    """The editors' common cases and two of Emacs's own."""
    info = [common.INFO_FINDING]
    return common.editor_cases() + [
        # A modified Latin-1 buffer goes on standard input encoded as its file.
        ("latin1 modified", common.LATIN1_NAME, "Caf\u00e9 noir.", "",
         info + common.LATIN1_FINDINGS),
        # A Git checkout inside project/: its root bounds the search, so the
        # .zorvet above it is not read.
        ("project root", os.path.join("..", "repo", common.PAPER_NAME), "", "",
         common.PAPER_FINDINGS),
    ]


def lisp_string(s):
    return json.dumps(s)  # the escapes of a JSON string mean the same in Lisp


def run_emacs(emacs, binary, snippet, with_site):
    with tempfile.TemporaryDirectory(prefix="zorvet-emacs-") as tmp:
        tmp = os.path.realpath(tmp)
        docs = common.write_project(tmp)
        repo = os.path.join(tmp, "project", "repo")
        os.mkdir(repo)
        common.check(["git", "init", "-q"], cwd=repo)
        with open(os.path.join(repo, common.PAPER_NAME), "wb") as f:
            f.write(common.PAPER_TEX)
        driver, result = os.path.join(tmp, "d.el"), os.path.join(tmp, "r.json")
        with open(driver, "w") as f:
            f.write(DRIVER % {
                "lisp": lisp_string(os.path.join(common.SOURCE_DIR, "editors", "emacs")),
                "snippet": lisp_string(snippet), "result": lisp_string(result),
                "paper": lisp_string(common.PAPER_NAME), "odd": lisp_string(common.ODD_NAME),
                "cases": lisp_string(json.dumps([c[:4] for c in cases()]))})
        if with_site:
            os.makedirs(os.path.join(tmp, ".emacs.d"))
            with open(os.path.join(tmp, ".emacs.d", "init.el"), "w") as f:
                f.write(FLYCHECK)
            args = ["--batch", "-l", os.path.join(tmp, ".emacs.d", "init.el"), "-l", driver]
        else:
            args = ["--batch", "-Q", "-l", driver]
        env = dict(os.environ, PATH=common.path_with_zorvet(binary, tmp), HOME=tmp)
        r = common.run([emacs] + args, cwd=docs, env=env, timeout=300)
        if not os.path.exists(result):
            return None, "Emacs wrote no result (status %d):\n%s%s" % (
                r.returncode, common._text(r.stdout), common._text(r.stderr)), docs
        with open(result) as f:
            return json.load(f), None, docs


def check_run(label, out, docs, with_site):
    faults = []
    for key, _, _, _, findings in cases():
        got = out["cases"][key]
        if with_site:
            chosen, got = got
            if chosen != "zorvet":
                faults.append("%s %s: flycheck chose %s" % (label, key, chosen))
        got = [(line, TYPE.get(kind, kind), text) for line, kind, text in got]
        faults += common.compare("%s %s" % (label, key), got, findings)
    info = [os.path.join(os.path.dirname(docs), ".zorvet"), common.SAMPLE_INFO_FINDING[0], 2]
    mode = "latex-mode"
    runs = [("key " + common.PAPER_NAME, common.PAPER_NAME, common.PAPER_FINDINGS),
            ("key " + common.ODD_NAME, common.ODD_NAME, common.SAMPLE_FINDINGS)]
    if with_site:
        runs.append(("auctex", common.PAPER_NAME, common.PAPER_FINDINGS))
    for key, name, findings in runs:
        if key not in out:
            faults.append("%s: no result for %s" % (label, key))
            continue
        got_mode, binding, got = out[key]
        want = [info] + [[os.path.join(docs, name), line, COMPILE_TYPE[kind]]
                         for line, kind, _ in findings]
        if binding != "zorvet-check":
            faults.append("%s %s: C-c z is %s in %s" % (label, key, binding, got_mode))
        if sorted(got) != sorted(want):
            faults.append("%s %s (%s):\n  got:  %s\n  want: %s" % (label, key, got_mode, got, want))
    return faults


def main():
    binary = os.path.abspath(sys.argv[1])
    emacs = common.need_tool("emacs", "emacs-nox")
    common.need_tool("git", "git")
    common.need_file("/usr/share/emacs/site-lisp/tex-site.el", "auctex")
    common.need_file("/usr/share/emacs/site-lisp/elpa/flycheck-*", "elpa-flycheck")
    with open(os.path.join(common.SOURCE_DIR, "README.md"), encoding="utf-8") as f:
        blocks = markdown.fenced_blocks(markdown.section(f.read(), "### Emacs"), "elisp")
    if not blocks:
        common.fail("the README's Emacs section has no elisp block")
    faults = []
    with tempfile.TemporaryDirectory(prefix="zorvet-emacs-snippet-") as tmp:
        snippet = os.path.join(tmp, "readme.el")
        with open(snippet, "w") as f:
            f.write(blocks[0])
        for label, with_site in (("built-in modes, flymake", False),
                                 ("AUCTeX, flycheck", True)):
            out, why, docs = run_emacs(emacs, binary, snippet, with_site)
            if out is None:
                faults.append("%s: %s" % (label, why))
            else:
                faults += check_run(label, out, docs, with_site)
    if faults:
        common.fail("\n".join(faults))
    print("Emacs: flymake, flycheck, the key and AUCTeX's command give the findings")


if __name__ == "__main__":
    main()
