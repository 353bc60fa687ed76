# Cross build for Linux on another processor with Debian's cross compiler
# (g++-<triple>); the tests and the other programs of the build run under
# user-mode emulation (qemu-user), with the target's C library and loader
# from Debian's cross sysroot.  Included by the toolchain file named after
# the triple, which sets CMAKE_SYSTEM_PROCESSOR, TABLEAU2C_TARGET_TRIPLE and
# TABLEAU2C_QEMU (the emulator's program).
set(CMAKE_SYSTEM_NAME Linux)

set(TABLEAU2C_TARGET_SYSROOT /usr/${TABLEAU2C_TARGET_TRIPLE})

set(CMAKE_C_COMPILER ${TABLEAU2C_TARGET_TRIPLE}-gcc-12)
set(CMAKE_CXX_COMPILER ${TABLEAU2C_TARGET_TRIPLE}-g++-12)

# Libraries, headers and packages come from the target's sysroot alone;
# programs run at build time (readelf, sh) from the build machine.
set(CMAKE_FIND_ROOT_PATH ${TABLEAU2C_TARGET_SYSROOT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# By its full path: the end-to-end tests start it with execv, as any user.
find_program(TABLEAU2C_QEMU_PATH ${TABLEAU2C_QEMU})
if(TABLEAU2C_QEMU_PATH)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${TABLEAU2C_QEMU_PATH} -L ${TABLEAU2C_TARGET_SYSROOT})
endif()
