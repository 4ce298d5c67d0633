#include "verlauf/render/chart_layout.h"

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstring>

#include "log/calendar.h"
#include "verlauf/render/text.h"
#include "words/words.h"

namespace murvelin {

// ---- the layout -----------------------------------------------------------

namespace {

std::int64_t floor_div(std::int64_t a, std::int64_t b)
{
    return a / b - (a % b != 0 && (a < 0) != (b < 0) ? 1 : 0);
}

constexpr int picture_width = 960, picture_height = 480;
constexpr double plot_left = 90, plot_top = 50, plot_bottom = 410;
constexpr double right_bare = 930, right_with_gauge = 850;
constexpr int font = 12;

} // namespace

double text_width(const chart_text &t)
{
    std::size_t chars = 0;
    for (const char *p = t.text.c_str(); *p != '\0'; ++p)
        chars += (static_cast<unsigned char>(*p) & 0xC0) != 0x80 ? 1 : 0;
    return static_cast<double>(chars) * 0.62 * t.size;
}

namespace {

// ---- the time axis

struct time_axis {
    std::int64_t from, to; // seconds at the plot's left and right edge
};

// The steps of the ticks, from a second to 5000 years; months and years
// follow the calendar.
struct time_step {
    std::int64_t seconds; // or 0 for calendar months
    int months;
};

const time_step steps[] = {
    {1, 0},      {2, 0},      {5, 0},     {10, 0},    {15, 0},    {30, 0},
    {60, 0},     {120, 0},    {300, 0},   {600, 0},   {900, 0},   {1800, 0},
    {3600, 0},   {7200, 0},   {10800, 0}, {21600, 0}, {43200, 0}, {86400, 0},
    {172800, 0}, {604800, 0}, {0, 1},     {0, 2},     {0, 3},     {0, 6},
    {0, 12},     {0, 24},     {0, 60},    {0, 120},   {0, 240},   {0, 600},
    {0, 1200},   {0, 2400},   {0, 6000},  {0, 12000}, {0, 24000}, {0, 60000},
};

std::string two(int v)
{
    char t[3] = {static_cast<char>('0' + v / 10 % 10),
                 static_cast<char>('0' + v % 10), '\0'};
    return t;
}

// A year with four digits at least.
std::string four(std::int64_t y)
{
    if (y < 0 || y > 9999)
        return std::to_string(y);
    return two(static_cast<int>(y / 100)) + two(static_cast<int>(y % 100));
}

std::string time_label(std::int64_t t, const time_step &s, bool days_differ)
{
    civil c = civil_from_seconds(t);
    std::string date = four(c.year) + "-" + two(c.month) + "-" + two(c.day);
    std::string clock = two(c.hour) + ":" + two(c.minute);
    if (s.months >= 12)
        return four(c.year);
    if (s.months > 0)
        return four(c.year) + "-" + two(c.month);
    if (s.seconds >= 86400)
        return date;
    if (s.seconds < 60)
        return clock + ":" + two(c.second);
    return days_differ ? two(c.month) + "-" + two(c.day) + " " + clock : clock;
}

// The ticks of one step over the axis: multiples of seconds since 1970, or
// the first of every months-th month.
std::vector<std::int64_t> tick_times(const time_axis &a, const time_step &s)
{
    std::vector<std::int64_t> at;
    if (s.seconds != 0) {
        for (std::int64_t t = floor_div(a.from, s.seconds) * s.seconds;
             t <= a.to && at.size() < 200; t += s.seconds)
            if (t >= a.from)
                at.push_back(t);
        return at;
    }
    civil c = civil_from_seconds(a.from);
    std::int64_t month = c.year * 12 + (c.month - 1);
    month = floor_div(month, s.months) * s.months;
    for (; at.size() < 200; month += s.months) {
        std::int64_t t =
            days_from_civil(
                floor_div(month, 12),
                static_cast<int>(month - floor_div(month, 12) * 12) + 1, 1) *
            86400;
        if (t > a.to)
            break;
        if (t >= a.from)
            at.push_back(t);
    }
    return at;
}

double x_of(std::int64_t t, const time_axis &a, double left, double right)
{
    return left + static_cast<double>(t - a.from) * (right - left) /
                      static_cast<double>(a.to - a.from);
}

// A label centred at x, moved inward where it would pass 2 or most.
chart_text centred(double x, double y, const std::string &text,
                   double most = picture_width - 2)
{
    chart_text t{x, y, text, "middle", font};
    double half = text_width(t) / 2;
    t.x = std::min(t.x, most - half);
    t.x = std::max(t.x, 2 + half);
    return t;
}

// The finest step whose labels do not touch: fewer than two ticks is no
// axis, so the finest step with two or more wins where none is so wide.
std::vector<chart_tick> time_ticks(const time_axis &a, double left,
                                   double right, double y, double most)
{
    bool days_differ =
        civil_from_seconds(a.from).day != civil_from_seconds(a.to).day ||
        a.to - a.from >= 86400;
    for (const time_step &s : steps) {
        std::vector<std::int64_t> at = tick_times(a, s);
        if (at.size() < 2 && &s != &steps[std::size(steps) - 1])
            continue;
        std::vector<chart_tick> ticks;
        double end = -1e9;
        bool apart = true;
        for (std::int64_t t : at) {
            double x = x_of(t, a, left, right);
            chart_text label =
                centred(x, y, time_label(t, s, days_differ), most);
            double half = text_width(label) / 2;
            apart = label.x - half >= end + 10;
            if (!apart)
                break; // a finer step never wins: no more labels of it
            end = label.x + half;
            ticks.push_back({x, label});
        }
        if (apart && !ticks.empty())
            return ticks;
    }
    return {};
}

time_axis fit_time(const chart_data &d)
{
    std::int64_t from = d.earliest.when;
    std::int64_t to = d.latest.when;
    if (d.entries == 0) {
        from = 0;
        to = 3600;
    }
    std::int64_t span = to - from;
    // A small margin on each side; one moment stands in the middle of a
    // minute.
    std::int64_t margin = span == 0 ? 30 : std::max<std::int64_t>(1, span / 25);
    return {from - margin, to + margin};
}

// ---- the value axis

// Powers of 1024 and their names, as far as 2^64 reaches.
struct unit {
    double size;
    const char *name;
};
// The first is the table's word for bytes, in the language of the run.
const unit units[] = {{1, nullptr},
                      {1024.0, "KiB"},
                      {1048576.0, "MiB"},
                      {1073741824.0, "GiB"},
                      {1099511627776.0, "TiB"},
                      {1125899906842624.0, "PiB"},
                      {1152921504606846976.0, "EiB"}};

struct value_axis {
    double low, high; // bytes at the plot's bottom and top
    double step;      // bytes between ticks
    unit in;
    int decimals; // of a label in that unit
};

// The smallest of 1, 2 and 5 times a power of ten that is at least x.
double nice_step(double x)
{
    double p = std::pow(10.0, std::floor(std::log10(x)));
    for (double m : {1.0, 2.0, 2.5, 5.0, 10.0})
        if (m * p >= x * (1 - 1e-9))
            return m * p;
    return 10 * p;
}

// The share of the largest total that the value axis spans at least:
// a change of 0,2 % fills a hundredth of the plot, not its height, while
// one of several percent still stands out. Where the axis would then
// begin below this share of the largest total, it begins at zero.
constexpr double least_span = 0.2, zero_near = 0.4;

value_axis fit_values(const chart_data &d)
{
    double lo = static_cast<double>(d.smallest);
    double hi = static_cast<double>(d.largest);
    if (d.entries == 0)
        lo = hi = 0;
    unit in = units[0];
    for (const unit &u : units)
        if (hi >= 10 * u.size)
            in = u;
    // One entry: the unit its label names ("40000 Bytes", "32 KiB").
    if (d.entries == 1) {
        in = units[0];
        for (const unit &u : units)
            if (hi >= u.size && std::fmod(hi, u.size) == 0)
                in = u;
    }
    lo = std::min(lo, hi - hi * least_span);
    if (lo < hi * zero_near)
        lo = 0;
    // A little room above and below; equal totals get a band around them.
    double pad = hi > lo ? (hi - lo) / 10 : std::max(hi / 20, 5.0);
    double step = nice_step((hi - lo + 2 * pad) / 5 / in.size) * in.size;
    if (in.size == 1)
        step = std::max(step, 1.0);
    double low =
        lo == 0 ? 0 : std::max(0.0, std::floor((lo - pad) / step) * step);
    double high = std::ceil((hi + pad) / step) * step;
    if (high <= low)
        high = low + step;
    // As many decimals as the step needs: 0,25 KiB takes two.
    int decimals = 0;
    for (double f = step / in.size;
         decimals < 3 && std::fabs(f - std::round(f)) > 1e-6; f *= 10)
        ++decimals;
    return {low, high, step, in, decimals};
}

double y_of(double bytes, const value_axis &a)
{
    return plot_bottom -
           (bytes - a.low) / (a.high - a.low) * (plot_bottom - plot_top);
}

const char *unit_name(const unit &u)
{
    return u.name != nullptr ? u.name : text(word::page_chart_bytes).data();
}

// A size in the axis's unit, with the decimal point of the language.
std::string size_text(double bytes, const value_axis &a)
{
    char digits[64];
    std::snprintf(digits, sizeof digits, "%.*f", a.decimals, bytes / a.in.size);
    std::string s = digits;
    std::replace(s.begin(), s.end(), '.', text(word::decimal_point)[0]);
    return s;
}

std::vector<chart_tick> value_ticks(const value_axis &a)
{
    std::vector<chart_tick> ticks;
    for (double v = a.low; v <= a.high * (1 + 1e-12) && ticks.size() < 50;
         v += a.step) {
        double y = y_of(v, a);
        ticks.push_back({y, chart_text{plot_left - 8, y + 4, size_text(v, a),
                                       "end", font}});
    }
    return ticks;
}

std::string share_text(std::uint64_t bytes, std::uint64_t max)
{
    char share[number_text_size];
    *put_share(share, bytes, max, text(word::decimal_point)[0]) = '\0';
    return std::string(share) + " %";
}

// ---- the plot

std::string said(word k)
{
    return std::string(text(k));
}

std::string date_of(std::int64_t t)
{
    civil c = civil_from_seconds(t);
    log_entry e{
        0,       static_cast<int>(c.year), c.month, c.day, c.hour, c.minute,
        c.second};
    char text[date_text_size];
    *put_date(text, e, ' ') = '\0';
    return text;
}

// s cut to n characters of UTF-8, with an ellipsis where it was cut.
std::string clip(const std::string &s, std::size_t n)
{
    std::size_t chars = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if ((static_cast<unsigned char>(s[i]) & 0xC0) == 0x80)
            continue;
        if (chars++ == n)
            return s.substr(0, i) + "\xE2\x80\xA6";
    }
    return s;
}

std::vector<chart_step> step_line(const chart_data &d, const time_axis &ta,
                                  const value_axis &va, double right)
{
    std::vector<chart_step> cols;
    for (const auto &b : d.buckets) {
        const chart_bucket &k = b.second;
        double x = std::round(x_of(k.first.when, ta, plot_left, right));
        auto y = [&va](std::uint64_t v) {
            return y_of(static_cast<double>(v), va);
        };
        if (!cols.empty() && cols.back().x == x) {
            chart_step &c = cols.back();
            c.smallest = std::max(c.smallest, y(k.smallest));
            c.largest = std::min(c.largest, y(k.largest));
            c.last = y(k.last.bytes);
            continue;
        }
        cols.push_back({x, y(k.first.bytes), y(k.smallest), y(k.largest),
                        y(k.last.bytes)});
    }
    return cols;
}

// The bar beside the plot: the last total's share of max.
chart_gauge gauge_of(const chart_data &d, std::uint64_t max, unsigned warn)
{
    chart_gauge g{};
    g.x = (right_with_gauge + picture_width) / 2;
    g.top = plot_top;
    g.bottom = plot_bottom;
    std::uint64_t now = d.entries != 0 ? d.latest.bytes : 0;
    double share =
        std::min(1.0, static_cast<double>(now) / static_cast<double>(max));
    g.fill_top = g.bottom - share * (g.bottom - g.top);
    g.colour = now > max                    ? "#c0392b"
               : at_warning(now, max, warn) ? "#d68910"
                                            : "#27ae60";
    g.share = centred(g.x, plot_top - 6, share_text(now, max));
    g.of = centred(g.x, plot_bottom + 20,
                   format<word::page_chart_of>(exact_size(max).c_str()));
    return g;
}

} // namespace

chart_layout lay_out_chart(const chart_data &d, const chart_setup &s)
{
    chart_layout l{};
    l.width = picture_width;
    l.height = picture_height;
    l.left = plot_left;
    l.right = s.max ? right_with_gauge : right_bare;
    l.top = plot_top;
    l.bottom = plot_bottom;
    l.title = {plot_left, 28,
               (s.heading != nullptr ? std::string(s.heading) + ": " : "") +
                   clip(s.log_name, 80),
               "start", 16};
    time_axis ta = fit_time(d);
    value_axis va = fit_values(d);
    // Beside the gauge, the time labels end before its own label begins.
    double most = s.max ? right_with_gauge + 15 : picture_width - 2;
    l.x_ticks = time_ticks(ta, l.left, l.right, plot_bottom + 20, most);
    l.y_ticks = value_ticks(va);
    l.unit = {20, (plot_top + plot_bottom) / 2, unit_name(va.in), "middle",
              font};
    if (d.entries != 0) {
        std::string span =
            d.entries == 1
                ? format<word::page_chart_one>(date_of(d.earliest.when).c_str())
                : format<word::page_chart_span>(
                      d.entries, date_of(d.earliest.when).c_str(),
                      date_of(d.latest.when).c_str());
        l.span = centred((l.left + l.right) / 2, plot_bottom + 45, span);
    }
    if (d.out_of_order)
        l.order_note = centred((l.left + l.right) / 2, plot_bottom + 62,
                               said(word::page_chart_order));
    l.steps = step_line(d, ta, va, l.right);
    if (d.points.size() <= marks_most) {
        for (std::size_t i = 0; i < d.points.size(); ++i) {
            const chart_point &p = d.points[i];
            l.marks.emplace_back(x_of(p.when, ta, l.left, l.right),
                                 y_of(static_cast<double>(p.bytes), va));
            l.marks_over.push_back(s.max && p.bytes > *s.max);
            l.mark_tips.push_back(i < d.tips.size() ? d.tips[i] : "");
        }
    }
    if (d.entries != 0) {
        double x = x_of(d.latest.when, ta, l.left, l.right);
        double y = y_of(static_cast<double>(d.latest.bytes), va);
        l.last_over = s.max && d.latest.bytes > *s.max;
        std::string size = exact_size(d.latest.bytes);
        chart_text t{x + 7, y - 7,
                     l.last_over ? format<word::page_chart_over>(size.c_str())
                                 : size,
                     "start", font};
        if (t.x + text_width(t) > l.right - 2) { // inside the plot
            t.x = x - 7;
            t.anchor = "end";
        }
        t.y = std::max(t.y, plot_top + 12);
        l.last = t;
    }
    if (s.max) {
        double max = static_cast<double>(*s.max);
        double warn = max * s.warn / 100;
        auto inside = [&va](double v) { return v >= va.low && v <= va.high; };
        if (inside(max)) {
            l.max_line = chart_level{
                y_of(max, va),
                {l.right, y_of(max, va) - 5,
                 format<word::page_chart_max>(exact_size(*s.max).c_str()),
                 "end", font}};
            // Where the last total's label would cover it, to the left.
            chart_text &m = l.max_line->label;
            auto from = [](const chart_text &t) {
                return std::strcmp(t.anchor, "end") == 0 ? t.x - text_width(t)
                                                         : t.x;
            };
            if (l.last && std::fabs(l.last->y - m.y) < 14 &&
                from(*l.last) + text_width(*l.last) > from(m) - 4 &&
                from(*l.last) < m.x) {
                m.x = l.left + 5;
                m.anchor = "start";
            }
        }
        if (inside(warn))
            l.warn_line = chart_level{y_of(warn, va),
                                      {l.left + 5, y_of(warn, va) - 5,
                                       format<word::page_chart_warn>(s.warn),
                                       "start", font}};
        l.gauge = gauge_of(d, *s.max, s.warn);
    }
    return l;
}

} // namespace murvelin
