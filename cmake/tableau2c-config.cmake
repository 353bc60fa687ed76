# find_package(tableau2c CONFIG): the converter tableau2c::tableau2c, the
# build-time generator tableau2c::generate, the header target
# tableau2c::packed_table and tableau2c_generate().
include("${CMAKE_CURRENT_LIST_DIR}/tableau2c-targets.cmake")
include("${CMAKE_CURRENT_LIST_DIR}/tableau2c-generate.cmake")
