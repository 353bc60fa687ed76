# Cross build for 64-bit RISC-V Linux with Debian's cross compiler
# (g++-riscv64-linux-gnu), its programs run under qemu-riscv64 (see linux-cross.cmake).
#   cmake --preset riscv64    or    cmake -DCMAKE_TOOLCHAIN_FILE=<this file> ...
set(CMAKE_SYSTEM_PROCESSOR riscv64)
set(TABLEAU2C_TARGET_TRIPLE riscv64-linux-gnu)
set(TABLEAU2C_QEMU qemu-riscv64)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
