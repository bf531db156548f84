# Cross build for 32-bit Windows with Debian's mingw-w64 (posix thread model, which
# GoogleTest needs). Programs built here run under Wine as the test emulator.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(QUIRE_MINGW_PREFIX i686-w64-mingw32)
set(CMAKE_C_COMPILER ${QUIRE_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${QUIRE_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${QUIRE_MINGW_PREFIX}-windres)
set(QUIRE_WIDL ${QUIRE_MINGW_PREFIX}-widl CACHE FILEPATH "IDL compiler for the type library")

set(CMAKE_FIND_ROOT_PATH /usr/${QUIRE_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)


