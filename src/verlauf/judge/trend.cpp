#include "verlauf/judge/trend.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "words/words.h"

namespace murvelin {

namespace {

std::string per_build_text(double v)
{
    char buf[64];
    double r = std::round(v * 10) / 10;
    if (r == std::round(r))
        std::snprintf(buf, sizeof buf, "%+.0f", r);
    else
        std::snprintf(buf, sizeof buf, "%+.1f", r);
    std::string s = buf;
    std::replace(s.begin(), s.end(), '.', text(word::decimal_point)[0]);
    return format<word::cmp_per_build>(s.c_str());
}

} // namespace

trend trend_of(const std::vector<std::uint64_t> &totals,
               std::optional<std::uint64_t> max,
               std::optional<std::uint64_t> base, std::uint64_t significant)
{
    trend t;
    if (totals.size() < trend_least + 1)
        return t;
    t.known = true;
    std::size_t from =
        totals.size() > trend_steps + 1 ? totals.size() - trend_steps - 1 : 0;
    // Theil-Sen: the median of the slopes between every two builds of
    // the window. A jump near either end, a saw tooth or noise around a
    // level leave it near zero; steady growth is its slope exactly.
    std::vector<double> slopes;
    for (std::size_t i = from; i < totals.size(); ++i)
        for (std::size_t j = i + 1; j < totals.size(); ++j)
            slopes.push_back((static_cast<double>(totals[j]) -
                              static_cast<double>(totals[i])) /
                             static_cast<double>(j - i));
    std::size_t n = slopes.size();
    auto mid = slopes.begin() + static_cast<std::ptrdiff_t>(n / 2);
    std::nth_element(slopes.begin(), mid, slopes.end());
    t.per_build = *mid;
    if (n % 2 == 0) // the mean of the two middle ones
        t.per_build =
            (t.per_build + *std::max_element(slopes.begin(), mid)) / 2;
    std::vector<double> steps;
    for (std::size_t i = from + 1; i < totals.size(); ++i)
        steps.push_back(static_cast<double>(totals[i]) -
                        static_cast<double>(totals[i - 1]));
    std::uint64_t now = totals.back();
    if (max) {
        t.over = now > *max;
        if (!t.over && t.per_build > 0)
            t.builds_to_full = static_cast<std::uint64_t>(
                std::ceil(static_cast<double>(*max - now) / t.per_build));
    }
    // A slope that over the whole window stays below the significance
    // threshold is a level, not a trend.
    double whole = static_cast<double>(base ? *base : totals[from]);
    double threshold = whole * static_cast<double>(significant) / 100000.0;
    if (std::fabs(t.per_build) * static_cast<double>(steps.size()) <
        threshold) {
        t.per_build = 0;
        t.builds_to_full.reset();
    }
    // Creep: what the steps too small to be significant add up to, the
    // small decreases taken off (noise around a level is none).
    double net = 0;
    for (double s : steps) {
        if (std::fabs(s) >= threshold)
            continue;
        net += s;
        t.small_steps += s > 0 ? 1 : 0;
    }
    t.creep = net > 0 ? static_cast<std::uint64_t>(net) : 0;
    t.creeping = t.small_steps >= 3 && net > threshold;
    return t;
}

std::string trend_text(const trend &t)
{
    if (!t.known)
        return "-";
    if (t.per_build < 0)
        return format<word::cmp_shrinking>(per_build_text(t.per_build).c_str());
    if (t.per_build == 0)
        return std::string(text(word::cmp_steady));
    std::string s = per_build_text(t.per_build);
    if (t.over)
        return format<word::cmp_already_over>(s.c_str());
    if (t.builds_to_full && *t.builds_to_full == 0)
        return format<word::cmp_full>(s.c_str());
    if (t.builds_to_full)
        return *t.builds_to_full == 1
                   ? format<word::cmp_full_in_one>(s.c_str(), *t.builds_to_full)
                   : format<word::cmp_full_in_many>(s.c_str(),
                                                    *t.builds_to_full);
    return s;
}

std::string creep_text(const trend &t)
{
    if (!t.creeping)
        return "";
    return format<word::cmp_creep>(t.small_steps, t.creep);
}

} // namespace murvelin
