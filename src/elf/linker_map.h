// The "Memory Configuration" table of a GNU ld map file (-Wl,-Map=...):
// each memory region of the linker script with its origin, length and
// attributes, so that budgets need no configuration of their own; and the
// output sections its "Linker script and memory map" lists, to tell
// whether an ELF file is the one that link wrote.
#ifndef MURVELIN_LINKER_MAP_H
#define MURVELIN_LINKER_MAP_H

#include <cstdint>
#include <string>
#include <vector>

namespace murvelin {

struct memory_region {
    std::string name;
    std::uint64_t origin = 0, length = 0;
    std::string attributes; // "rx", "xrw", "rw !x"
};

// Whether the region's attributes let it be written: RAM.
bool writable(const memory_region &r);

// The regions of the map text, *default* and those of no length left out
// (a region that can hold nothing has no budget to judge). false, with why
// in German, where the text has no such table, a row is none or no region
// remains.
bool read_memory_map(const std::string &text, std::vector<memory_region> &out,
                     std::string &why);

// An output section as the map lists it; load is its address where the
// map names no load address.
struct map_section {
    std::string name;
    std::uint64_t address = 0, size = 0, load = 0;
};

// The output sections of the map text that have an address, in its order
// (a name too long for its column wraps the numbers onto the next line),
// and the output's format ("elf32-littlearm") where the map names one.
// false where the text lists no sections (a table of regions alone).
// Linear in the text, whatever it holds.
bool read_map_sections(const std::string &text, std::vector<map_section> &out,
                       std::string &format);

struct elf_file;
struct elf_memory;

// Where the map's sections contradict the ELF file e (m its memory): why,
// in German; "" where they agree. Every allocated section of e that the
// map names must have one of that name at its address, of its size and,
// where it holds bytes, loaded where it is; the format must fit e's class
// and byte order; at least one section must be in both. A section the
// map does not name (one added after the link) contradicts nothing.
std::string map_contradiction(const std::vector<map_section> &sections,
                              const std::string &format, const elf_file &e,
                              const elf_memory &m);

// A section of m that lies in no region of the map: at its run address
// (load false), or where its bytes are loaded from (load true).
struct unplaced_section {
    std::string name;
    std::uint64_t address = 0, size = 0;
    bool load = false;
};

// The sections of m whose run address, or load address where it holds
// bytes loaded from elsewhere, lies in no region: each once, in m's
// order. They count in no region's figure.
std::vector<unplaced_section>
unplaced_sections(const elf_memory &m, const std::vector<memory_region> &map);

} // namespace murvelin

#endif
