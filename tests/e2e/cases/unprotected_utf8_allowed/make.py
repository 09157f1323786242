# Two-byte characters: a run of two outside braces warns at the line end.
lines = [
    "Größe",            # 1: warning
    "{Größe}",          # 2: inside braces
    "café",             # 3: one character
    "Größe\\\\",        # 4: cancelled by the forced line break
    "ä{x}ö",            # 5: the group neither counts nor breaks the run
    "€€ and ßß",        # 6: one warning for the line
    "Größe% comment",   # 7: warning waits for the next line end, carries line 7
    "x",
]
with open("a.tex", "wb") as f:
    f.write("\n".join(lines).encode("utf-8") + b"\n")
    f.write("last öß".encode("utf-8"))
