# Cross-builds the native Windows program with Debian's mingw-w64 (posix threads).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(PLAUDEX_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${PLAUDEX_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${PLAUDEX_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${PLAUDEX_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${PLAUDEX_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The exe must run alone: no libgcc, libstdc++ or winpthread DLL beside it.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# Test programs run under Wine on this machine.
set(CMAKE_CROSSCOMPILING_EMULATOR wine)
