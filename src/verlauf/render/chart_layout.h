// The history's chart as SVG 1.1, its last two steps (the first, the
// bounded summary of the entries, is history/chart.h): a pure layout of
// axes, ticks, marks and texts in numbers (chart_layout.cpp), and a small
// writer that turns the layout into SVG (chart_svg.cpp).
#ifndef MURVELIN_CHART_LAYOUT_H
#define MURVELIN_CHART_LAYOUT_H

#include <cstdio>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "verlauf/history/chart.h"

namespace murvelin {

// A text as the layout places it; anchor: "start", "middle" or "end".
struct chart_text {
    double x, y;
    std::string text;
    const char *anchor;
    int size; // font size in pixels
};

// The width a text takes in the picture, in pixels: its characters at the
// width of a digit of sans-serif at that size (the widest of its letters
// in use here), a little more than it needs.
double text_width(const chart_text &t);

struct chart_tick {
    double at; // x or y of its grid line
    chart_text label;
};

// One pixel column of the step line.
struct chart_step {
    double x;
    double first, smallest, largest, last; // y of those totals
};

struct chart_level {
    double y;
    chart_text label;
};

// The share of the maximum as a bar beside the plot, whatever the axis.
struct chart_gauge {
    double x, top, bottom, fill_top; // fill_top: where the bar's fill ends
    const char *colour;
    chart_text share, of;
};

struct chart_layout {
    int width, height;
    double left, right, top, bottom; // the plot
    chart_text title, span, unit;
    std::vector<chart_tick> x_ticks, y_ticks;
    std::vector<chart_step> steps;
    std::vector<std::pair<double, double>> marks; // x, y of every entry
    std::vector<bool> marks_over;                 // each: above the maximum
    std::vector<std::string> mark_tips;           // each: its tooltip or ""
    std::optional<chart_text> last;               // the last total, by its mark
    bool last_over = false;                       // it failed its maximum
    std::optional<chart_text> order_note;         // the dates went back
    std::optional<chart_level> max_line, warn_line;
    std::optional<chart_gauge> gauge;
};

chart_layout lay_out_chart(const chart_data &d, const chart_setup &s);

// The picture as text, and written to out.
std::string svg_text(const chart_layout &l);
void write_svg(std::FILE *out, const chart_layout &l);

// The chart of d as SVG text: its layout, written.
std::string chart_svg(const chart_data &d, const chart_setup &s);

} // namespace murvelin

#endif
