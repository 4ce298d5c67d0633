/*
 * Turns ranges of addresses into faults that name the records writing each range's first address.
 * The range starts become a sorted list of wanted addresses, one pass over the file's records
 * notes the first two writers of each, and the ranges are then matched back to that list by
 * address. Ranges outside the regions arrive with inclusive ends and are converted before taking
 * the same path.
 */
#include "map/record_faults.h"

#include <algorithm>

namespace murvelin {

namespace {

// An address whose records are looked up: the first two that write it.
struct wanted {
    std::uint64_t at;
    std::uint64_t record[2] = {0, 0}, line[2] = {0, 0};
    std::uint64_t end[2] = {0, 0}; // where each record's bytes from at end
    int found = 0;
};

void look_up(void *arg, std::uint64_t record, std::uint64_t line,
             std::uint64_t start, std::uint64_t end, const char *)
{
    auto &all = *static_cast<std::vector<wanted> *>(arg);
    // Needs all sorted by address: the search finds the first wanted address not below start, and
    // the walk stops at the first one the record does not reach.
    auto it = std::lower_bound(
        all.begin(), all.end(), start,
        [](const wanted &w, std::uint64_t a) { return w.at < a; });
    for (; it != all.end() && it->at < end; ++it) {
        if (it->found < 2) {
            it->record[it->found] = record;
            it->line[it->found] = line;
            it->end[it->found] = end;
            ++it->found;
        }
    }
}

// The records that write each address.
bool look_up_records(std::FILE *fp, std::vector<wanted> &all, int &err)
{
    std::sort(all.begin(), all.end(),
              [](const wanted &a, const wanted &b) { return a.at < b.at; });
    return each_record(fp, {look_up, &all}, err);
}

const wanted *find_wanted(const std::vector<wanted> &all, std::uint64_t at)
{
    for (const wanted &w : all)
        if (w.at == at)
            return &w;
    return nullptr;
}

} // namespace

void sort_faults(image_map &m)
{
    // Stable, so faults of the same record keep the order they were added in.
    std::stable_sort(m.faults.begin(), m.faults.end(),
                     [](const map_fault &a, const map_fault &b) {
                         return a.record < b.record;
                     });
}

bool add_range_faults(std::FILE *fp, const std::vector<map_segment> &ranges,
                      fault_kind kind, image_map &m, int &err)
{
    if (ranges.empty())
        return true;
    std::vector<wanted> all;
    // Ranges past the first most_faults are still counted below, but not looked up.
    for (std::size_t i = 0; i < ranges.size() && i < most_faults; ++i)
        all.push_back({ranges[i].start});
    // A failed read returns before m is touched.
    if (!look_up_records(fp, all, err))
        return false;
    // Which writer the fault belongs to: the second for an overlap, otherwise the first.
    int own = kind == fault_kind::overlap ? 1 : 0;
    for (const map_segment &o : ranges) {
        ++m.faults_total;
        const wanted *w = find_wanted(all, o.start);
        if (w == nullptr || m.faults.size() >= most_faults)
            continue;
        map_fault f{kind};
        if (own != 0) {
            f.first_record = w->record[0];
            f.first_line = w->line[0];
        }
        f.record = w->record[own];
        f.line = w->line[own];
        f.has_range = true;
        f.start = o.start;
        // Ends are inclusive here: for an overlap of [0x100, 0x140) whose second record stops at
        // 0x110, run_end is 0x13F and end is cut to 0x10F.
        f.end = o.end - 1;
        f.run_end = f.end;
        // An overlap names what the later record writes itself; a longer
        // run of overlaps beside it.
        if (own != 0 && w->found == 2)
            f.end = std::min(o.end, w->end[1]) - 1;
        m.faults.push_back(f);
    }
    sort_faults(m);
    return true;
}

bool add_outside(std::FILE *fp, const std::vector<map_segment> &outside,
                 image_map &m, int &err)
{
    std::vector<map_segment> ranges; // from inclusive ends to [start, end)
    ranges.reserve(outside.size());
    for (const map_segment &o : outside)
        ranges.push_back({o.start, o.end + 1});
    return add_range_faults(fp, ranges, fault_kind::outside, m, err);
}

} // namespace murvelin
