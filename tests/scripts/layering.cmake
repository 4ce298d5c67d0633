# The command line's options stay above the units that do the work: no
# header outside src/verlauf/cli/ includes the command line's header, so
# that history, comparison, target file, git and page code take requests of
# their own.
file(GLOB_RECURSE headers ${SOURCE_DIR}/src/*.h)
foreach(h ${headers})
  if(h MATCHES "/src/verlauf/cli/")
    continue()
  endif()
  file(STRINGS ${h} lines REGEX "#include \"verlauf/cli/command_line.h\"")
  if(lines)
    message(FATAL_ERROR "${h} includes the command line's header")
  endif()
endforeach()
