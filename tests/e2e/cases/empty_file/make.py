# A file of no bytes at all.
open("empty.tex", "wb").close()
