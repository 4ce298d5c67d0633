# docs/architecture.md against the tree: every file of src/, fuzz/ and
# bench/, every test source, test script and fixture script named in it
# (as `NAME`, `STEM.*` or a path ending so), and the folders' order of
# layers.txt shown in it line for line, indented as code.
#   cmake -DSOURCE_DIR=TREE -P architecture.cmake
cmake_minimum_required(VERSION 3.16)
file(READ ${SOURCE_DIR}/docs/architecture.md doc)
file(GLOB_RECURSE files RELATIVE ${SOURCE_DIR}
     ${SOURCE_DIR}/src/* ${SOURCE_DIR}/fuzz/*.cpp ${SOURCE_DIR}/bench/*
     ${SOURCE_DIR}/tests/*.h ${SOURCE_DIR}/tests/*.cpp
     ${SOURCE_DIR}/tests/*.py ${SOURCE_DIR}/tests/*.sh
     ${SOURCE_DIR}/tests/*.cmake ${SOURCE_DIR}/tests/*.txt)
# Of the fixtures, the scripts that make them.
list(FILTER files EXCLUDE REGEX "^tests/data/")
file(GLOB_RECURSE makers RELATIVE ${SOURCE_DIR}
     ${SOURCE_DIR}/tests/data/make_*.sh)
list(APPEND files ${makers})
list(SORT files)
set(bad "")
foreach(f ${files})
  get_filename_component(name ${f} NAME)
  get_filename_component(stem ${f} NAME_WE)
  set(found FALSE)
  foreach(form "`${name}`" "/${name}`" "`${stem}.*`" "/${stem}.*`")
    string(FIND "${doc}" "${form}" at)
    if(NOT at EQUAL -1)
      set(found TRUE)
    endif()
  endforeach()
  if(NOT found)
    list(APPEND bad "${f}: not named in docs/architecture.md")
  endif()
endforeach()

file(STRINGS ${CMAKE_CURRENT_LIST_DIR}/layers.txt rows)
set(order "")
foreach(row ${rows})
  string(STRIP "${row}" row)
  if(NOT row STREQUAL "" AND NOT row MATCHES "^(#|allow )")
    string(APPEND order "\n    ${row}")
  endif()
endforeach()
string(FIND "${doc}" "${order}\n" at)
if(at EQUAL -1)
  list(APPEND bad "docs/architecture.md does not show the order of tests/scripts/layers.txt, its lines, each indented by four:${order}")
endif()

include(${CMAKE_CURRENT_LIST_DIR}/findings.cmake)
report_findings(architecture ${bad})
