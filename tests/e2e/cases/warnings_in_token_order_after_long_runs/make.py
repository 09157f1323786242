# Long runs of plain text between findings whose order comes from token numbers:
# the command-blank warning is made at the blank but carries the earlier command.
words = "lorem ipsum dolor sit amet " * 400
with open("in.tex", "w") as f:
    f.write("\\LaTeX " + words + "x^2 " + words + "ab{c}\n")
    f.write(words + "\\protect " + words + "y_1\n")
