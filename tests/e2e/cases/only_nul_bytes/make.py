# NUL bytes are tokens whose text reads as empty: nothing to report.
with open("nul.tex", "wb") as f:
    f.write(b"\0" * 100000)
