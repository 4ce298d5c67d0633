# murvelin_track(TARGET <target> HEX <file> [LOG <file>]
#                [MAX <size>] [WARN <percent>] [SVG <file>])
#
# After every build of <target>: `murvelin-verlauf --hex` counts <file>,
# appends its entry to the usage log and shows the last two builds (size,
# change to the previous build and, with MAX, the share of the flash). A HEX
# file that is missing or no HEX file, a log that cannot be written, and a
# size above MAX fail the build; one at or above WARN percent of MAX only
# warns. The size judged is the one this build counted, never an older
# entry of the log.
#
# LOG defaults to <target>.groesse.log; each target needs a log of its own.
# Relative paths are taken from the target's build folder. Call it after
# the step that writes the HEX file: POST_BUILD steps run in the order in
# which they were added.

# Whether the digits, without leading zeros, are at most limit (a number
# of the same base, as text).
function(_murvelin_at_most digits limit out)
  string(REGEX REPLACE "^0+" "" digits "${digits}")
  string(TOUPPER "${digits}" digits)
  string(LENGTH "${digits}" n)
  string(LENGTH "${limit}" m)
  if(n LESS m OR (n EQUAL m AND NOT digits STRGREATER limit))
    set(${out} TRUE PARENT_SCOPE)
  else()
    set(${out} FALSE PARENT_SCOPE)
  endif()
endfunction()

# The sizes murvelin-verlauf --max takes: 32768, 0x8000, 32K, 1M; not 0,
# and at most 2^64 - 1 bytes.
function(_murvelin_check_size value)
  set(ok FALSE)
  if(value MATCHES "^0[xX]([0-9A-Fa-f]+)([KM]?)$")
    set(digits "${CMAKE_MATCH_1}")
    set(unit "${CMAKE_MATCH_2}")
    set(limits "" FFFFFFFFFFFFFFFF K 3FFFFFFFFFFFFF M FFFFFFFFFFF)
  elseif(value MATCHES "^([0-9]+)([KM]?)$")
    set(digits "${CMAKE_MATCH_1}")
    set(unit "${CMAKE_MATCH_2}")
    set(limits "" 18446744073709551615 K 18014398509481983 M 17592186044415)
  endif()
  if(DEFINED digits AND NOT digits MATCHES "^0+$")
    list(FIND limits "${unit}" at)
    math(EXPR at "${at} + 1")
    list(GET limits ${at} limit)
    _murvelin_at_most("${digits}" "${limit}" ok)
  endif()
  if(NOT ok)
    message(FATAL_ERROR "murvelin_track: MAX '${value}' is no size; give "
      "bytes as 32768, 0x8000, 32K or 1M (K and M in capitals)")
  endif()
endfunction()

function(_murvelin_check_percent value)
  set(ok FALSE)
  if(value MATCHES "^[0-9]+$")
    _murvelin_at_most("${value}" 100 ok)
  endif()
  if(NOT ok)
    message(FATAL_ERROR "murvelin_track: WARN '${value}' is no percent; "
      "give a whole number from 0 to 100")
  endif()
endfunction()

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
  foreach(needed TARGET HEX)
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
  if(DEFINED arg_MAX)
    _murvelin_check_size("${arg_MAX}")
  endif()
  if(DEFINED arg_WARN)
    _murvelin_check_percent("${arg_WARN}")
  endif()
  if(NOT DEFINED arg_LOG)
    set(arg_LOG "${arg_TARGET}.groesse.log")
  endif()

  # Two targets in one log would each show the other's builds as their
  # own history.
  get_target_property(build_dir "${arg_TARGET}" BINARY_DIR)
  get_filename_component(log_path "${arg_LOG}" ABSOLUTE
                         BASE_DIR "${build_dir}")
  string(MD5 key "${log_path}")
  get_property(owner GLOBAL PROPERTY "murvelin_log_${key}")
  if(owner)
    message(FATAL_ERROR "murvelin_track: targets '${owner}' and "
      "'${arg_TARGET}' share the LOG ${log_path}; give each target a log "
      "of its own (the default is <target>.groesse.log)")
  endif()
  set_property(GLOBAL PROPERTY "murvelin_log_${key}" "${arg_TARGET}")

  # Each value stays one argument, whatever it holds: a semicolon would
  # split a list element in two.
  set(args)
  foreach(pair "--hex;HEX" "--max;MAX" "--warn;WARN" "--svg;SVG")
    list(GET pair 0 option)
    list(GET pair 1 keyword)
    if(DEFINED arg_${keyword})
      string(REPLACE ";" "\\;" value "${arg_${keyword}}")
      list(APPEND args ${option} "${value}")
    endif()
  endforeach()
  string(REPLACE ";" "\\;" log "${arg_LOG}")
  add_custom_command(TARGET "${arg_TARGET}" POST_BUILD
    COMMAND Murvelin::murvelin-verlauf ${args} --last 2 "${log}"
    WORKING_DIRECTORY "${build_dir}"
    VERBATIM)
endfunction()
