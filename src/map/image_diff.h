// Two images of one firmware against each other, byte by byte: where the
// content differs, what is new, what went, and what only moved (the same
// bytes at another address), so that a changed version string reads as
// 12 bytes changed, not as growth. Memory is the two images and a fixed
// amount beside an index of the old image's windows; time is linear in the
// images, whatever they hold.
#ifndef MURVELIN_IMAGE_DIFF_H
#define MURVELIN_IMAGE_DIFF_H

#include <cstdint>
#include <vector>

#include "map/hex_map.h"

namespace murvelin {

struct loaded_image {
    image_map map;
    std::vector<segment_bytes> bytes; // one per segment
};

// [start, end) now; from: where its bytes began before.
struct moved_range {
    std::uint64_t start, end, from;
};

// A list of ranges as far as it is kept: the first ones in address order,
// and the count and bytes of all of them.
template <class range> struct range_list {
    std::vector<range> shown;
    std::uint64_t count = 0, bytes = 0;
};

struct image_diff {
    range_list<map_segment> changed; // both have it, the bytes differ
    range_list<map_segment> added;   // only after
    range_list<map_segment> removed; // only before
    range_list<moved_range> moved;   // after's bytes found before elsewhere
};

// Runs shorter than this are not looked for elsewhere: too many short
// runs of code occur twice by chance.
constexpr std::uint64_t least_moved = 16;

// most: how many ranges of each list are kept (0: all).
image_diff diff_images(const loaded_image &before, const loaded_image &after,
                       std::size_t most);

// The bytes of a list of ranges.
std::uint64_t bytes_of(const std::vector<map_segment> &all);

// The address spans that either image holds, joined where they touch or
// overlap: a row each, whose bytes before and after add up to the images'.
std::vector<map_segment> joint_spans(const image_map &before,
                                     const image_map &after);

} // namespace murvelin

#endif
