#include "map/hex_map.h"

#include <algorithm>

#include "map/hex_record.h"

namespace murvelin {

namespace {

// Where each data record's bytes go, its segment found by its start.
struct image_load {
    const image_map *m;
    std::vector<std::vector<unsigned char>> *bytes;
};

void load_record(void *arg, std::uint64_t, std::uint64_t, std::uint64_t start,
                 std::uint64_t end, const char *digits)
{
    const image_load &l = *static_cast<image_load *>(arg);
    const std::vector<map_segment> &all = l.m->segments;
    auto it = std::upper_bound(
        all.begin(), all.end(), start,
        [](std::uint64_t a, const map_segment &s) { return a < s.start; });
    if (it == all.begin())
        return;
    --it;
    auto &to = (*l.bytes)[static_cast<std::size_t>(it - all.begin())];
    // The record's digits were checked when it was read.
    for (std::uint64_t a = start; a < end && a < it->end; ++a, digits += 2)
        to[a - it->start] = static_cast<unsigned char>(hex_pair(digits));
}

} // namespace

bool load_image(std::FILE *fp, const image_map &m,
                std::vector<std::vector<unsigned char>> &bytes, int &err)
{
    bytes.clear();
    for (const map_segment &s : m.segments)
        bytes.emplace_back(s.end - s.start, 0);
    image_load l{&m, &bytes};
    return each_record(fp, {load_record, &l}, err);
}

std::uint64_t bytes_within(const image_map &m, std::uint64_t start,
                           std::uint64_t end)
{
    std::uint64_t n = 0;
    for (const map_segment &s : m.segments) {
        std::uint64_t a = std::max(s.start, start);
        std::uint64_t b = std::min(s.end, end + 1);
        n += b > a ? b - a : 0;
    }
    return n;
}

} // namespace murvelin
