# Install rules and packaging. The version everywhere (manual pages, package,
# changelog) is the one given to project() in the root CMakeLists.txt, and the
# date is ZORVET_RELEASE_DATE beside it.
include(GNUInstallDirs)

zorvet_add_manpage(${PROJECT_SOURCE_DIR}/docs/zorvet.1.in)

install(TARGETS zorvet RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# Windows: a .zip that unpacks to one folder holding the programs, the
# README, the license, the info file for common packages and the editor
# files, laid out as in the source tree.
if(WIN32)
  install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/LICENSE
                ${PROJECT_SOURCE_DIR}/data/packages.zorvet
          DESTINATION .)
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/editors/vim ${PROJECT_SOURCE_DIR}/editors/emacs
          DESTINATION editors)
  set(CPACK_PACKAGE_NAME zorvet)
  set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
  set(CPACK_PACKAGE_VENDOR "The zorvet project")
  set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "checker for LaTeX source files")
  set(CPACK_SYSTEM_NAME win64)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_CHECKSUM SHA256)
  set(CPACK_STRIP_FILES ON)
  include(CPack)
  return()
endif()
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/LICENSE
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
# Every example document with the output it gives.
install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)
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
# The records for each package, which zorvet-infofile puts together.
install(DIRECTORY ${PROJECT_SOURCE_DIR}/data/packages/ DESTINATION ${CMAKE_INSTALL_DATADIR}/zorvet/packages)

# The maintainer is the project, not a person; distributors may set their own.
set(ZORVET_MAINTAINER "The zorvet project <zorvet@example.org>"
    CACHE STRING "Maintainer of the Debian package: a name and an e-mail address")

# Values reach CPackConfig.cmake escaped, backslashes of the description included.
set(CPACK_VERBATIM_VARIABLES ON)
set(CPACK_PACKAGE_NAME zorvet)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The zorvet project")
set(CPACK_PACKAGE_CONTACT "${ZORVET_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "checker for LaTeX source files")
set(CPACK_PACKAGE_DESCRIPTION
    "zorvet reads LaTeX source without running TeX and reports unbalanced braces,\n\
math and environments, math-only characters outside math mode, malformed\n\
\\begin, \\end, \\verb and definitions, bad characters and a few style faults,\n\
each as file:line: Warning: or Error: with the message.")
set(CPACK_RESOURCE_FILE_README ${PROJECT_SOURCE_DIR}/README.md)
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_GENERATOR DEB TGZ)
set(CPACK_PACKAGE_CHECKSUM SHA256)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${ZORVET_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION tex)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The first Debian revision of the upstream version: a package with its own
# changelog.Debian.gz, as lintian expects of a package that is not native.
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Without dpkg-shlibdeps (dpkg-dev) name the run-time libraries by hand.
find_program(ZORVET_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(NOT ZORVET_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS OFF)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libstdc++6, libgcc-s1")
endif()
# Files with 0644 and folders with 0755 whatever the umask of the build.
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# The Debian files: the machine-readable copyright (the license text from
# LICENSE), the changelog entry of this version dated with the release day,
# and lintian's overrides. cmake/debian_files.cmake puts them into the staged
# tree of the DEB generator only.
file(READ ${PROJECT_SOURCE_DIR}/LICENSE zorvet_license)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/LICENSE)
string(REGEX REPLACE "\n+$" "" zorvet_license "${zorvet_license}")
string(REGEX REPLACE "\n\n" "\n.\n" zorvet_license "${zorvet_license}")
string(REGEX REPLACE "\n" "\n " zorvet_license "${zorvet_license}")
string(REGEX MATCH "Copyright \\(c\\) ([^\n]+)" zorvet_copyright "${zorvet_license}")
set(zorvet_copyright "${CMAKE_MATCH_1}")
set(zorvet_debian ${PROJECT_BINARY_DIR}/debian)
file(WRITE ${zorvet_debian}/copyright "\
Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: zorvet
Upstream-Contact: ${ZORVET_MAINTAINER}

Files: *
Copyright: ${zorvet_copyright}
License: Expat

License: Expat
 ${zorvet_license}
")

# The release day as the changelog's RFC 5322 date: days since 1970 by the
# civil-calendar formula, then string(TIMESTAMP) through SOURCE_DATE_EPOCH.
if(NOT ZORVET_RELEASE_DATE MATCHES "^([0-9][0-9][0-9][0-9])-([0-9][0-9])-([0-9][0-9])$")
  message(FATAL_ERROR "ZORVET_RELEASE_DATE ${ZORVET_RELEASE_DATE} is not YYYY-MM-DD")
endif()
set(zorvet_year ${CMAKE_MATCH_1})
math(EXPR zorvet_month "1${CMAKE_MATCH_2} - 100")
math(EXPR zorvet_day "1${CMAKE_MATCH_3} - 100")
if(zorvet_month LESS_EQUAL 2)
  math(EXPR zorvet_year "${zorvet_year} - 1")
endif()
math(EXPR zorvet_m "(${zorvet_month} + 9) % 12")
math(EXPR zorvet_yoe "${zorvet_year} % 400")
math(EXPR zorvet_days "(${zorvet_year} / 400) * 146097 + ${zorvet_yoe} * 365 + ${zorvet_yoe} / 4 \
- ${zorvet_yoe} / 100 + (153 * ${zorvet_m} + 2) / 5 + ${zorvet_day} - 1 - 719468")
set(zorvet_saved_epoch "$ENV{SOURCE_DATE_EPOCH}")
math(EXPR zorvet_epoch "${zorvet_days} * 86400")
set(ENV{SOURCE_DATE_EPOCH} ${zorvet_epoch})
string(TIMESTAMP zorvet_changelog_date "%a, %d %b %Y 00:00:00 +0000" UTC)
set(ENV{SOURCE_DATE_EPOCH} "${zorvet_saved_epoch}")
file(WRITE ${zorvet_debian}/changelog.Debian "\
zorvet (${PROJECT_VERSION}-${CPACK_DEBIAN_PACKAGE_RELEASE}) unstable; urgency=medium

  * Release ${PROJECT_VERSION}.

 -- ${ZORVET_MAINTAINER}  ${zorvet_changelog_date}
")
file(WRITE ${zorvet_debian}/lintian-overrides "\
# faulty.tex holds a broken UTF-8 sequence on purpose: it shows the bad-token warning.
zorvet: national-encoding [usr/share/doc/zorvet/examples/faulty.tex]
# The project makes this package itself; no Debian bug asks for it.
zorvet: initial-upload-closes-no-bugs [usr/share/doc/zorvet/changelog.Debian.gz:1]
")
# CPack sees only CPACK_ variables.
set(CPACK_ZORVET_DEBIAN_FILES ${zorvet_debian})
set(CPACK_ZORVET_GZIP ${ZORVET_GZIP})
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/debian_files.cmake)

include(CPack)
