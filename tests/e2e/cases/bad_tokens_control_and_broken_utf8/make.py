open('in.tex','wb').write(b'a\x0cb\tc\n\xc3\xa9 ok\n\xe2\x82x y\n\xa9z\n')
