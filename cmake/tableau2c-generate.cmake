# tableau2c_generate(<target> INPUT <tableau.txt> OUTPUT <name>
#                    [FORMAT initializer|c|c++] [NAME <name>] [NAMESPACE <ns>]
#                    [HEADER <name>] [STATIC] [WARNINGS <flag>...])
#
# Converts INPUT at build time and puts the table, ready to be included as
# the initializer of an int [TABLEAU2C_ROWS][TABLEAU2C_COLUMNS], as <name> in
# a build-tree directory on <target>'s include path; <target> also gets the
# header <tableau2c/packed_table.h>.  Call it in the directory that defines
# <target>.  Loaded by find_package(tableau2c) and by the project itself
# when it is part of a larger build.
#
# FORMAT, NAME, NAMESPACE, HEADER and STATIC are the generator's --format,
# --name, --namespace, --header and --static (tableau2c-generate(1)):
# FORMAT c++ writes a header with a constexpr std::array; FORMAT c writes a
# C source file, whose OUTPUT ends in .c, which is added to <target>'s
# sources (the project must have enabled C), and HEADER the header that
# declares its table, beside it on the include path.  WARNINGS takes the
# generator's own flags (-Wall -Werror=duplicate-key); a warning made an
# error fails the build with its message.  When CMAKE_COLOR_DIAGNOSTICS is
# on, the messages are coloured (--color=always), as the build tool's pipe
# would turn them off.
#
# The build runs `tableau2c-generate <input> <table>`: the tableau2c::generate
# target, or the program named by TABLEAU2C_GENERATE_EXECUTABLE.  A fault in
# the input fails the build with the generator's own message, which names
# the input's absolute path, line and column and shows the line with a
# caret under the byte:
#
#   /src/app/tableau.txt:3:4: error: expected a number, found ','
#       3 | 2 2,
#         |    ^
#
# and each warning names the path, line and column of its record.
#
# TABLEAU2C_EXECUTABLE, set while TABLEAU2C_GENERATE_EXECUTABLE is empty,
# names a tableau2c converter instead, run the way builds did before
# tableau2c-generate existed: in a scratch directory on a copy of the input
# (tableau2c-run.cmake); its messages are the converter's, which name the
# line (of tableau.txt) without a column and show no line.
#
# In a cross build both programs run on the build machine: point either
# variable at a native build.  Without them, a cross build that builds
# tableau2c itself runs its generator under CMAKE_CROSSCOMPILING_EMULATOR
# and, without one, fails to configure.  A value with a slash (on Windows, or a
# backslash) must name an existing
# file (a relative one is taken from the top of the build tree).  A bare
# name is looked up on PATH when the project is configured; give it with its
# type (-DTABLEAU2C_GENERATE_EXECUTABLE:FILEPATH=tableau2c-generate), as an
# untyped -D turns it into a path in the working directory.  Either way a
# program that cannot be found fails the configuration, not a later build.

set(TABLEAU2C_GENERATE_EXECUTABLE "" CACHE FILEPATH
  "tableau2c-generate that tableau2c_generate runs (empty: the tableau2c::generate target); for cross builds, a native one")
set(TABLEAU2C_EXECUTABLE "" CACHE FILEPATH
  "tableau2c converter that tableau2c_generate runs through a scratch directory when TABLEAU2C_GENERATE_EXECUTABLE is empty")

# The program named by the cache variable <variable>, as a full path in
# <result>; a FATAL_ERROR naming the variable when there is none such.  The
# value stands on a line of its own, where CMake does not rewrap it.
function(_tableau2c_program variable result)
  set(value "${${variable}}")
  if(value MATCHES "/" OR (CMAKE_HOST_WIN32 AND value MATCHES "\\\\"))
    cmake_path(ABSOLUTE_PATH value BASE_DIRECTORY "${CMAKE_BINARY_DIR}" NORMALIZE OUTPUT_VARIABLE path)
    if(NOT EXISTS "${path}" OR IS_DIRECTORY "${path}")
      # An untyped -D of a bare name arrives here as a path.
      message(FATAL_ERROR "${variable} names no existing file:\n  ${value}\n"
        "A program on PATH is named with its type: -D${variable}:FILEPATH=<name>")
    endif()
  else()
    # find_program skips the search when its variable is already set, as one
    # of the caller's might be.
    unset(_tableau2c_found)
    find_program(_tableau2c_found "${value}" NO_CACHE)
    set(path "${_tableau2c_found}")
    if(NOT path)
      message(FATAL_ERROR "${variable} names no program on PATH:\n  ${value}")
    endif()
  endif()
  set("${result}" "${path}" PARENT_SCOPE)
endfunction()

# Whether the generator at <program> takes the options of tableau2c_generate
# (which releases before 1.4.0 do not), in <result>.
function(_tableau2c_takes_options program result)
  execute_process(COMMAND "${program}" --help RESULT_VARIABLE status OUTPUT_VARIABLE help ERROR_QUIET)
  if(status EQUAL 0 AND help MATCHES "--format=FORMAT")
    set("${result}" TRUE PARENT_SCOPE)
  else()
    set("${result}" FALSE PARENT_SCOPE)
  endif()
endfunction()

function(tableau2c_generate target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "STATIC" "INPUT;OUTPUT;FORMAT;NAME;NAMESPACE;HEADER" "WARNINGS")
  if(arg_UNPARSED_ARGUMENTS OR NOT arg_INPUT OR NOT arg_OUTPUT)
    message(FATAL_ERROR "usage: tableau2c_generate(<target> INPUT <tableau.txt> OUTPUT <name> "
      "[FORMAT initializer|c|c++] [NAME <name>] [NAMESPACE <ns>] [HEADER <name>] [STATIC] [WARNINGS <flag>...])")
  endif()
  # The generator's options, which it checks itself; what the build needs
  # of them is checked here.
  set(options "")
  if(DEFINED arg_FORMAT)
    if(NOT arg_FORMAT MATCHES "^(initializer|c|c\\+\\+)$")
      message(FATAL_ERROR "tableau2c_generate: FORMAT is initializer, c or c++, not ${arg_FORMAT}")
    endif()
    list(APPEND options "--format=${arg_FORMAT}")
  endif()
  if(arg_FORMAT STREQUAL "c")
    if(NOT arg_OUTPUT MATCHES "\\.c$")
      message(FATAL_ERROR "tableau2c_generate: with FORMAT c, OUTPUT is a C source file ending in .c: ${arg_OUTPUT}")
    endif()
    get_property(languages GLOBAL PROPERTY ENABLED_LANGUAGES)
    if(NOT "C" IN_LIST languages)
      message(FATAL_ERROR "tableau2c_generate: FORMAT c writes a C source file, and this project has not enabled "
        "C: add C to its project() or enable_language(C)")
    endif()
  endif()
  if(DEFINED arg_NAME)
    list(APPEND options "--name=${arg_NAME}")
  endif()
  if(DEFINED arg_NAMESPACE)
    list(APPEND options "--namespace=${arg_NAMESPACE}")
  endif()
  if(arg_STATIC)
    list(APPEND options "--static")
  endif()
  if(DEFINED arg_HEADER)
    if(IS_ABSOLUTE "${arg_HEADER}")
      message(FATAL_ERROR "tableau2c_generate: HEADER is the name to include, not a path: ${arg_HEADER}")
    endif()
  endif()
  list(APPEND options ${arg_WARNINGS})
  if(CMAKE_COLOR_DIAGNOSTICS AND (options OR DEFINED arg_HEADER))
    list(APPEND options "--color=always")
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

  set(converter "")
  if(NOT TABLEAU2C_GENERATE_EXECUTABLE STREQUAL "")
    _tableau2c_program(TABLEAU2C_GENERATE_EXECUTABLE generator)
    set(generator_dependencies "${generator}")
    if(options OR DEFINED arg_HEADER)
      _tableau2c_takes_options("${generator}" takes_options)
      if(NOT takes_options)
        message(FATAL_ERROR "tableau2c_generate: FORMAT, NAME, NAMESPACE, HEADER, STATIC and WARNINGS need "
          "tableau2c-generate 1.4.0 or later, and TABLEAU2C_GENERATE_EXECUTABLE names an older one:\n  ${generator}")
      endif()
    endif()
  elseif(NOT TABLEAU2C_EXECUTABLE STREQUAL "")
    _tableau2c_program(TABLEAU2C_EXECUTABLE converter)
    if(options OR DEFINED arg_HEADER)
      message(FATAL_ERROR "tableau2c_generate: FORMAT, NAME, NAMESPACE, HEADER, STATIC and WARNINGS are options "
        "of tableau2c-generate, and TABLEAU2C_EXECUTABLE names the converter, which takes none")
    endif()
  else()
    set(generator "$<TARGET_FILE:tableau2c::generate>")
    set(generator_dependencies "${generator}")
    # Built in this very build: the generator must exist before it runs.
    get_target_property(built_here tableau2c::generate ALIASED_TARGET)
    if(built_here)
      list(APPEND generator_dependencies "${built_here}")
      # A cross build's own generator runs under the emulator, if any.
      if(CMAKE_CROSSCOMPILING)
        get_target_property(emulator "${built_here}" CROSSCOMPILING_EMULATOR)
        if(NOT emulator)
          message(FATAL_ERROR "tableau2c_generate: this cross build cannot run the tableau2c-generate it "
            "builds, without CMAKE_CROSSCOMPILING_EMULATOR; set TABLEAU2C_GENERATE_EXECUTABLE to a "
            "tableau2c-generate built for this machine")
        endif()
        set(generator ${emulator} "${generator}")
      endif()
    endif()
  endif()

  # The stamp is the rule's output and the table only its byproduct: the
  # program leaves the table alone when its text is unchanged, so that
  # nothing including it is recompiled, and a rule whose output kept its old
  # time would run on every build with Makefiles.  A failed run leaves the
  # stamp older than the input, so every build runs it again until the input
  # is fixed.
  if(converter STREQUAL "")
    set(stamp "${base}/stamp/${arg_OUTPUT}.stamp")
    cmake_path(GET table PARENT_PATH table_dir)
    cmake_path(GET stamp PARENT_PATH stamp_dir)
    set(byproducts "${table}")
    if(DEFINED arg_HEADER)
      set(header "${include_dir}/${arg_HEADER}")
      cmake_path(GET header PARENT_PATH header_dir)
      list(APPEND byproducts "${header}")
      list(APPEND options "--header=${header}")
    else()
      set(header_dir "${table_dir}")
    endif()
    add_custom_command(
      OUTPUT "${stamp}"
      BYPRODUCTS ${byproducts}
      COMMAND "${CMAKE_COMMAND}" -E make_directory "${table_dir}" "${header_dir}" "${stamp_dir}"
      COMMAND ${generator} ${options} "${input}" "${table}"
      COMMAND "${CMAKE_COMMAND}" -E touch "${stamp}"
      DEPENDS "${input}" ${generator_dependencies}
      COMMENT "Converting ${input} into ${arg_OUTPUT}"
      VERBATIM)
  else()
    set(work_dir "${base}/run/${arg_OUTPUT}")
    set(stamp "${work_dir}/converted.stamp")
    set(run_script "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/tableau2c-run.cmake")
    add_custom_command(
      OUTPUT "${stamp}"
      BYPRODUCTS "${table}"
      COMMAND "${CMAKE_COMMAND}" "-DCONVERTER=${converter}" "-DINPUT=${input}"
              "-DWORK_DIR=${work_dir}" "-DTABLE=${table}" "-DSTAMP=${stamp}" -P "${run_script}"
      DEPENDS "${input}" "${run_script}" "${converter}"
      COMMENT "Converting ${input} into ${arg_OUTPUT}"
      VERBATIM)
  endif()
  target_sources("${target}" PRIVATE "${stamp}")
  if(arg_FORMAT STREQUAL "c")
    target_sources("${target}" PRIVATE "${table}")
  endif()
  target_include_directories("${target}" PRIVATE "${include_dir}")
  target_link_libraries("${target}" PRIVATE tableau2c::packed_table)
endfunction()
