# murvelin_track(TARGET <target> HEX <file> LOG <file>
#                [MAX <size>] [WARN <percent>] [SVG <file>])
#
# After every build of <target>: counts <file> with murvelin into the usage
# log, then shows the last two entries with murvelin-verlauf (size, change
# to the previous build and, with MAX, the share of the flash). A last entry
# above MAX fails the build; one above WARN percent of it only warns.
# Relative paths are taken from the target's build folder. Call it after
# the step that writes the HEX file: POST_BUILD steps run in the order in
# which they were added.
function(murvelin_track)
  cmake_parse_arguments(PARSE_ARGV 0 arg "" "TARGET;HEX;LOG;MAX;WARN;SVG" "")
  if(arg_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR
      "murvelin_track: unknown argument(s): ${arg_UNPARSED_ARGUMENTS}")
  endif()
  if(arg_KEYWORDS_MISSING_VALUES)
    message(FATAL_ERROR
      "murvelin_track: no value given for ${arg_KEYWORDS_MISSING_VALUES}")
  endif()
  foreach(needed TARGET HEX LOG)
    if(NOT DEFINED arg_${needed})
      message(FATAL_ERROR "murvelin_track: ${needed} is required")
    endif()
  endforeach()
  if(NOT TARGET "${arg_TARGET}")
    message(FATAL_ERROR
      "murvelin_track: there is no target named '${arg_TARGET}'")
  endif()
  if(DEFINED arg_WARN AND NOT DEFINED arg_MAX)
    message(FATAL_ERROR "murvelin_track: WARN needs MAX")
  endif()

  set(verlauf --last 2)
  if(DEFINED arg_MAX)
    list(APPEND verlauf --max "${arg_MAX}")
  endif()
  if(DEFINED arg_WARN)
    list(APPEND verlauf --warn "${arg_WARN}")
  endif()
  if(DEFINED arg_SVG)
    list(APPEND verlauf --svg "${arg_SVG}")
  endif()
  add_custom_command(TARGET "${arg_TARGET}" POST_BUILD
    COMMAND Murvelin::murvelin "${arg_HEX}" "${arg_LOG}"
    COMMAND Murvelin::murvelin-verlauf ${verlauf} "${arg_LOG}"
    COMMENT "Programmspeicher von ${arg_TARGET}"
    VERBATIM)
endfunction()
