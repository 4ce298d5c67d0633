// Named address regions of a part (flash, EEPROM, bootloader), each with
// an optional budget, and the data of a memory map in each.
#ifndef MURVELIN_REGIONS_H
#define MURVELIN_REGIONS_H

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "map/hex_map.h"

namespace murvelin {

struct region {
    std::string name;
    std::uint64_t start = 0, end = 0; // inclusive
    std::optional<std::uint64_t> max;
    bool preset = false; // from a preset, its addresses not named
};

// "NAME=VON-BIS[:MAX]" (addresses decimal or 0x, inclusive; MAX as --max
// takes it), or "NAME:MAX" for a region a preset already has. false where
// text is neither; why in what (a text of the run's language).
bool read_region(const char *text, region &r, bool &budget_only,
                 const char *&what);

// An address of the 32-bit space: decimal or 0x, filling p[0..n).
bool read_address(const char *p, std::size_t n, std::uint64_t &out);

// A region's name: letters, digits, _ and -, at most 64.
bool region_name_ok(const std::string &name);

// Whether two names are one where a file system folds case (Windows,
// macOS): the logs named after them would be one file.
bool same_folded(const std::string &a, const std::string &b);

// The regions of a preset layout: "avr", the sections avr-objcopy writes
// (the MEMORY of the AVR linker scripts of binutils). false for a name
// that is none.
bool preset_regions(const char *name, std::vector<region> &out);

// Adds r to the regions: a region of the same name takes its place, or
// with budget_only only its budget. false where budget_only names none.
bool put_region(std::vector<region> &all, const region &r, bool budget_only);

// The preset's regions (none where preset is nullptr), then each of args
// as read_region reads it. false where an arg sets only the budget of a
// region that the preset has not; its text in bad.
bool regions_of(const char *preset, const std::vector<const char *> &args,
                std::vector<region> &out, const char *&bad);

// The regions' names joined ("flash, eeprom"), for messages.
std::string preset_names();

// What the named regions say of a map.
struct region_use {
    const region *r;
    std::uint64_t bytes;  // data bytes within it
    std::uint64_t budget; // its max, else its size
};

std::vector<region_use> use_of(const image_map &m,
                               const std::vector<region> &all);

// Whether a region is worth a row: a preset's is only where it holds
// data or has a budget.
bool worth_showing(const region_use &u);

// The parts of the map's segments within no region (inclusive ends).
std::vector<map_segment> outside_of(const image_map &m,
                                    const std::vector<region> &all);

} // namespace murvelin

#endif
