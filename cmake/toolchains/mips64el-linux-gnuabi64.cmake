# Cross build for 64-bit MIPS Linux (little-endian) with Debian's cross compiler
# (g++-mips64el-linux-gnuabi64), its programs run under qemu-mips64el (see linux-cross.cmake).
#   cmake --preset mips64el    or    cmake -DCMAKE_TOOLCHAIN_FILE=<this file> ...
set(CMAKE_SYSTEM_PROCESSOR mips64)
set(TABLEAU2C_TARGET_TRIPLE mips64el-linux-gnuabi64)
set(TABLEAU2C_QEMU qemu-mips64el)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
