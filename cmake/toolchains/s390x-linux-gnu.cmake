# Cross build for IBM Z Linux (big-endian) with Debian's cross compiler
# (g++-s390x-linux-gnu), its programs run under qemu-s390x (see linux-cross.cmake).
#   cmake --preset s390x    or    cmake -DCMAKE_TOOLCHAIN_FILE=<this file> ...
set(CMAKE_SYSTEM_PROCESSOR s390x)
set(TABLEAU2C_TARGET_TRIPLE s390x-linux-gnu)
set(TABLEAU2C_QEMU qemu-s390x)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
