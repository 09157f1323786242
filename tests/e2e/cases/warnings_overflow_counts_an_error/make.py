open('in.tex','wb').write(b''.join(b'x^%d\n' % i for i in range(25)))
