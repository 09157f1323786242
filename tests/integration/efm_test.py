#!/usr/bin/env python3
"""Runs the real efm-langserver with the config.yaml of the README, as an
editor would over the language server protocol: opening the sample documents
must publish one diagnostic per finding with its line, severity and message,
also for a document whose name needs quoting and begins with "-"."""
import json
import os
import select
import subprocess
import sys
import tempfile
import time
import urllib.parse

import common
import markdown

SEVERITY = {"E": 1, "W": 2}  # the protocol's DiagnosticSeverity


class Server:
    def __init__(self, cmd, cwd, env):
        self.proc = subprocess.Popen(cmd, cwd=cwd, env=env, stdin=subprocess.PIPE,
                                     stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        self.buffer = b""
        self.next_id = 1

    def send(self, method, params, request=False):
        msg = {"jsonrpc": "2.0", "method": method, "params": params}
        if request:
            msg["id"] = self.next_id
            self.next_id += 1
        body = json.dumps(msg).encode()
        self.proc.stdin.write(b"Content-Length: %d\r\n\r\n" % len(body) + body)
        self.proc.stdin.flush()

    def receive(self, deadline):
        fd = self.proc.stdout.fileno()
        while True:
            head, sep, rest = self.buffer.partition(b"\r\n\r\n")
            if sep:
                length = int([h.split(b":")[1] for h in head.split(b"\r\n")
                              if h.lower().startswith(b"content-length")][0])
                if len(rest) >= length:
                    self.buffer = rest[length:]
                    return json.loads(rest[:length])
            wait = deadline - time.time()
            if wait <= 0 or not select.select([fd], [], [], wait)[0]:
                return None
            chunk = os.read(fd, 65536)
            if not chunk:
                return None
            self.buffer += chunk

    def stop(self):
        self.proc.kill()
        self.proc.wait()


def diagnostics_for(server, path, text, language):
    uri = "file://" + urllib.parse.quote(path)
    server.send("textDocument/didOpen", {"textDocument": {
        "uri": uri, "languageId": language, "version": 1, "text": text}})
    deadline = time.time() + 120  # the server starts slowly on a loaded machine
    while True:
        msg = server.receive(deadline)
        if msg is None:
            return None
        if msg.get("method") == "textDocument/publishDiagnostics" and \
                msg["params"]["uri"] == uri:
            return sorted((d["range"]["start"]["line"] + 1, d.get("severity"),
                           d["message"].rstrip()) for d in msg["params"]["diagnostics"])


def main():
    binary = os.path.abspath(sys.argv[1])
    efm = common.need_tool("efm-langserver", "efm-langserver")
    with open(os.path.join(common.SOURCE_DIR, "README.md"), encoding="utf-8") as f:
        blocks = markdown.fenced_blocks(markdown.section(f.read(), "### Neovim"), "yaml")
    if not blocks:
        common.fail("the README's Neovim section has no efm-langserver config.yaml")
    faults = []
    with tempfile.TemporaryDirectory(prefix="zorvet-efm-") as tmp:
        work = os.path.realpath(os.path.join(tmp, "work"))
        os.mkdir(work)
        common.write_samples(work)
        os.remove(os.path.join(work, ".zorvet"))
        config = os.path.join(tmp, "config.yaml")
        with open(config, "w") as f:
            f.write(blocks[0])
        env = dict(os.environ, PATH=common.path_with_zorvet(binary, tmp), HOME=tmp)
        server = Server([efm, "-c", config], work, env)
        try:
            server.send("initialize", {"processId": os.getpid(), "capabilities": {},
                                       "rootUri": "file://" + work}, request=True)
            server.send("initialized", {})
            # Neovim says tex; eglot and VS Code say latex.
            for name, data, findings, language in (
                    ("sample.tex", common.SAMPLE_TEX, common.SAMPLE_FINDINGS, "tex"),
                    (common.DASH_NAME, common.DASH_TEX, common.DASH_FINDINGS, "tex"),
                    ("paper.tex", common.PAPER_TEX, common.PAPER_FINDINGS, "latex")):
                # An editor sends text, never broken UTF-8: the lone lead byte
                # arrives as U+FFFD and draws no "bad token".
                got = diagnostics_for(server, os.path.join(work, name),
                                      data.decode("utf-8", "replace"), language)
                want = sorted((line, SEVERITY[kind], text) for line, kind, text in findings
                              if text != "bad token")
                if got != want:
                    faults.append("%s (%s):\n got:  %s\n want: %s" % (name, language, got, want))
        finally:
            server.stop()
    if faults:
        common.fail("\n".join(faults))
    print("efm-langserver: diagnostics as expected")


if __name__ == "__main__":
    main()
