# Writes the list of known commands into a C++ source as one string.
file(READ ${IN} text)
file(WRITE ${OUT} "namespace zorvet {\nextern const char known_commands_txt[];\nconst char known_commands_txt[] = R\"zorvettxt(${text})zorvettxt\";\n}\n")
