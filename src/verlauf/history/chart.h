// The history's chart, first of three steps: a bounded summary of the
// entries as they are read (memory does not grow with the log); the pure
// layout of axes, ticks, marks and texts in numbers and the small writer
// that turns the layout into SVG are render/'s (chart_layout.h).
#ifndef MURVELIN_CHART_H
#define MURVELIN_CHART_H

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "log/calendar.h"
#include "log/usage_log.h"
#include "words/words.h"

namespace murvelin {

struct chart_point {
    std::int64_t when;
    std::uint64_t bytes;
};

// The entries of a span of time: the first and the last by date (ties in
// log order), the smallest and the largest total.
struct chart_bucket {
    chart_point first, last;
    std::uint64_t smallest, largest;
};

// Every entry is drawn as a mark while there are at most this many.
constexpr std::size_t marks_most = 300;
// Buckets kept at most: a few for every pixel column of the plot.
constexpr std::size_t buckets_most = 4096;

struct chart_data {
    std::uint64_t entries = 0;
    std::int64_t origin = 0; // the first entry's date
    int shift = 0;           // a bucket spans 2^shift seconds
    // The buckets that hold an entry by their index (the date less origin,
    // shifted), rising: dates never go back, so a point joins the last
    // bucket or opens one after it; a flat list, no node a bucket.
    std::vector<std::pair<std::int64_t, chart_bucket>> buckets;
    std::vector<chart_point> points;  // all of them, up to marks_most
    std::vector<std::string> tips;    // a text for each point, or none
    chart_point earliest{}, latest{}; // the first and the last entry
    std::uint64_t smallest = 0, largest = 0;
    bool out_of_order = false; // a date went back
};

// Takes one entry, in log order. The last entry is the last build, whatever
// its date says: a date that goes back (the autumn clock change, an older
// commit measured later) is drawn at the latest date before it, so that the
// line follows the log without a dip that never happened.
void add_point(chart_data &d, chart_point p);

// The n points from ps, in log order: the chart add_point makes of them
// one at a time, a run of points into one bucket taken at once.
void add_points(chart_data &d, const chart_point *ps, std::size_t n);

// The same with a text for its mark's tooltip (the commit it was built
// from, in a history from the notes).
void add_point(chart_data &d, chart_point p, const std::string &tip);

// entry_seconds of entries in log order: a day's first second is worked
// out once for the run of its entries.
class day_seconds {
  public:
    std::int64_t of(const log_entry &e)
    {
        if (e.day != day_ || e.month != month_ || e.year != year_) {
            year_ = e.year;
            month_ = e.month;
            day_ = e.day;
            start_ = days_from_civil(e.year, e.month, e.day) * 86400;
        }
        return start_ + std::int64_t{e.hour} * 3600 +
               std::int64_t{e.minute} * 60 + e.second;
    }

  private:
    int year_ = 0, month_ = 0, day_ = 0; // no month 0: none yet
    std::int64_t start_ = 0;
};

struct chart_setup {
    const char *log_name;
    std::optional<std::uint64_t> max;
    unsigned warn;
    // The title's word before the name, "Programmspeicher: fw.log" (in
    // the language of the run); none: the name alone.
    const char *heading = text(word::page_chart_flash).data();
};

// How every chart this program writes begins: a file that begins otherwise
// is someone else's and is never replaced by a chart.
constexpr char svg_start[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" ";

} // namespace murvelin

#endif
