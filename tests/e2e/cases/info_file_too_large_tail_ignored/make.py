# An info file longer than 9999 characters: the line that crosses the cut is
# taken up cut short, and nothing after the cut is read.
pad = b"bad1\n"                                      # line 1
pad += (b"%" + b"c" * 98 + b"\n") * 99               # lines 2 to 100
pad += b"%" + b"x" * (9980 - len(pad) - 2) + b"\n"   # line 101
pad += b"skippar \\kept 1\n"                         # line 102
assert len(pad) == 9996
text = pad + b"abcdefgh \\x\n" + b"bad2\nskippar \\late 1\n" + b"%" * 5000 + b"\n"
with open(".zorvet", "wb") as f:
    f.write(text)
