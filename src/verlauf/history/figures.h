// The figures of a size history: each entry with its change to the one
// before, a summary of the whole log, and the last N rows that --last
// shows.
#ifndef MURVELIN_FIGURES_H
#define MURVELIN_FIGURES_H

#include <array>
#include <cstdint>
#include <deque>

#include "log/usage_log.h"
#include "verlauf/judge/change.h"
#include "verlauf/judge/trend.h"

namespace murvelin {

struct row {
    std::uint64_t line; // in the log, from 1
    log_entry entry;
    bool first; // no entry before it: no change
    change delta;
    const char *commit = nullptr; // a history from git notes: in place of line
};

// The row of the entry e of line line; before is the total of the entry
// before it, if there is one.
row make_row(std::uint64_t line, const log_entry &e, bool has_before,
             std::uint64_t before);

struct summary {
    std::uint64_t entries = 0;
    log_entry first{}, last{};
    std::uint64_t smallest = 0, largest = 0;
    // The last totals, for the trend: a ring, recent[entries % n] next.
    std::array<std::uint64_t, trend_steps + 1> recent{};
};

void add_to_summary(summary &s, const log_entry &e);

// Adds the summary of the entries that came after those of s.
void add_summary(summary &s, const summary &after);

// The last totals of the summary, oldest first.
std::vector<std::uint64_t> recent_totals(const summary &s);

// The last rows of a log, kept compactly (24 bytes an entry) while they
// fit in memory; beyond kept_most rows of a log that can be read again,
// they are not kept but found by a second reading.
constexpr std::size_t kept_most = std::size_t{1} << 16;

struct kept_row {
    std::uint64_t line, bytes;
    std::uint64_t date; // the log_entry's date, packed
};

struct last_rows {
    std::uint64_t wanted = 0; // N of --last
    std::deque<kept_row> rows;
    bool has_before = false; // an entry before the oldest kept one
    std::uint64_t before = 0;
    bool read_again = false; // too many to keep: read the log again
};

// Takes the entry of line line into the last rows; seekable says whether
// the log can be read a second time.
void keep(last_rows &k, const log_entry &e, std::uint64_t line, bool seekable);

// The i-th kept row, oldest first, with its change.
row kept(const last_rows &k, std::size_t i);

} // namespace murvelin

#endif
