#!/usr/bin/env python3
"""Runs real Vim and Neovim in batch mode with Debian's ALE (vim-ale) and the
zorvet linters on the runtime path, the user's whole setting being
g:ale_linters = {'tex': ['zorvet']}: each document of the test project gives
its typed findings at their lines, for the filetypes tex and plaintex, a name
with blanks, a leading dash and shell characters, a Latin-1 file checked from
disk (its bad token kept), a modified buffer checked from standard input, and
extra options; the checker runs in the folder of the nearest .zorvet.
With zorvet-json beside zorvet each finding also has its own byte columns
(two on one line after non-ASCII text, in a file read as Latin-1 too, and
after a byte order mark) and its id as code; with zorvet alone (an older
install, its path in g:ale_tex_zorvet_executable) the same findings come
with their lines only."""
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
%(executable)s" Lint only when told, so that each case reads one run.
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
        \ {_, e -> [e.lnum, e.type, substitute(e.text, '[^\x20-\x7e]', '?', 'g'),
        \           e.col, get(e, 'end_col', -1), get(e, 'code', '')]})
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


def cases(columns):
    """(key, file, new text of line 3 or '', options, filetype, findings),
    the columns in bytes."""
    filetypes = {"odd name": "plaintex", common.COLUMNS_NAME: "plaintex",
                 common.BOM_NAME: "plaintex"}
    found = []
    for key, name, edit, options, findings in common.editor_cases(columns):
        if not columns:
            # Without columns the two '_' of one line are the same item to
            # ALE, which drops one of them on some of its paths and not on
            # others: what counts is which findings are shown.
            findings = sorted(set(findings), key=findings.index)
        found.append((key, name, edit, options, filetypes.get(key, filetypes.get(name, "tex")),
                      common.byte_columns(name, findings, edit)))
    return found


def main():
    binary = os.path.abspath(sys.argv[1])
    # Without the companions (a build without nlohmann-json) only zorvet.
    json_binary = os.path.abspath(sys.argv[2]) if len(sys.argv) > 2 else None
    common.need_file(ALE, "vim-ale")
    editors = [("Vim", [common.need_tool("vim", "vim"), "-u", "NONE", "-i", "NONE", "-N", "-es"]),
               ("Neovim", [common.need_tool("nvim", "neovim"), "--headless", "-u", "NONE",
                           "-i", "NONE"])]
    faults = []
    for name, cmd in editors:
        for label, json_program in common.program_runs(json_binary):
            faults += ["%s, %s: %s" % (name, label, f)
                       for f in run_editor(binary, json_program, cmd)]
    if faults:
        common.fail("\n".join(faults))
    print("ALE: findings as expected in Vim and Neovim, with zorvet-json and without")


def run_editor(binary, json_binary, editor):
    plugin = os.path.join(common.SOURCE_DIR, "editors", "vim")
    columns = json_binary is not None
    with tempfile.TemporaryDirectory(prefix="zorvet-ale-") as tmp:
        tmp = os.path.realpath(tmp)
        docs = common.write_project(tmp)
        result = os.path.join(tmp, "result.json")
        script = os.path.join(tmp, "test.vim")
        vim_cases = [[key, name, edit, options] for key, name, edit, options, _, _ in cases(columns)]
        path = common.path_with_zorvet(binary, tmp, json_binary)
        # zorvet by its name on PATH, with zorvet-json beside it; or an older
        # install's zorvet by its path, which has none.
        executable = "" if columns else "let g:ale_tex_zorvet_executable = %s\n" % json.dumps(
            common.older_zorvet(tmp))
        with open(script, "w") as f:
            f.write(VIM_SCRIPT % {"plugin": json.dumps(plugin), "result": json.dumps(result),
                                  "cases": json.dumps(vim_cases), "executable": executable})
        env = dict(os.environ, PATH=path, HOME=tmp)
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
    for key, _, _, _, filetype, findings in cases(columns):
        got = out[key]
        if not got["done"]:
            faults.append("%s: ALE did not finish" % key)
        if got["filetype"] != filetype:
            faults.append("%s: filetype %s, want %s" % (key, got["filetype"], filetype))
        # ALE's columns: 0 for none, the end the last byte (none for an
        # empty range).
        items = [(line, kind, text) + ((None, None) if not col else
                                       (col, end + 1 if end >= 0 else col))
                 for line, kind, text, col, end, _ in got["items"]]
        if not columns:
            items = sorted(set(items), key=items.index)
        faults += common.compare(key, items, findings)
        if key == "columns":
            faults += common.code_faults(key, [(i[0], i[1], i[2], i[5]) for i in got["items"]],
                                         columns)
    return faults


if __name__ == "__main__":
    main()
