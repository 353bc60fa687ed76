# tableau2c_generate(<target> INPUT <tableau.txt> OUTPUT <name>)
#
# Converts INPUT at build time and puts the table, ready to be included as
# the initializer of an int [TABLEAU2C_ROWS][TABLEAU2C_COLUMNS], as <name> in
# a build-tree directory on <target>'s include path; <target> also gets the
# header <tableau2c/packed_table.h>.  Call it in the directory that defines
# <target>.  Loaded by find_package(tableau2c) and by the project itself
# when it is part of a larger build.

set(TABLEAU2C_EXECUTABLE "" CACHE FILEPATH
  "Converter that tableau2c_generate runs (empty: the tableau2c::tableau2c target); for cross builds")

function(tableau2c_generate target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "INPUT;OUTPUT" "")
  if(arg_UNPARSED_ARGUMENTS OR NOT arg_INPUT OR NOT arg_OUTPUT)
    message(FATAL_ERROR "usage: tableau2c_generate(<target> INPUT <tableau.txt> OUTPUT <name>)")
  endif()
  if(NOT TARGET "${target}")
    message(FATAL_ERROR "tableau2c_generate: no target named ${target}")
  endif()
  if(IS_ABSOLUTE "${arg_OUTPUT}")
    message(FATAL_ERROR "tableau2c_generate: OUTPUT is the name to include, not a path: ${arg_OUTPUT}")
  endif()
  cmake_path(ABSOLUTE_PATH arg_INPUT BASE_DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}" NORMALIZE
    OUTPUT_VARIABLE input)

  # A directory of its own for each call, so that tables never collide and
  # nothing is written next to the input.
  set(base "${CMAKE_CURRENT_BINARY_DIR}/tableau2c/${target}")
  set(include_dir "${base}/include")
  set(table "${include_dir}/${arg_OUTPUT}")
  set(work_dir "${base}/run/${arg_OUTPUT}")
  set(stamp "${work_dir}/converted.stamp")
  set(run_script "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/tableau2c-run.cmake")

  if(TABLEAU2C_EXECUTABLE)
    set(converter "${TABLEAU2C_EXECUTABLE}")
    set(converter_dependencies "${TABLEAU2C_EXECUTABLE}")
  else()
    set(converter "$<TARGET_FILE:tableau2c::tableau2c>")
    set(converter_dependencies "${converter}")
    # Built in this very build: the converter must exist before it runs.
    get_target_property(built_here tableau2c::tableau2c ALIASED_TARGET)
    if(built_here)
      list(APPEND converter_dependencies "${built_here}")
    endif()
  endif()

  # The stamp is the rule's output and the table only its byproduct: the
  # script leaves the table alone when its text is unchanged, so that
  # nothing including it is recompiled, and a rule whose output kept its old
  # time would run on every build with Makefiles.
  add_custom_command(
    OUTPUT "${stamp}"
    BYPRODUCTS "${table}"
    COMMAND "${CMAKE_COMMAND}" "-DCONVERTER=${converter}" "-DINPUT=${input}"
            "-DWORK_DIR=${work_dir}" "-DTABLE=${table}" "-DSTAMP=${stamp}" -P "${run_script}"
    DEPENDS "${input}" "${run_script}" ${converter_dependencies}
    COMMENT "Converting ${input} into ${arg_OUTPUT}"
    VERBATIM)
  target_sources("${target}" PRIVATE "${stamp}")
  target_include_directories("${target}" PRIVATE "${include_dir}")
  target_link_libraries("${target}" PRIVATE tableau2c::packed_table)
endfunction()
