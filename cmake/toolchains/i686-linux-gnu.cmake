# Cross build for 32-bit x86 Linux with Debian's cross compiler
# (g++-i686-linux-gnu), its programs run under qemu-i386 (see linux-cross.cmake).
#   cmake --preset i386    or    cmake -DCMAKE_TOOLCHAIN_FILE=<this file> ...
set(CMAKE_SYSTEM_PROCESSOR i686)
set(TABLEAU2C_TARGET_TRIPLE i686-linux-gnu)
set(TABLEAU2C_QEMU qemu-i386)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
