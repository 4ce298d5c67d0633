# The layers, checked on every source file: the libraries below
# murvelin-verlauf (count, log, map, elf, stack, platform, util) include nothing
# of it; and no header below the modes (outside src/verlauf/cli/ and
# src/verlauf/modes/) includes the command line's or the modes' header, so
# that history, comparison, target file, git and page code take requests
# of their own.
file(GLOB_RECURSE sources ${SOURCE_DIR}/src/*.h ${SOURCE_DIR}/src/*.cpp)
set(bad "")
foreach(f ${sources})
  file(RELATIVE_PATH rel ${SOURCE_DIR}/src ${f})
  if(rel MATCHES "^(count|log|map|elf|stack|platform|util)/")
    file(STRINGS ${f} up REGEX "#include \"verlauf/")
    if(up)
      list(APPEND bad "${rel} includes murvelin-verlauf: ${up}")
    endif()
  endif()
  if(rel MATCHES "\\.h$" AND NOT rel MATCHES "^verlauf/(cli|modes)/")
    file(STRINGS ${f} cli REGEX "#include \"verlauf/cli/(command_line|modes).h\"")
    if(cli)
      list(APPEND bad "${rel} includes the command line: ${cli}")
    endif()
  endif()
endforeach()
if(bad)
  string(REPLACE ";" "\n" bad "${bad}")
  message(FATAL_ERROR "${bad}")
endif()
