# No file of src/ longer than MOST lines (700 by default): a file that
# grows past it is cut at its seams.
#   cmake -DSOURCE_DIR=TREE [-DMOST=N] -P file_lines.cmake
cmake_minimum_required(VERSION 3.16)
if(NOT MOST)
  set(MOST 700)
endif()
file(GLOB_RECURSE sources RELATIVE ${SOURCE_DIR}
     ${SOURCE_DIR}/src/*.h ${SOURCE_DIR}/src/*.cpp)
list(SORT sources)
set(bad "")
foreach(rel ${sources})
  # Every line, empty ones too (file(STRINGS) would drop them).
  file(READ ${SOURCE_DIR}/${rel} text)
  string(REGEX REPLACE "[^\n]" "" breaks "${text}")
  string(LENGTH "${breaks}" n)
  if(n GREATER MOST)
    list(APPEND bad "${rel}: ${n} lines, more than ${MOST}")
  endif()
endforeach()
include(${CMAKE_CURRENT_LIST_DIR}/findings.cmake)
report_findings(file_lines ${bad})
