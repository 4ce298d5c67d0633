#include "verlauf/history/history_ranges.h"

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

#include "log/log_range.h"
#include "platform/platform.h"
#include "verlauf/history/skipped.h"
#include "verlauf/tell/message.h"

namespace murvelin {

namespace {

// What the ranges before one held, passed on from range to range.
struct before_range {
    std::uint64_t lines = 0, entries = 0, skipped = 0;
    std::uint64_t last_bytes = 0; // of the last entry, where entries != 0
};

// One thread's range, its memory kept from range to range.
struct range_work {
    std::unique_ptr<char[]> in;
    range_lines found;
    summary part;
    std::vector<chart_point> points; // each entry's, for the chart
    int error = 0;
    std::unique_ptr<char[]> out;
    std::size_t out_room = 0, out_len = 0;
};

// Turns taken in the order of the ranges: range i's comes when every
// range before it has had its own. Most turns come within a few hundred
// nanoseconds, sooner than a sleeping thread wakes: a thread spins a
// little before it sleeps.
struct turns {
    std::atomic<std::uint64_t> done{0};
    std::mutex m;
    std::condition_variable cv;
};

void wait_turn(turns &t, std::uint64_t i)
{
    for (int k = 0; k < 4096; ++k) {
        if (t.done.load(std::memory_order_acquire) == i)
            return;
        spin_pause();
    }
    std::unique_lock<std::mutex> l(t.m);
    t.cv.wait(l, [&] { return t.done.load(std::memory_order_acquire) == i; });
}

void end_turn(turns &t)
{
    {
        std::lock_guard<std::mutex> l(t.m);
        t.done.fetch_add(1, std::memory_order_release);
    }
    t.cv.notify_all();
}

struct ranges_run {
    const ranged_log &log;
    const form &f;
    const range_plan &plan;
    std::uint64_t ranges;
    std::vector<range_work> work; // a thread's each
    std::atomic<std::uint64_t> next{0};
    // In the turn of passing on: what the ranges so far held.
    turns passing;
    before_range before;
    // In the turn of writing: the lines told as no entry so far, whether
    // a range could not be read (nothing is shown after it), standard
    // output's failure, and the summary.
    turns writing;
    std::uint64_t skipped = 0;
    bool stopped = false;
    output &out;
    summary &s;
    chart_data *chart; // or nullptr
    std::uint64_t &rows;
    // Either of them: no more rows to put.
    std::atomic<bool> quiet{false};
};

// Reads the bytes of range i and finds its lines; false (w.error set)
// where reading failed or the log was cut short.
bool read_range(ranges_run &r, range_work &w, std::uint64_t i)
{
    std::uint64_t start = i * r.plan.range_bytes;
    std::uint64_t end = start + r.plan.range_bytes;
    end = end < r.log.size ? end : r.log.size;
    range_span span = span_of(start, end, r.log.size);
    char *to = w.in.get();
    for (std::uint64_t at = span.from; at < span.to;) {
        errno = 0;
        long long got = read_at(r.log.fp, to, span.to - at, at);
        if (got <= 0) {
            w.error = got < 0 && errno != 0 ? errno : err_shortened;
            return false;
        }
        to += got;
        at += static_cast<std::uint64_t>(got);
    }
    lines_of_range(w.in.get(), start, end, r.log.size, w.found);
    w.part = summary{};
    for (const range_entry &x : w.found.entries)
        add_to_summary(w.part, x.e);
    // The dates worked out here, on the range's thread; the chart takes
    // the points in order, in the range's turn.
    if (r.chart != nullptr) {
        w.points.clear();
        day_seconds days;
        for (const range_entry &x : w.found.entries)
            w.points.push_back({days.of(x.e), x.e.bytes});
    }
    return true;
}

// Room for the rows of entries entries. new, not make_unique: pages that
// are never written stay unmapped.
void make_room(range_work &w, std::size_t entries)
{
    std::size_t need = (entries + 1) * row_text_most;
    if (need > w.out_room) {
        w.out.reset(new char[need]);
        w.out_room = need;
    }
}

// The rows of the range, after the ranges before it held b.
void put_rows(ranges_run &r, range_work &w, const before_range &b)
{
    make_room(w, w.found.entries.size());
    char *p = w.out.get();
    std::uint64_t entries = b.entries;
    std::uint64_t before = b.last_bytes;
    for (const range_entry &x : w.found.entries) {
        row got = make_row(b.lines + x.line, x.e, entries != 0, before);
        p = r.f.put_row(p, got, entries == 0);
        ++entries;
        before = x.e.bytes;
    }
    w.out_len = static_cast<std::size_t>(p - w.out.get());
}

// Range i's turn to write, after every range before it: its lines that
// are no entry told, its rows written, its entries added to the summary.
// The error of standard output, or 0.
int write_range(ranges_run &r, range_work &w, const before_range &b, bool read,
                bool showing)
{
    const std::vector<std::uint32_t> &skipped = w.found.skipped;
    for (std::size_t k = 0; k < skipped.size(); ++k)
        tell_skipped(r.log.name, b.lines + skipped[k], b.skipped + k + 1);
    r.skipped = b.skipped + skipped.size();
    if (!read) {
        say_cause(r.log.name, w.error);
        return 0;
    }
    add_summary(r.s, w.part);
    if (r.chart != nullptr)
        add_points(*r.chart, w.points.data(), w.points.size());
    if (!showing)
        return 0;
    r.rows += w.found.entries.size();
    errno = 0;
    if (w.out_len != 0 &&
        (std::fwrite(w.out.get(), 1, w.out_len, stdout) != w.out_len ||
         std::ferror(stdout) != 0))
        return errno != 0 ? errno : EIO;
    return 0;
}

// What range i held, passed on to the ranges after it once the ranges
// before it have passed on theirs: what they held.
before_range pass_on(ranges_run &r, const range_work &w, std::uint64_t i)
{
    wait_turn(r.passing, i);
    before_range b = r.before;
    r.before.lines += w.found.lines;
    r.before.entries += w.found.entries.size();
    r.before.skipped += w.found.skipped.size();
    if (!w.found.entries.empty())
        r.before.last_bytes = w.found.entries.back().e.bytes;
    end_turn(r.passing);
    return b;
}

void read_ranges(unsigned thread, void *arg)
{
    auto &r = *static_cast<ranges_run *>(arg);
    range_work &w = r.work[thread];
    for (std::uint64_t i; (i = r.next++) < r.ranges;) {
        bool read = read_range(r, w, i);
        if (!read)
            w.found = range_lines{};
        before_range b = pass_on(r, w, i);
        bool showing = !r.quiet.load(std::memory_order_relaxed);
        if (read && showing)
            put_rows(r, w, b);
        wait_turn(r.writing, i);
        if (!r.stopped) {
            int err = write_range(r, w, b, read, showing && !r.out.failed);
            if (err != 0 && !r.out.failed)
                r.out = {true, err};
            r.stopped = !read;
            if (r.stopped || r.out.failed)
                r.quiet.store(true, std::memory_order_relaxed);
        }
        end_turn(r.writing);
    }
}

} // namespace

range_plan plan_ranges(std::uint64_t size)
{
    // Below a MiB the threads' start costs about what they save. Four
    // threads put a log's rows faster than awk splits its lines; each
    // more would only add its range and rows to the memory (ranges of 8
    // KiB: a range's turns take under a microsecond, its rows 25 KiB).
    constexpr std::uint64_t from = std::uint64_t{1} << 20;
    constexpr unsigned most = 4;
    unsigned cores = usable_cores();
    if (size < from || cores < 2)
        return {};
    return {std::size_t{8} * 1024, cores < most ? cores : most};
}

bool log_readable(const ranged_log &log)
{
    char first = 0;
    errno = 0;
    if (log.size == 0 || read_at(log.fp, &first, 1, 0) == 1)
        return true;
    say_cause(log.name, errno != 0 ? errno : EIO);
    return false;
}

bool rows_in_ranges(const ranged_log &log, const form &f, const range_plan &p,
                    summary &s, chart_data *chart, std::uint64_t &rows,
                    output &out)
{
    ranges_run r{log,
                 f,
                 p,
                 (log.size + p.range_bytes - 1) / p.range_bytes,
                 std::vector<range_work>(p.threads),
                 {},
                 {},
                 {},
                 {},
                 0,
                 false,
                 out,
                 s,
                 chart,
                 rows,
                 {}};
    // All memory from this thread, before the others start.
    for (range_work &w : r.work) {
        w.in.reset(new char[1 + p.range_bytes + entry_max]);
        w.found.entries.reserve(p.range_bytes / 32 + 4);
        w.found.skipped.reserve(p.range_bytes / 32 + 4);
        if (chart != nullptr)
            w.points.reserve(p.range_bytes / 32 + 4);
        make_room(w, w.found.entries.capacity());
    }
    run_parallel(p.threads, read_ranges, &r);
    tell_more_skipped(log.name, r.skipped);
    return !r.stopped;
}

} // namespace murvelin
