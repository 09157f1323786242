open('in.tex','wb').write(b'\x0c\xff\xc3x\n')
