#!/usr/bin/env python3
"""Runs the real efm-langserver with the config.yaml of the README, as an
editor would over the language server protocol: opening the sample documents
must publish one diagnostic per finding with its line, severity and message,
also for a document whose name needs quoting and begins with "-"."""
import os
import sys
import tempfile

import common
import lsp_client
import markdown

SEVERITY = {"E": 1, "W": 2}  # the protocol's DiagnosticSeverity


def diagnostics_for(server, path, text, language):
    uri = server.open(path, text, language)
    # The server starts slowly on a loaded machine.
    diagnostics = server.diagnostics(uri, wait=60)
    if diagnostics is None:
        return None
    return sorted((d["range"]["start"]["line"] + 1, d.get("severity"), d["message"].rstrip())
                  for d in diagnostics)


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
        # Neovim says tex; eglot and VS Code say latex.
        for name, data, findings, language in (
                ("sample.tex", common.SAMPLE_TEX, common.SAMPLE_FINDINGS, "tex"),
                (common.DASH_NAME, common.DASH_TEX, common.DASH_FINDINGS, "tex"),
                ("paper.tex", common.PAPER_TEX, common.PAPER_FINDINGS, "latex")):
            # A server for each document: efm-langserver 0.0.44 now and then
            # lints the previous document again when the next one opens soon
            # after it, and never the new one.
            server = lsp_client.Client([efm, "-c", config], work, env)
            try:
                server.initialize(root=work)
                # An editor sends text, never broken UTF-8: the lone lead byte
                # arrives as U+FFFD and draws no "bad token".
                got = diagnostics_for(server, os.path.join(work, name),
                                      data.decode("utf-8", "replace"), language)
            finally:
                server.kill()
            want = sorted((line, SEVERITY[kind], text) for line, kind, text in findings
                          if text != "bad token")
            if got != want:
                faults.append("%s (%s):\n got:  %s\n want: %s" % (name, language, got, want))
    if faults:
        common.fail("\n".join(faults))
    print("efm-langserver: diagnostics as expected")


if __name__ == "__main__":
    main()
