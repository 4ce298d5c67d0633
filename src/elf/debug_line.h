// The line tables of an ELF file's .debug_line (DWARF 2 to 5, the 32-bit
// format): which source file and line an address's instruction came
// from, as a debugger and addr2line tell it. Every read is checked
// against the section: a damaged unit (a length past the section, an
// unknown form, a 64-bit unit, a sequence left open) gives no answer for
// its addresses, never a read outside the bytes or a line of another
// unit's making. Paths are built only when asked, so memory stays in
// proportion to the sections.
#ifndef MURVELIN_DEBUG_LINE_H
#define MURVELIN_DEBUG_LINE_H

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "elf/elf_file.h"

namespace murvelin {

struct source_line {
    std::string file; // the table's directory joined to its file name
    std::uint64_t line = 0;
};

// The sections a line table reads: its own, and the strings its DWARF 5
// entries point into (empty where the file has none).
struct line_sections {
    std::string_view line, line_str, str;
    bool big = false;
};

class line_table {
  public:
    // The rows of every unit of s that reads whole; the strings stay in s,
    // which must outlive this.
    explicit line_table(const line_sections &s);
    line_table() = default;

    // The source line of the instruction at address: of the row that
    // starts at or before it in a sequence that covers it. None where no
    // sequence does, or where two tell different lines.
    std::optional<source_line> at(std::uint64_t address) const;

    // The units read whole, and those given up as damaged.
    unsigned units = 0, damaged = 0;

    struct file_entry {
        std::string_view dir, name;
        std::string_view root; // what a relative dir lies below
    };
    struct range {
        std::uint64_t from, to; // [from, to)
        std::uint64_t line;
        std::uint32_t file; // into files
    };

  private:
    std::string path_of(std::uint32_t file) const;

    std::vector<file_entry> files_;
    std::vector<range> ranges_;        // by from
    std::vector<std::uint64_t> reach_; // the largest to of ranges_[0..i]
};

// An ELF file's line table: its sections read into bytes, which the table
// points into.
struct elf_lines {
    elf_lines() = default;
    elf_lines(const elf_lines &) = delete; // the table points into it
    elf_lines &operator=(const elf_lines &) = delete;

    bool present = false; // the file has a .debug_line
    std::string line, line_str, str;
    line_table table;
};

// A debug section wanted: its name, where its bytes go (cleared where
// there is none), and whether it was there.
struct debug_section {
    const char *name;
    std::string *to;
    bool *found = nullptr;
};

// The sections wanted read from the ELF file; false, with why, where one
// lies past the file's end or cannot be read.
bool debug_sections(const elf_source &src, const elf_file &e,
                    std::initializer_list<debug_section> wanted,
                    std::string &why);

// The line table of e (read from src). false, with why in the run's
// language, only where a section the file names cannot be read; a file
// without .debug_line gives an empty table (present false).
bool read_lines(const elf_source &src, const elf_file &e, elf_lines &out,
                std::string &why);

// The paths of the files the line program at offset at of s names (as a
// unit's DW_AT_stmt_list points to it), by their index as DW_AT_decl_file
// gives it; a table before DWARF 5, which does not name the compilation's
// folder, takes folder for it. false where the header is damaged.
bool line_files(const line_sections &s, std::uint64_t at,
                std::string_view folder, std::vector<std::string> &out);

// path as a reader in folder (absolute) sees it: relative where it lies
// below folder, "." and empty components taken out; otherwise as given.
std::string relative_to(std::string_view path, std::string_view folder);

} // namespace murvelin

#endif
