#!/usr/bin/env python3
"""Runs real Vim in batch mode with the compiler plugin on its runtime path:
":compiler zorvet" and ":make" must give one quickfix entry per finding, with
file, line, text and type, for a name that needs quoting and begins with "-",
and with options passed through ":make". Neovim, when present, runs the same
script."""
import json
import os
import shutil
import sys
import tempfile

import common

VIM_SCRIPT = r"""
set nocompatible
let &runtimepath = '%(plugin)s,' . &runtimepath
let s:out = {}
for [s:key, s:file, s:args] in [['sample', 'sample.tex', ''],
      \ ['dash', '-my draft.tex', ''], ['allowed', 'sample.tex', '-a^e']]
  execute 'edit' fnameescape(s:file)
  compiler zorvet
  let s:entries = []
  execute 'silent make!' s:args
  for s:e in getqflist()
    call add(s:entries, {'file': fnamemodify(bufname(s:e.bufnr), ':p'), 'lnum': s:e.lnum,
          \ 'type': s:e.type, 'text': s:e.text, 'valid': s:e.valid})
  endfor
  let s:out[s:key] = {'makeprg': &l:makeprg, 'efm': &l:errorformat, 'entries': s:entries}
endfor
call writefile([json_encode(s:out)], '%(result)s')
qall!
"""


def expected(folder, name, findings):
    path = os.path.join(folder, name)
    return [{"file": path, "lnum": line, "type": kind, "text": text, "valid": 1}
            for line, kind, text in findings]


def main():
    binary = os.path.abspath(sys.argv[1])
    editors = [("Vim", [common.need_tool("vim", "vim"), "-u", "NONE", "-i", "NONE", "-N", "-es"])]
    if shutil.which("nvim"):
        editors.append(("Neovim", [shutil.which("nvim"), "--headless", "-u", "NONE", "-i", "NONE"]))
    else:
        print("nvim is not installed; the plugin is tried in Vim only")
    faults = []
    for name, cmd in editors:
        faults += ["%s: %s" % (name, f) for f in run_editor(binary, cmd)]
    if faults:
        common.fail("\n".join(faults))
    print("quickfix entries as expected in %s" % " and ".join(n for n, _ in editors))


def run_editor(binary, editor):
    plugin = os.path.join(common.SOURCE_DIR, "editors", "vim")
    with tempfile.TemporaryDirectory(prefix="zorvet-vim-") as tmp:
        work = os.path.realpath(os.path.join(tmp, "work"))
        os.mkdir(work)
        common.write_samples(work)
        result = os.path.join(tmp, "result.json")
        script = os.path.join(tmp, "test.vim")
        with open(script, "w") as f:
            f.write(VIM_SCRIPT % {"plugin": plugin, "result": result})
        env = dict(os.environ, PATH=common.path_with_zorvet(binary, tmp), HOME=tmp)
        r = common.run(editor + ["-S", script], cwd=work, env=env, timeout=120)
        if not os.path.exists(result):
            return ["no result (status %d):\n%s%s" % (
                r.returncode, common._text(r.stdout), common._text(r.stderr))]
        with open(result) as f:
            out = json.load(f)

    info = [{"file": os.path.join(work, ".zorvet"), "lnum": common.SAMPLE_INFO_FINDING[0],
             "type": common.SAMPLE_INFO_FINDING[1], "text": common.SAMPLE_INFO_FINDING[2],
             "valid": 1}]
    want = {
        # Info-file faults come first: they are written before the file is read.
        "sample": info + expected(work, "sample.tex", common.SAMPLE_FINDINGS),
        "dash": info + expected(work, common.DASH_NAME, common.DASH_FINDINGS),
        # -a^ drops the '^' warning: the options reach the program before the name.
        "allowed": info + expected(work, "sample.tex",
                                   [f for f in common.SAMPLE_FINDINGS if "'^'" not in f[2]]),
    }
    faults = []
    for key, entries in want.items():
        got = out[key]["entries"]
        for e in got:
            e["text"] = e["text"].rstrip()  # "bad token " ends in its line feed's blank
        if got != entries:
            faults.append("%s: makeprg %r\n  got:  %s\n  want: %s" % (
                key, out[key]["makeprg"], json.dumps(got, indent=1), json.dumps(entries, indent=1)))
    return faults


if __name__ == "__main__":
    main()
