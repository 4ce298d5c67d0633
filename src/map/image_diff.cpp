#include "map/image_diff.h"

#include <algorithm>
#include <functional>

namespace {

// The byte at address a of an image, or -1 where it has none.
int byte_at(const loaded_image &im, std::uint64_t a)
{
    const auto &all = im.map.segments;
    auto it = std::upper_bound(
        all.begin(), all.end(), a,
        [](std::uint64_t x, const map_segment &s) { return x < s.start; });
    if (it == all.begin() || a >= (it - 1)->end)
        return -1;
    --it;
    return im.bytes[static_cast<std::size_t>(it - all.begin())][a - it->start];
}

void add_run(std::vector<map_segment> &to, std::uint64_t s, std::uint64_t e)
{
    if (!to.empty() && to.back().end == s)
        to.back().end = e;
    else
        to.push_back({s, e});
}

// The bytes of after in [s, e) compared with before's at the same
// addresses: runs changed or added.
void compare_span(const loaded_image &before, const loaded_image &after,
                  std::uint64_t s, std::uint64_t e, image_diff &d)
{
    for (std::uint64_t a = s; a < e; ++a) {
        int was = byte_at(before, a);
        int now = byte_at(after, a);
        if (now < 0)
            continue;
        if (was < 0)
            add_run(d.added, a, a + 1);
        else if (was != now)
            add_run(d.changed, a, a + 1);
    }
}

// Where the n bytes at p occur in before, other than at not_at: the first
// address, or false. A run of one byte (erased flash) is found anywhere
// and says nothing.
bool find_before(const loaded_image &before, const unsigned char *p,
                 std::size_t n, std::uint64_t &at)
{
    if (std::all_of(p, p + n, [p](unsigned char c) { return c == p[0]; }))
        return false;
    std::boyer_moore_horspool_searcher<const unsigned char *> look(p, p + n);
    for (std::size_t k = 0; k < before.map.segments.size(); ++k) {
        const auto &b = before.bytes[k];
        auto hit = std::search(b.data(), b.data() + b.size(), look);
        if (hit != b.data() + b.size()) {
            at = before.map.segments[k].start +
                 static_cast<std::uint64_t>(hit - b.data());
            return true;
        }
    }
    return false;
}

// The after bytes of [s, e) as one buffer.
std::vector<unsigned char> bytes_now(const loaded_image &after, std::uint64_t s,
                                     std::uint64_t e)
{
    std::vector<unsigned char> out;
    for (std::uint64_t a = s; a < e; ++a)
        out.push_back(static_cast<unsigned char>(byte_at(after, a)));
    return out;
}

// Takes the parts of a run that only moved out into d.moved; the rest is
// compared in place into d. budget bounds the searches over the image.
void find_moves(const loaded_image &before, const loaded_image &after,
                map_segment run, image_diff &d, std::uint64_t &budget)
{
    std::uint64_t pos = run.start;
    while (run.end - pos >= least_moved && budget > 0) {
        --budget;
        std::vector<unsigned char> probe =
            bytes_now(after, pos, pos + least_moved);
        std::uint64_t q = 0;
        if (!find_before(before, probe.data(), probe.size(), q) || q == pos) {
            compare_span(before, after, pos, pos + least_moved, d);
            pos += least_moved;
            continue;
        }
        std::uint64_t x = pos + least_moved;
        while (x < run.end && x - pos + q < UINT64_MAX) {
            int was = byte_at(before, x - pos + q);
            if (was < 0 || was != byte_at(after, x))
                break;
            ++x;
        }
        d.moved.push_back({pos, x, q});
        pos = x;
    }
    compare_span(before, after, pos, run.end, d);
}

} // namespace

std::uint64_t bytes_of(const std::vector<map_segment> &all)
{
    std::uint64_t n = 0;
    for (const map_segment &s : all)
        n += s.end - s.start;
    return n;
}

image_diff diff_images(const loaded_image &before, const loaded_image &after)
{
    image_diff d;
    for (const map_segment &s : after.map.segments)
        compare_span(before, after, s.start, s.end, d);
    for (const map_segment &s : before.map.segments)
        for (std::uint64_t a = s.start; a < s.end; ++a)
            if (byte_at(after, a) < 0)
                add_run(d.removed, a, a + 1);
    // What changed or is new may be old bytes at a new address: looked
    // for in runs that join what differs across equal bytes too few to
    // stand alone (a shifted image agrees in one byte of 256 by chance).
    std::vector<map_segment> runs = d.changed;
    runs.insert(runs.end(), d.added.begin(), d.added.end());
    std::sort(runs.begin(), runs.end(),
              [](const map_segment &a, const map_segment &b) {
                  return a.start < b.start;
              });
    std::vector<map_segment> joined;
    for (const map_segment &r : runs)
        if (!joined.empty() && r.start - joined.back().end < least_moved)
            joined.back().end = r.end;
        else
            joined.push_back(r);
    std::uint64_t size = bytes_of(before.map.segments);
    std::uint64_t budget =
        std::max<std::uint64_t>(64, (std::uint64_t{1} << 30) / (size + 1));
    image_diff out;
    out.removed = d.removed;
    for (const map_segment &run : joined)
        find_moves(before, after, run, out, budget);
    return out;
}
