/*
 * Turns log entries into rows, running summaries and a bounded tail of last rows. Entries must
 * arrive in log order, since first, last and the ring of recent totals all depend on it. Summaries
 * built separately over adjacent stretches can be joined, earlier one first, with the same result
 * as one pass.
 */
#include "verlauf/history/figures.h"

namespace murvelin {

row make_row(std::uint64_t line, const log_entry &e, bool has_before,
             std::uint64_t before)
{
    // Without a predecessor the entry is compared with itself, and before is ignored.
    return {line, e, !has_before,
            difference(has_before ? before : e.bytes, e.bytes), nullptr};
}

void add_to_summary(summary &s, const log_entry &e)
{
    if (s.entries == 0) {
        s.first = e;
        s.smallest = s.largest = e.bytes;
    }
    s.last = e;
    s.smallest = e.bytes < s.smallest ? e.bytes : s.smallest;
    s.largest = e.bytes > s.largest ? e.bytes : s.largest;
    s.recent[s.entries % s.recent.size()] = e.bytes;
    ++s.entries;
}

void add_summary(summary &s, const summary &after)
{
    if (after.entries == 0)
        return;
    if (s.entries == 0) {
        s.first = after.first;
        s.smallest = after.smallest;
        s.largest = after.largest;
    }
    s.last = after.last;
    s.smallest = after.smallest < s.smallest ? after.smallest : s.smallest;
    s.largest = after.largest > s.largest ? after.largest : s.largest;
    // The ring holds totals by their number in the log: the later ones go
    // where adding them one by one would have put them.
    std::uint64_t n = s.recent.size();
    std::uint64_t from = after.entries > n ? after.entries - n : 0;
    // With a ring of 4, s holding 6 entries and after 5, i runs from 1 to 4 and fills slots 3, 0,
    // 1, 2.
    for (std::uint64_t i = from; i < after.entries; ++i)
        s.recent[(s.entries + i) % n] = after.recent[i % n];
    s.entries += after.entries;
}

std::vector<std::uint64_t> recent_totals(const summary &s)
{
    std::vector<std::uint64_t> out;
    std::uint64_t n = s.recent.size();
    std::uint64_t from = s.entries > n ? s.entries - n : 0;
    for (std::uint64_t i = from; i < s.entries; ++i)
        out.push_back(s.recent[i % n]);
    return out;
}

namespace {

std::uint64_t pack_date(const log_entry &e)
{
    // Widened before shifting, as the year's bits would not fit an int; each field must stay
    // within its mask in unpack.
    auto u = [](int v) { return static_cast<std::uint64_t>(v); };
    return u(e.year) << 26 | u(e.month) << 22 | u(e.day) << 17 |
           u(e.hour) << 12 | u(e.minute) << 6 | u(e.second);
}

log_entry unpack(const kept_row &k)
{
    auto f = [&k](int shift, std::uint64_t mask) {
        return static_cast<int>(k.date >> shift & mask);
    };
    return {k.bytes,     f(26, 0x3FFF), f(22, 0xF), f(17, 0x1F),
            f(12, 0x1F), f(6, 0x3F),    f(0, 0x3F)};
}

} // namespace

void keep(last_rows &k, const log_entry &e, std::uint64_t line, bool seekable)
{
    // The zero check also keeps front() below from an empty deque.
    if (k.read_again || k.wanted == 0)
        return;
    if (k.rows.size() == k.wanted) {
        // The dropped row's total lives on, so that the oldest kept row still has its change.
        k.has_before = true;
        k.before = k.rows.front().bytes;
        k.rows.pop_front();
    }
    k.rows.push_back({line, e.bytes, pack_date(e)});
    if (k.rows.size() > kept_most && seekable) {
        // Swapped with an empty deque to give the memory back; read_again then turns later calls
        // away.
        std::deque<kept_row>().swap(k.rows);
        k.read_again = true;
    }
}

row kept(const last_rows &k, std::size_t i)
{
    const kept_row &r = k.rows[i];
    bool has_before = i > 0 || k.has_before;
    return make_row(r.line, unpack(r), has_before,
                    i > 0 ? k.rows[i - 1].bytes : k.before);
}

} // namespace murvelin
