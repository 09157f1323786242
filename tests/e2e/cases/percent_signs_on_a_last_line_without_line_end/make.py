# Two million "%" on a last line without line end: none begins a comment, and
# the first one to meet the end of the input tells it for all the others, so
# the check takes linear time.
with open("percent.tex", "wb") as f:
    f.write(b"x\n" + b"%" * (2 << 20) + b" x_1")
