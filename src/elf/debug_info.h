// The compile units of an ELF file's .debug_info (DWARF 2 to 5, the 32-bit
// format): each unit's source name, its compilation folder and the
// addresses its code covers (low and high pc, a range list of
// .debug_ranges or .debug_rnglists, or else .debug_aranges). Every read
// is checked against its section and every form the compilers write is
// skipped by its own size: a damaged unit (a length past the section, an
// unknown form or abbreviation, a range list that runs off) gives no
// answer, never a read outside the bytes, a loop without end or the name
// of another unit.
#ifndef MURVELIN_DEBUG_INFO_H
#define MURVELIN_DEBUG_INFO_H

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "elf/elf_file.h"

namespace murvelin {

// The sections the units read: their own, the abbreviations, the strings
// and tables their attributes point into (empty where the file has none).
struct info_sections {
    std::string_view info, abbrev, str, line_str, str_offsets, addr, ranges,
        rnglists, aranges;
    bool big = false;
};

struct compile_unit {
    std::uint64_t offset = 0;      // of its header in .debug_info
    std::string_view name, folder; // DW_AT_name, DW_AT_comp_dir
    std::vector<std::pair<std::uint64_t, std::uint64_t>> ranges; // [from, to)

    // The source's path: its name below its folder where the name is
    // relative.
    std::string path() const;
};

class debug_info {
  public:
    // The units of s that read whole; names stay in s, which must outlive
    // this.
    explicit debug_info(const info_sections &s);
    debug_info() = default;

    // The unit whose ranges hold [from, to) whole; none where no unit's
    // do, or where another unit claims any of those bytes too.
    const compile_unit *covering(std::uint64_t from, std::uint64_t to) const;

    std::vector<compile_unit> units; // read whole, in the section's order
    unsigned damaged = 0;            // given up

  private:
    struct span {
        std::uint64_t from, to;
        std::size_t unit;
    };
    std::vector<span> spans_;          // by from
    std::vector<std::uint64_t> reach_; // the largest to of spans_[0..i]
};

// A function's code ([from, to), its low and high pc) or a variable's
// address (from == to; DW_OP_addr), with the source file that declared
// it.
struct declared_at {
    std::uint64_t from = 0, to = 0;
    std::string file; // as the line table names it (its folder joined)
};

// The functions and variables of s's units that have addresses, each with
// the file its DW_AT_decl_file names: its own, else that of the entry its
// DW_AT_abstract_origin or DW_AT_specification refers to (in any unit, a
// few steps at most), in the file table (line, DW_AT_stmt_list) of the
// unit that holds the attribute. A reference to no entry's start, a
// declaration reached as an origin (a caller's, not the definition), an
// index the table lacks, a damaged unit: that entry is left out.
std::vector<declared_at> declarations(const info_sections &s,
                                      std::string_view line);

// The declarations by address: which one source's function or variable
// holds a symbol's bytes.
class declared_files {
  public:
    explicit declared_files(const std::vector<declared_at> *all); // or none

    // The file of the one function whose code holds [at, at + n) whole,
    // or of the variable at at; none where another file's function or
    // variable touches those bytes too.
    const std::string *file_of(std::uint64_t at, std::uint64_t n) const;

  private:
    std::vector<const declared_at *> by_from_;
    std::vector<std::uint64_t> reach_; // the largest end of by_from_[0..i]
};

// An ELF file's compile units: its sections read into bytes, which the
// units point into.
struct elf_units {
    elf_units() = default;
    elf_units(const elf_units &) = delete; // the units point into it
    elf_units &operator=(const elf_units &) = delete;

    bool present = false; // the file has a .debug_info
    std::string info, abbrev, str, line_str, str_offsets, addr, ranges,
        rnglists, aranges, line;
    bool big = false;
    debug_info units;

    // The sections as the readers take them.
    info_sections sections() const;
};

// The compile units of e (read from src). false, with why in the run's
// language, only where a section the file names cannot be read; a file
// without .debug_info gives none (present false).
bool read_units(const elf_source &src, const elf_file &e, elf_units &out,
                std::string &why);

} // namespace murvelin

#endif
