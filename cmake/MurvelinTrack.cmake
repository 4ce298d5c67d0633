# murvelin_track(TARGET <target> HEX <file> [LOG <file>]
#                [MAX <size>] [WARN <percent>] [ZUWACHS <limit>]
#                [SIGNIFIKANT <percent>] [SVG <file>] [RAM_MAX <size>] [MAP <file>] [ELF <file>]
#                [SPRACHE de|en] [STAPEL])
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
#
# Every tracked target also goes into ${CMAKE_BINARY_DIR}/murvelin.toml,
# the target file that `murvelin-verlauf --ziele` reads: its HEX file, its
# log and its budget, so that a CI step compares every target with the
# budgets the build already has. ZUWACHS (bytes as 512 or 1K, or a
# percent of the base as 1%) is the growth a comparison allows the target,
# SIGNIFIKANT (a percent as 0,5) the change below which a report folds it
# away; both go into the target file alone, the gate of one build has no
# base.
#
# RAM_MAX, MAP or ELF also judge the static RAM from the ELF file: the ELF
# of an executable target is its own file ($<TARGET_FILE:...>; a custom
# target names its ELF), MAP links it with -Wl,-Map=<file> so that the
# linker's memory regions become budgets (no stale map is ever read), and
# RAM_MAX is the static RAM's budget. The gate after the build is then the
# target file's (`--ziele murvelin.toml --pruefen --ziel <target>`): flash,
# static RAM and every region at once, and the HEX and ELF files checked
# to be of one build.
#
# STAPEL also bounds the target's stack: its sources are compiled with
# -fcallgraph-info=su (GCC 10 and later; -fstack-usage with any other
# compiler), and the gate reads those files from the target's object folder
# (murvelin.toml's `aufrufe`) and records the worst case as <target>.stapel,
# judged against the stack the link reserves. It needs the target's ELF
# file, as RAM_MAX does.
#
# With an ELF file the gate also keeps the build's fingerprint beside the
# log (<target>.fingerabdruck): the compilers named in the ELF file, and
# from here the build type (CMAKE_BUILD_TYPE, where one is set: murvelin.toml's
# `bautyp`) and a hash of the compile flags (`flaggen_hash`): the first 16
# hexadecimal digits of the SHA-256 of these lines, each ended by a line
# end: CMAKE_C_FLAGS, CMAKE_C_FLAGS_<TYPE>, CMAKE_CXX_FLAGS,
# CMAKE_CXX_FLAGS_<TYPE> (<TYPE> in capitals; empty without a type), and
# the target's COMPILE_OPTIONS and COMPILE_DEFINITIONS as they stand when
# murvelin_track() is called (lists as CMake writes them, generator
# expressions unexpanded). A comparison whose base was built otherwise
# says so, and a growth failure there only warns.
#
# SPRACHE is the language of the gate's output (German by default) and,
# written at the top of murvelin.toml, of every run that reads it without
# a language of its own (--sprache, MURVELIN_SPRACHE): one for the whole
# build, as every target that names one must name the same.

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
  set(keyword MAX)
  if(ARGC GREATER 1)
    set(keyword "${ARGV1}")
  endif()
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
    message(FATAL_ERROR "murvelin_track: ${keyword} '${value}' is no size; give "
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

function(_murvelin_check_significant value)
  if(NOT value MATCHES "^[0-9]+([.,][0-9][0-9]?[0-9]?)?$")
    message(FATAL_ERROR "murvelin_track: SIGNIFIKANT '${value}' is no "
      "percent; give one as 0,5 or 2")
  endif()
endfunction()

function(_murvelin_check_growth value)
  if(NOT value MATCHES "^[0-9]+[KM]?$" AND
     NOT value MATCHES "^[0-9]+([.,][0-9][0-9]?[0-9]?)?%$")
    message(FATAL_ERROR "murvelin_track: ZUWACHS '${value}' is no limit; "
      "give bytes as 512 or 1K, or a percent as 1%")
  endif()
endfunction()

# A path for the target file: relative to the build folder where it lies
# below it, as a TOML string.
function(_murvelin_toml_path path out)
  file(RELATIVE_PATH rel "${CMAKE_BINARY_DIR}" "${path}")
  if(rel MATCHES "^\\.\\./" OR IS_ABSOLUTE "${rel}")
    set(rel "${path}")
  endif()
  string(REPLACE "\\" "\\\\" rel "${rel}")
  string(REPLACE "\"" "\\\"" rel "${rel}")
  set(${out} "\"${rel}\"" PARENT_SCOPE)
endfunction()

# Adds the target to the target file. Its text is kept in a template,
# written again whole with every call; the file itself is generated from it
# once all targets are known, so that $<TARGET_FILE:...> names each ELF.
function(_murvelin_add_to_targets_file target hex log max warn growth elf map
         ram_max significant calls build_type flags_hash)
  if(NOT target MATCHES "^[A-Za-z0-9._@+][A-Za-z0-9._/@+-]*$" OR
     target MATCHES "\\.\\.")
    message(WARNING "murvelin_track: '${target}' is no name a note line can "
      "hold (letters, digits and . _ / - @ +); it is left out of "
      "murvelin.toml")
    return()
  endif()
  if(hex MATCHES "\\$<" OR log MATCHES "\\$<")
    message(WARNING "murvelin_track: the HEX or LOG of '${target}' holds a "
      "generator expression; it is left out of murvelin.toml")
    return()
  endif()
  # A comparison finds each log in a base folder where the target file
  # names it, below the build folder: one outside has no place there.
  file(RELATIVE_PATH log_rel "${CMAKE_BINARY_DIR}" "${log}")
  if(log_rel MATCHES "^\\.\\./" OR IS_ABSOLUTE "${log_rel}")
    message(WARNING "murvelin_track: the LOG of '${target}' (${log}) lies "
      "outside the build folder, where no base of a comparison can hold it; "
      "it is left out of murvelin.toml")
    return()
  endif()
  _murvelin_toml_path("${hex}" hex_text)
  _murvelin_toml_path("${log}" log_text)
  set(entry "\n[ziel.\"${target}\"]\nhex = ${hex_text}\nlog = ${log_text}\n")
  if(NOT max STREQUAL "")
    string(APPEND entry "max = \"${max}\"\n")
  endif()
  if(NOT warn STREQUAL "")
    string(APPEND entry "warn = ${warn}\n")
  endif()
  if(NOT growth STREQUAL "")
    string(APPEND entry "zuwachs = \"${growth}\"\n")
  endif()
  if(NOT significant STREQUAL "")
    string(APPEND entry "signifikant = \"${significant}\"\n")
  endif()
  if(NOT elf STREQUAL "")
    if(elf MATCHES "^\\$<")
      set(elf_text "\"${elf}\"") # an absolute path once generated
    else()
      _murvelin_toml_path("${elf}" elf_text)
    endif()
    string(APPEND entry "elf = ${elf_text}\n")
  endif()
  if(NOT map STREQUAL "")
    _murvelin_toml_path("${map}" map_text)
    string(APPEND entry "linkerkarte = ${map_text}\n")
  endif()
  if(NOT calls STREQUAL "")
    _murvelin_toml_path("${calls}" calls_text)
    string(APPEND entry "aufrufe = ${calls_text}\n")
  endif()
  if(NOT ram_max STREQUAL "")
    string(APPEND entry "ram_max = \"${ram_max}\"\n")
  endif()
  if(NOT elf STREQUAL "")
    if(build_type MATCHES "^[A-Za-z0-9_.-]+$")
      string(APPEND entry "bautyp = \"${build_type}\"\n")
    endif()
    string(APPEND entry "flaggen_hash = \"${flags_hash}\"\n")
  endif()
  set_property(GLOBAL APPEND_STRING PROPERTY murvelin_targets_file "${entry}")
  get_property(all GLOBAL PROPERTY murvelin_targets_file)
  get_property(language GLOBAL PROPERTY murvelin_language)
  set(top "")
  if(language)
    set(top "sprache = \"${language}\"\n")
  endif()
  set(template "${CMAKE_BINARY_DIR}/CMakeFiles/murvelin.toml.in")
  file(WRITE "${template}"
    "# Written by murvelin_track(): every tracked target of this build.\n"
    "# murvelin-verlauf --ziele murvelin.toml --vergleich BASIS|git:REV\n"
    "${top}${all}")
  get_property(generated GLOBAL PROPERTY murvelin_targets_generated)
  if(NOT generated)
    set_property(GLOBAL PROPERTY murvelin_targets_generated TRUE)
    file(GENERATE OUTPUT "${CMAKE_BINARY_DIR}/murvelin.toml"
         INPUT "${template}")
  endif()
endfunction()

function(murvelin_track)
  cmake_parse_arguments(PARSE_ARGV 0 arg "STAPEL"
                        "TARGET;HEX;LOG;MAX;WARN;ZUWACHS;SIGNIFIKANT;SVG;RAM_MAX;MAP;ELF;SPRACHE"
                        "")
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
  if(DEFINED arg_ZUWACHS)
    _murvelin_check_growth("${arg_ZUWACHS}")
  endif()
  if(DEFINED arg_SIGNIFIKANT)
    _murvelin_check_significant("${arg_SIGNIFIKANT}")
  endif()
  if(DEFINED arg_RAM_MAX)
    _murvelin_check_size("${arg_RAM_MAX}" RAM_MAX)
  endif()
  if(DEFINED arg_SPRACHE)
    if(NOT arg_SPRACHE MATCHES "^(de|en)$")
      message(FATAL_ERROR "murvelin_track: SPRACHE is de or en, not "
        "'${arg_SPRACHE}'")
    endif()
    get_property(language GLOBAL PROPERTY murvelin_language)
    if(language AND NOT language STREQUAL arg_SPRACHE)
      message(FATAL_ERROR "murvelin_track: SPRACHE ${arg_SPRACHE} for "
        "'${arg_TARGET}', but ${language} before: one language a build")
    endif()
    set_property(GLOBAL PROPERTY murvelin_language "${arg_SPRACHE}")
  endif()
  if(DEFINED arg_SVG AND (DEFINED arg_ELF OR DEFINED arg_RAM_MAX OR
                          DEFINED arg_MAP))
    message(FATAL_ERROR "murvelin_track: SVG goes with the HEX file's gate "
      "alone; with RAM_MAX, MAP or ELF the page (murvelin-verlauf --ziele "
      "murvelin.toml --html) draws every target")
  endif()
  # The ELF file: the target's own where it links one.
  get_target_property(type "${arg_TARGET}" TYPE)
  set(elf "")
  if(DEFINED arg_ELF)
    set(elf "${arg_ELF}")
  elseif(DEFINED arg_RAM_MAX OR DEFINED arg_MAP OR arg_STAPEL)
    if(NOT type STREQUAL "EXECUTABLE")
      message(FATAL_ERROR "murvelin_track: '${arg_TARGET}' links no ELF file "
        "itself; name it with ELF <file>")
    endif()
    set(elf "$<TARGET_FILE:${arg_TARGET}>")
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
  get_filename_component(hex_path "${arg_HEX}" ABSOLUTE BASE_DIR "${build_dir}")
  set(map_path "")
  if(DEFINED arg_MAP)
    get_filename_component(map_path "${arg_MAP}" ABSOLUTE
                           BASE_DIR "${build_dir}")
    # Written by this target's link itself: never a map of another link.
    if(type STREQUAL "EXECUTABLE")
      target_link_options("${arg_TARGET}" PRIVATE "LINKER:-Map=${map_path}")
    endif()
  endif()
  # The compiler's own account of each function's frame and calls, beside
  # each object file of the target.
  set(calls "")
  if(arg_STAPEL)
    if(CMAKE_C_COMPILER_ID STREQUAL "GNU" AND
       CMAKE_C_COMPILER_VERSION VERSION_GREATER_EQUAL 10)
      target_compile_options("${arg_TARGET}" PRIVATE -fcallgraph-info=su)
    else()
      target_compile_options("${arg_TARGET}" PRIVATE -fstack-usage)
    endif()
    set(calls "${build_dir}/CMakeFiles/${arg_TARGET}.dir")
  endif()
  if(NOT elf STREQUAL "" AND NOT elf MATCHES "^\\$<")
    get_filename_component(elf "${elf}" ABSOLUTE BASE_DIR "${build_dir}")
  endif()
  # What the fingerprint's hash covers, as the head of this file says.
  string(TOUPPER "${CMAKE_BUILD_TYPE}" type_upper)
  get_target_property(options "${arg_TARGET}" COMPILE_OPTIONS)
  get_target_property(definitions "${arg_TARGET}" COMPILE_DEFINITIONS)
  set(flags_text "")
  foreach(part "${CMAKE_C_FLAGS}" "${CMAKE_C_FLAGS_${type_upper}}"
               "${CMAKE_CXX_FLAGS}" "${CMAKE_CXX_FLAGS_${type_upper}}"
               "${options}" "${definitions}")
    if(part MATCHES "-NOTFOUND$")
      set(part "")
    endif()
    string(APPEND flags_text "${part}\n")
  endforeach()
  string(SHA256 flags_hash "${flags_text}")
  string(SUBSTRING "${flags_hash}" 0 16 flags_hash)
  _murvelin_add_to_targets_file("${arg_TARGET}" "${hex_path}" "${log_path}"
                                "${arg_MAX}" "${arg_WARN}" "${arg_ZUWACHS}"
                                "${elf}" "${map_path}" "${arg_RAM_MAX}"
                                "${arg_SIGNIFIKANT}" "${calls}"
                                "${CMAKE_BUILD_TYPE}" "${flags_hash}")
  set(language_args)
  if(DEFINED arg_SPRACHE)
    set(language_args --sprache "${arg_SPRACHE}")
  endif()
  if(NOT elf STREQUAL "")
    # Flash, static RAM and the regions judged together, from the target
    # file, for this target alone.
    add_custom_command(TARGET "${arg_TARGET}" POST_BUILD
      COMMAND Murvelin::murvelin-verlauf --ziele "${CMAKE_BINARY_DIR}/murvelin.toml"
              --pruefen --ziel "${arg_TARGET}" ${language_args}
      WORKING_DIRECTORY "${build_dir}"
      VERBATIM)
    return()
  endif()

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
    COMMAND Murvelin::murvelin-verlauf ${args} ${language_args} --last 2 "${log}"
    WORKING_DIRECTORY "${build_dir}"
    VERBATIM)
endfunction()
