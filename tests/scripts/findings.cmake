# The end of a check script: each finding on a line of its own (a wrapped
# FATAL_ERROR text would break the lines a test matches), then the check
# fails with their count. Nothing where there are none.
function(report_findings check)
  if(NOT ARGN)
    return()
  endif()
  list(LENGTH ARGN n)
  string(REPLACE ";" "\n" lines "${ARGN}")
  message("${lines}")
  message(FATAL_ERROR "${check}: ${n} findings")
endfunction()
