# zorvet_add_manpage(TEMPLATE): the one way a program of the project gets its
# manual page. TEMPLATE is a file NAME.SECTION.in (relative to the calling
# folder, or absolute) in which @PROJECT_VERSION@ and @ZORVET_RELEASE_DATE@
# stand for the version and the release date. The page is configured into the
# top of the build folder as NAME.SECTION (for groff and the tests), compressed
# there with gzip -9n (no name, no time stamp: the same bytes on every build)
# and installed as NAME.SECTION.gz under share/man/manSECTION, where man finds
# it and Debian's policy wants it.
include(GNUInstallDirs)
find_program(ZORVET_GZIP gzip REQUIRED)

function(zorvet_add_manpage template)
  # Windows has no man; the README is the manual there.
  if(WIN32)
    return()
  endif()
  get_filename_component(template "${template}" ABSOLUTE)
  get_filename_component(file "${template}" NAME)
  if(NOT file MATCHES "^(.+)\\.([1-9])\\.in$")
    message(FATAL_ERROR "zorvet_add_manpage: ${file} is not named NAME.SECTION.in")
  endif()
  set(page "${CMAKE_MATCH_1}.${CMAKE_MATCH_2}")
  set(section "${CMAKE_MATCH_2}")
  configure_file("${template}" "${PROJECT_BINARY_DIR}/${page}" @ONLY)
  add_custom_command(OUTPUT "${PROJECT_BINARY_DIR}/${page}.gz"
                     COMMAND "${ZORVET_GZIP}" -9n -k -f "${page}"
                     DEPENDS "${PROJECT_BINARY_DIR}/${page}"
                     WORKING_DIRECTORY "${PROJECT_BINARY_DIR}"
                     COMMENT "Compressing the manual page ${page}"
                     VERBATIM)
  add_custom_target("manpage.${page}" ALL DEPENDS "${PROJECT_BINARY_DIR}/${page}.gz")
  install(FILES "${PROJECT_BINARY_DIR}/${page}.gz"
          DESTINATION "${CMAKE_INSTALL_MANDIR}/man${section}")
endfunction()
