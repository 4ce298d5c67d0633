// The history as an SVG 1.1 chart: the total over time as a step line, from
// 0 bytes, with the maximum and the warning share when they are known.
#ifndef MURVELIN_CHART_H
#define MURVELIN_CHART_H

#include <cstdint>
#include <cstdio>
#include <vector>

#include <optional>

#include "log/usage_log.h"

// One entry as the chart needs it: its date as seconds of a calendar
// without zones (the log's dates are shown as written), and its total.
struct chart_point {
    std::int64_t when;
    std::uint64_t bytes;
};

std::int64_t chart_seconds(const log_entry &e);

// Writes the chart of points (in log order; they are placed by date) to
// out, titled with the log's name. warn is the warning share in percent,
// used with a maximum only.
void write_chart(std::FILE *out, std::vector<chart_point> &points,
                 const char *log_name, std::optional<std::uint64_t> max,
                 unsigned warn);

#endif
