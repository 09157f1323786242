open('in.tex','wb').write(b'a\n\\' + b'x'*300 + b'\n}\n' + b'\\begin{' + b'y'*300 + b'}\n' + b'%' + b'c'*400 + b'\n}\n')
