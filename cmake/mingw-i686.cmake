# Cross build for 32-bit Windows with the i686 MinGW-w64 compilers. The
# -posix variants use the POSIX thread model, which has std::mutex and
# std::thread (GoogleTest needs them); the plain compilers do not.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(KESTRAVA_MINGW_PREFIX i686-w64-mingw32)
set(CMAKE_C_COMPILER ${KESTRAVA_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${KESTRAVA_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${KESTRAVA_MINGW_PREFIX}-windres)
find_program(KESTRAVA_DLLTOOL ${KESTRAVA_MINGW_PREFIX}-dlltool REQUIRED)
find_program(KESTRAVA_OBJDUMP ${KESTRAVA_MINGW_PREFIX}-objdump)

set(CMAKE_FIND_ROOT_PATH /usr/${KESTRAVA_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Test programs run under Wine; ctest puts this in front of each of them.
find_program(KESTRAVA_WINE wine)
if(KESTRAVA_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${KESTRAVA_WINE})
endif()
