#!/usr/bin/env python3
"""Runs the GitHub problem matcher (.github/problem-matchers/zorvet.json) and
the VS Code matcher of the README with Node's regular expressions over the
real output (standard output and standard error) for the sample documents.
Each finding line must give exactly one problem with its file, line, severity
and message; the reports without a type word are errors, info-file faults
warnings; no other line (the empty line after a text that ends in a line feed,
the total, the program's notes) may match."""
import json
import os
import sys
import tempfile

import common
import markdown

# Applies every matcher to every line, as both tools do; a matcher's regexp is
# also tried case-insensitively, since one runner compiles it that way.
NODE = r"""
const input = JSON.parse(require('fs').readFileSync(0, 'utf8'));
const result = {};
for (const flags of ['', 'i']) {
  result[flags] = input.lines.map((line) => {
    const found = [];
    for (const m of input.matchers) {
      const p = Array.isArray(m.pattern) ? m.pattern[0] : m.pattern;
      const hit = new RegExp(p.regexp, flags).exec(line);
      if (!hit) continue;
      const severity = (p.severity && hit[p.severity]) || m.severity || 'error';
      found.push({file: hit[p.file], line: Number(hit[p.line]),
                  severity: severity.toLowerCase(), message: hit[p.message].trimEnd()});
    }
    return found;
  });
}
console.log(JSON.stringify(result));
"""

SEVERITY = {"W": "warning", "E": "error"}


def sample_output(binary, work):
    r = common.run([binary, "sample.tex", "./" + common.DASH_NAME, "nosuch.tex"], cwd=work)
    text = (r.stderr + r.stdout).decode("utf-8", "replace")
    return text.split("\n")


def expected():
    info = [{"file": ".zorvet", "line": common.SAMPLE_INFO_FINDING[0], "severity": "warning",
             "message": common.SAMPLE_INFO_FINDING[2] + " in info file"}]
    out = info * 2  # the info file is read before each input file
    for name, findings in (("sample.tex", common.SAMPLE_FINDINGS),
                           ("./" + common.DASH_NAME, common.DASH_FINDINGS)):
        out += [{"file": name, "line": line, "severity": SEVERITY[kind], "message": text}
                for line, kind, text in findings]
    return out


def vscode_matchers():
    with open(os.path.join(common.SOURCE_DIR, "README.md"), encoding="utf-8") as f:
        readme = f.read()
    for block in markdown.fenced_blocks(markdown.section(readme, "### VS Code"), "json"):
        tasks = json.loads(block)
        return tasks["tasks"][0]["problemMatcher"]
    common.fail("the README's VS Code section has no tasks.json block")


def main():
    binary = os.path.abspath(sys.argv[1])
    node = common.need_tool("node", "nodejs")
    with open(os.path.join(common.SOURCE_DIR, ".github", "problem-matchers", "zorvet.json")) as f:
        github = json.load(f)["problemMatcher"]
    with tempfile.TemporaryDirectory(prefix="zorvet-matchers-") as work:
        common.write_samples(work)
        lines = sample_output(binary, work)
    want = expected()
    faults = []
    for name, matchers in (("GitHub", github), ("VS Code", vscode_matchers())):
        r = common.check([node, "-e", NODE],
                         input=json.dumps({"lines": lines, "matchers": matchers}).encode(),
                         stdin=None)
        for flags, per_line in json.loads(r.stdout).items():
            got = []
            for line, found in zip(lines, per_line):
                if len(found) > 1:
                    faults.append("%s: %d matchers take the line %r" % (name, len(found), line))
                got += found
            if got != want:
                faults.append("%s (flags %r):\n got:  %s\n want: %s" % (
                    name, flags, json.dumps(got, indent=1), json.dumps(want, indent=1)))
    if faults:
        common.fail("\n".join(faults))
    print("GitHub and VS Code matchers: %d problems as expected" % len(want))


if __name__ == "__main__":
    main()
