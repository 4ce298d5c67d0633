// A build's fingerprint kept beside its log, STEM.fingerabdruck, so that a
// comparison finds the base's as it finds the base's log:
//
//   # murvelin-fingerabdruck 1<TAB>2392, Byte, Sun Jan  3 02:20:00 2027
//   compiler<TAB>Debian clang version 14.0.6
//   compiler<TAB>GCC: (15:12.2.rel1-1) 12.2.1 20221205
//   build_type<TAB>Release
//   flags_hash<TAB>3f2a9c0d41b7e655
//
// the header with the format's version and the build's entry, then a line
// for each compiler of the ELF file's .comment section and, where the
// target file gives them, the build type and the flags' hash; tab, line
// end and backslash in a value as \t, \n, \\. In the symbols' note it is
// the block of "NAME.fingerabdruck".
#ifndef MURVELIN_BUILD_PRINT_H
#define MURVELIN_BUILD_PRINT_H

#include <optional>
#include <string>
#include <vector>

#include "elf/elf_file.h"
#include "verlauf/judge/fingerprint.h"

namespace murvelin {

// The header's start: a file that begins so is a fingerprint.
constexpr const char *print_start = "# murvelin-fingerabdruck ";

// The block's name in the symbols' note beside its target's: "fw" gives
// "fw.fingerabdruck".
constexpr const char *print_part = "fingerabdruck";

// "build/fw.groesse.log" gives "build/fw.fingerabdruck".
std::string print_path(const std::string &log);

std::string print_text(const fingerprint &p, const std::string &entry);

// The fingerprint and the entry of its build; false where text is none.
bool read_print(const std::string &text, fingerprint &p, std::string &entry);

// The compilers named in the .comment section of e, the ELF file name
// (none where it has no such section); false, told once, where the
// section is damaged or cannot be read.
bool comment_of(const char *name, const elf_file &e,
                std::vector<std::string> &out);

// Writes p for the build whose entry is entry beside log, whole or not at
// all; false (told) where it could not. Nothing where p knows nothing.
bool save_print(const std::string &log, const fingerprint &p,
                const std::string &entry);

// The text of the fingerprint beside log where it is of the log's last
// build (for the notes); none else.
std::optional<std::string> print_of_build(const std::string &log);

// The fingerprint beside log, of its last build; none else.
std::optional<fingerprint> print_of_log(const std::string &log);

// A noted fingerprint's text, where it is of the build whose entry is
// entry.
std::optional<fingerprint> print_of_entry(const std::string &text,
                                          const std::string &entry);

} // namespace murvelin

#endif
