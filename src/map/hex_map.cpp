#include "map/hex_map.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <memory>

#include "count/char_class.h"
#include "count/count_ranges.h"
#include "map/record_faults.h"
#include "platform/platform.h"

namespace murvelin {

namespace {

constexpr std::size_t block = std::size_t{64} * 1024;
constexpr std::size_t longest = 11 + 2 * 255; // the longest valid record
constexpr std::uint64_t four_gib = std::uint64_t{1} << 32;

// A run of data records back to back. Before a range's first address
// record its base is the range before's: offsets stay raw until joined.
struct piece {
    std::uint64_t start, end;
    bool placed;
};

// Where the data of one record, or of a raw run, goes under a base.
struct base_state {
    std::uint32_t base = 0;
    bool segmented = false; // 02: offsets wrap within the 64 KiB segment
};

template <typename F>
void place(const base_state &b, std::uint64_t from, std::uint64_t to, F add)
{
    if (b.segmented) {
        std::uint64_t cut = std::min<std::uint64_t>(to, 0x10000);
        add(b.base + from, b.base + cut);
        if (to > 0x10000)
            add(b.base, b.base + (to - 0x10000));
        return;
    }
    std::uint64_t s = b.base + from;
    std::uint64_t e = b.base + to;
    if (e <= four_gib) {
        add(s, e);
        return;
    }
    add(s, four_gib); // linear addresses wrap at 4 GiB
    add(0, e - four_gib);
}

// What one range found, with its records and lines counted from its start.
struct range_map {
    std::vector<piece> pieces;
    std::vector<map_fault> faults;
    std::uint64_t fault_count = 0;
    std::uint64_t records = 0, lines = 0, first_line = 0, last_line = 0;
    std::uint64_t data_bytes = 0, address_bytes = 0, start_bytes = 0;
    bool based = false; // an address record in the range: base is its last
    base_state base;
    // The file offset from which the range's records have a base: its
    // start where it began with one, else its first address record's.
    std::uint64_t first_based_at = UINT64_MAX;
    std::uint64_t end_record = 0; // its first end record
    std::uint64_t after_end = 0, first_after = 0, first_after_line = 0;
    bool has_start = false, start_linear = false;
    std::uint32_t start = 0;
    std::optional<std::uint32_t> first_start; // its first 03 or 05
    bool stopped = false; // the text ended in it (0x1A, no length field)
    std::optional<std::uint64_t> text_end; // where a 0x1A ended it
    std::uint64_t text_end_line = 0;
    std::uint64_t total = 0, stop_record = 0; // the length fields'
    bool read_error = false;
    int error = 0;
};

void add_fault(range_map &r, const map_fault &f)
{
    ++r.fault_count;
    if (r.faults.size() < most_faults)
        r.faults.push_back(f);
}

void add_piece(range_map &r, std::uint64_t s, std::uint64_t e, bool placed)
{
    if (!r.pieces.empty() && r.pieces.back().placed == placed &&
        r.pieces.back().end == s) {
        r.pieces.back().end = e;
        return;
    }
    r.pieces.push_back({s, e, placed});
}

fault_kind kind_of_fault(record_fault f)
{
    switch (f) {
    case record_fault::checksum:
        return fault_kind::checksum;
    case record_fault::type:
        return fault_kind::type;
    case record_fault::length:
    case record_fault::size:
    case record_fault::address:
    case record_fault::none:
        break;
    }
    return fault_kind::length;
}

// The record h of token t (nullptr where it is too long to keep).
void take_record(range_map &r, const hex_record &h, const char *t,
                 const record_hook *hook)
{
    std::uint64_t n = ++r.records;
    std::uint64_t line = r.lines + 1;
    if (n == 1)
        r.first_line = line;
    r.last_line = line;
    if (r.end_record != 0 && r.after_end++ == 0) {
        r.first_after = n;
        r.first_after_line = line;
    }
    if (h.fault != record_fault::none) {
        map_fault f{kind_of_fault(h.fault)};
        f.record = n;
        f.line = line;
        f.detail = h.fault;
        add_fault(r, f);
        if (h.fault != record_fault::checksum)
            return;
    }
    switch (h.kind) {
    case record_kind::data:
        // Past the end record, as the tools that program it read it.
        if (r.end_record != 0)
            break;
        r.data_bytes += h.length;
        if (h.length == 0)
            break;
        if (r.based) {
            const char *digits = t + 9;
            place(r.base, h.offset, h.offset + h.length,
                  [&](std::uint64_t s, std::uint64_t e) {
                      add_piece(r, s, e, true);
                      if (hook != nullptr)
                          hook->seen(hook->arg, n, line, s, e, digits);
                      digits += 2 * (e - s);
                  });
        } else {
            add_piece(r, h.offset, h.offset + h.length, false);
        }
        break;
    case record_kind::end:
        if (r.end_record == 0)
            r.end_record = n;
        break;
    case record_kind::segment:
    case record_kind::linear:
        r.address_bytes += h.length;
        r.based = true;
        r.base = {h.value, h.kind == record_kind::segment};
        break;
    case record_kind::start_segment:
    case record_kind::start_linear:
        r.start_bytes += h.length;
        if (!r.has_start)
            r.first_start = h.value;
        r.has_start = true;
        r.start = h.value;
        r.start_linear = h.kind == record_kind::start_linear;
        break;
    }
}

// A range's bytes through one buffer: a record cut by a block's end is
// moved to the front and finished from the next read.
struct reader {
    std::FILE *fp = nullptr;
    std::uint64_t at = 0; // file offset of buf[0]
    std::size_t have = 0, pos = 0;
    bool eof = false;
    char buf[block + longest + 1];
};

// Keeps at least a whole record's bytes ahead of pos where the file has
// them; false on a read error.
bool fill(reader &rd, range_map &r)
{
    if (rd.eof || rd.have - rd.pos > longest)
        return true;
    std::memmove(rd.buf, rd.buf + rd.pos, rd.have - rd.pos);
    rd.at += rd.pos;
    rd.have -= rd.pos;
    rd.pos = 0;
    while (!rd.eof && rd.have <= longest) {
        long long got = read_at(rd.fp, rd.buf + rd.have,
                                sizeof rd.buf - rd.have, rd.at + rd.have);
        if (got < 0) {
            r.read_error = true;
            r.error = errno != 0 ? errno : EIO;
            return false;
        }
        rd.eof = got == 0;
        rd.have += static_cast<std::size_t>(got);
    }
    return true;
}

// Past the rest of a token, however long: false on a read error.
bool skip_token(reader &rd, range_map &r)
{
    for (;;) {
        while (rd.pos < rd.have &&
               char_class(rd.buf[rd.pos]) == char_kind::plain)
            ++rd.pos;
        if (rd.pos < rd.have || rd.eof)
            return true;
        if (!fill(rd, r))
            return false;
        if (rd.pos == rd.have)
            return true;
    }
}

// A digit of a length field in either case, or no_digit.
int length_digit(char c)
{
    int d = hex2dec(c);
    return d != no_digit || c < 'a' || c > 'f' ? d : c - 'a' + 10;
}

// The length a token's length field promises, or 0 where it has none.
std::size_t promised(const char *t, std::size_t avail)
{
    int len = avail >= 3 && t[0] == ':' ? hex_pair(t + 1) : -1;
    return len < 0 ? 0 : 11 + 2 * static_cast<std::size_t>(len);
}

// The token at pos: its record, taken; pos past it. A token without
// murvelin's length field ends the text.
bool take_token_of(reader &rd, range_map &r, const record_hook *hook)
{
    const char *t = rd.buf + rd.pos;
    std::size_t avail = rd.have - rd.pos;
    // Digits of either case, as the record's other fields (some tools write
    // lower case); murvelin alone keeps to upper case.
    int hi = avail >= 2 ? length_digit(t[1]) : no_digit;
    int lo = avail >= 3 ? length_digit(t[2]) : no_digit;
    if (hi == no_digit || lo == no_digit) {
        // As the count: a high digit is counted before the low one fails.
        r.total += hi == no_digit ? 0 : static_cast<unsigned>(hi * 16);
        r.stop_record = ++r.records;
        r.last_line = r.lines + 1;
        if (r.records == 1)
            r.first_line = r.last_line;
        r.stopped = true;
        return true;
    }
    r.total += static_cast<unsigned>(hi * 16 + lo);
    // The length field says where a sound record ends: looked at there
    // first; only a record that is not sound is scanned for its end.
    std::size_t n = promised(t, avail);
    if (n != 0 && (n < avail ? char_class(t[n]) != char_kind::plain
                             : n == avail && rd.eof)) {
        hex_record h = read_record(t, n);
        if (h.fault != record_fault::length) {
            take_record(r, h, t, hook);
            rd.pos += n;
            return true;
        }
    }
    n = 0;
    while (n < avail && char_class(t[n]) == char_kind::plain)
        ++n;
    rd.pos += n;
    if (n == avail && !rd.eof) { // longer than any record
        if (!skip_token(rd, r))
            return false;
        take_record(
            r, hex_record{0, 0, record_kind::data, 0, record_fault::length},
            nullptr, hook);
        return true;
    }
    take_record(r, read_record(t, n), t, hook);
    return true;
}

// The same, noting where a range's first address record begins.
bool take_token(reader &rd, range_map &r, const record_hook *hook)
{
    if (!r.based) {
        std::uint64_t at = rd.at + rd.pos;
        bool ok = take_token_of(rd, r, hook);
        if (r.based)
            r.first_based_at = at;
        return ok;
    }
    return take_token_of(rd, r, hook);
}

struct job {
    std::FILE *fp;
    std::uint64_t size;
    unsigned threads, ranges;
    range_map *results;
    const record_hook *hook;
    std::atomic<unsigned> *ended; // the first range in which text ended
    std::atomic<unsigned> *next;  // the next range a thread takes
    // A second reading: each range under the base the ranges before it
    // left, up to its own first address record.
    const base_state *bases = nullptr;
    const std::uint64_t *stops = nullptr;
};

// Range k: the tokens that begin in it, the line ends in it.
void map_range(const job &j, unsigned k, reader &rd)
{
    range_map &r = j.results[k];
    std::uint64_t from = j.size * k / j.ranges;
    std::uint64_t to = j.ranges == 1 ? UINT64_MAX : j.size * (k + 1) / j.ranges;
    rd.at = from;
    rd.have = rd.pos = 0;
    rd.eof = false;
    r.based = from == 0;
    if (r.based)
        r.first_based_at = from;
    if (j.bases != nullptr) {
        if (j.stops[k] <= from)
            return; // every record of it was placed the first time
        to = std::min(to, j.stops[k]);
        r.based = true;
        r.base = j.bases[k];
    }
    if (from > 0) {
        char before = 0;
        long long got = read_at(j.fp, &before, 1, from - 1);
        if (got < 0) {
            r.read_error = true;
            r.error = errno != 0 ? errno : EIO;
            return;
        }
        if (got == 1 && char_class(before) == char_kind::end_of_text) {
            r.stopped = true; // the range before ends the text there
            return;
        }
        if (got == 1 && char_class(before) == char_kind::plain &&
            (!fill(rd, r) || !skip_token(rd, r)))
            return; // a token the range before began
    }
    for (;;) {
        // A new block is read only when a record might not fit in what is
        // left; that is when the ranges before are asked whether they
        // ended the text.
        if (rd.have - rd.pos <= longest && !rd.eof) {
            if (k > j.ended->load(std::memory_order_relaxed))
                return; // nothing here counts any more
            if (!fill(rd, r))
                return;
        }
        if (rd.pos == rd.have || rd.at + rd.pos >= to)
            return;
        char c = rd.buf[rd.pos];
        switch (char_class(c)) {
        case char_kind::white:
            r.lines += c == '\n' ? 1 : 0;
            ++rd.pos;
            break;
        case char_kind::end_of_text:
            r.stopped = true;
            r.text_end = rd.at + rd.pos;
            r.text_end_line = r.lines + 1;
            return;
        case char_kind::plain:
            if (!take_token(rd, r, j.hook) || r.stopped)
                return;
            break;
        }
    }
}

void work(unsigned, void *arg)
{
    const job &j = *static_cast<const job *>(arg);
    reader rd;
    rd.fp = j.fp;
    // Ranges taken in turn as threads come free: one slow core (a
    // neighbour busy on its sibling) holds up only its own range.
    for (unsigned k; (k = j.next->fetch_add(1)) < j.ranges;) {
        map_range(j, k, rd);
        range_map &r = j.results[k];
        if (!r.stopped && !r.read_error)
            continue;
        unsigned was = j.ended->load(std::memory_order_relaxed);
        while (k < was && !j.ended->compare_exchange_weak(
                              was, k, std::memory_order_relaxed)) {
        }
    }
}

// Sorted and joined: the segments, and an overlap wherever a piece begins
// before the ones under it end (adjacent overlaps as one).
void join_pieces(std::vector<piece> &all, image_map &m,
                 std::vector<map_segment> &overlaps)
{
    std::sort(all.begin(), all.end(), [](const piece &a, const piece &b) {
        return a.start < b.start || (a.start == b.start && a.end < b.end);
    });
    for (const piece &p : all) {
        if (m.segments.empty() || p.start > m.segments.back().end) {
            m.segments.push_back({p.start, p.end});
            continue;
        }
        map_segment &s = m.segments.back();
        if (p.start < s.end) {
            std::uint64_t e = std::min(p.end, s.end);
            if (!overlaps.empty() && overlaps.back().end >= p.start)
                overlaps.back().end = std::max(overlaps.back().end, e);
            else
                overlaps.push_back({p.start, e});
        }
        s.end = std::max(s.end, p.end);
    }
}

// The ranges' findings in file order, up to the range where text ended.
bool join_ranges(const job &j, image_map &m, int &err, std::vector<piece> &all)
{
    base_state in; // the base the range before left
    std::uint64_t records = 0;
    std::uint64_t lines = 0;
    std::uint64_t end_record = 0;
    std::uint64_t after = 0;
    std::uint64_t first_after = 0;
    std::uint64_t first_after_line = 0;
    std::uint64_t last_line = 0;
    for (unsigned k = 0; k < j.ranges; ++k) {
        range_map &r = j.results[k];
        if (r.read_error) {
            err = r.error;
            return false;
        }
        // A range after the end record holds no part of the image.
        bool past_end = end_record != 0;
        if (past_end)
            r.pieces.clear();
        for (const piece &p : r.pieces) {
            if (p.placed)
                all.push_back(p);
            else
                place(in, p.start, p.end,
                      [&](std::uint64_t s, std::uint64_t e) {
                          all.push_back({s, e, true});
                      });
        }
        for (map_fault f : r.faults) {
            f.record += records;
            f.line += lines;
            if (m.faults.size() < most_faults)
                m.faults.push_back(f);
        }
        m.faults_total += r.fault_count;
        if (end_record != 0) { // every record of the range is after it,
            // but one that ends the text is no record to speak of
            std::uint64_t taken = r.records - (r.stop_record != 0 ? 1 : 0);
            if (after == 0 && taken != 0) {
                first_after = records + 1;
                first_after_line = lines + r.first_line;
            }
            after += taken;
        } else if (r.end_record != 0) {
            end_record = records + r.end_record;
            after = r.after_end;
            first_after = records + r.first_after;
            first_after_line = lines + r.first_after_line;
        }
        if (r.has_start) {
            if (!m.first_start)
                m.first_start = r.first_start;
            m.start_address = r.start;
            m.start_linear = r.start_linear;
        }
        if (r.text_end) {
            m.text_end = r.text_end;
            m.text_end_line = lines + r.text_end_line;
        }
        if (r.based)
            in = r.base;
        if (r.records != 0)
            last_line = lines + r.last_line;
        if (!past_end)
            m.data_bytes += r.data_bytes;
        m.total += r.total;
        if (r.stop_record != 0)
            m.stop_record = records + r.stop_record;
        m.address_bytes += r.address_bytes;
        m.start_bytes += r.start_bytes;
        records += r.records;
        lines += r.lines;
        if (r.stopped)
            break;
    }
    m.records = records;
    if (records != 0 && end_record == 0) {
        map_fault f{fault_kind::no_end};
        f.record = records;
        f.line = last_line;
        m.faults.push_back(f);
        ++m.faults_total;
    }
    if (after != 0) {
        map_fault f{fault_kind::after_end};
        f.record = first_after;
        f.line = first_after_line;
        f.count = after;
        m.faults.push_back(f);
        ++m.faults_total;
    }
    return true;
}

} // namespace

unsigned map_ranges(std::uint64_t size, unsigned threads)
{
    // Four ranges a thread, none below 1 MiB.
    std::uint64_t ranges = size >> 20;
    ranges = std::min<std::uint64_t>(ranges, std::uint64_t{4} * threads);
    return static_cast<unsigned>(std::max<std::uint64_t>(ranges, threads));
}

bool each_record_in_ranges(std::FILE *fp, std::uint64_t size, unsigned threads,
                           unsigned ranges, const record_hook &hook, int &err)
{
    std::vector<range_map> results(ranges);
    std::atomic<unsigned> ended{ranges};
    std::atomic<unsigned> next{0};
    job j{fp, size, threads, ranges, results.data(), &hook, &ended, &next};
    run_parallel(threads, work, &j);
    // The records before a range's first address record: under the base
    // the ranges before it left, read once more.
    std::vector<base_state> bases(ranges);
    std::vector<std::uint64_t> stops(ranges);
    base_state in;
    for (unsigned k = 0; k < ranges; ++k) {
        if (results[k].read_error) {
            err = results[k].error;
            return false;
        }
        bases[k] = in;
        stops[k] = results[k].first_based_at;
        if (results[k].based)
            in = results[k].base;
    }
    std::vector<range_map> again(ranges);
    next = 0;
    job second{fp,    size,   threads, ranges,       again.data(),
               &hook, &ended, &next,   bases.data(), stops.data()};
    run_parallel(threads, work, &second);
    for (const range_map &r : again)
        if (r.read_error) {
            err = r.error;
            return false;
        }
    return true;
}

bool each_record(std::FILE *fp, const record_hook &hook, int &err)
{
    range_map r;
    std::atomic<unsigned> ended{1};
    std::atomic<unsigned> next{0};
    job j{fp, 0, 1, 1, &r, &hook, &ended, &next};
    auto rd = std::make_unique<reader>();
    rd->fp = fp;
    map_range(j, 0, *rd);
    if (r.read_error) {
        err = r.error;
        return false;
    }
    return true;
}

bool map_in_ranges(std::FILE *fp, std::uint64_t size, unsigned threads,
                   unsigned ranges, image_map &m, int &err)
{
    m = image_map{};
    std::vector<range_map> results(ranges);
    std::atomic<unsigned> ended{ranges};
    std::atomic<unsigned> next{0};
    job j{fp, size, threads, ranges, results.data(), nullptr, &ended, &next};
    if (threads > 1) {
        run_parallel(threads, work, &j);
    } else {
        auto rd = std::make_unique<reader>();
        rd->fp = fp;
        for (unsigned k = 0; k < ranges; ++k) {
            map_range(j, k, *rd);
            if (results[k].stopped || results[k].read_error)
                break;
        }
    }
    std::vector<piece> all;
    if (!join_ranges(j, m, err, all))
        return false;
    results.clear();
    std::vector<map_segment> overlaps;
    join_pieces(all, m, overlaps);
    sort_faults(m);
    return add_range_faults(fp, overlaps, fault_kind::overlap, m, err);
}

bool map_image(std::FILE *fp, image_map &m, int &err)
{
    std::int64_t size = regular_size(fp);
    unsigned threads = range_threads(size); // as the count takes them
    bool read = false;
    if (threads < 2) {
        read = map_in_ranges(fp, UINT64_MAX, 1, 1, m, err);
    } else {
        auto n = static_cast<std::uint64_t>(size);
        read = map_in_ranges(fp, n, threads, map_ranges(n, threads), m, err);
    }
    if (read && m.text_end && size > static_cast<std::int64_t>(*m.text_end))
        m.after_text_end = static_cast<std::uint64_t>(size) - *m.text_end - 1;
    return read;
}

} // namespace murvelin
