# 127 records fill the table; the comment line after them still counts, and
# the empty line after that is refused with the number of the line before it.
names = [b"\\cmd" + bytes([97 + i // 26, 97 + i % 26]) for i in range(127)]
lines = [b"skippar " + name + b" 1" for name in names]
lines += [b"% a comment after the last record", b"", b"bad", b"skippar \\late 1"]
with open(".zorvet", "wb") as f:
    f.write(b"\n".join(lines) + b"\n")
