// The chart's layout on a table of histories, in numbers: the marks and
// the line fill the plot, ticks never overlap, no text leaves the picture,
// and the summary stays bounded on a long log.
#include "log/calendar.h"
#include "verlauf/render/chart_layout.h"

#include <gtest/gtest.h>

#include <functional>

using namespace murvelin;

namespace {

std::int64_t at(std::int64_t y, int mo, int d, int h = 0, int mi = 0, int s = 0)
{
    return seconds_from_civil({y, mo, d, h, mi, s});
}

struct history {
    const char *what;
    std::vector<chart_point> points;
    std::optional<std::uint64_t> max;
};

std::vector<chart_point> every(std::int64_t from, std::int64_t step, int n,
                               const std::function<std::uint64_t(int)> &v)
{
    std::vector<chart_point> p;
    for (int i = 0; i < n; ++i)
        p.push_back({from + step * i, v(i)});
    return p;
}

std::vector<history> histories()
{
    const std::int64_t day = 86400;
    auto growing = [](int i) {
        return std::uint64_t(162 + 12 * i - i % 4 * 5);
    };
    return {
        {"3 builds in 38 s",
         {{at(2026, 12, 22, 10, 0, 12), 162},
          {at(2026, 12, 22, 10, 0, 31), 174},
          {at(2026, 12, 22, 10, 0, 50), 170}},
         std::nullopt},
        {"3 builds in 38 s, 64K far above them",
         {{at(2026, 12, 22, 10, 0, 12), 162},
          {at(2026, 12, 22, 10, 0, 31), 174},
          {at(2026, 12, 22, 10, 0, 50), 170}},
         65536},
        {"one entry", {{at(2026, 12, 22, 10, 0, 12), 162}}, std::nullopt},
        {"one entry with a maximum",
         {{at(2026, 12, 22, 10, 0, 12), 162}},
         2048},
        {"entries all in one second",
         every(at(2026, 12, 22, 10), 0, 5, growing), std::nullopt},
        {"20 builds in ten minutes",
         every(at(2026, 12, 22, 10), 30, 20, growing), 2048},
        {"a day",
         every(at(2026, 12, 22), 47 * 60, 31,
               [](int i) { return std::uint64_t(30000 + i * 37 % 500); }),
         32768},
        {"a year of daily builds",
         every(
             at(2026, 1, 1, 9), day, 365,
             [](int i) { return std::uint64_t(20000 + i * 13 - i % 5 * 40); }),
         32768},
        {"10 000 years",
         {{at(0, 1, 1), 100}, {at(5000, 6, 1), 5000}, {at(9999, 12, 31), 9000}},
         std::nullopt},
        {"totals from 0 to 2^64 - 1",
         {{at(2026, 1, 1), 0},
          {at(2026, 1, 2), std::uint64_t{1} << 63},
          {at(2026, 1, 3), UINT64_MAX}},
         std::nullopt},
        {"the largest totals with a maximum",
         {{at(2026, 1, 1), UINT64_MAX / 2}, {at(2026, 1, 2), UINT64_MAX}},
         UINT64_MAX},
        {"dates out of order",
         {{at(2026, 1, 3), 300}, {at(2026, 1, 1), 100}, {at(2026, 1, 2), 200}},
         std::nullopt},
    };
}

void inside(const chart_text &t, const chart_layout &l, const char *what)
{
    double w = text_width(t);
    double from = std::string(t.anchor) == "start" ? t.x
                  : std::string(t.anchor) == "end" ? t.x - w
                                                   : t.x - w / 2;
    EXPECT_GE(from, 0) << what << ": " << t.text;
    EXPECT_LE(from + w, l.width) << what << ": " << t.text;
    EXPECT_GE(t.y - t.size, 0) << what << ": " << t.text;
    EXPECT_LE(t.y, l.height) << what << ": " << t.text;
}

// The last line of the log is the last build, for the label and the gauge
// alike, also where the clock went back (the autumn change: local time
// without a zone) between two builds.
TEST(chart, last_build_is_the_last_line)
{
    chart_data d;
    add_point(d, {at(2026, 10, 25, 2, 50), 16});
    add_point(d, {at(2026, 10, 25, 2, 10), 33600}); // an hour later
    chart_layout l = lay_out_chart(d, {"fw.log", 32768, 90});
    ASSERT_TRUE(l.last.has_value());
    EXPECT_EQ(l.last->text, "33600 Bytes (ueber Maximum)");
    EXPECT_TRUE(l.last_over);
    EXPECT_EQ(l.marks_over, (std::vector<bool>{false, true}));
    ASSERT_TRUE(l.gauge.has_value());
    EXPECT_EQ(l.gauge->share.text, "102,5 %");
    EXPECT_STREQ(l.gauge->colour, "#c0392b");
    ASSERT_TRUE(l.order_note.has_value());
    inside(*l.order_note, l, "order note");
    // Drawn in log order: the line ends on the last total, no dip.
    ASSERT_FALSE(l.steps.empty());
    EXPECT_LT(l.steps.back().last, l.steps.front().first);
    ASSERT_EQ(l.marks.size(), 2u);
    EXPECT_LE(l.marks[0].first, l.marks[1].first);

    chart_data rising;
    add_point(rising, {at(2026, 10, 25, 2, 10), 16});
    add_point(rising, {at(2026, 10, 25, 2, 50), 33600});
    EXPECT_FALSE(lay_out_chart(rising, {"fw.log", 32768, 90}).order_note);
}

TEST(chart, layout_of_every_history)
{
    for (const history &h : histories()) {
        SCOPED_TRACE(h.what);
        chart_data d;
        for (const chart_point &p : h.points)
            add_point(d, p);
        chart_layout l = lay_out_chart(d, {"usage.log", h.max, 90});
        double width = l.right - l.left, height = l.bottom - l.top;

        // Every build a mark while they are few; marks and line across most
        // of the plot, in date order.
        bool few = h.points.size() <= marks_most;
        ASSERT_EQ(l.marks.size(), few ? h.points.size() : 0u);
        double span = l.steps.back().x - l.steps.front().x;
        if (span == 0) {
            EXPECT_NEAR(l.steps.front().x, (l.left + l.right) / 2, 1);
        } else {
            EXPECT_GE(span, 0.9 * width - 1);
        }
        if (few) {
            EXPECT_NEAR(l.marks.back().first - l.marks.front().first, span, 1);
        }
        for (std::size_t i = 1; i < l.steps.size(); ++i)
            EXPECT_GT(l.steps[i].x, l.steps[i - 1].x) << "date order";
        double top = l.bottom, bottom = l.top;
        for (const chart_step &c : l.steps) {
            top = std::min(top, c.largest);
            bottom = std::max(bottom, c.smallest);
        }
        EXPECT_GE(top, l.top);
        EXPECT_LE(bottom, l.bottom);
        // Totals that differ span a part of the height in proportion to
        // their change: never more than five times it (the axis spans a
        // fifth of the largest total at least), never much less.
        if (d.smallest != d.largest) {
            double change = double(d.largest - d.smallest) / double(d.largest);
            EXPECT_LE((bottom - top) / height, 5 * change + 0.01);
            EXPECT_GE((bottom - top) / height, 0.5 * change);
        }

        // Ticks: at least two on each axis, labels apart and inside.
        ASSERT_GE(l.x_ticks.size(), 2u);
        ASSERT_GE(l.y_ticks.size(), 2u);
        for (std::size_t i = 1; i < l.x_ticks.size(); ++i) {
            const chart_text &a = l.x_ticks[i - 1].label,
                             &b = l.x_ticks[i].label;
            EXPECT_GE(b.x - text_width(b) / 2, a.x + text_width(a) / 2 + 5)
                << a.text << " and " << b.text << " overlap";
        }
        for (const auto &t : l.x_ticks) {
            EXPECT_GE(t.at, l.left - 0.5);
            EXPECT_LE(t.at, l.right + 0.5);
            inside(t.label, l, "x tick");
        }
        for (std::size_t i = 1; i < l.y_ticks.size(); ++i)
            EXPECT_GE(l.y_ticks[i - 1].at - l.y_ticks[i].at, 14) << "y ticks";
        for (const auto &t : l.y_ticks)
            inside(t.label, l, "y tick");
        inside(l.title, l, "title");
        inside(l.span, l, "span");
        ASSERT_TRUE(l.last.has_value());
        inside(*l.last, l, "last total");
        EXPECT_NE(l.last->text.find(" "), std::string::npos);

        // With a maximum the share is always in sight.
        EXPECT_EQ(l.gauge.has_value(), h.max.has_value());
        if (l.gauge) {
            inside(l.gauge->share, l, "share");
            inside(l.gauge->of, l, "maximum");
            EXPECT_GE(l.gauge->fill_top, l.gauge->top);
            EXPECT_LE(l.gauge->fill_top, l.gauge->bottom);
        }
        if (l.max_line)
            inside(l.max_line->label, l, "maximum line");
    }
}

TEST(chart, the_last_total_is_written_beside_its_mark)
{
    chart_data d;
    add_point(d, {at(2026, 12, 22, 10), 162});
    add_point(d, {at(2026, 12, 22, 11), 31120});
    add_point(d, {at(2026, 12, 22, 9), 40000}); // dated earlier, built last
    chart_layout l = lay_out_chart(d, {"u.log", 32768, 90});
    ASSERT_TRUE(l.last.has_value());
    EXPECT_EQ(l.last->text, "40000 Bytes (ueber Maximum)");
    EXPECT_EQ(l.gauge->colour, std::string("#c0392b")); // over the maximum
    EXPECT_EQ(l.gauge->share.text, "122,1 %");
    EXPECT_EQ(l.gauge->of.text, "von 32 KiB");
    chart_data warned;
    add_point(warned, {at(2026, 12, 22, 10), 162});
    add_point(warned, {at(2026, 12, 22, 11), 31120});
    l = lay_out_chart(warned, {"u.log", 32768, 90});
    EXPECT_EQ(l.gauge->colour, std::string("#d68910")); // 95 %: a warning
    EXPECT_EQ(l.gauge->share.text, "95,0 %");
}

// Two builds 120 bytes apart on 67 KB (+0,18 %) are no jump; +5 % is
// seen; one entry's axis speaks the unit of its label.
TEST(chart, changes_in_proportion_to_the_total)
{
    auto drawn = [](std::uint64_t a, std::uint64_t b) {
        chart_data d;
        add_point(d, {at(2026, 12, 22, 10), a});
        add_point(d, {at(2026, 12, 22, 11), b});
        chart_layout l = lay_out_chart(d, {"u.log", std::nullopt, 90});
        return (l.steps.front().first - l.steps.back().last) /
               (l.bottom - l.top);
    };
    EXPECT_LT(drawn(67000, 67120), 0.02);
    EXPECT_GT(drawn(67000, 70350), 0.1);
    EXPECT_GT(drawn(1000, 30000), 0.7); // from zero
    chart_data one;
    add_point(one, {at(2026, 12, 22, 10), 40000});
    chart_layout l = lay_out_chart(one, {"u.log", std::nullopt, 90});
    EXPECT_EQ(l.unit.text, "Bytes");
    EXPECT_EQ(l.last->text, "40000 Bytes");
    chart_data kib;
    add_point(kib, {at(2026, 12, 22, 10), 32768});
    EXPECT_EQ(lay_out_chart(kib, {"u.log", std::nullopt, 90}).unit.text, "KiB");
}

TEST(chart, the_maximum_line_where_the_axis_holds_it)
{
    chart_data d;
    for (int i = 0; i < 20; ++i)
        add_point(
            d, {at(2026, 12, 22, 10) + 30 * i, std::uint64_t(1500 + 30 * i)});
    chart_layout near = lay_out_chart(d, {"u.log", 2048, 90});
    ASSERT_TRUE(near.max_line.has_value());
    EXPECT_EQ(near.max_line->label.text, "Maximum 2 KiB");
    chart_layout far = lay_out_chart(d, {"u.log", 65536, 90});
    EXPECT_FALSE(far.max_line.has_value());
    EXPECT_FALSE(far.warn_line.has_value());
    EXPECT_TRUE(far.gauge.has_value());
}

// Ten million entries: the summary keeps a bounded number of buckets and
// no marks, and the picture is the one all points give.
TEST(chart, a_long_log_in_bounded_memory)
{
    chart_data d;
    const std::int64_t from = at(2020, 1, 1);
    for (int i = 0; i < 2000000; ++i)
        add_point(d, {from + 137 * i,
                      std::uint64_t(20000 + (i * 37) % 9000 - (i % 7) * 300)});
    EXPECT_LE(d.buckets.size(), buckets_most);
    EXPECT_EQ(d.points.size(), marks_most + 1);
    chart_layout l = lay_out_chart(d, {"u.log", 32768, 90});
    EXPECT_TRUE(l.marks.empty());
    EXPECT_LE(l.steps.size(), static_cast<std::size_t>(l.right - l.left + 1));
    EXPECT_EQ(d.smallest, 18200u);
    EXPECT_EQ(d.largest, 28999u);
    double top = l.bottom, bottom = l.top;
    for (const chart_step &s : l.steps) {
        top = std::min(top, s.largest);
        bottom = std::max(bottom, s.smallest);
    }
    EXPECT_GE(bottom - top, 0.6 * (l.bottom - l.top));
}

// Points taken in runs are the chart points taken one at a time make:
// dates that go back, runs that end in a bucket or open some, buckets
// made wider on the way, before and after the marks are all taken.
TEST(chart, points_in_runs_as_one_at_a_time)
{
    std::vector<chart_point> ps;
    std::uint64_t seed = 12345;
    auto next = [&seed] {
        seed = seed * 6364136223846793005u + 1442695040888963407u;
        return seed >> 33;
    };
    std::int64_t when = at(2021, 3, 28);
    for (int i = 0; i < 60000; ++i) {
        std::uint64_t r = next();
        // Mostly a few minutes on, now and then back an hour or on weeks.
        when += r % 50 == 0    ? std::int64_t{-3600}
                : r % 997 == 0 ? std::int64_t{86400 * 40}
                               : static_cast<std::int64_t>(r % 300);
        ps.push_back({when, 1000 + next() % 5000});
    }
    chart_data one;
    for (const chart_point &p : ps)
        add_point(one, p);
    for (std::size_t run : {std::size_t{1}, std::size_t{7}, std::size_t{230},
                            std::size_t{4096}, std::size_t{60000}}) {
        SCOPED_TRACE(run);
        chart_data d;
        for (std::size_t k = 0; k < ps.size(); k += run)
            add_points(d, ps.data() + k, std::min(run, ps.size() - k));
        EXPECT_EQ(d.entries, one.entries);
        EXPECT_EQ(d.shift, one.shift);
        EXPECT_EQ(d.out_of_order, one.out_of_order);
        EXPECT_EQ(d.latest.when, one.latest.when);
        EXPECT_EQ(d.latest.bytes, one.latest.bytes);
        EXPECT_EQ(d.smallest, one.smallest);
        EXPECT_EQ(d.largest, one.largest);
        EXPECT_EQ(d.points.size(), one.points.size());
        ASSERT_EQ(d.buckets.size(), one.buckets.size());
        for (std::size_t i = 0; i < d.buckets.size(); ++i) {
            const auto &[key, b] = d.buckets[i];
            const auto &[key1, b1] = one.buckets[i];
            ASSERT_EQ(key, key1) << i;
            EXPECT_EQ(b.first.when, b1.first.when);
            EXPECT_EQ(b.first.bytes, b1.first.bytes);
            EXPECT_EQ(b.last.when, b1.last.when);
            EXPECT_EQ(b.last.bytes, b1.last.bytes);
            EXPECT_EQ(b.smallest, b1.smallest);
            EXPECT_EQ(b.largest, b1.largest);
        }
    }
    EXPECT_TRUE(one.out_of_order);
    EXPECT_GT(one.shift, 0);
}

// The run's language for one scope, German again after it.
struct spoken_in {
    explicit spoken_in(language l) { speak(l); }
    ~spoken_in() { speak(language::de); }
};

// Every text of the chart in each language, on one history that has them
// all: ticks with a decimal, a maximum and a warning on the axis, the last
// build over the maximum and dated before the one ahead of it.
TEST(chart, its_texts_in_each_language)
{
    const struct {
        language in;
        const char *title, *unit, *tick, *span, *order, *last, *max, *warn,
            *share, *of;
    } cases[] = {
        {language::de, "Programmspeicher: fw.log", "KiB", "8,5",
         "3 Eintraege, vom 2026-12-22 10:00:00 bis 2026-12-22 11:00:00",
         "Die Daten im Log sind nicht in zeitlicher Reihenfolge: in "
         "Logreihenfolge gezeichnet",
         "10600 Bytes (ueber Maximum)", "Maximum 10 KiB", "Warnung 90 %",
         "103,5 %", "von 10 KiB"},
        {language::en, "Program memory: fw.log", "KiB", "8.5",
         "3 entries, from 2026-12-22 10:00:00 to 2026-12-22 11:00:00",
         "The dates in the log are not in time order: drawn in log order",
         "10600 bytes (over maximum)", "Maximum 10 KiB", "Warning 90 %",
         "103.5 %", "of 10 KiB"},
    };
    for (const auto &c : cases) {
        spoken_in guard(c.in);
        SCOPED_TRACE(c.title);
        chart_data d;
        add_point(d, {at(2026, 12, 22, 10), 10000});
        add_point(d, {at(2026, 12, 22, 11), 10200});
        add_point(d, {at(2026, 12, 22, 9), 10600});
        chart_layout l = lay_out_chart(d, {"fw.log", 10240, 90});
        EXPECT_EQ(l.title.text, c.title);
        EXPECT_EQ(l.unit.text, c.unit);
        ASSERT_GE(l.y_ticks.size(), 2u);
        EXPECT_EQ(l.y_ticks[1].label.text, c.tick);
        EXPECT_EQ(l.span.text, c.span);
        ASSERT_TRUE(l.order_note && l.last && l.max_line && l.warn_line &&
                    l.gauge);
        EXPECT_EQ(l.order_note->text, c.order);
        EXPECT_EQ(l.last->text, c.last);
        EXPECT_EQ(l.max_line->label.text, c.max);
        EXPECT_EQ(l.warn_line->label.text, c.warn);
        EXPECT_EQ(l.gauge->share.text, c.share);
        EXPECT_EQ(l.gauge->of.text, c.of);
        // The English texts are laid out by their own widths: in the
        // picture, as the German ones.
        for (const chart_text *t : {&l.span, &*l.order_note, &*l.last})
            inside(*t, l, t->text.c_str());
        // One entry: its date, and the axis's unit in words.
        chart_data one;
        add_point(one, {at(2026, 12, 22, 10), 162});
        chart_layout o = lay_out_chart(one, {"fw.log", std::nullopt, 90});
        EXPECT_EQ(o.span.text,
                  std::string(c.in == language::de ? "1 Eintrag, am "
                                                   : "1 entry, on ") +
                      "2026-12-22 10:00:00");
        EXPECT_EQ(o.unit.text, "Bytes");
    }
}

TEST(calendar, days_and_months)
{
    EXPECT_EQ(days_from_civil(1970, 1, 1), 0);
    EXPECT_EQ(days_from_civil(2000, 3, 1), 11017);
    EXPECT_EQ(days_from_civil(0, 1, 1), -719528);
    EXPECT_EQ(days_in_month(2024, 2), 29);
    EXPECT_EQ(days_in_month(1900, 2), 28);
    EXPECT_EQ(days_in_month(2000, 2), 29);
    EXPECT_EQ(days_in_month(2026, 12), 31);
    for (std::int64_t t :
         {at(0, 1, 1), at(1969, 12, 31, 23, 59, 59), at(2024, 2, 29, 12, 30, 1),
          at(9999, 12, 31, 23, 59, 59)}) {
        civil c = civil_from_seconds(t);
        EXPECT_EQ(seconds_from_civil(c), t);
    }
}

} // namespace
