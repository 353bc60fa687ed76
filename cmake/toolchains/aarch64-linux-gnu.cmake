# Cross build for 64-bit ARM Linux with Debian's cross compiler
# (g++-aarch64-linux-gnu); the tests and the other programs of the build run
# under user-mode emulation (qemu-user), with the target's C library and
# loader from Debian's cross sysroot.
#   cmake --preset aarch64    or    cmake -DCMAKE_TOOLCHAIN_FILE=<this file> ...
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(TABLEAU2C_TARGET_TRIPLE aarch64-linux-gnu)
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
find_program(TABLEAU2C_QEMU_AARCH64 qemu-aarch64)
if(TABLEAU2C_QEMU_AARCH64)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${TABLEAU2C_QEMU_AARCH64} -L ${TABLEAU2C_TARGET_SYSROOT})
endif()
