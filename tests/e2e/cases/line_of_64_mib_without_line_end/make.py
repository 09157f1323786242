# Lines of 64 MiB with no line end. A "%" whose line has no line end starts
# no comment: the whole line is scanned again as text, up to the "_" at its
# end. An environment name cut off by the end of the input is one overly
# long token.
size = 64 << 20
with open("percent.tex", "wb") as f:
    f.write(b"%" + b"ab " * (size // 3) + b"x_1")
with open("name.tex", "wb") as f:
    f.write(b"\\begin{" + b"a" * size)
