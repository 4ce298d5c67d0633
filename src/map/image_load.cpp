#include "map/hex_map.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <utility>

#include "count/count_ranges.h"
#include "map/digit_sum.h"
#include "map/hex_record.h"
#include "platform/platform.h"

namespace murvelin {

namespace {

// Where each data record's bytes go, its segment found by its start.
struct image_load {
    const image_map *m;
    std::vector<segment_bytes> *bytes;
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

// Segments set to zero a slice at a time, the slices taken in turn.
constexpr std::size_t zero_slice = std::size_t{1} << 20;

struct zeroing {
    std::vector<segment_bytes> *bytes;
    std::vector<std::pair<std::size_t, std::size_t>> slices; // segment, at
    std::atomic<std::size_t> next;
};

void zero_slices(unsigned, void *arg)
{
    auto &z = *static_cast<zeroing *>(arg);
    for (std::size_t i; (i = z.next++) < z.slices.size();) {
        segment_bytes &b = (*z.bytes)[z.slices[i].first];
        std::size_t at = z.slices[i].second;
        std::memset(b.data() + at, 0, std::min(zero_slice, b.size() - at));
    }
}

} // namespace

bool load_image_in_ranges(std::FILE *fp, std::uint64_t size, unsigned threads,
                          unsigned ranges, const image_map &m,
                          std::vector<segment_bytes> &bytes, int &err)
{
    // Where no record writes over another, the order they come in does not
    // matter: the bytes are read in ranges on threads, and set to zero
    // first on the threads too (a large image's pages are new memory).
    bool clean = m.faults_total == 0 && !m.text_end && m.stop_record == 0;
    bool ranged = clean && threads > 1;
    bytes.clear();
    for (const map_segment &s : m.segments) {
        if (ranged)
            bytes.emplace_back(s.end - s.start); // left as is
        else
            bytes.emplace_back(s.end - s.start, 0);
    }
    image_load l{&m, &bytes};
    if (!ranged)
        return each_record(fp, {load_record, &l}, err);
    zeroing z{&bytes, {}, {0}};
    for (std::size_t k = 0; k < bytes.size(); ++k)
        for (std::size_t at = 0; at < bytes[k].size(); at += zero_slice)
            z.slices.push_back({k, at});
    run_parallel(threads, zero_slices, &z);
    return each_record_in_ranges(fp, size, threads, ranges, {load_record, &l},
                                 err);
}

bool load_image(std::FILE *fp, const image_map &m,
                std::vector<segment_bytes> &bytes, int &err)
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
