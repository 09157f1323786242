open('a.tex','wb').write(b'\x01\n' * 34)
open('b.tex','wb').write(b'x\n\x02\n\x03\n')
