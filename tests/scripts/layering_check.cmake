# The layering check itself checked on a scratch copy of src/: the copy
# as it is passes; each planted include against the order, a folder the
# table does not know, and an allow line nothing needs fail it, naming
# the file or the line.
#   cmake -DSOURCE_DIR=TREE -DWORK=FOLDER -P layering_check.cmake
cmake_minimum_required(VERSION 3.16)
set(check ${CMAKE_CURRENT_LIST_DIR}/layering.cmake)
set(table ${CMAKE_CURRENT_LIST_DIR}/layers.txt)
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
file(COPY ${SOURCE_DIR}/src DESTINATION ${WORK})

# Runs the check on the copy; out: its exit status and its messages.
function(run_check use_table out_rc out_text)
  execute_process(COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${WORK}
                          -DTABLE=${use_table} -P ${check}
                  RESULT_VARIABLE rc OUTPUT_VARIABLE o ERROR_VARIABLE e)
  set(${out_rc} ${rc} PARENT_SCOPE)
  set(${out_text} "${o}${e}" PARENT_SCOPE)
endfunction()

set(failed "")
run_check(${table} rc text)
if(NOT rc EQUAL 0)
  list(APPEND failed "the unchanged copy fails:\n${text}")
endif()

# file|line added to it|what the check must say ("" : it passes)
set(cases
  "verlauf/judge/trend.h|#include \"verlauf/modes/log_history_mode.h\"|src/verlauf/judge/trend.h includes verlauf/modes/log_history_mode.h: verlauf/judge may not include verlauf/modes (above it"
  "count/count.cpp|#include \"verlauf/tell/message.h\"|src/count/count.cpp includes verlauf/tell/message.h: count may not include verlauf/tell (above it"
  "verlauf/history/skipped.h|#include \"verlauf/cli/command_line.h\"|src/verlauf/history/skipped.h includes verlauf/cli/command_line.h: verlauf/history may not include verlauf/cli"
  "verlauf/judge/trend.cpp|#include \"verlauf/render/escape.h\"|src/verlauf/judge/trend.cpp includes verlauf/render/escape.h"
  "elf/symbols.cpp|#include \"log/usage_log.h\"|src/elf/symbols.cpp includes log/usage_log.h: elf may not include log (beside it"
  "map/hex_map.cpp|#include \"hex_record.h\"|src/map/hex_map.cpp includes hex_record.h: not by its path from src/"
  "scratch/scratch.cpp|#include \"platform/platform.h\"|src/scratch/scratch.cpp: its folder scratch has no line in"
  "verlauf/judge/trend.h|#include \"platform/platform.h\"|"
  "verlauf/history/skipped.cpp|#include \"verlauf/render/text.h\"|src/verlauf/history/skipped.cpp includes verlauf/render/text.h: verlauf/history may not include verlauf/render (above it")
foreach(c ${cases})
  string(REPLACE "|" ";" c "${c}")
  list(GET c 0 file)
  list(GET c 1 line)
  list(GET c 2 want)
  set(path ${WORK}/src/${file})
  set(before "")
  if(EXISTS ${path})
    file(READ ${path} before)
  endif()
  file(WRITE ${path} "${before}${line}\n")
  run_check(${table} rc text)
  if(before STREQUAL "")
    file(REMOVE ${path})
  else()
    file(WRITE ${path} "${before}")
  endif()
  if(want STREQUAL "")
    if(NOT rc EQUAL 0)
      list(APPEND failed "${line} in ${file} fails:\n${text}")
    endif()
  else()
    string(FIND "${text}" "${want}" at)
    if(rc EQUAL 0 OR at EQUAL -1)
      list(APPEND failed "${line} in ${file}: not \"${want}\" (status ${rc}):\n${text}")
    endif()
  endif()
endforeach()

# An allow line no include needs.
file(READ ${table} rows)
file(WRITE ${WORK}/stale.txt "${rows}allow verlauf/judge verlauf/modes/\n")
run_check(${WORK}/stale.txt rc text)
string(FIND "${text}" "allow verlauf/judge verlauf/modes/: no include needs it" at)
if(rc EQUAL 0 OR at EQUAL -1)
  list(APPEND failed "a stale allow line passes (status ${rc}):\n${text}")
endif()

# An include against the order that an allow line names passes.
set(path ${WORK}/src/verlauf/history/skipped.cpp)
file(READ ${path} before)
file(WRITE ${path} "${before}#include \"verlauf/render/text.h\"\n")
file(WRITE ${WORK}/allowed.txt
     "${rows}allow verlauf/history/skipped.cpp verlauf/render/text.h\n")
run_check(${WORK}/allowed.txt rc text)
file(WRITE ${path} "${before}")
if(NOT rc EQUAL 0)
  list(APPEND failed "an include its allow line names fails:\n${text}")
endif()

if(failed)
  string(REPLACE ";" "\n" failed "${failed}")
  message(FATAL_ERROR "${failed}")
endif()
