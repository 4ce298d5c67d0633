/*
 * Draws the total over time as a complete SVG document straight to a stream. write_chart sorts the
 * points, fixes a time axis and a byte axis from them, and then paints grid, frame, level lines
 * and history in that order, later elements covering earlier ones. Both axes are plain structs
 * that x_of and y_of turn into pixels, so ticks, lines and the history share one scale. Dates
 * travel as seconds without a zone: days_from_civil builds them and civil_from_seconds takes them
 * apart again for the labels.
 */
#include "verlauf/chart.h"

#include <algorithm>
#include <cinttypes>
#include <cmath>

#include "verlauf/text.h"

namespace {

// The picture, in pixels. One column of the plot per pixel keeps the
// file small on a log of any length.
constexpr int width = 960, height = 480;
constexpr int left = 90, right = 930, top = 50, bottom = 420;
// The plot is 840 pixels wide; x_of spreads time over columns - 1, so the last moment falls on
// pixel 929, just inside the right edge.
constexpr int columns = right - left;

// Days since 1970-01-01 of a date of the proleptic Gregorian calendar.
std::int64_t days_from_civil(std::int64_t y, int m, int d)
{
    // The year is counted from March, so that a leap day is its last day; January and February
    // belong to the year before.
    y -= m <= 2 ? 1 : 0;
    // An era is 400 years or 146097 days. Division truncates towards zero, so y - 399 makes
    // negative years round down and keeps yoe within 0 to 399.
    std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    std::int64_t yoe = y - era * 400;
    // Days since 1 March, from month lengths that repeat in fives of 153 days. For 2000-03-01 doy
    // and yoe are 0 and era is 5, so the result is 5 * 146097 - 719468 = 11017.
    std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

struct civil {
    std::int64_t year;
    int month, day, hour, minute;
};

// The inverse of days_from_civil, with the same March year and 400-year eras.
civil civil_from_seconds(std::int64_t t)
{
    // Rounds down before 1970 as well, so rest stays within 0 to 86399: t = -1 gives day -1 and
    // rest 86399, which is 23:59.
    std::int64_t days = t >= 0 ? t / 86400 : (t - 86399) / 86400;
    std::int64_t rest = t - days * 86400;
    std::int64_t z = days + 719468;
    std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    std::int64_t doe = z - era * 146097;
    // The corrections take the leap days out before dividing by 365. On day 1460, the leap day
    // ending the fourth year, (1460 - 1) / 365 gives 3, where 1460 / 365 would already give 4.
    std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    std::int64_t mp = (5 * doy + 2) / 153;
    int d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    int m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    return {yoe + era * 400 + (m <= 2 ? 1 : 0), m, d,
            static_cast<int>(rest / 3600), static_cast<int>(rest % 3600 / 60)};
}

// A size as a label: bytes, or KiB where the axis is large.
void size_label(char *out, std::size_t n, double bytes, bool kib)
{
    if (kib)
        std::snprintf(out, n, "%g KiB", bytes / 1024);
    else
        std::snprintf(out, n, "%.0f", bytes);
}

// The smallest of 1, 2 and 5 times a power of ten that is at least x.
double nice_step(double x)
{
    // x must be above 0 for the logarithm; make_y_axis passes at least 0.2. For x = 7.2, p is 1
    // and the candidates 1, 2 and 5 are too small, so 10 is returned. The 1e-9 lets a candidate
    // equal to x but for rounding pass.
    double p = std::pow(10.0, std::floor(std::log10(x)));
    for (double m : {1.0, 2.0, 5.0, 10.0})
        if (m * p >= x * (1 - 1e-9))
            return m * p;
    return 10 * p;
}

// Both values are in bytes even where kib is set; the flag changes the labels only.
struct y_axis {
    double top_value; // at the top of the plot
    double step;
    bool kib;
};

// Leaves 5 % of room above the largest value and aims at about five steps. 32768 bytes are 32 KiB,
// raw is 33.6, the step becomes 10 KiB and the top 40 KiB. The lower limits of 1 keep the top
// above 0 for an empty log, since y_of divides by it.
y_axis make_y_axis(double largest)
{
    bool kib = largest >= 10240;
    double unit = kib ? 1024 : 1;
    double raw = std::max(largest * 1.05 / unit, 1.0);
    double step = std::max(nice_step(raw / 5), 1.0);
    return {std::ceil(raw / step) * step * unit, step * unit, kib};
}

// SVG counts y downwards, so 0 bytes lie on bottom and top_value on top; half of top_value gives
// 420 - 185 = 235.
double y_of(double bytes, const y_axis &a)
{
    return bottom - bytes / a.top_value * (bottom - top);
}

struct x_axis {
    std::int64_t from, to; // seconds at the left and right end
};

// Needs a.to above a.from, which write_chart ensures by widening short spans.
double x_of(std::int64_t t, const x_axis &a)
{
    return left + static_cast<double>(t - a.from) * (columns - 1) /
                      static_cast<double>(a.to - a.from);
}

void x_tick(std::FILE *out, std::int64_t t, const x_axis &a, const char *label)
{
    double x = x_of(t, a);
    std::fprintf(out,
                 "<g class=\"xtick\"><line x1=\"%.1f\" y1=\"%d\" x2=\"%.1f\" "
                 "y2=\"%d\" stroke=\"#dddddd\"/><text x=\"%.1f\" y=\"%d\" "
                 "text-anchor=\"middle\">%s</text></g>\n",
                 x, top, x, bottom + 5, x, bottom + 20, label);
}

// Ticks at round times: minutes to days as multiples of their length,
// months and years from the calendar.
void x_ticks(std::FILE *out, const x_axis &a)
{
    static const std::int64_t seconds[] = {
        60,   120,   300,   600,   900,   1800,   3600,
        7200, 10800, 21600, 43200, 86400, 172800, 604800,
    };
    const std::int64_t span = a.to - a.from;
    char label[40];
    for (std::int64_t step : seconds) {
        // Takes the first step that leaves at most nine ticks. A span of one day gives 12 at 7200
        // seconds and 8 at 10800, so it is ticked every three hours.
        if (span / step > 8)
            continue;
        // The first multiple of step not before the left end: 100 with step 60 gives 120. A
        // negative from needs no extra 1, as truncation already rounds it up. Weekly ticks fall on
        // Thursdays, the weekday of 1970-01-01.
        std::int64_t t = (a.from / step + (a.from % step > 0 ? 1 : 0)) * step;
        for (; t <= a.to; t += step) {
            civil c = civil_from_seconds(t);
            if (step < 86400)
                std::snprintf(label, sizeof label, "%02d-%02d %02d:%02d",
                              c.month, c.day, c.hour, c.minute);
            else
                std::snprintf(label, sizeof label, "%04" PRId64 "-%02d-%02d",
                              c.year, c.month, c.day);
            x_tick(out, t, a, label);
        }
        return;
    }
    static const int months[] = {1, 3, 6, 12, 24, 60, 120, 240, 600, 1200};
    civil c = civil_from_seconds(a.from);
    // Months are numbered through from year 0, so steps of several months carry across years
    // without special cases.
    std::int64_t month = c.year * 12 + (c.month - 1) + 1; // the next one
    for (int step : months) {
        // 2629746 seconds are the mean Gregorian month. The last step is taken whatever the span,
        // so that every long span gets an axis.
        if (span / (step * 2629746LL) > 8 && step != 1200)
            continue;
        // Rounds up to a multiple of step, so quarters start in January, April, July and October.
        // A start in January 2024 gives 24289, which step 3 raises to 24291, April 2024.
        month = (month + step - 1) / step * step;
        for (;; month += step) {
            std::int64_t y = month / 12;
            int m = static_cast<int>(month % 12) + 1;
            std::int64_t t = days_from_civil(y, m, 1) * 86400;
            if (t > a.to)
                break;
            if (step < 12)
                std::snprintf(label, sizeof label, "%04" PRId64 "-%02d", y, m);
            else
                std::snprintf(label, sizeof label, "%04" PRId64, y);
            x_tick(out, t, a, label);
        }
        return;
    }
}

void y_ticks(std::FILE *out, const y_axis &a)
{
    char label[40];
    // The small margin keeps the topmost tick if the added steps overshoot top_value by rounding.
    for (double v = 0; v <= a.top_value * (1 + 1e-9); v += a.step) {
        double y = y_of(v, a);
        size_label(label, sizeof label, v, a.kib);
        std::fprintf(out,
                     "<g class=\"ytick\"><line x1=\"%d\" y1=\"%.1f\" "
                     "x2=\"%d\" y2=\"%.1f\" stroke=\"#dddddd\"/><text "
                     "x=\"%d\" y=\"%.1f\" text-anchor=\"end\">%s</text></g>\n",
                     left - 5, y, right, y, left - 8, y + 4, label);
    }
}

// A horizontal line across the plot, labelled above one of its ends.
void level(std::FILE *out, const char *id, double y, const char *colour,
           const char *dash, bool label_left, const char *label)
{
    std::fprintf(out,
                 "<line id=\"%s\" x1=\"%d\" y1=\"%.1f\" x2=\"%d\" y2=\"%.1f\" "
                 "stroke=\"%s\" stroke-width=\"2\"%s/>\n"
                 "<text x=\"%d\" y=\"%.1f\" text-anchor=\"%s\" "
                 "fill=\"%s\">%s</text>\n",
                 id, left, y, right, y, colour, dash,
                 label_left ? left + 5 : right, y - 5,
                 label_left ? "start" : "end", colour, label);
}

// Where several entries fall into one pixel column: their first, smallest,
// largest and last total, which is all a step line there can show.
struct column {
    int x;
    std::uint64_t first, smallest, largest, last;
};

// Needs points in date order: only the last column is compared, so an earlier date would open a
// second column at the same pixel.
void step_line(std::FILE *out, const std::vector<chart_point> &points,
               const x_axis &xa, const y_axis &ya)
{
    std::vector<column> cols;
    for (const chart_point &p : points) {
        int x = static_cast<int>(std::lround(x_of(p.when, xa)));
        if (cols.empty() || cols.back().x != x) {
            cols.push_back({x, p.bytes, p.bytes, p.bytes, p.bytes});
            continue;
        }
        // Totals 100, 400 and 200 in one pixel become first 100, smallest 100, largest 400, last
        // 200.
        column &c = cols.back();
        c.smallest = std::min(c.smallest, p.bytes);
        c.largest = std::max(c.largest, p.bytes);
        c.last = p.bytes;
    }
    auto y = [&ya](std::uint64_t b) {
        return y_of(static_cast<double>(b), ya);
    };
    std::fprintf(out, "<path id=\"history\" fill=\"none\" stroke=\"#1f5fa8\" "
                      "stroke-width=\"1.5\" d=\"");
    for (std::size_t i = 0; i < cols.size(); ++i) {
        const column &c = cols[i];
        // Going across before going up or down holds the old total until the new entry's date.
        if (i == 0)
            std::fprintf(out, "M%d %.1f", c.x, y(c.first));
        else
            std::fprintf(out, "H%dV%.1f", c.x, y(c.first));
        if (c.smallest != c.largest)
            std::fprintf(out, "V%.1fV%.1f", y(c.smallest), y(c.largest));
        std::fprintf(out, "V%.1f", y(c.last));
    }
    // The last total holds on: a single entry is a short step, not a dot.
    if (!cols.empty())
        std::fprintf(out, "H%d", std::min(cols.back().x + 4, right));
    std::fputs("\"/>\n", out);
}

} // namespace

std::int64_t chart_seconds(const log_entry &e)
{
    return days_from_civil(e.year, e.month, e.day) * 86400 +
           std::int64_t{e.hour} * 3600 + std::int64_t{e.minute} * 60 + e.second;
}

void write_chart(std::FILE *out, std::vector<chart_point> &points,
                 const char *log_name, std::optional<std::uint64_t> max,
                 unsigned warn)
{
    // Dates may run backwards (a clock change, runs that appended in
    // another order than they started); the chart keeps date order.
    std::stable_sort(points.begin(), points.end(),
                     [](const chart_point &a, const chart_point &b) {
                         // Stable, so entries of the same minute or second stay in log order and
                         // the last one logged ends the line.
                         return a.when < b.when;
                     });
    x_axis xa{0, 3600};
    std::uint64_t largest = 0;
    if (!points.empty()) {
        xa = {points.front().when, points.back().when};
        for (const chart_point &p : points)
            largest = std::max(largest, p.bytes);
    }
    if (xa.to - xa.from < 60) { // one moment: an hour around it
        xa.from -= 1800;
        xa.to += 1800;
    }
    // The maximum takes part in the scale, so its line stays inside the plot even when every total
    // is far below it.
    double highest = static_cast<double>(largest);
    if (max)
        highest = std::max(highest, static_cast<double>(*max));
    y_axis ya = make_y_axis(highest);

    std::fprintf(out,
                 "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                 "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" "
                 "width=\"%d\" height=\"%d\" viewBox=\"0 0 %d %d\" "
                 "font-family=\"sans-serif\" font-size=\"12\">\n"
                 "<rect width=\"%d\" height=\"%d\" fill=\"#ffffff\"/>\n"
                 "<text x=\"%d\" y=\"28\" font-size=\"16\">"
                 "Programmspeicher: ",
                 width, height, width, height, width, height, left);
    // The log's name may hold characters that are markup in XML, so it does not go through
    // fprintf.
    xml_text(out, log_name);
    std::fprintf(out, "</text>\n");
    y_ticks(out, ya);
    x_ticks(out, xa);
    std::fprintf(out,
                 "<path fill=\"none\" stroke=\"#000000\" d=\"M%d %dV%dH%d\"/>\n"
                 "<text x=\"20\" y=\"%d\" transform=\"rotate(-90 20 %d)\" "
                 "text-anchor=\"middle\">Bytes</text>\n",
                 left, top, bottom, right, (top + bottom) / 2,
                 (top + bottom) / 2);
    // The two labels sit at opposite ends, so they stay apart when the lines are close. With a
    // maximum of 32768 and warn 90 the warning line lies at 29491.2 bytes.
    if (max) {
        char label[80];
        double m = static_cast<double>(*max);
        std::snprintf(label, sizeof label, "Maximum %" PRIu64 " Bytes", *max);
        level(out, "max", y_of(m, ya), "#c0392b", "", false, label);
        std::snprintf(label, sizeof label, "Warnung %u %%", warn);
        level(out, "warn", y_of(m * warn / 100, ya), "#d68910",
              " stroke-dasharray=\"8 5\"", true, label);
    }
    step_line(out, points, xa, ya);
    std::fputs("</svg>\n", out);
}
