# Cross build for 64-bit Windows with Debian's MinGW-w64 compiler
# (g++-mingw-w64-x86-64-posix); the tests and the other programs of the
# build run under Wine (wine64), in a prefix of the build's own.
#   cmake --preset windows    or    cmake -DCMAKE_TOOLCHAIN_FILE=<this file> ...
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(TABLEAU2C_TARGET_TRIPLE x86_64-w64-mingw32)
set(TABLEAU2C_TARGET_SYSROOT /usr/${TABLEAU2C_TARGET_TRIPLE})

# The posix flavour: the win32 one has no std::thread, which GoogleTest
# takes.
set(CMAKE_C_COMPILER ${TABLEAU2C_TARGET_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TABLEAU2C_TARGET_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${TABLEAU2C_TARGET_TRIPLE}-windres)

# Programs linked with the compiler's own runtime inside: a default link
# imports libstdc++-6.dll and libgcc_s_seh-1.dll, which a Windows machine
# does not have; a static one imports system DLLs alone.
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)

# Libraries, headers and packages come from the target's sysroot alone;
# programs run at build time (objdump, sh) from the build machine.
set(CMAKE_FIND_ROOT_PATH ${TABLEAU2C_TARGET_SYSROOT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# By their full paths: the package puts no wine64 on PATH.  The programs
# run through wine.sh, in a Wine prefix of the build's own that the first
# run makes under the build tree (wine/prefix).  An emulator given with -D
# is kept.
find_program(TABLEAU2C_WINE64 wine64 PATHS /usr/lib/wine NO_DEFAULT_PATH)
find_program(TABLEAU2C_WINESERVER64 wineserver64 PATHS /usr/lib/wine NO_DEFAULT_PATH)
if(TABLEAU2C_WINE64 AND TABLEAU2C_WINESERVER64 AND NOT CMAKE_CROSSCOMPILING_EMULATOR)
  set(CMAKE_CROSSCOMPILING_EMULATOR /bin/sh "${CMAKE_CURRENT_LIST_DIR}/wine.sh" "${CMAKE_BINARY_DIR}/wine"
    "${TABLEAU2C_WINE64}" "${TABLEAU2C_WINESERVER64}")
endif()
