# Writes the info files for packages (every NAME.zorvet in DIR) into a C++
# source as a table of names and texts, sorted by name, and the general info
# file GENERAL as one text.
file(GLOB files RELATIVE "${DIR}" "${DIR}/*.zorvet")
set(names "")
foreach(file IN LISTS files)
  string(REGEX REPLACE "\\.zorvet$" "" name "${file}")
  list(APPEND names "${name}")
endforeach()
list(SORT names)
set(body "")
foreach(name IN LISTS names)
  file(READ "${DIR}/${name}.zorvet" text)
  string(APPEND body "    {\"${name}\", R\"zorvetinfo(${text})zorvetinfo\"},\n")
endforeach()
file(READ "${GENERAL}" general)
file(WRITE "${OUT}.new" "#include \"infofile/packages.hpp\"\n\nnamespace zorvet {\n\nconst char general_info_file[] = R\"zorvetinfo(${general})zorvetinfo\";\n\nconst PackageFile package_file_table[] = {\n${body}};\nconst size_t package_file_count = sizeof package_file_table / sizeof package_file_table[0];\n\n}  // namespace zorvet\n")
file(COPY_FILE "${OUT}.new" "${OUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUT}.new")
