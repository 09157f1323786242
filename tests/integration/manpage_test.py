#!/usr/bin/env python3
"""The manual page renders without a warning under groff -man -ww, carries
the project's version and release date, and documents what the program itself shows: every
option of the usage report with its text, the debugging option -!, the
keywords of the info file and the usual sections."""
import os
import re
import sys

import common

SECTIONS = ["NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS", "INFO FILE", "OUTPUT",
            "EXIT STATUS", "FILES", "EXAMPLES"]
KEYWORDS = ["blankOK", "mathenv", "skipenv", "mathpar", "skippar"]


def main():
    binary, page, version, date = sys.argv[1:5]
    groff = common.need_tool("groff", "groff-base")
    faults = []
    r = common.run([groff, "-man", "-ww", "-z", page])
    if r.returncode != 0 or r.stderr:
        faults.append("groff -man -ww -z: status %d\n%s" % (r.returncode, r.stderr.decode()))
    with open(page, encoding="utf-8") as f:
        th = f.readline()
    if not th.startswith('.TH ZORVET 1 %s "zorvet %s" ' % (date, version)):
        faults.append("the title line %r does not carry date %s and version %s" % (
            th.strip(), date, version))
    r = common.check([groff, "-man", "-Tutf8", "-rLL=2000n", "-rHY=0", "-P-cbou", page])
    text = r.stdout.decode("utf-8")
    flat = " ".join(text.split())
    for name in SECTIONS:
        if not re.search(r"^%s$" % name, text, re.M):
            faults.append("no section %s" % name)
    usage = common.run([binary, "-x"]).stderr.decode()
    options = re.findall(r"^\t(\S+)\t(.*)$", usage, re.M)
    if len(options) < 7:
        faults.append("usage report not understood:\n" + usage)
    for opt, explanation in options:
        if not re.search(r"^ +%s(?=\s)" % re.escape(opt), text, re.M):
            faults.append("option %s has no entry" % opt)
        if explanation not in flat:
            faults.append("the text %r of option %s is missing" % (explanation, opt))
    if not re.search(r"^ +-!", text, re.M):
        faults.append("the debugging option -! has no entry")
    for word in KEYWORDS:
        if not re.search(r"^ +%s " % word, text, re.M):
            faults.append("info-file keyword %s has no entry" % word)
    if faults:
        common.fail("\n".join(faults))
    print("manual page: no groff warning, version %s, %d options documented" % (
        version, len(options)))


if __name__ == "__main__":
    main()
