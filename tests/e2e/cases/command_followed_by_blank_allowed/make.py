# A tab after a command counts as a blank; a byte from 0x80 does not.
with open("a.tex", "wb") as f:
    f.write(b"\\LaTeX is \\LaTeX{} is\n")
    f.write(b"\\item x \\label{x} y $\\alpha x$\n")
    f.write(b"\\foo% comment\n")
    f.write(b"\\foo\\bar x\n")
    f.write(b"\\foo\tx \\baz\xc3\xa4\n")
    f.write(b"\\qux\n")
