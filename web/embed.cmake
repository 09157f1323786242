# Writes data.js: the message table (JSON is a JavaScript expression) and the
# sample document's bytes in hexadecimal.
file(READ ${MESSAGES} messages)
file(READ ${SAMPLE} sample HEX)
get_filename_component(sample_name ${SAMPLE} NAME)
file(WRITE ${OUT} "// Made at build time from data/messages.json and examples/${sample_name}.\n"
                  "const ZORVET_MESSAGES = (${messages}).messages;\n"
                  "const ZORVET_SAMPLE = { name: \"${sample_name}\", hex: \"${sample}\" };\n")
