#include "verlauf/history/chart.h"

#include <algorithm>

namespace murvelin {

// ---- the bounded summary ----------------------------------------------

namespace {

// The points come with dates that never go back: the first of a bucket is
// its earliest, the last its latest.
void merge_into(chart_bucket &b, const chart_bucket &later)
{
    if (later.first.when < b.first.when)
        b.first = later.first;
    if (later.last.when >= b.last.when)
        b.last = later.last;
    b.smallest = std::min(b.smallest, later.smallest);
    b.largest = std::max(b.largest, later.largest);
}

// Buckets twice as wide, until they are few enough again.
void coarsen(chart_data &d)
{
    while (d.buckets.size() > buckets_most ||
           (!d.buckets.empty() &&
            d.buckets.rbegin()->first - d.buckets.begin()->first >=
                static_cast<std::int64_t>(buckets_most))) {
        // Neighbours join in key order; the nodes move across, none is
        // made anew. Keys are never negative: no date is before the first.
        std::map<std::int64_t, chart_bucket> wider;
        while (!d.buckets.empty()) {
            auto node = d.buckets.extract(d.buckets.begin());
            std::int64_t key = node.key() >> 1;
            if (!wider.empty() && wider.rbegin()->first == key) {
                merge_into(wider.rbegin()->second, node.mapped());
                continue;
            }
            node.key() = key;
            wider.insert(wider.end(), std::move(node));
        }
        d.buckets.swap(wider);
        ++d.shift;
    }
}

} // namespace

void add_point(chart_data &d, chart_point p, const std::string &tip)
{
    bool kept = d.points.size() < marks_most + 1;
    add_point(d, p);
    if (kept && !tip.empty()) {
        d.tips.resize(d.points.size() - 1);
        d.tips.push_back(tip);
    }
}

void add_point(chart_data &d, chart_point p)
{
    if (d.entries == 0) {
        d.origin = p.when;
        d.earliest = d.latest = p;
        d.smallest = d.largest = p.bytes;
    }
    if (p.when < d.latest.when) {
        d.out_of_order = true;
        p.when = d.latest.when;
    }
    ++d.entries;
    d.latest = p;
    d.smallest = std::min(d.smallest, p.bytes);
    d.largest = std::max(d.largest, p.bytes);
    if (d.points.size() < marks_most + 1)
        d.points.push_back(p); // one more: there were too many
    // The log's dates lie within years 0 to 9999: no difference overflows;
    // none is below the first, so the shift is the floor.
    std::int64_t index = (p.when - d.origin) >> d.shift;
    chart_bucket one{p, p, p.bytes, p.bytes};
    // Dates rise: most entries fall into the last bucket taken, which is
    // then the map's last (coarsening keeps that so).
    if (!d.buckets.empty() && d.buckets.rbegin()->first == index) {
        merge_into(d.buckets.rbegin()->second, one);
        return;
    }
    auto at = d.buckets.find(index);
    if (at != d.buckets.end()) {
        merge_into(at->second, one);
        return;
    }
    d.buckets.emplace_hint(d.buckets.end(), index, one);
    coarsen(d);
}

} // namespace murvelin
