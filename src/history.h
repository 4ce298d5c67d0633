// The size history that murvelin-verlauf shows: the entries of a log with
// their change to the one before, and a summary of the whole log.
#ifndef MURVELIN_HISTORY_H
#define MURVELIN_HISTORY_H

#include <cstdint>
#include <cstdio>

#include "usage_log.h"

// A difference of two totals, each up to 2^64 - 1.
struct change {
    bool negative;
    std::uint64_t bytes;
};

change difference(std::uint64_t from, std::uint64_t to);

struct row {
    std::uint64_t line; // in the log, from 1
    log_entry entry;
    bool first; // no entry before it: no change
    change delta;
};

struct summary {
    std::uint64_t entries = 0;
    log_entry first{}, last{};
    std::uint64_t smallest = 0, largest = 0;
};

void add_to_summary(summary &s, const log_entry &e);

// What every writer needs to know besides the rows.
struct view {
    std::FILE *out;
    const char *log_name; // as given
    bool has_max;
    std::uint64_t max;
    std::uint64_t rows_written; // kept by the writers
};

// Text forms, each into a buffer of the given size.
constexpr int date_text_size = 20; // "2026-12-22 14:22:44" and terminator
constexpr int number_text_size = 32;

// ISO 8601, with sep between date and time (' ' or 'T').
void iso_date(const log_entry &e, char sep, char out[date_text_size]);

// The decimal digits of v at p; returns the end. Hand-made: a row of a
// million-line log must not cost four printf calls.
char *put_number(char *p, std::uint64_t v);

// The change at p, "-4" or "12" ("+12" with_plus, for people), "0";
// returns the end.
char *put_change(char *p, change c, bool with_plus);

// The share of max that bytes is, in tenths of a percent, rounded half up;
// UINT64_MAX where it is larger (only comparisons need it then).
std::uint64_t share_tenths(std::uint64_t bytes, std::uint64_t max);

// Whether bytes is at least warn percent of max, exactly: 8995 of 10000
// is not 90 %, though its share reads 90,0.
bool at_warning(std::uint64_t bytes, std::uint64_t max, unsigned warn);

// That share as text, exact at any size: "45,3" (German, for people) or
// "45.3" (for programs).
void share_text(std::uint64_t bytes, std::uint64_t max, char decimal_point,
                char out[number_text_size]);

// Length of the valid UTF-8 sequence that starts at p (1 to 4), or 0 when
// the bytes there are none: a file name is bytes, JSON and XML are text.
int utf8_length(const char *p);

// The three steps of every output form: before the first row, once per row
// shown, after the last with the summary of the whole log.
struct writer {
    void (*begin)(view &v);
    void (*row)(view &v, const row &r);
    void (*end)(view &v, const summary &s);
};

#endif
