#include "map/hex_map.h"

#include <algorithm>

#include "count/count_ranges.h"
#include "map/digit_sum.h"
#include "map/hex_record.h"
#include "platform/platform.h"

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
    if (start >= it->end)
        return;
    decode_digits(digits, std::min(end, it->end) - start,
                  to.data() + (start - it->start));
}

} // namespace

bool load_image_in_ranges(std::FILE *fp, std::uint64_t size, unsigned threads,
                          unsigned ranges, const image_map &m,
                          std::vector<std::vector<unsigned char>> &bytes,
                          int &err)
{
    bytes.clear();
    for (const map_segment &s : m.segments)
        bytes.emplace_back(s.end - s.start, 0);
    image_load l{&m, &bytes};
    // Where no record writes over another, the order they come in does not
    // matter: the bytes are read in ranges on threads.
    bool clean = m.faults_total == 0 && !m.text_end && m.stop_record == 0;
    return clean && threads > 1
               ? each_record_in_ranges(fp, size, threads, ranges,
                                       {load_record, &l}, err)
               : each_record(fp, {load_record, &l}, err);
}

bool load_image(std::FILE *fp, const image_map &m,
                std::vector<std::vector<unsigned char>> &bytes, int &err)
{
    std::int64_t size = regular_size(fp);
    unsigned threads = range_threads(size); // as the map takes them
    auto n = static_cast<std::uint64_t>(size < 0 ? 0 : size);
    return load_image_in_ranges(fp, n, threads, map_ranges(n, threads), m,
                                bytes, err);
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
