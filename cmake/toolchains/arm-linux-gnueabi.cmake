# Cross build for 32-bit ARM Linux, soft float with Debian's cross compiler
# (g++-arm-linux-gnueabi), its programs run under qemu-arm (see linux-cross.cmake).
#   cmake --preset armel    or    cmake -DCMAKE_TOOLCHAIN_FILE=<this file> ...
set(CMAKE_SYSTEM_PROCESSOR armv5tel)
set(TABLEAU2C_TARGET_TRIPLE arm-linux-gnueabi)
set(TABLEAU2C_QEMU qemu-arm)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
