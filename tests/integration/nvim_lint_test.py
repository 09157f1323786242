#!/usr/bin/env python3
"""Runs the README's nvim-lint setup in real headless Neovim (with a stand-in
for the plugin's module, which only collects the linter) and feeds its parser
the program's output for the sample read from standard input, as nvim-lint
does: one diagnostic per finding, with line, severity and message."""
import json
import os
import sys
import tempfile

import common
import markdown

# Neovim's vim.diagnostic.severity: ERROR 1, WARN 2.
SEVERITY = {"E": 1, "W": 2}

DRIVER = r"""
package.loaded['lint'] = { linters = {}, linters_by_ft = {}, try_lint = function() end }
dofile(%(snippet)s)
local lint = require('lint')
local linter = lint.linters.zorvet
local f = io.open(%(output)s, 'rb')
local found = linter.parser(f:read('*a'), 0)
f:close()
local out = { cmd = linter.cmd, stdin = linter.stdin, ft = lint.linters_by_ft.tex, found = found }
vim.fn.writefile({ vim.fn.json_encode(out) }, %(result)s)
"""


def lua_string(s):
    return json.dumps(s)  # a JSON string literal is a valid Lua string literal here


def main():
    binary = os.path.abspath(sys.argv[1])
    nvim = common.need_tool("nvim", "neovim")
    with open(os.path.join(common.SOURCE_DIR, "README.md"), encoding="utf-8") as f:
        blocks = markdown.fenced_blocks(markdown.section(f.read(), "### Neovim"), "lua")
    if not blocks:
        common.fail("the README's Neovim section has no nvim-lint block")
    with tempfile.TemporaryDirectory(prefix="zorvet-nvim-") as tmp:
        paths = {k: os.path.join(tmp, k) for k in ("snippet.lua", "output", "result", "driver.lua")}
        with open(paths["snippet.lua"], "w") as f:
            f.write(blocks[0])
        r = common.run([binary], input=common.SAMPLE_TEX, stdin=None, cwd=tmp)
        with open(paths["output"], "wb") as f:
            f.write(r.stdout)
        with open(paths["driver.lua"], "w") as f:
            f.write(DRIVER % {"snippet": lua_string(paths["snippet.lua"]),
                              "output": lua_string(paths["output"]),
                              "result": lua_string(paths["result"])})
        r = common.run([nvim, "--headless", "-u", "NONE", "-i", "NONE",
                        "-c", "luafile " + paths["driver.lua"], "-c", "qall!"],
                       cwd=tmp, env=dict(os.environ, HOME=tmp), timeout=120)
        if not os.path.exists(paths["result"]):
            common.fail("Neovim wrote no result (status %d):\n%s%s" % (
                r.returncode, common._text(r.stdout), common._text(r.stderr)))
        with open(paths["result"]) as f:
            out = json.load(f)
    got = sorted((d["lnum"] + 1, d["severity"], d["message"].rstrip()) for d in out["found"])
    want = sorted((line, SEVERITY[kind], text) for line, kind, text in common.SAMPLE_FINDINGS)
    faults = []
    if got != want:
        faults.append("diagnostics:\n got:  %s\n want: %s" % (got, want))
    if out["cmd"] != "zorvet" or out["stdin"] is not True or out["ft"] != ["zorvet"]:
        faults.append("linter settings: %s" % {k: out[k] for k in ("cmd", "stdin", "ft")})
    if faults:
        common.fail("\n".join(faults))
    print("nvim-lint parser: %d diagnostics as expected" % len(got))


if __name__ == "__main__":
    main()
