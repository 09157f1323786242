#!/usr/bin/env python3
"""Runs real Neovim, headless, with zorvet-lsp started by the README's setup
(vim.lsp.start_client from a FileType autocommand):
a faulty document gets its diagnostics with the right lines and severities,
a .zorvet one folder up is honoured, a change of the buffer updates them,
the blankOK quick fix makes its warning go, a fix while .zorvet is open
changes the buffer through workspace/applyEdit and leaves the file alone,
the fixes that edit the document, made by Neovim, leave no finding on the line,
hover explains a finding, a .zorvet buffer is attached and saving it checks the
document again, a Latin-1 file keeps its "bad token" finding, two "_" on one
line are each at their own place, and the broken
chapter of a book, never opened, has its diagnostics once the main file is. Without
zorvet-lsp on PATH the setup starts nothing and raises no error."""
import json
import os
import subprocess
import sys
import tempfile

import common
import markdown

LUA = r"""
local snippet, root, result = %(snippet)s, %(root)s, %(result)s
local out = {}
local function diags(buf)
  local list = {}
  for _, d in ipairs(vim.diagnostic.get(buf)) do
    table.insert(list, {d.lnum, d.severity, d.message})
  end
  table.sort(list, function(a, b) return a[1] < b[1] or (a[1] == b[1] and a[3] < b[3]) end)
  return list
end
local function wait_diags(buf, test)
  vim.wait(60000, function() return test(diags(buf)) end, 50)
  return diags(buf)
end
local function has(list, text)
  for _, d in ipairs(list) do
    if d[3]:find(text, 1, true) then return true end
  end
  return false
end

local ok, err = pcall(function()
vim.cmd('filetype on')
dofile(snippet)
vim.cmd('edit ' .. vim.fn.fnameescape(root .. '/sub/faulty.tex'))
local buf = vim.api.nvim_get_current_buf()
out.filetype = vim.bo.filetype
out.opened = wait_diags(buf, function(l) return #l > 0 end)
-- Clients are listed once initialized.
local id
for _, c in pairs(vim.lsp.get_active_clients()) do
  if c.name == 'zorvet' then id = c.id end
end

-- Remove the brace: the error goes, the warnings stay.
vim.api.nvim_buf_set_lines(buf, 1, 2, false, {'ok'})
out.changed = wait_diags(buf, function(l) return not has(l, 'unmatched') end)

local client = vim.lsp.get_client_by_id(id)
local hover = client.request_sync('textDocument/hover', {
  textDocument = {uri = vim.uri_from_bufnr(buf)}, position = {line = 0, character = 1}}, 60000, buf)
out.hover = hover and hover.result and hover.result.contents.value or vim.NIL

-- The quick fix for the blank after \LaTeX.
local params = {textDocument = {uri = vim.uri_from_bufnr(buf)},
                range = {start = {line = 0, character = 0}, ['end'] = {line = 0, character = 0}},
                context = {diagnostics = vim.lsp.diagnostic.get_line_diagnostics(buf, 0)}}
local answer = client.request_sync('textDocument/codeAction', params, 60000, buf)
out.actions = {}
for _, action in ipairs(answer and answer.result or {}) do
  table.insert(out.actions, action.title)
  if action.command and action.command.arguments[1].key == 'blankOK' then
    client.request_sync('workspace/executeCommand', action.command, 60000, buf)
  end
end
out.fixed = wait_diags(buf, function(l) return not has(l, 'followed by blank') end)

-- With .zorvet open, a fix goes into its buffer, not behind it onto the disk.
vim.cmd('split ' .. vim.fn.fnameescape(root .. '/.zorvet'))
local info = vim.api.nvim_get_current_buf()
out.info_attached = vim.lsp.buf_is_attached(info, id)
local answer = client.request_sync('workspace/executeCommand', {
  command = 'zorvet.addInfoRecord',
  arguments = {{uri = vim.uri_from_bufnr(buf), key = 'blankOK', name = '\\bar'}}}, 60000, buf)
out.command = answer and (answer.err and answer.err.message or 'done') or vim.NIL
vim.wait(60000, function() return #vim.api.nvim_buf_get_lines(info, 0, -1, false) >= 3 end, 50)
out.info_buffer = vim.api.nvim_buf_get_lines(info, 0, -1, false)
out.info_modified = vim.bo[info].modified
out.info_disk = vim.fn.readfile(root .. '/.zorvet')

-- Saved without the record for \LaTeX: the document is checked again.
vim.api.nvim_buf_set_lines(info, 0, -1, false, {'blankOK \\foo'})
vim.cmd('write')
out.info_saved = wait_diags(buf, function(l) return has(l, 'followed by blank') end)

-- The fixes that edit the document, made by Neovim itself: the formula
-- around "x^2" in $...$, then {} after \LaTeX.
for _, title in ipairs({'Write $x^2$', 'Write \\LaTeX{}'}) do
  local answer = client.request_sync('textDocument/codeAction', params, 60000, buf)
  for _, action in ipairs(answer and answer.result or {}) do
    if action.title == title and action.edit then
      vim.lsp.util.apply_workspace_edit(action.edit, client.offset_encoding)
    end
  end
  local changed = vim.api.nvim_buf_get_lines(buf, 0, 1, false)[1]
  wait_diags(buf, function(l) return vim.api.nvim_buf_get_lines(buf, 0, 1, false)[1] ~= changed
                                     or #l < 2 end)
  vim.wait(60000, function() return #diags(buf) == (title == 'Write $x^2$' and 1 or 0) end, 50)
end
out.edited = diags(buf)
out.edited_line = vim.api.nvim_buf_get_lines(buf, 0, 1, false)[1]

vim.cmd('edit ++enc=latin1 ' .. vim.fn.fnameescape(root .. '/latin1.tex'))
local latin = vim.api.nvim_get_current_buf()
out.latin1 = wait_diags(latin, function(l) return #l > 0 end)
out.latin1_line = vim.api.nvim_buf_get_lines(latin, 0, 1, false)[1]

-- Two "_" on one line, after a character of two bytes: each at its own
-- place, in Neovim's byte columns.
vim.cmd('edit ' .. vim.fn.fnameescape(root .. '/twice.tex'))
local twice = vim.api.nvim_get_current_buf()
vim.wait(60000, function() return #vim.diagnostic.get(twice) == 2 end, 50)
out.twice = {}
for _, d in ipairs(vim.diagnostic.get(twice)) do
  table.insert(out.twice, {d.lnum, d.col, d.end_lnum, d.end_col})
end
table.sort(out.twice, function(a, b) return a[2] < b[2] end)

-- A book whose chapters are not opened: their diagnostics go to buffers
-- that Neovim makes for them without loading them.
vim.cmd('edit ' .. vim.fn.fnameescape(root .. '/book/main.tex'))
local chapter = root .. '/book/chapters/bad.tex'
vim.wait(60000, function()
  local b = vim.fn.bufnr(chapter)
  return b > 0 and #diags(b) > 0
end, 50)
local chapter_buf = vim.fn.bufnr(chapter)
out.chapter = chapter_buf > 0 and diags(chapter_buf) or {}
out.chapter_loaded = chapter_buf > 0 and vim.api.nvim_buf_is_loaded(chapter_buf)
vim.lsp.stop_client(id)
vim.wait(2000, function() return vim.lsp.get_client_by_id(id) == nil end, 50)
end)
if not ok then out.error = tostring(err) end
vim.fn.writefile({vim.fn.json_encode(out)}, result)
vim.cmd('qall!')
"""

# The setup where zorvet-lsp is not on PATH: errors of the autocommands are
# caught and kept.
NO_SERVER = r"""
local snippet, root, result = %(snippet)s, %(root)s, %(result)s
local out = {errors = {}}
vim.cmd('filetype on')
dofile(snippet)
for _, name in ipairs({'/sub/faulty.tex', '/.zorvet'}) do
  local ok, err = pcall(vim.cmd, 'edit ' .. vim.fn.fnameescape(root .. name))
  if not ok then table.insert(out.errors, tostring(err)) end
end
out.errmsg = vim.v.errmsg
out.clients = #vim.lsp.get_active_clients()
vim.fn.writefile({vim.fn.json_encode(out)}, result)
vim.cmd('qall!')
"""


def lua_string(s):
    return json.dumps(s)  # a JSON string is a Lua string with the same escapes here


def main():
    server, binary = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    nvim = common.need_tool("nvim", "neovim")
    with open(os.path.join(common.SOURCE_DIR, "README.md"), encoding="utf-8") as f:
        blocks = markdown.fenced_blocks(markdown.section(f.read(), "### Neovim without plugins"),
                                        "lua")
    if not blocks:
        common.fail("the README's section Neovim without plugins has no lua block")
    with tempfile.TemporaryDirectory(prefix="zorvet-nvim-lsp-") as tmp:
        root = os.path.realpath(os.path.join(tmp, "work"))
        os.makedirs(os.path.join(root, "sub"))
        with open(os.path.join(root, ".zorvet"), "wb") as f:
            f.write(b"blankOK \\foo\n")
        with open(os.path.join(root, "sub", "faulty.tex"), "wb") as f:
            f.write(b"x^2 \\foo bar \\LaTeX is\n{\n")
        with open(os.path.join(root, "latin1.tex"), "wb") as f:
            f.write(b"caf\xe9\n")
        with open(os.path.join(root, "twice.tex"), "wb") as f:
            f.write("\u00e9 a_b c_d\n".encode("utf-8"))
        os.makedirs(os.path.join(root, "book", "chapters"))
        for name, text in [("main.tex", b"\\documentclass{book}\n\\begin{document}\n"
                                        b"\\input{chapters/good}\n\\include{chapters/bad}\n"
                                        b"\\end{document}\n"),
                           ("chapters/good.tex", b"A good chapter.\n"),
                           ("chapters/bad.tex", b"A bad\n{chapter.\n")]:
            with open(os.path.join(root, "book", name), "wb") as f:
                f.write(text)
        result = os.path.join(tmp, "result.json")
        script, snippet = os.path.join(tmp, "test.lua"), os.path.join(tmp, "init.lua")
        with open(snippet, "w") as f:
            f.write(blocks[0])
        with open(script, "w") as f:
            f.write(LUA % {"snippet": lua_string(snippet), "root": lua_string(root),
                           "result": lua_string(result)})
        path = common.path_with_zorvet(binary, tmp)
        os.symlink(server, os.path.join(tmp, "bin", "zorvet-lsp"))
        env = dict(os.environ, PATH=path, HOME=tmp,
                   XDG_CONFIG_HOME=tmp, XDG_DATA_HOME=tmp, XDG_STATE_HOME=tmp)
        r = common.run([nvim, "--headless", "-u", "NONE", "-i", "NONE", "-n",
                        "-c", "luafile " + script], cwd=root, env=env, timeout=400)
        if not os.path.exists(result):
            common.fail("Neovim wrote no result (status %d):\n%s%s" % (
                r.returncode, common._text(r.stdout), common._text(r.stderr)))
        with open(result) as f:
            out = json.load(f)
        with open(os.path.join(root, ".zorvet"), "rb") as f:
            info = f.read()
        no_server_result = os.path.join(tmp, "no_server.json")
        with open(script, "w") as f:
            f.write(NO_SERVER % {"snippet": lua_string(snippet), "root": lua_string(root),
                                 "result": lua_string(no_server_result)})
        env["PATH"] = common.path_with_zorvet(binary, os.path.join(tmp, "without"))
        no_server = "no result"
        try:
            # An error in an autocommand leaves Neovim waiting at a prompt.
            r = common.run([nvim, "--headless", "-u", "NONE", "-i", "NONE", "-n",
                            "-c", "luafile " + script], cwd=root, env=env, timeout=120)
        except subprocess.TimeoutExpired as e:
            r, no_server = e, "no end within 120 s"
        if os.path.exists(no_server_result):
            with open(no_server_result) as f:
                no_server = json.load(f)

    if "error" in out:
        common.fail("Neovim: " + out["error"])
    faults = []
    warn, err = 2, 1  # vim.diagnostic.severity
    want_opened = [[0, warn, "'^' outside math mode"], [0, warn, "command \\LaTeX followed by blank"],
                   [1, err, "unmatched {"]]
    checks = [
        ("opened (the .zorvet one folder up allows \\foo)", out["opened"], want_opened),
        ("changed", out["changed"], want_opened[:2]),
        ("after the quick fix", out["fixed"], want_opened[:1]),
        ("Latin-1 file", [d[:2] for d in out["latin1"]], [[0, warn]]),
        ("the columns of two '_' on one line", out["twice"], [[0, 4, 0, 5], [0, 8, 0, 9]]),
        ("the broken chapter of a book, not opened", out["chapter"], [[1, err, "unmatched {"]]),
        ("the broken chapter was loaded", out["chapter_loaded"], False),
    ]
    for what, got, want in checks:
        if got != want:
            faults.append("%s:\n  got:  %s\n  want: %s" % (what, got, want))
    if not out["latin1"] or not out["latin1"][0][2].startswith("bad token"):
        faults.append("the Latin-1 file has no bad token: %s" % out["latin1"])
    if out["latin1_line"] != "caf\u00e9":
        faults.append("Neovim did not read the file as Latin-1: %r" % out["latin1_line"])
    # Without LaTeX commands in it Neovim takes the file for plain TeX: the
    # name ending in .tex makes it checked all the same.
    if out["filetype"] not in ("tex", "plaintex"):
        faults.append("the filetype is %r" % out["filetype"])
    if "$...$" not in (out["hover"] or ""):
        faults.append("hover: %r" % out["hover"])
    if out["info_disk"] != ["blankOK \\foo", "blankOK \\LaTeX"]:
        faults.append("the info file after the quick fix: %r (actions %s)" % (out["info_disk"],
                                                                               out["actions"]))
    if out["edited"] != [] or out["edited_line"] != "$x^2$ \\foo bar \\LaTeX{} is":
        faults.append("the fixes that edit the document: the line %r, its diagnostics %r" % (
            out["edited_line"], out["edited"]))
    if not out["info_attached"]:
        faults.append("the client was not attached to the .zorvet buffer")
    if info != b"blankOK \\foo\n" or not any("followed by blank" in d[2]
                                             for d in out["info_saved"]):
        faults.append("saving .zorvet: the file %r, the document's diagnostics %r" % (
            info, out["info_saved"]))
    if no_server != {"errors": [], "errmsg": "", "clients": 0}:
        faults.append("without zorvet-lsp on PATH: %r %s" % (no_server,
                                                             common._text(r.stderr or b"")))
    if (out["info_buffer"] != ["blankOK \\foo", "blankOK \\LaTeX", "blankOK \\bar"] or
            not out["info_modified"] or out["command"] != "done"):
        faults.append("the fix with .zorvet open: buffer %r, modified %r, command %r" % (
            out["info_buffer"], out["info_modified"], out["command"]))
    if faults:
        common.fail("\n".join(faults))
    print("Neovim: live diagnostics, hover and the quick fix as expected")


if __name__ == "__main__":
    main()
