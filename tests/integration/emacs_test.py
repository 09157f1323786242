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
whose built-in rules find every finding with its file, line and type.
With zorvet-json beside zorvet, flymake's regions and flycheck's columns
(with the id) are each finding's own, in characters: two on one line after
non-ASCII text (one character outside the Basic Multilingual Plane), in a
Latin-1 file, from the file and from standard input, after a byte order
mark; with zorvet alone (an older install, its path in zorvet-executable)
the findings come by line."""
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
%(executable)s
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
(defun zt-columns (beg end line)
  "BEG and END as columns of LINE from 1, or nil for LINE's whole region."
  (let ((whole (flymake-diag-region (current-buffer) line)))
    (if (equal whole (cons beg end))
        (list nil nil)
      (save-excursion
        (goto-char (point-min))
        (forward-line (1- line))
        (list (1+ (- beg (point))) (1+ (- end (point))))))))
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
                            (let ((line (line-number-at-pos (flymake-diagnostic-beg d))))
                              (vconcat
                               (vector line
                                       (symbol-name (flymake-diagnostic-type d))
                                       (zt-clean (flymake-diagnostic-text d)))
                               (zt-columns (flymake-diagnostic-beg d)
                                           (flymake-diagnostic-end d) line)
                               (vector ""))))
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
                                              (zt-clean (flycheck-error-message e))
                                              (flycheck-error-column e)
                                              (flycheck-error-end-column e)
                                              (or (flycheck-error-id e) "")))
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


def cases(columns):
    """The editors' common cases and two of Emacs's own."""
    info = [common.INFO_FINDING]
    placed = (lambda f: f) if columns else common.lines_only
    return common.editor_cases(columns) + [
        # A modified Latin-1 buffer goes on standard input encoded as its file.
        ("latin1 modified", common.LATIN1_NAME, "Caf\u00e9 noir.", "",
         info + placed(common.LATIN1_PLACED)),
        # A Git checkout inside project/: its root bounds the search, so the
        # .zorvet above it is not read.
        ("project root", os.path.join("..", "repo", common.PAPER_NAME), "", "",
         common.PAPER_FINDINGS),
    ]


def lisp_string(s):
    return json.dumps(s)  # the escapes of a JSON string mean the same in Lisp


def run_emacs(emacs, binary, json_binary, snippet, with_site):
    with tempfile.TemporaryDirectory(prefix="zorvet-emacs-") as tmp:
        tmp = os.path.realpath(tmp)
        docs = common.write_project(tmp)
        repo = os.path.join(tmp, "project", "repo")
        os.mkdir(repo)
        common.check(["git", "init", "-q"], cwd=repo)
        with open(os.path.join(repo, common.PAPER_NAME), "wb") as f:
            f.write(common.PAPER_TEX)
        driver, result = os.path.join(tmp, "d.el"), os.path.join(tmp, "r.json")
        path = common.path_with_zorvet(binary, tmp, json_binary)
        # zorvet by its name, with zorvet-json beside it on PATH; or an older
        # install's zorvet by its path, which has none.
        executable = "" if json_binary else "(setq zorvet-executable %s)" % lisp_string(
            common.older_zorvet(tmp))
        with open(driver, "w") as f:
            f.write(DRIVER % {
                "lisp": lisp_string(os.path.join(common.SOURCE_DIR, "editors", "emacs")),
                "snippet": lisp_string(snippet), "result": lisp_string(result),
                "paper": lisp_string(common.PAPER_NAME), "odd": lisp_string(common.ODD_NAME),
                "executable": executable,
                "cases": lisp_string(json.dumps([c[:4] for c in cases(json_binary)]))})
        if with_site:
            os.makedirs(os.path.join(tmp, ".emacs.d"))
            with open(os.path.join(tmp, ".emacs.d", "init.el"), "w") as f:
                f.write(FLYCHECK)
            args = ["--batch", "-l", os.path.join(tmp, ".emacs.d", "init.el"), "-l", driver]
        else:
            args = ["--batch", "-Q", "-l", driver]
        env = dict(os.environ, PATH=path, HOME=tmp)
        r = common.run([emacs] + args, cwd=docs, env=env, timeout=300)
        if not os.path.exists(result):
            return None, "Emacs wrote no result (status %d):\n%s%s" % (
                r.returncode, common._text(r.stdout), common._text(r.stderr)), docs
        with open(result) as f:
            return json.load(f), None, docs


def check_run(label, out, docs, with_site, columns):
    faults = []
    for key, _, _, _, findings in cases(columns):
        got = out["cases"][key]
        if with_site:
            chosen, got = got
            if chosen != "zorvet":
                faults.append("%s %s: flycheck chose %s" % (label, key, chosen))
        else:
            # Flymake's region of an empty range covers the line feed after it.
            findings = [f[:4] + (f[4] + 1,) if len(f) == 5 and f[3] and f[3] == f[4] else f
                        for f in findings]
        if not columns and not with_site:
            # Without columns the two '_' of one line are one finding to
            # flymake, which drops a diagnostic the same as another.
            findings = sorted(set(findings), key=findings.index)
        got = [(f[0], TYPE.get(f[1], f[1])) + tuple(f[2:]) for f in got]
        faults += common.compare("%s %s" % (label, key), [f[:5] for f in got], findings)
        if key == "columns" and with_site:
            faults += common.code_faults("%s %s" % (label, key),
                                         [f[:3] + (f[5],) for f in got], columns)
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
    # Without the companions (a build without nlohmann-json) only zorvet.
    json_binary = os.path.abspath(sys.argv[2]) if len(sys.argv) > 2 else None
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
            for program, json_program in common.program_runs(json_binary):
                out, why, docs = run_emacs(emacs, binary, json_program, snippet, with_site)
                where = "%s, %s" % (label, program)
                if out is None:
                    faults.append("%s: %s" % (where, why))
                else:
                    faults += check_run(where, out, docs, with_site, json_program is not None)
    if faults:
        common.fail("\n".join(faults))
    print("Emacs: flymake, flycheck, the key and AUCTeX's command give the findings, "
          "with zorvet-json and without")


if __name__ == "__main__":
    main()
