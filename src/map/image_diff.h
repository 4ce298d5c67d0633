// Two images of one firmware against each other, byte by byte: where the
// content differs, what is new, what went, and what only moved (the same
// bytes at another address), so that a changed version string reads as
// 12 bytes changed, not as growth.
#ifndef MURVELIN_IMAGE_DIFF_H
#define MURVELIN_IMAGE_DIFF_H

#include <cstdint>
#include <vector>

#include "map/hex_map.h"

struct loaded_image {
    image_map map;
    std::vector<std::vector<unsigned char>> bytes; // one per segment
};

// [start, end) now; from: where its bytes began before.
struct moved_range {
    std::uint64_t start, end, from;
};

struct image_diff {
    std::vector<map_segment> changed; // both have it, the bytes differ
    std::vector<map_segment> added;   // only after
    std::vector<map_segment> removed; // only before
    std::vector<moved_range> moved;   // after's bytes found before elsewhere
};

// Runs shorter than this are not looked for elsewhere: too many short
// runs of code occur twice by chance.
constexpr std::uint64_t least_moved = 16;

image_diff diff_images(const loaded_image &before, const loaded_image &after);

// The bytes of a list of ranges.
std::uint64_t bytes_of(const std::vector<map_segment> &all);

#endif
