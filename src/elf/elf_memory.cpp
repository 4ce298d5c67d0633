#include "elf/elf_memory.h"

#include <algorithm>

namespace murvelin {

namespace {

// AVR's address spaces in its ELF files.
constexpr std::uint64_t avr_data = 0x800000, avr_data_end = 0x810000;

// The load address of s: where its bytes lie in the image, from the
// PT_LOAD segment that holds its run address and its bytes within the
// segment's file size; else the run address itself. A section without
// bytes (.bss, also in .data's segment) is loaded from nowhere.
std::uint64_t load_of(const elf_file &e, const elf_section &s)
{
    if (s.type == sht_nobits)
        return s.address;
    for (const elf_segment &g : e.segments)
        if (g.type == pt_load && s.address >= g.vaddr &&
            s.address - g.vaddr < std::max<std::uint64_t>(g.memsz, 1) &&
            s.size <= g.memsz - (s.address - g.vaddr))
            return s.address - g.vaddr < g.filesz
                       ? s.address - g.vaddr + g.paddr
                       : s.address;
    return s.address;
}

// The linker's region that holds address a, or nullptr.
const memory_region *region_at(const std::vector<memory_region> *map,
                               std::uint64_t a)
{
    if (map == nullptr)
        return nullptr;
    for (const memory_region &r : *map)
        if (a >= r.origin && a - r.origin < r.length)
            return &r;
    return nullptr;
}

// The tables of constructors and destructors: written by no one at run
// time, though the linker marks them writable.
bool pointer_table(const elf_section &s)
{
    return s.type == sht_init_array || s.type == sht_fini_array ||
           s.type == sht_preinit_array;
}

section_kind section_kind_of(const elf_file &e, const elf_section &s,
                             std::uint64_t load,
                             const std::vector<std::string> &reserved_names,
                             const std::vector<memory_region> *map)
{
    bool nobits = s.type == sht_nobits;
    if (nobits && std::find(reserved_names.begin(), reserved_names.end(),
                            s.name) != reserved_names.end())
        return section_kind::reserved;
    bool flash = !nobits;
    // Written to or without bytes is RAM whatever the region says; what
    // runs elsewhere than it is loaded is copied to RAM, unless its
    // region tells that it runs in place (flash mapped for execution). A
    // region without attributes tells nothing.
    bool ram = ((s.flags & shf_write) != 0 && !pointer_table(s)) || nobits;
    if (!ram && load != s.address) {
        const memory_region *r = region_at(map, s.address);
        ram = r == nullptr || r->attributes.empty() || writable(*r);
    }
    if (e.machine == em_avr) {
        if (s.address >= avr_data_end)
            return section_kind::other; // EEPROM, fuses, lock, signature
        ram = s.address >= avr_data;
        flash = flash && load < avr_data;
    }
    return flash && ram ? section_kind::flash_ram
           : flash      ? section_kind::flash
           : ram        ? section_kind::ram
                        : section_kind::other;
}

} // namespace

std::vector<std::string> default_reserved()
{
    return {".heap", ".stack", "._user_heap_stack", ".stack_dummy"};
}

elf_memory memory_of(const elf_file &e,
                     const std::vector<std::string> &reserved_names,
                     const std::vector<memory_region> *map)
{
    elf_memory m;
    for (const elf_section &s : e.sections) {
        if ((s.flags & shf_alloc) == 0 || s.size == 0)
            continue;
        std::uint64_t load = load_of(e, s);
        section_kind k = section_kind_of(e, s, load, reserved_names, map);
        m.sections.push_back({&s, load, k});
        if (k == section_kind::flash || k == section_kind::flash_ram)
            m.flash += s.size;
        if (k == section_kind::ram || k == section_kind::flash_ram)
            m.ram += s.size;
        if (k == section_kind::reserved)
            m.reserved += s.size;
    }
    return m;
}

const char *kind_word(section_kind k)
{
    switch (k) {
    case section_kind::flash:
        return "flash";
    case section_kind::ram:
        return "ram";
    case section_kind::flash_ram:
        return "flash+ram";
    case section_kind::reserved:
        return "reserved";
    case section_kind::other:
        break;
    }
    return "other";
}

} // namespace murvelin
