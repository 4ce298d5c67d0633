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

// Buckets twice as wide, until they are few enough again; neighbours
// join in place, in key order. Keys are never negative: no date is before
// the first.
void coarsen(chart_data &d)
{
    auto &bs = d.buckets;
    while (bs.size() > buckets_most ||
           (!bs.empty() && bs.back().first - bs.front().first >=
                               static_cast<std::int64_t>(buckets_most))) {
        std::size_t kept = 0;
        for (std::size_t i = 0; i < bs.size(); ++i) {
            std::int64_t key = bs[i].first >> 1;
            if (kept != 0 && bs[kept - 1].first == key) {
                merge_into(bs[kept - 1].second, bs[i].second);
                continue;
            }
            bs[kept] = {key, bs[i].second};
            ++kept;
        }
        bs.resize(kept);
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
    // Dates never go back (see above), nor does the index: the point
    // joins the last bucket or opens one after it.
    if (!d.buckets.empty() && d.buckets.back().first == index) {
        merge_into(d.buckets.back().second, one);
        return;
    }
    d.buckets.emplace_back(index, one);
    coarsen(d);
}

void add_points(chart_data &d, const chart_point *ps, std::size_t n)
{
    std::size_t k = 0;
    while (k < n && (d.points.size() < marks_most + 1 || d.buckets.empty()))
        add_point(d, ps[k++]);
    // The marks are all taken: a point changes the totals and the last
    // bucket, or opens a bucket after it (one at a time, as above). The
    // run is kept in locals: the points might alias the chart.
    while (k < n) {
        chart_point latest = d.latest;
        std::uint64_t smallest = d.smallest;
        std::uint64_t largest = d.largest;
        const std::int64_t key = d.buckets.back().first;
        const std::int64_t origin = d.origin;
        const int shift = d.shift;
        chart_bucket b = d.buckets.back().second;
        bool back = d.out_of_order;
        std::size_t from = k;
        for (; k < n; ++k) {
            chart_point p = ps[k];
            if (p.when < latest.when) {
                back = true;
                p.when = latest.when;
            }
            if (((p.when - origin) >> shift) != key)
                break;
            // Its date is the bucket's latest: it is the bucket's last.
            latest = p;
            smallest = std::min(smallest, p.bytes);
            largest = std::max(largest, p.bytes);
            b.last = p;
            b.smallest = std::min(b.smallest, p.bytes);
            b.largest = std::max(b.largest, p.bytes);
        }
        d.entries += k - from;
        d.latest = latest;
        d.smallest = smallest;
        d.largest = largest;
        d.out_of_order = back;
        d.buckets.back().second = b;
        if (k < n)
            add_point(d, ps[k++]);
    }
}

} // namespace murvelin
