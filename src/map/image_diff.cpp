#include "map/image_diff.h"

#include <algorithm>
#include <cstring>
#include <optional>

namespace murvelin {

namespace {

using bytes = segment_bytes;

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

// The bytes of an image at rising addresses: each segment passed once.
struct cursor {
    const loaded_image *im;
    std::size_t k = 0;

    // The first segment that ends after a, or nullptr.
    const map_segment *from(std::uint64_t a)
    {
        const auto &all = im->map.segments;
        while (k < all.size() && all[k].end <= a)
            ++k;
        return k < all.size() ? &all[k] : nullptr;
    }

    const unsigned char *bytes_at(std::uint64_t a) const
    {
        return im->bytes[k].data() + (a - im->map.segments[k].start);
    }

    int at(std::uint64_t a)
    {
        const map_segment *s = from(a);
        return s == nullptr || a < s->start ? -1 : *bytes_at(a);
    }
};

// A range counted, and kept while the list has room; one that touches the
// last is joined to it.
template <class range>
void add_range(range_list<range> &to, std::size_t most, const range &r,
               std::uint64_t &last_end)
{
    to.bytes += r.end - r.start;
    bool kept = to.count != 0 && to.shown.size() == to.count;
    if (to.count != 0 && last_end == r.start) {
        if (kept)
            to.shown.back().end = r.end;
        last_end = r.end;
        return;
    }
    ++to.count;
    last_end = r.end;
    if (most == 0 || to.shown.size() < most)
        to.shown.push_back(r);
}

// The old image's windows of least_moved bytes at every least_moved-th
// address of a segment, by a hash of their bytes (open addressing; a
// window of one repeated byte, erased flash, is left out). A run of 2 *
// least_moved bytes or more that moved holds one of them.
struct window_index {
    const loaded_image *im;
    std::vector<std::uint64_t> slots; // segment << 32 | offset, + 1; 0 free
    std::uint64_t mask = 0;
};

constexpr std::uint64_t hash_base = 0x100000001B3ULL;

std::uint64_t hash_of(const unsigned char *p)
{
    std::uint64_t h = 0;
    for (std::uint64_t i = 0; i < least_moved; ++i)
        h = h * hash_base + p[i];
    return h;
}

bool uniform(const unsigned char *p)
{
    return std::all_of(p, p + least_moved,
                       [p](unsigned char c) { return c == p[0]; });
}

std::uint64_t slot_of(std::uint64_t h, std::uint64_t mask)
{
    return (h ^ h >> 29) * 0x9E3779B97F4A7C15ULL >> 7 & mask;
}

const unsigned char *window_at(const window_index &x, std::uint64_t slot)
{
    std::uint64_t v = x.slots[slot] - 1;
    return x.im->bytes[v >> 32].data() + (v & 0xFFFFFFFF);
}

window_index index_windows(const loaded_image &before)
{
    window_index x{&before, {}, 0};
    std::uint64_t windows = 0;
    for (const bytes &b : before.bytes)
        windows += b.size() / least_moved;
    std::uint64_t size = 16;
    while (size < windows + windows / 3 + 1)
        size *= 2;
    x.slots.assign(size, 0);
    x.mask = size - 1;
    for (std::size_t k = 0; k < before.bytes.size(); ++k) {
        const bytes &b = before.bytes[k];
        for (std::size_t off = 0; off + least_moved <= b.size();
             off += least_moved) {
            const unsigned char *p = b.data() + off;
            if (uniform(p))
                continue;
            std::uint64_t s = slot_of(hash_of(p), x.mask);
            for (; x.slots[s] != 0; s = (s + 1) & x.mask)
                if (std::memcmp(window_at(x, s), p, least_moved) == 0)
                    break; // the first of equal windows stands for all
            if (x.slots[s] == 0)
                x.slots[s] = (std::uint64_t{k} << 32 | off) + 1;
        }
    }
    return x;
}

// Where the window p (hash h) lies in the old image: its address, or false.
bool look_up(const window_index &x, const unsigned char *p, std::uint64_t h,
             std::uint64_t &at)
{
    for (std::uint64_t s = slot_of(h, x.mask); x.slots[s] != 0;
         s = (s + 1) & x.mask)
        if (std::memcmp(window_at(x, s), p, least_moved) == 0) {
            std::uint64_t v = x.slots[s] - 1;
            at = x.im->map.segments[v >> 32].start + (v & 0xFFFFFFFF);
            return true;
        }
    return false;
}

// Where each list's last range ends, to join the next one that touches it.
struct list_ends {
    std::uint64_t changed = 0, added = 0, moved = 0, removed = 0;
};

// One segment of the new image against the old one.
struct pass {
    const loaded_image &before;
    // Built at the first run long enough to be looked up: an image with
    // a few small edits never needs it (it costs a pass over the old
    // image and a table beside it).
    std::optional<window_index> &index;
    std::size_t most;
    image_diff &d;
    list_ends &ends;
    const map_segment &g;     // the new image's segment
    const unsigned char *now; // its bytes
    cursor in_place;          // the old bytes at the same addresses
};

// [s, e) compared with the old bytes at the same addresses: each stretch
// the old image lacks is added, each byte that differs changed.
void compare_span(pass &p, std::uint64_t s, std::uint64_t e)
{
    for (std::uint64_t a = s; a < e;) {
        const map_segment *old = p.in_place.from(a);
        if (old == nullptr || a < old->start) {
            std::uint64_t stop = old == nullptr ? e : std::min(e, old->start);
            add_range(p.d.added, p.most, map_segment{a, stop}, p.ends.added);
            a = stop;
            continue;
        }
        std::uint64_t stop = std::min(e, old->end);
        const unsigned char *was = p.in_place.bytes_at(a);
        const unsigned char *now = p.now + (a - p.g.start);
        for (std::uint64_t i = 0, n = stop - a; i < n;) {
            while (i < n && was[i] == now[i])
                ++i;
            std::uint64_t j = i;
            while (j < n && was[j] != now[j])
                ++j;
            if (j > i)
                add_range(p.d.changed, p.most, map_segment{a + i, a + j},
                          p.ends.changed);
            i = j;
        }
        a = stop;
    }
}

// Whether the window at address a is the old image's own bytes there.
bool in_place(const loaded_image &before, const unsigned char *w,
              std::uint64_t a)
{
    for (std::uint64_t i = 0; i < least_moved; ++i)
        if (byte_at(before, a + i) != w[i])
            return false;
    return true;
}

// A run of the segment that differs: the parts of it that only moved go
// to moved, the rest is compared in place. Every address of the run is
// looked up once, by a rolling hash of the window from it.
void find_moves(pass &p, map_segment run)
{
    std::uint64_t pos = run.start;
    std::uint64_t top = 1;
    for (std::uint64_t i = 1; i < least_moved; ++i)
        top *= hash_base;
    std::uint64_t a = run.start;
    std::uint64_t h = 0;
    std::uint64_t same = 0; // equal bytes that end the window
    bool hashed = false;
    while (a + least_moved <= run.end) {
        const unsigned char *w = p.now + (a - p.g.start);
        const unsigned char last = w[least_moved - 1];
        if (hashed) {
            h = (h - top * w[-1]) * hash_base + last;
            same = last == w[least_moved - 2] ? same + 1 : 1;
        } else {
            h = hash_of(w);
            same = 1;
            while (same < least_moved && w[least_moved - 1 - same] == last)
                ++same;
        }
        hashed = true;
        std::uint64_t q = 0;
        if (!p.index)
            p.index = index_windows(p.before);
        if (same >= least_moved || !look_up(*p.index, w, h, q) || q == a ||
            in_place(p.before, w, a)) {
            ++a;
            continue;
        }
        // Back to where the run or the match begins, then on to its end.
        std::uint64_t back = 0;
        while (a - back > pos && q - back > 0 &&
               byte_at(p.before, q - back - 1) ==
                   p.now[a - back - 1 - p.g.start])
            ++back;
        std::uint64_t start = a - back;
        std::uint64_t from = q - back;
        std::uint64_t x = a + least_moved;
        while (x < run.end &&
               byte_at(p.before, x - start + from) == p.now[x - p.g.start])
            ++x;
        compare_span(p, pos, start);
        add_range(p.d.moved, p.most, moved_range{start, x, from}, p.ends.moved);
        pos = a = x;
        hashed = false;
    }
    compare_span(p, pos, run.end);
}

// The new image's segment g: runs of bytes that differ from the old ones
// at their address, joined across fewer equal bytes than stand alone (a
// shifted image agrees in one byte of 256 by chance), each looked at for
// moved code. A run never leaves its segment: a hole holds no bytes.
void diff_segment(pass &p)
{
    cursor old{&p.before};
    // The first address from a whose byte differs from the old one there
    // (or has none there), or, with differ false, equals it.
    auto next = [&](std::uint64_t a, bool differ) {
        while (a < p.g.end) {
            const map_segment *s = old.from(a);
            if (s == nullptr || a < s->start) {
                if (differ)
                    return a;
                a = s == nullptr ? p.g.end : std::min(p.g.end, s->start);
                continue;
            }
            std::uint64_t stop = std::min(p.g.end, s->end);
            const unsigned char *was = old.bytes_at(a);
            const unsigned char *now = p.now + (a - p.g.start);
            std::uint64_t i = 0;
            // Equal stretches, most of two builds, passed a block at once.
            constexpr std::uint64_t block = 256;
            if (differ)
                while (i + block <= stop - a &&
                       std::memcmp(was + i, now + i, block) == 0)
                    i += block;
            while (i < stop - a && (was[i] != now[i]) != differ)
                ++i;
            a += i;
            if (a < stop)
                return a;
        }
        return p.g.end;
    };
    // The old image is passed once: every question asks from further on.
    for (std::uint64_t a = next(p.g.start, true); a < p.g.end;) {
        map_segment run{a, next(a, false)};
        std::uint64_t d = next(run.end, true);
        while (d < p.g.end && d - run.end < least_moved) {
            run.end = next(d, false);
            d = next(run.end, true);
        }
        find_moves(p, run);
        a = d;
    }
}

} // namespace

std::uint64_t bytes_of(const std::vector<map_segment> &all)
{
    std::uint64_t n = 0;
    for (const map_segment &s : all)
        n += s.end - s.start;
    return n;
}

std::vector<map_segment> joint_spans(const image_map &before,
                                     const image_map &after)
{
    std::vector<map_segment> all = before.segments;
    all.insert(all.end(), after.segments.begin(), after.segments.end());
    std::sort(all.begin(), all.end(),
              [](const map_segment &a, const map_segment &b) {
                  return a.start < b.start;
              });
    std::vector<map_segment> joined;
    for (const map_segment &s : all)
        if (!joined.empty() && s.start <= joined.back().end)
            joined.back().end = std::max(joined.back().end, s.end);
        else
            joined.push_back(s);
    return joined;
}

image_diff diff_images(const loaded_image &before, const loaded_image &after,
                       std::size_t most)
{
    image_diff d;
    std::optional<window_index> index;
    list_ends ends;
    for (std::size_t k = 0; k < after.map.segments.size(); ++k) {
        pass p{before,
               index,
               most,
               d,
               ends,
               after.map.segments[k],
               after.bytes[k].data(),
               cursor{&before}};
        diff_segment(p);
    }
    // What the old image holds and the new one does not, span by span.
    // Segment by segment, both lists in address order.
    cursor now{&after};
    for (const map_segment &s : before.map.segments) {
        std::uint64_t a = s.start;
        while (a < s.end) {
            const map_segment *n = now.from(a);
            if (n != nullptr && a >= n->start) { // the new image has a
                a = std::min(s.end, n->end);
                continue;
            }
            std::uint64_t e = n == nullptr ? s.end : std::min(s.end, n->start);
            add_range(d.removed, most, map_segment{a, e}, ends.removed);
            a = e;
        }
    }
    return d;
}

} // namespace murvelin
