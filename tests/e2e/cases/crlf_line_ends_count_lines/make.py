open('in.tex','wb').write(b'a\r\nb\r\nx_1\r\n\\verb\r\ny\r\n')
