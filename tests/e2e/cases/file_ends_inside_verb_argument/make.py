# The input ends inside a \verb argument: nothing is reported for it, and the
# next file is scanned from the normal condition (its "+" closes nothing).
with open("verb.tex", "wb") as f:
    f.write(b"x_1 \\verb+never closed $ { x^2")
with open("next.tex", "wb") as f:
    f.write(b"+ y^2\n")
