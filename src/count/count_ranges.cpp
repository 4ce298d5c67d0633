#include "count/count_ranges.h"

#include <algorithm>
#include <atomic>
#include <cerrno>

#include "count/char_class.h"
#include "platform/platform.h"

namespace murvelin {

namespace {

constexpr std::size_t block = std::size_t{64} * 1024;
// A mapped range is scanned this much at a time: the count's state is
// kept at each step, where a gone page leaves it.
constexpr std::size_t map_block = std::size_t{256} * 1024;
constexpr unsigned ranges_per_thread = 4;

struct job {
    std::FILE *fp;
    std::uint64_t size;
    unsigned threads, ranges;
    range_count *results;
    // The first range known to end the count; the ranges after it stop.
    std::atomic<unsigned> *ended;
    // The next range not yet taken: each thread takes one as it frees up,
    // so that a slow range does not hold back those after it.
    std::atomic<unsigned> *next;
    chunk_scan chunks; // asked of the processor once for all ranges
    // The file mapped, or nullptr where it is read into the block.
    const char *view;
    // A page of the map was gone (the file cut short): the count stops,
    // to be read again.
    std::atomic<bool> *gone;
};

// Whether range k lies after the range that ended the count, or the map
// lost a page.
bool after_the_end(const job &j, unsigned k)
{
    return k > j.ended->load(std::memory_order_relaxed) ||
           (j.view != nullptr && j.gone->load(std::memory_order_relaxed));
}

// Range k ended the count: it is the last whose result is joined, unless
// one before it ends too.
void mark_end(const job &j, unsigned k)
{
    unsigned was = j.ended->load(std::memory_order_relaxed);
    while (k < was &&
           !j.ended->compare_exchange_weak(was, k, std::memory_order_relaxed)) {
    }
}

// Reads n bytes at `at` (fewer at the end of the file); false on error.
bool read_block(const job &j, char *buf, std::size_t n, std::uint64_t at,
                std::size_t &got, range_count &r)
{
    long long k = read_at(j.fp, buf, n, at);
    if (k < 0) {
        r.read_error = true;
        r.error = errno != 0 ? errno : EIO;
        r.state.done = true;
        return false;
    }
    got = static_cast<std::size_t>(k);
    r.bytes_read += got;
    return true;
}

struct mapped_block {
    count_state *state;
    const char *p;
    std::size_t n;
};

// One block of the map counted: the state stored only at the end, so that
// a gone page leaves it as it was before the block.
void count_mapped(void *arg)
{
    auto *b = static_cast<mapped_block *>(arg);
    count_state s = *b->state;
    count_block(s, b->p, b->n);
    *b->state = s;
}

void count_range_body(const job &j, unsigned k, char *buf);

void count_range(const job &j, unsigned k, char *buf)
{
    j.results[k] = range_count{};
    j.results[k].state.chunks = j.chunks;
    if (after_the_end(j, k))
        return;
    count_range_body(j, k, buf);
    if (j.results[k].state.done)
        mark_end(j, k);
}

void count_range_body(const job &j, unsigned k, char *buf)
{
    range_count &r = j.results[k];
    std::uint64_t from = j.size * k / j.ranges;
    std::uint64_t to = j.size * (k + 1) / j.ranges;
    // A range that begins inside a token skips to its end: the head was
    // the range's before.
    if (from > 0) {
        std::size_t got = 0;
        if (!read_block(j, buf, 1, from - 1, got, r))
            return;
        switch (got == 1 ? char_class(buf[0]) : char_kind::white) {
        case char_kind::white:
            break;
        case char_kind::plain:
            r.state.part = token_part::body;
            break;
        case char_kind::end_of_text: // the range before ends there
            r.state.done = true;
            return;
        }
    }
    for (std::uint64_t at = from; at < to && !r.state.done;) {
        if (after_the_end(j, k))
            return; // a range before this one ended the count
        std::size_t most = j.view != nullptr ? map_block : block;
        std::size_t n =
            to - at < most ? static_cast<std::size_t>(to - at) : most;
        std::size_t got = n;
        if (j.view != nullptr) {
            mapped_block b{&r.state, j.view + at, n};
            if (!read_mapped(count_mapped, &b)) {
                j.gone->store(true, std::memory_order_relaxed);
                return;
            }
            r.bytes_read += n;
            at += n;
            continue;
        }
        if (!read_block(j, buf, n, at, got, r))
            return;
        if (got == 0)
            break; // the file got shorter
        count_block(r.state, buf, got);
        at += got;
    }
    // A head cut by the range's end is finished from the bytes after it.
    for (std::uint64_t at = to; in_head(r.state) && !r.state.done;) {
        std::size_t got = 0;
        if (!read_block(j, buf, 2, at, got, r))
            return;
        if (got == 0) { // the file ends in the head: no length field
            count_end(r.state);
            break;
        }
        for (std::size_t i = 0; i < got && in_head(r.state) && !r.state.done;
             ++i)
            count_block(r.state, buf + i, 1);
        at += got;
    }
}

void work(unsigned, void *arg)
{
    const job &j = *static_cast<const job *>(arg);
    char buf[block]; // on the thread's own stack: nothing from the heap
    for (unsigned k;
         (k = j.next->fetch_add(1, std::memory_order_relaxed)) < j.ranges;)
        count_range(j, k, buf);
}

} // namespace

count_result count_in_ranges(std::FILE *fp, std::uint64_t size,
                             unsigned threads, unsigned ranges,
                             range_count *results, const char *view, bool *gone)
{
    std::atomic<unsigned> ended{ranges};
    std::atomic<unsigned> next{0};
    std::atomic<bool> lost{false};
    job j{fp,     size,  threads,           ranges, results,
          &ended, &next, best_chunk_scan(), view,   &lost};
    run_parallel(threads, work, &j);
    if (gone != nullptr)
        *gone = lost.load();
    // Joined in file order: totals and records add up until the first
    // range in which counting ended.
    count_result r{0, 0, 0, false, 0, false};
    for (unsigned k = 0; k < ranges; ++k) {
        count_state &s = results[k].state;
        r.total += s.total;
        if (results[k].read_error) {
            r.read_error = true;
            r.error = results[k].error;
            r.tokens += s.tokens;
            return r;
        }
        if (s.done || k + 1 == ranges) {
            if (k + 1 == ranges && !s.done)
                count_end(s); // the end of the file
            if (s.stop_token != 0)
                r.stop_token = r.tokens + s.stop_token;
            r.tokens += s.tokens;
            return r;
        }
        r.tokens += s.tokens;
    }
    return r;
}

namespace {

// A count over the map, through with_mapped_file.
struct mapped_count {
    std::FILE *fp;
    std::uint64_t size;
    unsigned threads, ranges;
    range_count *results;
    count_result r;
    bool gone;
    bool declined; // the map's pages come too few a fault: read instead
};

// A MiB of a map touched a page at a time, to tell how its pages come.
struct touch {
    const char *p;
    std::size_t n;
    unsigned seen; // stored, so that the reads are made
};

void touch_pages(void *arg)
{
    auto *t = static_cast<touch *>(arg);
    unsigned seen = 0;
    for (std::size_t at = 0; at < t->n; at += 4096)
        seen += static_cast<unsigned char>(t->p[at]);
    t->seen = seen;
}

// Whether the map's pages come a few a fault: those of a file written in
// small pieces and not read from the disk since (one just built), which
// the page cache holds page by page. true where a MiB of the map took
// more than eight faults, less than 128 KiB each (16 a MiB there; a page
// cache of larger pieces maps it in two or three); false where the system
// does not tell. A page gone meanwhile: gone set.
bool mapped_page_by_page(const char *data, std::uint64_t size, bool &gone)
{
    constexpr std::uint64_t probe = std::uint64_t{1} << 20;
    // From the middle: the first pages read from the disk come in small
    // pieces too, before the reads ahead grow.
    std::uint64_t from = size > 2 * probe ? size / 2 / 4096 * 4096 : 0;
    touch t{data + from, static_cast<std::size_t>(std::min(size - from, probe)),
            0};
    std::int64_t before = page_faults();
    if (before < 0)
        return false;
    gone = !read_mapped(touch_pages, &t);
    return page_faults() - before > 8;
}

void count_view(const char *data, void *arg)
{
    auto *c = static_cast<mapped_count *>(arg);
    if (c->threads < map_page_by_page_least &&
        mapped_page_by_page(data, c->size, c->gone)) {
        c->declined = true;
        return;
    }
    if (c->gone)
        return;
    c->r = count_in_ranges(c->fp, c->size, c->threads, c->ranges, c->results,
                           data, &c->gone);
}

count_result count_fast(std::FILE *fp)
{
    std::int64_t size = regular_size(fp);
    unsigned threads = range_threads(size);
    // A small file (a firmware image) asks nothing more of the system.
    if (threads < 2 && size < map_least)
        return count_file(fp);
    // Four ranges a thread, none below range_step, taken as threads free
    // up: the cores finish together.
    auto ranges = static_cast<unsigned>(std::max<std::uint64_t>(
        std::min<std::uint64_t>(static_cast<std::uint64_t>(size) / range_step,
                                std::uint64_t{ranges_per_thread} * threads),
        threads));
    range_count results[ranges_per_thread * range_threads_most];
    const auto whole = static_cast<std::uint64_t>(size);
    mapped_count c{fp, whole, threads, ranges, results, {}, false, false};
    // A file cut short while it was mapped is counted again by reads, as
    // they find what is left of it: the map reads the cut's last page on
    // to its end, as zeros.
    if (with_mapped_file(fp, whole, true, count_view, &c) && !c.gone &&
        !c.declined && regular_size(fp) >= size)
        return c.r;
    if (threads < 2)
        return count_file(fp);
    return count_in_ranges(fp, whole, threads, ranges, results);
}

} // namespace

unsigned range_threads(std::int64_t size)
{
    std::uint64_t want =
        size > 0 ? static_cast<std::uint64_t>(size) / range_least : 0;
    if (want < 2)
        return 1;
    // A file of a few such ranges keeps more threads busy than the rule
    // gives it: eight at least, one a MiB (measured: bench/README.md).
    std::uint64_t mib = static_cast<std::uint64_t>(size) / range_step;
    want = std::max(want, std::min<std::uint64_t>(mib, 8));
    unsigned threads = std::min(usable_cores(), range_threads_most);
    return want < threads ? static_cast<unsigned>(want) : threads;
}

count_result count_hex(std::FILE *fp)
{
    // A file written while it is read (a build still running, a copy)
    // gives a total of neither version: told by its size and time.
    file_stamp before = stamp_of(fp);
    count_result r = count_fast(fp);
    file_stamp after = stamp_of(fp);
    r.changed = changed_since(before, after);
    return r;
}

} // namespace murvelin
