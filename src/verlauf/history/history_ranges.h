// The rows of a long regular log on threads. Each thread reads a range of
// the log by positioned reads and finds its entries; once the ranges
// before it have passed on how many lines and entries they held, it puts
// its rows into memory, and writes them when the range before it has
// written. Output, lines told and summary are those of reading front to
// back; memory is a range and its rows a thread.
#ifndef MURVELIN_HISTORY_RANGES_H
#define MURVELIN_HISTORY_RANGES_H

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "verlauf/history/chart.h"
#include "verlauf/history/figures.h"
#include "verlauf/history/form.h"
#include "verlauf/tell/output.h"

namespace murvelin {

struct ranged_log {
    const char *name; // as its lines that are no entry are told
    std::FILE *fp;
    std::uint64_t size; // bytes read: the file's size, or fewer
};

// How a log is cut: bytes a range, and the threads that read them.
struct range_plan {
    std::size_t range_bytes = 0;
    unsigned threads = 0; // 0: read front to back
};

// The plan for a log of size bytes on this machine: front to back where
// threads would not pay.
range_plan plan_ranges(std::uint64_t size);

// Whether the log can be read at all, told where not: before anything is
// shown.
bool log_readable(const ranged_log &log);

// Shows the entries of log as rows of f on standard output and adds them
// to s, and to chart where it is not nullptr; rows: how many were shown.
// false (told) where reading failed, after the rows before the failure;
// out notes a failure of standard output, after which the log is still
// read to its end.
bool rows_in_ranges(const ranged_log &log, const form &f, const range_plan &p,
                    summary &s, chart_data *chart, std::uint64_t &rows,
                    output &out);

} // namespace murvelin

#endif
