;;; zorvet.el --- Check LaTeX source with zorvet  -*- lexical-binding: t -*-

;; Keywords: tex, tools

;;; Commentary:

;; zorvet checks LaTeX source without running TeX.  This file offers it
;; in four ways:
;;
;; - `zorvet-check' checks the current file under M-x compile;
;; - `zorvet-flymake' is a flymake backend: `zorvet-setup-flymake' in a
;;   mode hook adds it to a buffer;
;; - the flycheck checker `zorvet', defined once flycheck is loaded;
;; - the AUCTeX command "Zorvet" in `TeX-command-list' (C-c C-c Zorvet),
;;   added once AUCTeX is loaded.
;;
;; Each runs the program in the folder of the nearest .zorvet at or above
;; the file (the program reads .zorvet from its working folder only), up
;; to the project's root when the file is in a project; in the file's own
;; folder when there is none.  Flymake and flycheck check the file itself
;; while the buffer is unmodified, and the buffer on standard input
;; otherwise, encoded as the file is, so a Latin-1 file keeps its
;; findings.  Extra options go in `zorvet-options'.

;;; Code:

(require 'seq)

(defgroup zorvet nil
  "Checking LaTeX source with zorvet."
  :group 'tex
  :prefix "zorvet-")

(defcustom zorvet-executable "zorvet"
  "The zorvet program."
  :type 'string)

(defcustom zorvet-options nil
  "Extra options for zorvet, each a string, such as (\"-ab\")."
  :type '(repeat string))

(defun zorvet--project-root (dir)
  "The root folder of the project that holds DIR, or nil."
  (let ((project (and (fboundp 'project-current) (project-current nil dir))))
    (when project
      (expand-file-name
       (if (fboundp 'project-root)
           (project-root project)
         (car (with-no-warnings (project-roots project))))))))

(defun zorvet-directory (&optional file)
  "The folder in which to check FILE (by default the buffer's file).
That is the folder of the nearest .zorvet at or above FILE, up to
the root of its project when it has one; FILE's own folder when
there is none."
  (let* ((file (or file buffer-file-name))
         (dir (file-name-as-directory
               (expand-file-name (if file (file-name-directory file) default-directory))))
         (root (zorvet--project-root dir))
         (found (locate-dominating-file
                 dir (lambda (d)
                       (let ((info (expand-file-name ".zorvet" d)))
                         (and (file-regular-p info) (file-readable-p info)))))))
    (if (and found (or (null root) (file-in-directory-p found root)))
        (file-name-as-directory (expand-file-name found))
      dir)))

(defun zorvet--parse (output file)
  "The findings in OUTPUT for FILE or standard input, as (LINE TYPE TEXT).
TYPE is :warning or :error; the reports without a type word are
errors, and faults of .zorvet are warnings on line 1.  The empty
line that follows a text ending in a line feed and the total line
give nothing."
  (let ((prefixes (delq nil (list (and file (concat file ":")) "standard input:")))
        found)
    (dolist (line (split-string output "\n"))
      (if (string-match-p "\\`\\.zorvet:[0-9]+: .* in info file\\'" line)
          (push (list 1 :warning line) found)
        (let ((rest (seq-some (lambda (prefix)
                                (and (string-prefix-p prefix line)
                                     (substring line (length prefix))))
                              prefixes)))
          (when (and rest (string-match "\\`\\([0-9]+\\): \\(.*\\)\\'" rest))
            (let ((lnum (string-to-number (match-string 1 rest)))
                  (text (match-string 2 rest))
                  (type :error))
              (cond ((string-prefix-p "Warning: " text)
                     (setq type :warning text (substring text 9)))
                    ((string-prefix-p "Error: " text)
                     (setq text (substring text 7))))
              (push (list lnum type text) found))))))
    (nreverse found)))

(defun zorvet--reads-file-p ()
  "Whether the check reads the buffer's file rather than the buffer."
  (and buffer-file-name
       (not (buffer-modified-p))
       (not (file-remote-p buffer-file-name))
       (file-regular-p buffer-file-name)
       (file-readable-p buffer-file-name)))

(defun zorvet--coding-system ()
  "How the buffer is encoded for standard input: as its file is."
  (let ((coding (and buffer-file-coding-system
                     (coding-system-base buffer-file-coding-system))))
    (if (or (null coding) (memq coding '(undecided prefer-utf-8)))
        'utf-8-unix
      (coding-system-change-eol-conversion coding 'unix))))

(defun zorvet--run (callback &optional started)
  "Check the current buffer; return the process.
CALLBACK gets the findings (see `zorvet--parse') when the program
ends normally, or :failed and its output when it does not.
STARTED, if given, gets the process before the buffer is sent."
  (let* ((file (and (zorvet--reads-file-p) (expand-file-name buffer-file-name)))
         (default-directory (zorvet-directory))
         (output (generate-new-buffer " *zorvet-output*"))
         ;; A full path never begins with "-", and no shell is involved.
         (process (make-process
                   :name "zorvet" :buffer output :noquery t :connection-type 'pipe
                   :coding (cons 'utf-8-unix (zorvet--coding-system))
                   :command `(,zorvet-executable ,@zorvet-options ,@(and file (list file)))
                   :sentinel
                   (lambda (proc _event)
                     (when (memq (process-status proc) '(exit signal))
                       (let ((text (with-current-buffer (process-buffer proc) (buffer-string)))
                             (status (process-exit-status proc)))
                         (kill-buffer (process-buffer proc))
                         (if (and (eq (process-status proc) 'exit) (memq status '(0 1)))
                             (funcall callback (zorvet--parse text file))
                           (funcall callback :failed text))))))))
    (when started
      (funcall started process))
    (unless file
      (condition-case nil
          (save-restriction
            (widen)
            (process-send-region process (point-min) (point-max))
            (process-send-eof process))
        (error nil)))
    process))

;;; M-x compile

;;;###autoload
(defun zorvet-check ()
  "Check the current file with zorvet under `compile'."
  (interactive)
  (unless buffer-file-name
    (user-error "This buffer visits no file"))
  (let ((default-directory (zorvet-directory)))
    (compile (mapconcat #'shell-quote-argument
                        `(,zorvet-executable ,@zorvet-options
                                             ,(expand-file-name buffer-file-name))
                        " "))))

;;; Flymake

(defvar-local zorvet--flymake-process nil
  "The flymake check of this buffer that is running, if any.")

(declare-function flymake-make-diagnostic "flymake")
(declare-function flymake-diag-region "flymake")

;;;###autoload
(defun zorvet-flymake (report-fn &rest _args)
  "Flymake backend: check the buffer with zorvet, report to REPORT-FN."
  (unless (executable-find zorvet-executable)
    (error "Cannot find the program %s" zorvet-executable))
  (when (process-live-p zorvet--flymake-process)
    (kill-process zorvet--flymake-process))
  (let ((source (current-buffer))
        process)
    (zorvet--run
     (lambda (found &optional output)
       ;; Only the buffer's latest check reports.
       (when (and (buffer-live-p source)
                  (eq process (buffer-local-value 'zorvet--flymake-process source)))
         (with-current-buffer source
           (if (eq found :failed)
               (funcall report-fn :panic :explanation output)
             (funcall report-fn
                      (mapcar (lambda (f)
                                (let ((region (or (flymake-diag-region source (nth 0 f))
                                                  (cons (point-min) (point-max)))))
                                  (flymake-make-diagnostic source (car region) (cdr region)
                                                           (nth 1 f) (nth 2 f))))
                              found))))))
     (lambda (started)
       (setq process started
             zorvet--flymake-process started)))))

;;;###autoload
(defun zorvet-setup-flymake ()
  "Check this buffer with zorvet under flymake; for a mode hook."
  (add-hook 'flymake-diagnostic-functions #'zorvet-flymake nil t)
  (flymake-mode 1))

;;; Flycheck

(declare-function flycheck-define-generic-checker "flycheck")
(declare-function flycheck-error-new-at "flycheck")
(defvar flycheck-checkers)

(defun zorvet--flycheck-start (checker callback)
  "Start CHECKER on the buffer; report to flycheck's CALLBACK."
  (let ((source (current-buffer)))
    (zorvet--run
     (lambda (found &optional output)
       (if (eq found :failed)
           (funcall callback 'errored output)
         (funcall callback 'finished
                  (mapcar (lambda (f)
                            (flycheck-error-new-at (nth 0 f) nil
                                                   (if (eq (nth 1 f) :warning) 'warning 'error)
                                                   (nth 2 f) :checker checker :buffer source))
                          found)))))))

(defun zorvet--flycheck-interrupt (_checker process)
  "Stop the check PROCESS."
  (when (process-live-p process)
    (kill-process process)))

(with-eval-after-load 'flycheck
  (flycheck-define-generic-checker 'zorvet
    "LaTeX source checked by zorvet; options in `zorvet-options'."
    :start #'zorvet--flycheck-start
    :interrupt #'zorvet--flycheck-interrupt
    :enabled (lambda () (executable-find zorvet-executable))
    :modes '(latex-mode plain-tex-mode tex-mode LaTeX-mode plain-TeX-mode))
  (add-to-list 'flycheck-checkers 'zorvet))

;;; AUCTeX

(defvar TeX-command-list)

(defun zorvet--auctex-run (_name _command _file)
  "Run `zorvet-check' for AUCTeX's command list."
  (zorvet-check))

(with-eval-after-load 'tex
  (add-to-list 'TeX-command-list
               '("Zorvet" "zorvet" zorvet--auctex-run nil
                 (latex-mode plain-tex-mode LaTeX-mode plain-TeX-mode)
                 :help "Check the current file with zorvet")
               t))

(provide 'zorvet)
;;; zorvet.el ends here
