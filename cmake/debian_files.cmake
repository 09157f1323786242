# Run by CPack on the staged tree before it packs it (CPACK_PRE_BUILD_SCRIPTS).
# For the DEB generator: the copyright file replaces LICENSE (it holds the same
# text), and the changelog and lintian's overrides are added.
if(NOT CPACK_GENERATOR STREQUAL "DEB")
  return()
endif()
set(root "${CPACK_TEMPORARY_INSTALL_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}")
set(doc "${root}/share/doc/${CPACK_PACKAGE_NAME}")
file(REMOVE "${doc}/LICENSE")
file(COPY_FILE "${CPACK_ZORVET_DEBIAN_FILES}/copyright" "${doc}/copyright")
file(COPY_FILE "${CPACK_ZORVET_DEBIAN_FILES}/changelog.Debian" "${doc}/changelog.Debian")
execute_process(COMMAND "${CPACK_ZORVET_GZIP}" -9n -f "${doc}/changelog.Debian"
                RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "gzip of the changelog failed")
endif()
file(MAKE_DIRECTORY "${root}/share/lintian/overrides")
file(COPY_FILE "${CPACK_ZORVET_DEBIAN_FILES}/lintian-overrides"
     "${root}/share/lintian/overrides/${CPACK_PACKAGE_NAME}")
