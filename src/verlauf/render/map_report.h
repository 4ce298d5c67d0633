// The memory map of an image for people (a table) and for programs
// (JSON), and its faults in words.
#ifndef MURVELIN_MAP_REPORT_H
#define MURVELIN_MAP_REPORT_H

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "map/hex_map.h"
#include "map/image_diff.h"
#include "map/regions.h"
#include "verlauf/render/output_form.h"

namespace murvelin {

struct map_view {
    const char *file;
    const image_map *map;
    std::uint64_t total; // what murvelin counts
    std::vector<region_use> regions;
    unsigned warn; // percent of a region's budget
};

// "0x0000FFFF": addresses in the texts, eight digits at least.
std::string address_text(std::uint64_t a);

// One fault in words, with its record and line.
std::string fault_text(const map_fault &f);

// The map as a table and the lines after it.
std::string map_table(const map_view &v);

// The map as one JSON object and a line end.
std::string map_json(const map_view &v);

// Two images against each other: the one before (against) and after.
struct diff_view {
    const char *file, *against;
    const image_map *after, *before;
    const image_diff *diff;
    std::vector<region_use> regions_after, regions_before;
};

std::string diff_table(const diff_view &v);
std::string diff_json(const diff_view &v);

// The map, or the two images against each other, in form: JSON, or the
// table for any other form.
void write(std::FILE *out, const map_view &v, output_form form);
void write(std::FILE *out, const diff_view &v, output_form form);

} // namespace murvelin

#endif
