#!/usr/bin/env python3
"""The README's Messages tables and data/messages.json hold the same messages,
row for row and both ways: the same format, group, type, example and
explanation, in the same order, so that the table the companion programs
read cannot drift from the manual."""
import json
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "integration"))
import markdown  # noqa: E402

SOURCE_DIR = os.path.abspath(os.path.join(os.path.dirname(__file__), ".."))
TABLES = [("### Findings", "finding"), ("### The info file", "info"),
          ("### Command line and files", "command-line")]


def readme_rows(readme):
    """(group, format, type, example, explanation) of every row of the tables."""
    rows = []
    for heading, group in TABLES:
        for cells in markdown.table(markdown.section(readme, heading)):
            fmt = markdown.code_spans(cells[0])[0][0]
            if group == "finding":
                kind = cells[1].split()[0]
                kind = None if kind == "none" else kind
                example, explanation = cells[2], cells[3]
            else:
                kind, example, explanation = None, cells[1], cells[2]
            rows.append((group, fmt, kind, example, explanation))
    return rows


def main():
    with open(os.path.join(SOURCE_DIR, "README.md"), encoding="utf-8") as f:
        readme = f.read()
    with open(os.path.join(SOURCE_DIR, "data", "messages.json"), encoding="utf-8") as f:
        table = json.load(f)["messages"]
    in_readme = readme_rows(readme)
    in_data = [(m["group"], m["message"], m["type"], m["example"], m["explanation"])
               for m in table]
    faults = []
    for row in in_readme:
        if row not in in_data:
            faults.append("README row not in data/messages.json (or different there):\n  %r" % (row,))
    for row, m in zip(in_data, table):
        if row not in in_readme:
            faults.append("data/messages.json entry %s not in the README (or different there):\n  %r"
                          % (m["id"], row))
    if not faults and in_readme != in_data:
        faults.append("the README and data/messages.json list the messages in different orders")
    if faults:
        print("FAILED: " + "\n".join(faults))
        return 1
    print("README and data/messages.json agree on %d messages" % len(in_data))
    return 0


if __name__ == "__main__":
    sys.exit(main())
