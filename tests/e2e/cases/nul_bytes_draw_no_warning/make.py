open('in.tex','wb').write(b'a\x00b\x00\n')
