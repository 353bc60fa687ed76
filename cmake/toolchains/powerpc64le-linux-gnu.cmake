# Cross build for 64-bit POWER Linux (little-endian) with Debian's cross compiler
# (g++-powerpc64le-linux-gnu), its programs run under qemu-ppc64le (see linux-cross.cmake).
#   cmake --preset ppc64el    or    cmake -DCMAKE_TOOLCHAIN_FILE=<this file> ...
set(CMAKE_SYSTEM_PROCESSOR ppc64le)
set(TABLEAU2C_TARGET_TRIPLE powerpc64le-linux-gnu)
set(TABLEAU2C_QEMU qemu-ppc64le)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
