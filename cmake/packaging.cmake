# Install rules and packaging. The version everywhere (manual page, package)
# is the one given to project() in the root CMakeLists.txt.
include(GNUInstallDirs)

# The manual page carries the version, so it is made from its template here.
configure_file(${PROJECT_SOURCE_DIR}/docs/zorvet.1.in ${PROJECT_BINARY_DIR}/zorvet.1 @ONLY)

install(TARGETS zorvet RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_BINARY_DIR}/zorvet.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES ${PROJECT_SOURCE_DIR}/examples/good.tex ${PROJECT_SOURCE_DIR}/examples/faulty.tex
        DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)
# Editors. Debian's Vim has share/vim/vimfiles on its runtime path (with the
# prefix /usr), Neovim the folder nvim/site of each data folder (/usr/share,
# /usr/local/share), Emacs share/emacs/site-lisp on its load-path (both
# prefixes): there ":compiler zorvet", the ALE linters, the nvim-lint module
# and (require 'zorvet) work without further setup.
set(ZORVET_VIM_RUNTIME compiler/zorvet.vim autoload/zorvet.vim
                       ale_linters/tex/zorvet.vim ale_linters/plaintex/zorvet.vim)
foreach(file IN LISTS ZORVET_VIM_RUNTIME)
  get_filename_component(folder ${file} DIRECTORY)
  install(FILES ${PROJECT_SOURCE_DIR}/editors/vim/${file}
          DESTINATION ${CMAKE_INSTALL_DATADIR}/vim/vimfiles/${folder})
  install(FILES ${PROJECT_SOURCE_DIR}/editors/vim/${file}
          DESTINATION ${CMAKE_INSTALL_DATADIR}/nvim/site/${folder})
endforeach()
install(FILES ${PROJECT_SOURCE_DIR}/editors/vim/lua/lint/linters/zorvet.lua
        DESTINATION ${CMAKE_INSTALL_DATADIR}/nvim/site/lua/lint/linters)
install(FILES ${PROJECT_SOURCE_DIR}/editors/emacs/zorvet.el
        DESTINATION ${CMAKE_INSTALL_DATADIR}/emacs/site-lisp)
# The info file for the packages most papers load, to copy to .zorvet.
install(FILES ${PROJECT_SOURCE_DIR}/data/packages.zorvet DESTINATION ${CMAKE_INSTALL_DATADIR}/zorvet)

# Values reach CPackConfig.cmake escaped, backslashes of the description included.
set(CPACK_VERBATIM_VARIABLES ON)
set(CPACK_PACKAGE_NAME zorvet)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The zorvet project")
set(CPACK_PACKAGE_CONTACT "The zorvet project")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "checker for LaTeX source files")
set(CPACK_PACKAGE_DESCRIPTION
    "zorvet reads LaTeX source without running TeX and reports unbalanced braces,\n\
math and environments, math-only characters outside math mode, malformed\n\
\\begin, \\end, \\verb and definitions, bad characters and a few style faults,\n\
each as file:line: Warning: or Error: with the message.")
set(CPACK_RESOURCE_FILE_README ${PROJECT_SOURCE_DIR}/README.md)
set(CPACK_GENERATOR DEB TGZ)
set(CPACK_PACKAGE_CHECKSUM SHA256)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_PACKAGE_MAINTAINER "The zorvet project")
set(CPACK_DEBIAN_PACKAGE_SECTION tex)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Without dpkg-shlibdeps (dpkg-dev) name the run-time libraries by hand.
find_program(ZORVET_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(NOT ZORVET_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS OFF)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libstdc++6, libgcc-s1")
endif()

include(CPack)
