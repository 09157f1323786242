# 100 000 nested "{": the stack overflows at the 64th and the file goes
# silent. Inside a skipped parameter they nest by count, with no stack, and
# 100 000 "}" close them again.
with open("open.tex", "wb") as f:
    f.write(b"{" * 100000)
with open("parameter.tex", "wb") as f:
    f.write(b"\\label" + b"{" * 100000 + b"\n" + b"}" * 100000 + b" x_1\n")
