open('in.tex','wb').write(b'a\r\nb\\verb+x+\\verb \\verb\r\n\\verb*|y\n%c\n  \t\\begin {x}\\end\t{y}\n\xc3\xa9\xc3z\x00q\\begin{a\x00b}\n\\' + b'w'*300 + b' \\' + b'v'*255 + b'\n')
