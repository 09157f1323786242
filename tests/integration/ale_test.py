#!/usr/bin/env python3
"""Runs real Vim and Neovim in batch mode with Debian's ALE (vim-ale) and the
zorvet linters on the runtime path, the user's whole setting being
g:ale_linters = {'tex': ['zorvet']}: each document of the test project gives
its typed findings at their lines, for the filetypes tex and plaintex, a name
with blanks, a leading dash and shell characters, a Latin-1 file checked from
disk (its bad token kept), a modified buffer checked from standard input, and
extra options; the checker runs in the folder of the nearest .zorvet."""
import json
import os
import sys
import tempfile

import common

ALE = "/usr/share/vim-ale/plugin/ale.vim"

VIM_SCRIPT = r"""
set nocompatible encoding=utf-8 fileencodings=ucs-bom,utf-8,latin1
filetype on
let &runtimepath = %(plugin)s . ',' . &runtimepath
let g:ale_linters = {'tex': ['zorvet']}
" Lint only when told, so that each case reads one run.
let g:ale_lint_on_enter = 0
let g:ale_lint_on_filetype_changed = 0
let g:ale_lint_on_text_changed = 'never'
let g:ale_lint_on_insert_leave = 0
let g:ale_lint_on_save = 0
packadd ale
let s:done = 0
autocmd User ALELintPost let s:done = 1

function! s:Check(file, edit, options) abort
  execute 'edit' fnameescape(a:file)
  if !empty(a:edit)
    call setline(3, a:edit)
  endif
  let g:ale_tex_zorvet_options = a:options
  let s:done = 0
  ALELint
  let l:waited = 0
  while !s:done && l:waited < 1200
    sleep 50m
    let l:waited += 1
  endwhile
  " Other tex linters that happen to be installed run too (ALE runs them all
  " for plaintex unless told otherwise): their items are left out.
  let l:items = filter(copy(ale#engine#GetLoclist(bufnr(''))), {_, e -> e.linter_name ==# 'zorvet'})
  call map(l:items,
        \ {_, e -> [e.lnum, e.type, substitute(e.text, '[^\x20-\x7e]', '?', 'g')]})
  let l:result = {'filetype': &filetype, 'done': s:done, 'items': l:items}
  bwipeout!
  return l:result
endfunction

" The plaintex linter, for a user who lets plaintex have linters of its own.
let s:out = {'plaintex': map(ale#linter#GetAll(['plaintex']), 'v:val.name')}
for [s:key, s:file, s:edit, s:options] in %(cases)s
  let s:out[s:key] = s:Check(s:file, s:edit, s:options)
endfor
call writefile([json_encode(s:out)], %(result)s)
qall!
"""


def cases():
    """(key, file, new text of line 3 or '', options, filetype, findings)."""
    info = [common.INFO_FINDING]
    return [
        ("paper", common.PAPER_NAME, "", "", "tex", info + common.PAPER_FINDINGS),
        ("odd name", common.ODD_NAME, "", "", "plaintex", info + common.SAMPLE_FINDINGS),
        ("latin1", common.LATIN1_NAME, "", "", "tex", info + common.LATIN1_FINDINGS),
        ("modified", common.PAPER_NAME, common.PAPER_EDITED_LINE, "", "tex",
         info + common.PAPER_EDITED_FINDINGS),
        ("options", common.PAPER_NAME, "", "-a_", "tex",
         info + [f for f in common.PAPER_FINDINGS if "'_'" not in f[2]]),
    ]


def main():
    binary = os.path.abspath(sys.argv[1])
    common.need_file(ALE, "vim-ale")
    editors = [("Vim", [common.need_tool("vim", "vim"), "-u", "NONE", "-i", "NONE", "-N", "-es"]),
               ("Neovim", [common.need_tool("nvim", "neovim"), "--headless", "-u", "NONE",
                           "-i", "NONE"])]
    faults = []
    for name, cmd in editors:
        faults += ["%s: %s" % (name, f) for f in run_editor(binary, cmd)]
    if faults:
        common.fail("\n".join(faults))
    print("ALE: findings as expected in Vim and Neovim")


def run_editor(binary, editor):
    plugin = os.path.join(common.SOURCE_DIR, "editors", "vim")
    with tempfile.TemporaryDirectory(prefix="zorvet-ale-") as tmp:
        tmp = os.path.realpath(tmp)
        docs = common.write_project(tmp)
        result = os.path.join(tmp, "result.json")
        script = os.path.join(tmp, "test.vim")
        vim_cases = [[key, name, edit, options] for key, name, edit, options, _, _ in cases()]
        with open(script, "w") as f:
            f.write(VIM_SCRIPT % {"plugin": json.dumps(plugin), "result": json.dumps(result),
                                  "cases": json.dumps(vim_cases)})
        env = dict(os.environ, PATH=common.path_with_zorvet(binary, tmp), HOME=tmp)
        # Started in the documents' folder: only the linter's own folder
        # choice can make the checker read project/.zorvet.
        r = common.run(editor + ["-S", script], cwd=docs, env=env, timeout=120)
        if not os.path.exists(result):
            return ["no result (status %d):\n%s%s" % (
                r.returncode, common._text(r.stdout), common._text(r.stderr))]
        with open(result) as f:
            out = json.load(f)
    faults = []
    if "zorvet" not in out.pop("plaintex"):
        faults.append("no zorvet linter for the filetype plaintex")
    for key, _, _, _, filetype, findings in cases():
        got = out[key]
        if not got["done"]:
            faults.append("%s: ALE did not finish" % key)
        if got["filetype"] != filetype:
            faults.append("%s: filetype %s, want %s" % (key, got["filetype"], filetype))
        faults += common.compare(key, [tuple(i) for i in got["items"]], findings)
    return faults


if __name__ == "__main__":
    main()
