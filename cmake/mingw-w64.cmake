# Cross-compiles for 64-bit Windows with Debian's MinGW-w64 (the POSIX thread
# model, which std::thread needs). The run time is linked in statically, so
# that the .exe files need no DLLs beside them.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(ZORVET_MINGW x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${ZORVET_MINGW}-gcc-posix)
set(CMAKE_CXX_COMPILER ${ZORVET_MINGW}-g++-posix)
set(CMAKE_RC_COMPILER ${ZORVET_MINGW}-windres)

# Headers and libraries come from the MinGW-w64 tree only, never from the
# host's /usr/include (glibc's headers would come in with them); programs
# (Python, the shell tools) from the host.
set(CMAKE_FIND_ROOT_PATH /usr/${ZORVET_MINGW})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
