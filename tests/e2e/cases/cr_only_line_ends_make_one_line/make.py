# Carriage returns alone end no line: every CR is dropped, so the file is one
# line, and its "%" meets no line feed and starts no comment.
with open("cr.tex", "wb") as f:
    f.write(b"a\rx_1\r% b^2\r$\r\rc\r\r$\r")
