#!/usr/bin/env python3
"""Runs real Emacs in batch mode with Debian's eglot connected to zorvet-lsp by
the README's setup (eglot-ensure from the modes' hooks, Emacs's own and
AUCTeX's, which runs hooks of other names):
a faulty document gets its diagnostics with the right lines and severities,
a .zorvet one folder up is honoured, an edit of the buffer updates them, the
blankOK quick fix (chosen through eglot's own code-action command) makes its
warning go, the fix that writes $x^2$, an edit that eglot makes, leaves no
finding on the line, a Latin-1 file keeps its "bad token" finding, two "_" on
one line are each underlined at their own place, and the broken
chapter of a book, never opened, has its diagnostics once the main file is."""
import json
import os
import re
import sys
import tempfile

import common
import markdown

DRIVER = r"""
(require 'package)
;; Debian keeps its packages there; -Q leaves them out.
(add-to-list 'package-directory-list "/usr/share/emacs/site-lisp/elpa")
(package-initialize)
(require 'eglot)
(require 'tex-mode)
(require 'json)
%(waiting)s
(load-file %(snippet)s)
(setq eglot-send-changes-idle-time 0.1)
(setq project-find-functions (list (lambda (_dir) (cons 'transient %(root)s))))
(defvar zorvet-out nil)

(defun zorvet-diags ()
  "(line severity message) of the buffer's diagnostics, sorted."
  (let ((list (mapcar (lambda (d)
                        (list (1- (line-number-at-pos (flymake-diagnostic-beg d)))
                              (if (eq (flymake-diagnostic-type d) 'eglot-error) 1 2)
                              (flymake-diagnostic-text d)))
                      (flymake-diagnostics))))
    (sort list (lambda (a b) (or (< (car a) (car b))
                                 (and (= (car a) (car b))
                                      (string< (nth 2 a) (nth 2 b))))))))

(defun zorvet-wait (test)
  "The diagnostics once TEST accepts them, or after 60 seconds."
  (let ((deadline (+ (float-time) 60)) diags)
    (while (progn (setq diags (zorvet-diags))
                  (and (not (funcall test diags)) (< (float-time) deadline)))
      (accept-process-output nil 0.1)
      (zorvet-read-pending (eglot-current-server)))
    diags))

(defun zorvet-has (diags text)
  (seq-some (lambda (d) (string-match-p (regexp-quote text) (nth 2 d))) diags))

(defun zorvet-published-has (text)
  "Whether the diagnostics last published for the buffer hold TEXT: eglot's
copy of them, which an edit leaves as it is (Flymake drops a diagnostic
whose text is deleted)."
  (seq-some (lambda (d) (string-match-p (regexp-quote text) (flymake-diagnostic-text d)))
            eglot--diagnostics))

(defun zorvet-open (file)
  (find-file file)
  (latex-mode)
  ;; eglot-ensure connects after the next command; batch mode runs none.
  (run-hooks 'post-command-hook)
  (flymake-start))

(condition-case err
    (progn
      (zorvet-open %(faulty)s)
      (push (cons "opened" (vconcat (zorvet-wait (lambda (d) d)))) zorvet-out)
      (goto-char (point-min))
      (forward-line 1)
      (delete-region (point) (line-end-position))
      (insert "ok")
      ;; eglot sends a change once Emacs is idle, which in batch mode it never is.
      (eglot--signal-textDocument/didChange)
      (push (cons "changed" (vconcat (zorvet-wait (lambda (d) (not (or (zorvet-has d "unmatched")
                                                                   (zorvet-published-has "unmatched")))))))
            zorvet-out)
      (push (cons "changed_published" (if (zorvet-published-has "unmatched") "unmatched" "ok"))
            zorvet-out)
      (goto-char (point-min))
      ;; The blankOK quick fix of the first line, one of several there (the
      ;; edits of the document come first): eglot carries out a single
      ;; action of the kind asked for without asking.
      (let ((fix (seq-find (lambda (a) (string-match-p "blankOK" (plist-get a :title)))
                           (eglot-code-actions (point-min) (line-end-position) "quickfix"))))
        (eglot--read-execute-code-action (list fix) (eglot-current-server) "quickfix"))
      (push (cons "fixed" (vconcat (zorvet-wait (lambda (d) (not (zorvet-has d "followed by blank"))))))
            zorvet-out)
      ;; The fix that edits the document: eglot makes the edit, the server
      ;; checks the text again, and the line has no finding left.
      (let ((fix (seq-find (lambda (a) (equal (plist-get a :title) "Write $x^2$"))
                           (eglot-code-actions (point-min) (line-end-position) "quickfix"))))
        (when fix
          (eglot--read-execute-code-action (list fix) (eglot-current-server) "quickfix")
          (eglot--signal-textDocument/didChange)))
      (push (cons "edited" (vconcat (zorvet-wait (lambda (d) (not (or (zorvet-has d "outside math")
                                                                  (zorvet-published-has "outside math")))))))
            zorvet-out)
      (push (cons "edited_line" (buffer-substring-no-properties (point-min) (line-end-position)))
            zorvet-out)
      (let ((coding-system-for-read 'latin-1))
        (zorvet-open %(latin1)s))
      (push (cons "latin1" (vconcat (zorvet-wait (lambda (d) d)))) zorvet-out)
      (push (cons "latin1_line" (buffer-substring-no-properties (point-min) (line-end-position)))
            zorvet-out)
      ;; Two "_" on one line, after a character of two bytes: each at its
      ;; own place, in Emacs's columns.
      (zorvet-open %(twice)s)
      (push (cons "twice"
                  (vconcat
                   (sort (mapcar (lambda (d)
                                   (vector (save-excursion (goto-char (flymake-diagnostic-beg d))
                                                           (current-column))
                                           (save-excursion (goto-char (flymake-diagnostic-end d))
                                                           (current-column))))
                                 (progn (zorvet-wait (lambda (d) (= (length d) 2)))
                                        (flymake-diagnostics)))
                         (lambda (a b) (< (aref a 0) (aref b 0))))))
            zorvet-out)
      ;; A book whose chapters are not opened: eglot keeps their diagnostics
      ;; in flymake-list-only-diagnostics.
      (zorvet-open %(book)s)
      (let ((deadline (+ (float-time) 60)))
        (while (and (not (assoc %(chapter)s flymake-list-only-diagnostics))
                    (< (float-time) deadline))
          (accept-process-output nil 0.1)
          (zorvet-read-pending (eglot-current-server))))
      (push (cons "chapter"
                  (vconcat (mapcar (lambda (d)
                                     (list (1- (car (flymake-diagnostic-beg d)))
                                           (if (eq (flymake-diagnostic-type d) 'eglot-error) 1 2)
                                           (flymake-diagnostic-text d)))
                                   (cdr (assoc %(chapter)s flymake-list-only-diagnostics)))))
            zorvet-out)
      (push (cons "good_chapter" (if (assoc %(good)s flymake-list-only-diagnostics)
                                     (length (cdr (assoc %(good)s flymake-list-only-diagnostics)))
                                   "none"))
            zorvet-out)
      (push (cons "chapter_visited" (if (find-buffer-visiting %(chapter)s) "yes" "no")) zorvet-out)
      (push (cons "language" (eglot--language-id (eglot-current-server))) zorvet-out)
      (eglot-shutdown (eglot-current-server)))
  (error (push (cons "error" (format "%%S" err)) zorvet-out)))
(with-temp-file %(result)s
  (insert (json-encode zorvet-out)))
"""

# With AUCTeX from the site start-up: each document opened as a user opens
# it, in the mode AUCTeX chooses; (file major-mode managed diagnostics).
AUCTEX_DRIVER = r"""
(require 'package)
(add-to-list 'package-directory-list "/usr/share/emacs/site-lisp/elpa")
(package-initialize)
(require 'eglot)
(require 'json)
%(waiting)s
(load-file %(snippet)s)
(setq project-find-functions (list (lambda (_dir) (cons 'transient %(root)s))))
(defvar zorvet-out nil)
(condition-case err
    (dolist (file (list %(faulty)s %(latex)s))
      (find-file file)
      (run-hooks 'post-command-hook)
      (let ((server (eglot-current-server)) (deadline (+ (float-time) 60)))
        (when server
          (flymake-start)
          (while (and (null (flymake-diagnostics)) (< (float-time) deadline))
            (accept-process-output nil 0.1)
            (zorvet-read-pending server)))
        (push (vector (file-name-nondirectory file) (symbol-name major-mode) (and server t)
                      (featurep 'tex)
                      (vconcat (mapcar #'flymake-diagnostic-text (flymake-diagnostics))))
              zorvet-out)
        (when server (eglot-shutdown server))))
  (error (push (vector "error" (format "%%S" err)) zorvet-out)))
(with-temp-file %(result)s
  (insert (json-encode zorvet-out)))
"""


# What both drivers need to wait for the server on a loaded machine.
# eglot-ensure waits 3 s for the answer to initialize, then goes on without it,
# the buffer not yet managed, and a request gives up after 10 s: both wait up
# to 2 minutes here. Emacs 28's jsonrpc leaves its process filter by a throw
# when the answer to a waiting request comes, so that messages read with it
# (diagnostics published right after the answer to a command) stay in the
# connection's buffer until the server writes again: zorvet-read-pending
# passes them on as the next output would.
WAITING = r"""
(setq eglot-sync-connect t eglot-connect-timeout 120 jsonrpc-default-request-timeout 120)
(defun zorvet-read-pending (server)
  (when server
    (let ((proc (jsonrpc--process server)))
      (funcall (process-filter proc) proc ""))))
"""


def lisp_string(s):
    return json.dumps(s)  # the escapes of a JSON string mean the same in Lisp


def main():
    server, binary = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    emacs = common.need_tool("emacs", "emacs-nox")
    common.need_file("/usr/lib/emacsen-common/packages/install/elpa-eglot", "elpa-eglot")
    common.need_file("/usr/share/emacs/site-lisp/tex-site.el", "auctex")
    with open(os.path.join(common.SOURCE_DIR, "README.md"), encoding="utf-8") as f:
        blocks = markdown.fenced_blocks(markdown.section(f.read(), "### Emacs eglot"), "elisp")
    if not blocks:
        common.fail("the README's section Emacs eglot has no elisp block")
    with tempfile.TemporaryDirectory(prefix="zorvet-eglot-") as tmp:
        root = os.path.realpath(os.path.join(tmp, "work"))
        os.makedirs(os.path.join(root, "sub"))
        with open(os.path.join(root, ".zorvet"), "wb") as f:
            f.write(b"blankOK \\foo\n")
        faulty = os.path.join(root, "sub", "faulty.tex")
        with open(faulty, "wb") as f:
            f.write(b"x^2 \\foo bar \\LaTeX is\n{\n")
        latin1 = os.path.join(root, "sub", "latin1.tex")
        with open(latin1, "wb") as f:
            f.write(b"caf\xe9\n")
        twice = os.path.join(root, "sub", "twice.tex")
        with open(twice, "wb") as f:
            f.write("\u00e9 a_b c_d\n".encode("utf-8"))
        book = os.path.join(root, "book", "main.tex")
        chapter = os.path.join(root, "book", "chapters", "bad.tex")
        good = os.path.join(root, "book", "chapters", "good.tex")
        os.makedirs(os.path.dirname(chapter))
        for path, text in [(book, b"\\documentclass{book}\n\\begin{document}\n"
                                  b"\\input{chapters/good}\n\\include{chapters/bad}\n"
                                  b"\\end{document}\n"),
                           (good, b"A good chapter.\n"), (chapter, b"A bad\n{chapter.\n")]:
            with open(path, "wb") as f:
                f.write(text)
        result, driver = os.path.join(tmp, "result.json"), os.path.join(tmp, "driver.el")
        snippet = os.path.join(tmp, "init.el")
        with open(snippet, "w") as f:
            f.write(blocks[0])
        with open(driver, "w") as f:
            f.write(DRIVER % dict({k: lisp_string(v) for k, v in (
                ("snippet", snippet), ("root", root + "/"), ("faulty", faulty),
                ("latin1", latin1), ("twice", twice), ("book", book), ("chapter", chapter), ("good", good),
                ("result", result))}, waiting=WAITING))
        path = common.path_with_zorvet(binary, tmp)
        os.symlink(server, os.path.join(tmp, "bin", "zorvet-lsp"))
        env = dict(os.environ, PATH=path, HOME=tmp)
        r = common.run([emacs, "--batch", "-Q", "-l", driver], cwd=root, env=env, timeout=400)
        if not os.path.exists(result):
            common.fail("Emacs wrote no result (status %d):\n%s%s" % (
                r.returncode, common._text(r.stdout), common._text(r.stderr)))
        with open(result) as f:
            out = dict(json.load(f))
        with open(os.path.join(root, ".zorvet"), "rb") as f:
            info = f.read()
        # Again under AUCTeX, before the quick fix: the same findings.
        with open(os.path.join(root, ".zorvet"), "wb") as f:
            f.write(b"blankOK \\foo\n")
        auctex_result, auctex_driver = (os.path.join(tmp, "auctex.json"),
                                        os.path.join(tmp, "auctex.el"))
        latex = os.path.join(root, "sub", "latex.tex")
        with open(latex, "wb") as f:
            f.write(b"\\documentclass{article}\nx^2\n")
        with open(auctex_driver, "w") as f:
            f.write(AUCTEX_DRIVER % dict({k: lisp_string(v) for k, v in (
                ("snippet", snippet), ("root", root + "/"), ("faulty", faulty),
                ("latex", latex), ("result", auctex_result))}, waiting=WAITING))
        # -q: the site start-up loads AUCTeX, as in a user's Emacs.
        r2 = common.run([emacs, "--batch", "-q", "-l", auctex_driver], cwd=root, env=env,
                        timeout=400)
        auctex = []
        if os.path.exists(auctex_result):
            with open(auctex_result) as f:
                auctex = json.load(f)

    faults = []
    if "error" in out:
        faults.append("Emacs: " + out["error"] + "\n" + common._text(r.stderr))
    want_opened = [[0, 2, "'^' outside math mode"], [0, 2, "command \\LaTeX followed by blank"],
                   [1, 1, "unmatched {"]]
    # eglot shows "SOURCE [CODE]: MESSAGE".
    strip = lambda ds: sorted([d[0], d[1], re.sub(r"^zorvet \[[a-z0-9-]+\]: ", "", d[2])]
                              for d in ds)
    checks = [
        ("opened (the .zorvet one folder up allows \\foo)", strip(out.get("opened", [])),
         want_opened),
        ("changed", strip(out.get("changed", [])), want_opened[:2]),
        ("after the quick fix", strip(out.get("fixed", [])), want_opened[:1]),
        ("after the edit of the document", strip(out.get("edited", [])), []),
        ("the line edited", out.get("edited_line"), "$x^2$ \\foo bar \\LaTeX is"),
        ("Latin-1 file", [d[:2] for d in out.get("latin1", [])], [[0, 2]]),
        ("the columns of two '_' on one line", out.get("twice"), [[3, 4], [7, 8]]),
        ("the broken chapter of a book, not opened", strip(out.get("chapter", [])),
         [[1, 1, "unmatched {"]]),
        ("the good chapter, not opened", out.get("good_chapter"), 0),
        ("the chapter was visited", out.get("chapter_visited"), "no"),
    ]
    for what, got, want in checks:
        if got != want:
            faults.append("%s:\n  got:  %s\n  want: %s" % (what, got, want))
    if out.get("changed_published") != "ok":
        faults.append("the edit brought no new diagnostics from the server: %s"
                      % out.get("changed_published"))
    if "zorvet [outside-math]: '^' outside math mode" not in [d[2] for d in out.get("opened", [])]:
        faults.append("the source and code are not shown: %s" % out.get("opened"))
    if not any("bad token" in d[2] for d in out.get("latin1", [])):
        faults.append("the Latin-1 file has no bad token: %s" % out.get("latin1"))
    if out.get("latin1_line") != "caf\u00e9":
        faults.append("Emacs did not read the file as Latin-1: %r" % out.get("latin1_line"))
    if out.get("language") != "latex":
        faults.append("eglot sent the languageId %r" % out.get("language"))
    if info != b"blankOK \\foo\nblankOK \\LaTeX\n":
        faults.append("the info file after the quick fix: %r" % info)
    texts = lambda ds: sorted(re.sub(r"^zorvet \[[a-z0-9-]+\]: ", "", d) for d in ds)
    want_auctex = [["faulty.tex", "plain-tex-mode", True, True, texts(d[2] for d in want_opened)],
                   ["latex.tex", "latex-mode", True, True, ["'^' outside math mode"]]]
    got_auctex = [[f, mode, managed, tex, texts(ds)] for f, mode, managed, tex, ds in
                  reversed(auctex)] if all(len(x) == 5 for x in auctex) else auctex
    if got_auctex != want_auctex:
        faults.append("under AUCTeX:\n  got:  %s\n  want: %s\n%s" % (
            got_auctex, want_auctex, common._text(r2.stderr)[-2000:]))
    if faults:
        common.fail("\n".join(faults))
    print("Emacs eglot: live diagnostics and the quick fix as expected")


if __name__ == "__main__":
    main()
