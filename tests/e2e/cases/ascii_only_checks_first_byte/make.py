open('in.tex','wb').write(b'\xc3\xa9\n\\begin{\xc3\xa9}\\end{\xc3\xa9}\n\x7f\x01\n')
