// libFuzzer target: random bytes as an ELF file and as a linker's map.
// The readers answer or say why, never read beyond their input (the
// sanitizers watch), and what the ELF reader answers can be placed: every
// section it keeps lies in the file. The bytes as the map of their own
// link: its sections matched against the ELF file's, its sections placed
// in its regions.
#include "elf/elf_file.h"
#include "elf/elf_memory.h"
#include "elf/linker_map.h"
#include "elf/symbols.h"
#include "fuzz_bytes.h"

#include <cstdlib>
#include <cstring>
#include <string>

using namespace murvelin;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data,
                                      std::size_t size)
{
    fuzz_bytes b{data, size};
    std::string why;
    std::vector<memory_region> regions;
    const std::string text(reinterpret_cast<const char *>(data), size);
    if (!read_memory_map(text, regions, why) && why.empty())
        std::abort();
    // Every section of a listing has a name.
    std::vector<map_section> listed;
    std::string format;
    bool listing = read_map_sections(text, listed, format);
    for (const map_section &s : listed)
        if (s.name.empty())
            std::abort();
    elf_file e;
    if (!read_elf({size, from_fuzz_bytes, &b}, e, why)) {
        if (why.empty())
            std::abort();
        return 0;
    }
    for (const elf_section &s : e.sections)
        if (s.type != sht_nobits && &s != &e.sections[0] &&
            (s.offset > size || s.size > size - s.offset))
            std::abort();
    elf_memory m = memory_of(e, default_reserved(), &regions);
    if (m.sections.size() > e.sections.size())
        std::abort();
    if (listing)
        map_contradiction(listed, format, e, m);
    if (unplaced_sections(m, regions).size() > m.sections.size())
        std::abort();
    // The symbols, listed and matched against themselves: nothing changed.
    std::vector<elf_symbol> table;
    bool found = false;
    if (!read_symbols({size, from_fuzz_bytes, &b}, e, table, found, why)) {
        if (why.empty())
            std::abort();
        return 0;
    }
    symbol_list l = list_symbols(e, table);
    if (l.symbols.size() > table.size() || !diff_symbols(l, l).changes.empty())
        std::abort();
    return 0;
}
