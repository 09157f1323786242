# Writes the message table into a C++ source as one string.
file(READ ${IN} text)
file(WRITE ${OUT} "namespace zorvet {\nextern const char messages_json[];\nconst char messages_json[] = R\"zorvetjson(${text})zorvetjson\";\n}\n")
