#!/usr/bin/env python3
"""Loads the nvim-lint module lua/lint/linters/zorvet.lua standalone in real
headless Neovim (nvim-lint itself is not in Debian and needs a newer Neovim),
with the README's setup and a stand-in for the plugin that looks linters up
as nvim-lint does. For each document of the test project the linter
definition is run as nvim-lint runs it (command, arguments, the file name
appended unless the buffer goes on standard input, working folder, both
streams) and its parser reads the real output: typed findings at their
lines, a Latin-1 file checked from disk (its bad token kept), a modified
buffer from standard input, a name that needs quoting, and extra options,
as Neovim's diagnostics keep them once set. With zorvet-json beside zorvet
each diagnostic also has its own byte columns (two on one line after
non-ASCII text, in a file read as Latin-1 too, and after a byte order mark)
and its id as code; with zorvet alone (an older install, its path in
vim.g.zorvet_executable) the same findings come with their lines only."""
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
vim.g.zorvet_executable = %(executable)s

-- What nvim-lint does with a linter: call it when it is a function, start
-- cmd with args (and the buffer's name unless stdin) in cwd, send the
-- buffer's lines when stdin, and hand the output to the parser.
local ran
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
  ran = linter.cmd
  local job = vim.fn.jobstart(vim.list_extend({ linter.cmd }, args), {
    cwd = linter.cwd, stdout_buffered = true, stderr_buffered = true,
    on_stdout = keep, on_stderr = keep })
  if linter.stdin then
    -- Each line with its line feed, as nvim-lint writes them.
    for _, line in ipairs(vim.api.nvim_buf_get_lines(bufnr, 0, -1, true)) do
      vim.fn.chansend(job, line .. '\n')
    end
  end
  vim.fn.chanclose(job, 'stdin')
  vim.fn.jobwait({ job }, 60000)
  assert(linter.stream == 'both' and linter.ignore_exitcode, 'streams or exit code')
  return linter.parser(table.concat(output, '\n'), bufnr, linter.cwd)
end

local out = { ft = lint.linters_by_ft, cases = {} }
local namespace = vim.api.nvim_create_namespace('zorvet')
for _, case in ipairs(vim.fn.json_decode(%(cases)s)) do
  vim.cmd('edit ' .. vim.fn.fnameescape(case[2]))
  if case[3] ~= '' then
    vim.fn.setline(3, case[3])
  end
  vim.g.zorvet_options = case[4] ~= '' and { case[4] } or nil
  local found = {}
  -- As nvim-lint hands them on: Neovim's diagnostics keep them, shown.
  local bufnr = vim.api.nvim_get_current_buf()
  vim.diagnostic.set(namespace, bufnr, lint_buffer(bufnr))
  for _, d in ipairs(vim.diagnostic.get(bufnr, { namespace = namespace })) do
    table.insert(found, { d.lnum + 1, d.severity, (d.message:gsub('[^\32-\126]', '?')),
      d.col, d.end_col, d.code or '' })
  end
  out.cases[case[1]] = found
  vim.cmd('bwipeout!')
end
out.cmd = ran
vim.fn.writefile({ vim.fn.json_encode(out) }, %(result)s)
"""


def main():
    binary = os.path.abspath(sys.argv[1])
    # Without the companions (a build without nlohmann-json) only zorvet.
    json_binary = os.path.abspath(sys.argv[2]) if len(sys.argv) > 2 else None
    nvim = common.need_tool("nvim", "neovim")
    with open(os.path.join(common.SOURCE_DIR, "README.md"), encoding="utf-8") as f:
        blocks = markdown.fenced_blocks(markdown.section(f.read(), "### Neovim"), "lua")
    if not blocks:
        common.fail("the README's Neovim section has no nvim-lint block")
    faults = []
    for label, json_program in common.program_runs(json_binary):
        faults += ["%s: %s" % (label, f) for f in run(nvim, blocks[0], binary, json_program)]
    if faults:
        common.fail("\n".join(faults))
    print("nvim-lint module: diagnostics as expected, with zorvet-json and without")


def run(nvim, block, binary, json_binary):
    columns = json_binary is not None
    cases = common.editor_cases(columns)
    with tempfile.TemporaryDirectory(prefix="zorvet-nvim-") as tmp:
        tmp = os.path.realpath(tmp)
        docs = common.write_project(tmp)
        snippet, driver, result = (os.path.join(tmp, n) for n in ("s.lua", "d.lua", "r.json"))
        with open(snippet, "w") as f:
            f.write(block)
        env = dict(os.environ, PATH=common.path_with_zorvet(binary, tmp, json_binary), HOME=tmp)
        # zorvet by its name, with zorvet-json beside it on PATH; or an older
        # install's zorvet by its path, which has none.
        executable = common.older_zorvet(tmp) if not columns else None
        with open(driver, "w") as f:
            f.write(DRIVER % {
                "plugin": json.dumps(os.path.join(common.SOURCE_DIR, "editors", "vim")),
                "snippet": json.dumps(snippet), "result": json.dumps(result),
                "executable": json.dumps(executable) if executable else "nil",
                "cases": json.dumps(json.dumps([c[:4] for c in cases]))})
        r = common.run([nvim, "--headless", "-u", "NONE", "-i", "NONE",
                        "-c", "luafile " + driver, "-c", "qall!"],
                       cwd=docs, env=env, timeout=120)
        if not os.path.exists(result):
            return ["Neovim wrote no result (status %d):\n%s%s" % (
                r.returncode, common._text(r.stdout), common._text(r.stderr))]
        with open(result) as f:
            out = json.load(f)
    faults = []
    if out["ft"] != {"tex": ["zorvet"], "plaintex": ["zorvet"]}:
        faults.append("linters_by_ft: %s" % out["ft"])
    want_cmd = "zorvet-json" if columns else executable
    if out["cmd"] != want_cmd:
        faults.append("ran %s, want %s" % (out["cmd"], want_cmd))
    for key, name, edit, _, findings in cases:
        # Neovim's columns count bytes from 0, the end excluded; a finding
        # without columns spans 0 to 0.
        got = [(line, TYPE.get(level, level), text) +
               ((col + 1, end + 1) if (col, end) != (0, 0) else (None, None))
               for line, level, text, col, end, _ in out["cases"][key]]
        faults += common.compare(key, got, common.byte_columns(name, findings, edit))
        if key == "columns":
            faults += common.code_faults(key, [(d[0], TYPE.get(d[1]), d[2], d[5])
                                               for d in out["cases"][key]], columns)
    return faults


if __name__ == "__main__":
    main()
