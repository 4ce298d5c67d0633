// The "Memory Configuration" table of a GNU ld map file (-Wl,-Map=...):
// each memory region of the linker script with its origin, length and
// attributes, so that budgets need no configuration of their own.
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

// The regions of the map text, *default* left out. false, with why in
// German, where the text has no such table or a row is none.
bool read_memory_map(const std::string &text, std::vector<memory_region> &out,
                     std::string &why);

} // namespace murvelin

#endif
