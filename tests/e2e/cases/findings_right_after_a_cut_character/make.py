# A Latin-1 letter, a lead byte cut short, right before a token that draws a
# finding of its own.
open('in.tex', 'wb').write(b'\xe9# x\na\xe9\\LaTeX is\n')
