# The Windows build: cross-compiled with MinGW-w64 (cmake/mingw-w64.cmake,
# the windows preset), its tests run under Wine.
#
# zorvet_add_gtests(TARGET [SKIP_MARKED] [PROPERTIES ...]): the one way a
# GoogleTest program's tests reach CTest. Natively each test is found by
# running the program after the build, and with SKIP_MARKED a test that calls
# GTEST_SKIP counts as skipped. In the cross build the program is one CTest
# test, run under Wine with the others: finding its tests at build time would
# start Wine before the tests' fixture has made its prefix.
include(GoogleTest)
function(zorvet_add_gtests target)
  cmake_parse_arguments(arg "SKIP_MARKED" "" "PROPERTIES" ${ARGN})
  if(ZORVET_WINE_TESTS)
    add_test(NAME ${target} COMMAND ${target})
    if(arg_PROPERTIES)
      set_tests_properties(${target} PROPERTIES ${arg_PROPERTIES})
    endif()
    return()
  endif()
  if(arg_SKIP_MARKED)
    list(APPEND arg_PROPERTIES SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\]")
  endif()
  if(arg_PROPERTIES)
    gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60 PROPERTIES ${arg_PROPERTIES})
  else()
    gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60)
  endif()
endfunction()

# zorvet_wine_fixture(): the tests that make this build's Wine prefix
# before the others and stop its Wine server after them.
function(zorvet_wine_fixture)
  if(NOT ZORVET_WINE_TESTS)
    return()
  endif()
  zorvet_wine_environment(env)
  list(JOIN CMAKE_CROSSCOMPILING_EMULATOR " " emulator)
  set(fixture ${PROJECT_SOURCE_DIR}/tests/windows/wine_fixture.py)
  add_test(NAME wine.prefix COMMAND Python3::Interpreter ${fixture} start ${emulator})
  add_test(NAME wine.stop COMMAND Python3::Interpreter ${fixture} stop ${emulator})
  set_tests_properties(wine.prefix PROPERTIES FIXTURES_SETUP wine TIMEOUT 300 ENVIRONMENT "${env}")
  set_tests_properties(wine.stop PROPERTIES FIXTURES_CLEANUP wine TIMEOUT 60 ENVIRONMENT "${env}")
endfunction()

# zorvet_wine_environment(VAR): the environment of a test under Wine: this
# build's prefix, no Wine debugging output, and the emulator for the Python
# runners in ZORVET_EMULATOR.
function(zorvet_wine_environment var)
  list(JOIN CMAKE_CROSSCOMPILING_EMULATOR " " emulator)
  set(${var} WINEPREFIX=${ZORVET_WINEPREFIX} WINEDEBUG=-all "ZORVET_EMULATOR=${emulator}"
      PARENT_SCOPE)
endfunction()

# zorvet_wine_tests(): every test of the calling folder runs with that
# environment and after the fixture. Called at the end of the folder.
function(zorvet_wine_tests)
  if(NOT ZORVET_WINE_TESTS)
    return()
  endif()
  zorvet_wine_environment(env)
  get_property(tests DIRECTORY PROPERTY TESTS)
  foreach(test IN LISTS tests)
    if(NOT test MATCHES "^wine\\.")
      set_property(TEST ${test} APPEND PROPERTY ENVIRONMENT ${env})
      set_property(TEST ${test} PROPERTY FIXTURES_REQUIRED wine)
    endif()
  endforeach()
endfunction()

set(ZORVET_WINE_TESTS OFF)
if(NOT WIN32)
  return()
endif()
# The programs go into the top of the folder that the .zip unpacks to, the
# one to add to PATH.
set(CMAKE_INSTALL_BINDIR .)
if(NOT CMAKE_CROSSCOMPILING)
  return()
endif()

if(ZORVET_TESTS)
  set(ZORVET_WINE_TESTS ON)
  # GoogleTest from Debian's sources (package googletest), built by the
  # cross compiler without the project's warning flags.
  set(ZORVET_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest's sources")
  if(NOT EXISTS ${ZORVET_GOOGLETEST_SOURCE}/CMakeLists.txt)
    message(FATAL_ERROR "GoogleTest's sources are missing: install googletest (scripts/setup windows does)")
  endif()
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  add_subdirectory(${ZORVET_GOOGLETEST_SOURCE} ${PROJECT_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)

  if(NOT CMAKE_CROSSCOMPILING_EMULATOR)
    message(FATAL_ERROR "the Windows tests need CMAKE_CROSSCOMPILING_EMULATOR (wine; the windows preset sets it)")
  endif()
  # Wine's own folder for this build, made by the tests' setup fixture.
  set(ZORVET_WINEPREFIX ${PROJECT_BINARY_DIR}/wine)
endif()

# nlohmann-json for the companions: the host's header, in a folder of its
# own, since the host's /usr/include would bring glibc's headers in.
if(ZORVET_COMPANIONS AND NOT TARGET nlohmann_json::nlohmann_json)
  set(ZORVET_NLOHMANN_JSON_SOURCE /usr/include/nlohmann CACHE PATH "nlohmann-json's headers")
  if(EXISTS ${ZORVET_NLOHMANN_JSON_SOURCE}/json.hpp)
    set(json_include ${PROJECT_BINARY_DIR}/windows-include)
    file(COPY ${ZORVET_NLOHMANN_JSON_SOURCE} DESTINATION ${json_include})
    add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
    set_target_properties(nlohmann_json::nlohmann_json PROPERTIES
                          INTERFACE_INCLUDE_DIRECTORIES ${json_include})
  endif()
endif()
