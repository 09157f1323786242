#!/usr/bin/env python3
"""Loads the nvim-lint module lua/lint/linters/zorvet.lua standalone in real
headless Neovim (nvim-lint itself is not in Debian and needs a newer Neovim),
with the README's setup and a stand-in for the plugin that looks linters up
as nvim-lint does. For each document of the test project the linter
definition is run as nvim-lint runs it (command, arguments, the file name
appended unless the buffer goes on standard input, working folder, both
streams) and its parser reads the real output: typed findings at their
lines, a Latin-1 file checked from disk (its bad token kept), a modified
buffer from standard input, a name that needs quoting, and extra options."""
import json
import os
import sys
import tempfile

import common
import markdown

# Neovim's vim.diagnostic.severity: ERROR 1, WARN 2.
TYPE = {1: "E", 2: "W"}

DRIVER = r"""
local lint = { linters_by_ft = {}, try_lint = function() end }
lint.linters = setmetatable({}, { __index = function(_, name)
  return require('lint.linters.' .. name)
end })
package.loaded['lint'] = lint
vim.opt.runtimepath:prepend(%(plugin)s)
vim.o.fileencodings = 'ucs-bom,utf-8,latin1'
vim.cmd('filetype on')
dofile(%(snippet)s)

-- What nvim-lint does with a linter: call it when it is a function, start
-- cmd with args (and the buffer's name unless stdin) in cwd, send the
-- buffer's lines when stdin, and hand the output to the parser.
local function lint_buffer(bufnr)
  local linter = lint.linters.zorvet
  if type(linter) == 'function' then
    linter = linter()
  end
  local args = vim.deepcopy(linter.args or {})
  if not linter.stdin and linter.append_fname ~= false then
    table.insert(args, vim.api.nvim_buf_get_name(bufnr))
  end
  local output = {}
  local function keep(_, data)
    table.insert(output, table.concat(data, '\n'))
  end
  local job = vim.fn.jobstart(vim.list_extend({ linter.cmd }, args), {
    cwd = linter.cwd, stdout_buffered = true, stderr_buffered = true,
    on_stdout = keep, on_stderr = keep })
  if linter.stdin then
    vim.fn.chansend(job, vim.api.nvim_buf_get_lines(bufnr, 0, -1, true))
  end
  vim.fn.chanclose(job, 'stdin')
  vim.fn.jobwait({ job }, 60000)
  assert(linter.stream == 'both' and linter.ignore_exitcode, 'streams or exit code')
  return linter.parser(table.concat(output, '\n'), bufnr, linter.cwd)
end

local out = { ft = lint.linters_by_ft, cases = {} }
for _, case in ipairs(vim.fn.json_decode(%(cases)s)) do
  vim.cmd('edit ' .. vim.fn.fnameescape(case[2]))
  if case[3] ~= '' then
    vim.fn.setline(3, case[3])
  end
  vim.g.zorvet_options = case[4] ~= '' and { case[4] } or nil
  local found = {}
  for _, d in ipairs(lint_buffer(vim.api.nvim_get_current_buf())) do
    table.insert(found, { d.lnum + 1, d.severity, (d.message:gsub('[^\32-\126]', '?')) })
  end
  out.cases[case[1]] = found
  vim.cmd('bwipeout!')
end
vim.fn.writefile({ vim.fn.json_encode(out) }, %(result)s)
"""


def cases():
    return common.editor_cases()


def main():
    binary = os.path.abspath(sys.argv[1])
    nvim = common.need_tool("nvim", "neovim")
    with open(os.path.join(common.SOURCE_DIR, "README.md"), encoding="utf-8") as f:
        blocks = markdown.fenced_blocks(markdown.section(f.read(), "### Neovim"), "lua")
    if not blocks:
        common.fail("the README's Neovim section has no nvim-lint block")
    with tempfile.TemporaryDirectory(prefix="zorvet-nvim-") as tmp:
        tmp = os.path.realpath(tmp)
        docs = common.write_project(tmp)
        snippet, driver, result = (os.path.join(tmp, n) for n in ("s.lua", "d.lua", "r.json"))
        with open(snippet, "w") as f:
            f.write(blocks[0])
        with open(driver, "w") as f:
            f.write(DRIVER % {
                "plugin": json.dumps(os.path.join(common.SOURCE_DIR, "editors", "vim")),
                "snippet": json.dumps(snippet), "result": json.dumps(result),
                "cases": json.dumps(json.dumps([c[:4] for c in cases()]))})
        env = dict(os.environ, PATH=common.path_with_zorvet(binary, tmp), HOME=tmp)
        r = common.run([nvim, "--headless", "-u", "NONE", "-i", "NONE",
                        "-c", "luafile " + driver, "-c", "qall!"],
                       cwd=docs, env=env, timeout=120)
        if not os.path.exists(result):
            common.fail("Neovim wrote no result (status %d):\n%s%s" % (
                r.returncode, common._text(r.stdout), common._text(r.stderr)))
        with open(result) as f:
            out = json.load(f)
    faults = []
    if out["ft"] != {"tex": ["zorvet"], "plaintex": ["zorvet"]}:
        faults.append("linters_by_ft: %s" % out["ft"])
    for key, _, _, _, findings in cases():
        got = [(line, TYPE.get(level, level), text) for line, level, text in out["cases"][key]]
        faults += common.compare(key, got, findings)
    if faults:
        common.fail("\n".join(faults))
    print("nvim-lint module: diagnostics as expected")


if __name__ == "__main__":
    main()
