#!/usr/bin/env python3
"""cmake --install with the prefix /usr into a temporary DESTDIR puts the
editor files where Debian's editors look: Vim's and Neovim's default runtime
paths hold the folders they went to, and with those folders taken from the
staging area (Vim: in place of /usr/share/vim/vimfiles; Neovim: through
XDG_DATA_DIRS, as for /usr/share) ":compiler zorvet" works, Debian's ALE
(packadd ale, g:ale_linters = {'tex': ['zorvet']} and nothing else) lints a
document with the installed linter and the installed zorvet and zorvet-json,
each finding at its columns, and require('lint.linters.zorvet')
loads. Emacs's default load-path holds share/emacs/site-lisp of /usr and
/usr/local, and (require 'zorvet) loads the installed file from there."""
import json
import os
import sys
import tempfile

import common

VIMFILES = "/usr/share/vim/vimfiles"

EDITOR_SCRIPT = r"""
set nocompatible
let s:out = {'default_rtp': &runtimepath}
%(setup)s
let s:out['compiler'] = globpath(&runtimepath, 'compiler/zorvet.vim', 0, 1)
let s:out['linter'] = globpath(&runtimepath, 'ale_linters/tex/zorvet.vim', 0, 1)
filetype on
let g:ale_linters = {'tex': ['zorvet']}
let g:ale_lint_on_enter = 0
packadd ale
let s:done = 0
autocmd User ALELintPost let s:done = 1
edit paper.tex
compiler zorvet
let s:out['current_compiler'] = get(b:, 'current_compiler', '')
ALELint
let s:waited = 0
while !s:done && s:waited < 1200
  sleep 50m
  let s:waited += 1
endwhile
let s:out['items'] = map(filter(copy(ale#engine#GetLoclist(bufnr(''))),
      \ {_, e -> e.linter_name ==# 'zorvet'}),
      \ {_, e -> [e.lnum, e.type, e.text, e.col, get(e, 'end_col', e.col - 1) + 1]})
%(more)s
call writefile([json_encode(s:out)], %(result)s)
qall!
"""

VIM_SETUP = "let &runtimepath = substitute(&runtimepath, '\\V' . %(vimfiles)s, %(staged)s, 'g')"
NVIM_MORE = ("lua vim.g.zorvet_lint_module = type(require('lint.linters.zorvet'))\n"
             "let s:out['lint_module'] = g:zorvet_lint_module\n"
             "let s:out['lint_file'] = globpath(&runtimepath, "
             "'lua/lint/linters/zorvet.lua', 0, 1)")

EMACS_DRIVER = r"""
(require 'json)
(let ((default (copy-sequence load-path)))
  (setq load-path (mapcar (lambda (d) (if (string= d "/usr/share/emacs/site-lisp") %(staged)s d))
                          load-path))
  (require 'zorvet)
  (with-temp-file %(result)s
    (insert (json-encode (list (cons 'default (vconcat default))
                               (cons 'library (locate-library "zorvet")))))))
"""


def run_json(cmd, script_path, script, result, **kw):
    with open(script_path, "w") as f:
        f.write(script)
    r = common.run(cmd, timeout=120, **kw)
    if not os.path.exists(result):
        common.fail("%s wrote no result (status %d):\n%s%s" % (
            cmd[0], r.returncode, common._text(r.stdout), common._text(r.stderr)))
    with open(result) as f:
        out = json.load(f)
    os.remove(result)
    return out


def main():
    cmake, build = sys.argv[1], sys.argv[2]
    binary = os.path.abspath(sys.argv[3])
    vim = common.need_tool("vim", "vim")
    nvim = common.need_tool("nvim", "neovim")
    emacs = common.need_tool("emacs", "emacs-nox")
    common.need_file("/usr/share/vim-ale/plugin/ale.vim", "vim-ale")
    faults = []
    with tempfile.TemporaryDirectory(prefix="zorvet-editors-install-") as tmp:
        tmp = os.path.realpath(tmp)
        stage = common.install_staged(cmake, build, tmp, "/usr")
        docs = common.write_project(tmp)
        # The installed programs: with zorvet-json beside zorvet (a build
        # with the companions) the installed linter gives the columns too.
        bindir = stage + "/usr/bin"
        if os.path.exists(os.path.join(bindir, "zorvet-json")):
            path = bindir + os.pathsep + os.environ.get("PATH", "")
            # 'See x_1 and {this.': the '_' and the '{'.
            placed = [(3, "E", "unmatched {", 13, 14), (3, "W", "'_' outside math mode", 6, 7)]
        else:
            path = common.path_with_zorvet(binary, tmp)
            placed = common.PAPER_FINDINGS
        want_items = [common.INFO_FINDING + (None, None)] + placed
        env = dict(os.environ, PATH=path, HOME=tmp)
        env.pop("XDG_DATA_DIRS", None)
        script, result = os.path.join(tmp, "t.vim"), os.path.join(tmp, "r.json")
        staged_vimfiles = stage + VIMFILES
        editors = [
            ("Vim", [vim, "-u", "NONE", "-i", "NONE", "-N", "-es", "-S", script], env,
             VIM_SETUP % {"vimfiles": json.dumps(VIMFILES), "staged": json.dumps(staged_vimfiles)},
             "", stage + VIMFILES, [VIMFILES]),
            ("Neovim", [nvim, "--headless", "-u", "NONE", "-i", "NONE", "-S", script],
             dict(env, XDG_DATA_DIRS=stage + "/usr/share:/usr/share"), "", NVIM_MORE,
             stage + "/usr/share/nvim/site", ["/usr/share/nvim/site", "/usr/local/share/nvim/site"]),
        ]
        for name, cmd, editor_env, setup, more, where, defaults in editors:
            out = run_json(cmd, script, EDITOR_SCRIPT % {
                "setup": setup, "more": more, "result": json.dumps(result)},
                result, cwd=docs, env=editor_env)
            if name == "Neovim":
                # Without XDG_DATA_DIRS Neovim has both prefixes' site folders.
                out["default_rtp"] = run_json(
                    cmd, script, "call writefile([json_encode(&rtp)], %s)\nqall!\n" % json.dumps(
                        result), result, cwd=docs, env=env)
            for folder in defaults:
                if folder not in out["default_rtp"].split(","):
                    faults.append("%s: %s is not on the default runtime path %s" % (
                        name, folder, out["default_rtp"]))
            for key, path in (("compiler", "compiler/zorvet.vim"),
                              ("linter", "ale_linters/tex/zorvet.vim")):
                if not out[key] or out[key][0] != os.path.join(where, path):
                    faults.append("%s: %s found at %s" % (name, path, out[key]))
            if out["current_compiler"] != "zorvet":
                faults.append("%s: :compiler zorvet did not load the plugin" % name)
            items = [tuple(i[:3]) + ((i[3], i[4]) if i[3] else (None, None)) for i in out["items"]]
            faults += ["%s: %s" % (name, f) for f in common.compare(
                "ALE on paper.tex", items, want_items)]
            if name == "Neovim" and (out["lint_module"] != "function" or
                                     out["lint_file"][:1] != [os.path.join(
                                         where, "lua/lint/linters/zorvet.lua")]):
                faults.append("Neovim: the nvim-lint module: %s at %s" % (
                    out["lint_module"], out["lint_file"]))

        driver = os.path.join(tmp, "d.el")
        staged_lisp = stage + "/usr/share/emacs/site-lisp"
        out = run_json([emacs, "--batch", "-q", "-l", driver], driver, EMACS_DRIVER % {
            "staged": json.dumps(staged_lisp), "result": json.dumps(result)},
            result, cwd=docs, env=env)
        for folder in ("/usr/share/emacs/site-lisp", "/usr/local/share/emacs/site-lisp"):
            if folder not in out["default"]:
                faults.append("Emacs: %s is not on the default load-path" % folder)
        if out["library"] != os.path.join(staged_lisp, "zorvet.el"):
            faults.append("Emacs: zorvet loaded from %s" % out["library"])
    if faults:
        common.fail("\n".join(faults))
    print("installed editor files found by Vim, Neovim (with ALE) and Emacs")


if __name__ == "__main__":
    main()
