# The build-time step of tableau2c_generate (cmake -P): runs CONVERTER on a
# copy of INPUT in WORK_DIR and leaves the table, backspace removed and a
# final newline added, in TABLE, which is rewritten only when its text
# changes.  STAMP exists exactly when the last run succeeded.

cmake_minimum_required(VERSION 3.25)

# Until this run succeeds, every build must run it again.
file(REMOVE "${STAMP}")

# The converter opens its input for update: a copy that the building user
# owns and may write works whatever the owner and the mode of the source.
file(MAKE_DIRECTORY "${WORK_DIR}")
file(REMOVE "${WORK_DIR}/tableau.txt" "${WORK_DIR}/out_x.txt")
file(COPY_FILE "${INPUT}" "${WORK_DIR}/tableau.txt" RESULT copy_result)
if(NOT copy_result STREQUAL "0")
  file(REMOVE "${TABLE}")
  message(FATAL_ERROR "tableau2c: cannot copy ${INPUT}: ${copy_result}")
endif()
file(CHMOD "${WORK_DIR}/tableau.txt" PERMISSIONS OWNER_READ OWNER_WRITE)

execute_process(
  COMMAND "${CONVERTER}"
  WORKING_DIRECTORY "${WORK_DIR}"
  OUTPUT_VARIABLE messages
  RESULT_VARIABLE status)

set(greeting "bonjour\n")
string(LENGTH "${greeting}" greeting_length)
string(SUBSTRING "${messages}" 0 ${greeting_length} start)
if(start STREQUAL greeting)
  string(SUBSTRING "${messages}" ${greeting_length} -1 messages)
endif()

if(NOT status STREQUAL "0")
  # No stale table may pass for the converted input.
  file(REMOVE "${TABLE}")
  # The converter's words as they are (a fatal message would be rewrapped),
  # then the failure.
  message(NOTICE "tableau2c failed on ${INPUT} (exit status ${status}):\n${messages}")
  message(FATAL_ERROR "no table from ${INPUT}")
endif()

# The diagnostic lines of the records beyond the key triangle.
string(REGEX REPLACE "\n$" "" messages "${messages}")
if(NOT messages STREQUAL "")
  message("${messages}")
endif()

file(READ "${WORK_DIR}/out_x.txt" text)
string(ASCII 8 backspace)
string(REPLACE "${backspace}" "" text "${text}")
string(APPEND text "\n")

set(old_text "")
if(EXISTS "${TABLE}")
  file(READ "${TABLE}" old_text)
endif()
if(NOT EXISTS "${TABLE}" OR NOT old_text STREQUAL text)
  # Written aside and renamed, so that an interrupted build never leaves half
  # a table under the name.
  file(WRITE "${TABLE}.new" "${text}")
  file(RENAME "${TABLE}.new" "${TABLE}")
endif()
file(TOUCH "${STAMP}")
