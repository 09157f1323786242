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
;;
;; Flymake and flycheck run zorvet-json, installed beside zorvet, when it
;; is there: it gives each finding its columns, which are turned from the
;; bytes it counts into the buffer's characters.  Without it they read
;; zorvet's lines, which give the line only.

;;; Code:

(require 'seq)

(defgroup zorvet nil
  "Checking LaTeX source with zorvet."
  :group 'tex
  :prefix "zorvet-")

(defcustom zorvet-executable "zorvet"
  "The zorvet program.
Flymake and flycheck run zorvet-json in the same place when it is
installed: the same name with \"-json\" added."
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

(defun zorvet--json-program ()
  "zorvet-json beside `zorvet-executable' as a full name, or nil."
  (let ((name zorvet-executable))
    (executable-find
     (if (string-match "\\.exe\\'" name)
         (concat (substring name 0 (match-beginning 0)) "-json.exe")
       (concat name "-json")))))

(defun zorvet--program ()
  "The program that flymake and flycheck run, or nil when none is there.
That is zorvet-json when it is installed, zorvet otherwise."
  (or (zorvet--json-program) (executable-find zorvet-executable)))

(defvar json-object-type)
(defvar json-key-type)
(declare-function json-read-from-string "json")

(defun zorvet--json-finding (line)
  "The finding in LINE, a JSON object of zorvet-json, or nil.
It is (LINE TYPE TEXT ID COLUMN END-COLUMN), the columns in bytes
from 1, the end excluded, or nil for a report of no token."
  (let ((f (condition-case nil
               (if (fboundp 'json-parse-string)
                   (json-parse-string line :object-type 'alist)
                 (require 'json)
                 (let ((json-object-type 'alist) (json-key-type 'symbol))
                   (json-read-from-string line)))
             (error nil))))
    (when (and (consp f) (integerp (alist-get 'line f)) (stringp (alist-get 'message f)))
      (let ((column (alist-get 'column f))
            (end (alist-get 'end_column f))
            (id (alist-get 'id f)))
        (list (alist-get 'line f)
              (if (equal (alist-get 'severity f) "warning") :warning :error)
              ;; A message that ends in the line feed of its token loses
              ;; it, as the checker's two lines lose their empty second one.
              (replace-regexp-in-string "\r?\n\\'" "" (alist-get 'message f))
              (and (stringp id) (not (string= id "")) id)
              (and (integerp column) (integerp end) column)
              (and (integerp column) (integerp end) end))))))

(defun zorvet--parse (output file)
  "The findings in OUTPUT for FILE or standard input.
Each is (LINE TYPE TEXT ID COLUMN END-COLUMN); TYPE is :warning or
:error.  zorvet-json's lines give the id and the columns in bytes
(see `zorvet--json-finding'); zorvet's lines give neither, and the
reports without a type word are errors.  Faults of .zorvet are
warnings on line 1.  The empty line that follows a text ending in a
line feed and the total line give nothing."
  (let ((prefixes (delq nil (list (and file (concat file ":")) "standard input:")))
        found)
    (dolist (line (split-string output "\n"))
      (cond
       ((string-prefix-p "{" line)
        (let ((f (zorvet--json-finding line)))
          (when f
            (push f found))))
       ((string-match-p "\\`\\.zorvet:[0-9]+: .* in info file\\'" line)
        (push (list 1 :warning line) found))
       (t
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
              (push (list lnum type text) found)))))))
    (nreverse found)))

(defun zorvet--char-columns (text line columns coding)
  "The columns in characters of the byte COLUMNS of TEXT, line LINE.
The result is a hash table from each byte column to its column in
characters.  The checker counted the bytes of TEXT encoded with
CODING, with a byte order mark on line 1 only; all columns count
from 1.  A column inside a character gives the column after it; one
past the end of TEXT, the columns past it.  The columns are found in
one walk along the line where CODING can be decoded from any
character on."
  (let* ((bom (if (coding-system-get coding :bom)
                  (length (encode-coding-string "" coding t))
                0))
         (bytes (substring (encode-coding-string text coding t) bom))
         (shift (if (= line 1) bom 0))
         (walk (memq (coding-system-type coding) '(utf-8 charset raw-text shift-jis big5)))
         (at 0)
         (chars 0)
         (found (make-hash-table)))
    (dolist (column (sort (delete-dups (copy-sequence columns)) #'<))
      (let ((n (- column 1 shift)))
        (puthash
         column
         (cond
          ((<= n 0) 1)
          ((>= n (length bytes)) (+ 1 (length text) (- n (length bytes))))
          (t
           (let* ((piece (decode-coding-string (substring bytes (if walk at 0) n) coding t))
                  (count (min (length text) (+ (if walk chars 0) (length piece)))))
             (if (and (> (length piece) 0)
                      (eq (char-charset (aref piece (1- (length piece)))) 'eight-bit))
                 ;; A cut inside a character decodes as raw bytes,
                 ;; one or more characters too many (or the text has
                 ;; a raw byte there): step back to the first prefix
                 ;; of TEXT that holds N bytes.
                 (progn
                   (while (and (> count 0)
                               (>= (- (length (encode-coding-string
                                               (substring text 0 (1- count)) coding t))
                                      bom)
                                   n))
                     (setq count (1- count)))
                   (1+ count))
               (setq at n chars count)
               (1+ count)))))
         found)))
    found))

(defun zorvet--place (found coding)
  "FOUND (see `zorvet--parse') placed in the current buffer.
Each finding with columns becomes (LINE TYPE TEXT ID COLUMN END-COLUMN
BEG END): the columns in characters from 1, the end excluded, and
BEG and END the buffer positions of that range.  The checker
counted the bytes of the text as CODING encodes it."
  (save-excursion
    (save-restriction
      (widen)
      (let ((lines (make-hash-table))
            (at 1))
        ;; The byte columns of each line, then the line's text once.
        (dolist (f found)
          (when (and (nth 4 f) (>= (car f) 1))
            (puthash (car f) (cons (nth 4 f) (cons (nth 5 f) (gethash (car f) lines))) lines)))
        (goto-char (point-min))
        (dolist (line (sort (let (keys) (maphash (lambda (k _) (push k keys)) lines) keys) #'<))
          (forward-line (- line at))
          (setq at line)
          (let ((text (buffer-substring-no-properties (point) (line-end-position))))
            (puthash line (list (point) (line-end-position)
                                (zorvet--char-columns text line (gethash line lines) coding))
                     lines)))
        (mapcar
         (lambda (f)
           (let ((start (and (nth 4 f) (gethash (car f) lines))))
             (if (not start)
                 (seq-take f 4)
               (let* ((columns (nth 2 start))
                      (column (gethash (nth 4 f) columns))
                      (end (max column (gethash (nth 5 f) columns)))
                      (eol (nth 1 start)))
                 (append (seq-take f 4)
                         (list column end
                               (min eol (+ (car start) column -1))
                               (min eol (+ (car start) end -1))))))))
         found)))))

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
CALLBACK gets the findings (see `zorvet--place') when the program
ends normally, or :failed and its output when it does not; it is
called in the buffer when that is still live.  STARTED, if given,
gets the process before the buffer is sent."
  (let* ((file (and (zorvet--reads-file-p) (expand-file-name buffer-file-name)))
         (source (current-buffer))
         (coding (zorvet--coding-system))
         (program (or (zorvet--json-program) zorvet-executable))
         (default-directory (zorvet-directory))
         (output (generate-new-buffer " *zorvet-output*"))
         ;; A full path never begins with "-", and no shell is involved.
         (process (make-process
                   :name "zorvet" :buffer output :noquery t :connection-type 'pipe
                   :coding (cons 'utf-8-unix coding)
                   :command `(,program ,@zorvet-options ,@(and file (list file)))
                   :sentinel
                   (lambda (proc _event)
                     (when (memq (process-status proc) '(exit signal))
                       (let ((text (with-current-buffer (process-buffer proc) (buffer-string)))
                             (status (process-exit-status proc)))
                         (kill-buffer (process-buffer proc))
                         (cond
                          ((not (buffer-live-p source)))
                          ((and (eq (process-status proc) 'exit) (memq status '(0 1)))
                           (with-current-buffer source
                             (funcall callback (zorvet--place (zorvet--parse text file) coding))))
                          (t (with-current-buffer source
                               (funcall callback :failed text))))))))))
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

(defun zorvet--flymake-region (finding)
  "The region of FINDING (see `zorvet--place'), or nil without columns.
An empty range, at a line end, covers the line feed after it (or the
character before it at the end of the buffer), so that it shows."
  (let ((beg (nth 6 finding))
        (end (nth 7 finding)))
    (cond ((null beg) nil)
          ((< beg end) (cons beg end))
          ((< end (point-max)) (cons end (1+ end)))
          ((> end (point-min)) (cons (1- end) end))
          (t (cons beg end)))))

;;;###autoload
(defun zorvet-flymake (report-fn &rest _args)
  "Flymake backend: check the buffer with zorvet, report to REPORT-FN."
  (unless (zorvet--program)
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
                                (let ((region (or (zorvet--flymake-region f)
                                                  (flymake-diag-region source (nth 0 f))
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
                            (flycheck-error-new-at (nth 0 f) (nth 4 f)
                                                   (if (eq (nth 1 f) :warning) 'warning 'error)
                                                   (nth 2 f) :end-column (nth 5 f) :id (nth 3 f)
                                                   :checker checker :buffer source))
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
    :enabled #'zorvet--program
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
