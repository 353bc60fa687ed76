# Cross build for 32-bit ARM Linux, hard float with Debian's cross compiler
# (g++-arm-linux-gnueabihf), its programs run under qemu-arm (see linux-cross.cmake).
#   cmake --preset armhf    or    cmake -DCMAKE_TOOLCHAIN_FILE=<this file> ...
set(CMAKE_SYSTEM_PROCESSOR armv7l)
set(TABLEAU2C_TARGET_TRIPLE arm-linux-gnueabihf)
set(TABLEAU2C_QEMU qemu-arm)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
