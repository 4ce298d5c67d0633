// Where a target is heading: the growth per build over its last builds,
// as a robust slope (Theil-Sen, so that one jump or noise around a level
// does not read as a trend), the builds left until its budget is
// full at that rate, and creep: many small increases, each below the
// significance threshold, that together are above it.
#ifndef MURVELIN_TREND_H
#define MURVELIN_TREND_H

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace murvelin {

// Steps looked at: the last builds a trend is taken from; below the
// least no trend is told (from fewer than eight builds a slope said the
// opposite of the change beside it).
constexpr std::size_t trend_steps = 20, trend_least = 7;

struct trend {
    bool known = false;   // two builds at least
    double per_build = 0; // bytes, the median of the last steps
    std::optional<std::uint64_t> builds_to_full; // growing, with a budget
    bool over = false;                           // already over the budget
    std::uint64_t small_steps = 0; // increases below the threshold
    std::uint64_t creep = 0;       // all small steps add up to, in bytes (or 0)
    bool creeping = false;         // more than the threshold together
};

// totals: the last builds, oldest first (up to trend_steps + 1 are
// looked at); base: the comparison's base total, else the first of them;
// significant: thousandths of a percent of it.
trend trend_of(const std::vector<std::uint64_t> &totals,
               std::optional<std::uint64_t> max,
               std::optional<std::uint64_t> base, std::uint64_t significant);

// "+12 B je Build, voll in etwa 40 Builds", "schrumpft (-8 B je Build)",
// "gleichbleibend", "-" where nothing is known: for people, in the
// language of the run.
std::string trend_text(const trend &t);

// The creep in words, or "" where there is none: "schleichend: 12 kleine
// Zuwaechse, zusammen +640 Bytes".
std::string creep_text(const trend &t);

} // namespace murvelin

#endif
