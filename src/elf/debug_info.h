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

// An ELF file's compile units: its sections read into bytes, which the
// units point into.
struct elf_units {
    elf_units() = default;
    elf_units(const elf_units &) = delete; // the units point into it
    elf_units &operator=(const elf_units &) = delete;

    bool present = false; // the file has a .debug_info
    std::string info, abbrev, str, line_str, str_offsets, addr, ranges,
        rnglists, aranges;
    debug_info units;
};

// The compile units of e (read from src). false, with why in the run's
// language, only where a section the file names cannot be read; a file
// without .debug_info gives none (present false).
bool read_units(const elf_source &src, const elf_file &e, elf_units &out,
                std::string &why);

} // namespace murvelin

#endif
