# Cross build for 64-bit ARM Linux with Debian's cross compiler
# (g++-aarch64-linux-gnu), its programs run under qemu-aarch64 (see linux-cross.cmake).
#   cmake --preset aarch64    or    cmake -DCMAKE_TOOLCHAIN_FILE=<this file> ...
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(TABLEAU2C_TARGET_TRIPLE aarch64-linux-gnu)
set(TABLEAU2C_QEMU qemu-aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
