# A "%" on the last line, which has no line end, starts no comment: the rest
# of the line is scanned as text.
with open("comment.tex", "wb") as f:
    f.write(b"x\n% a_b {")
