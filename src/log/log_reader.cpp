#include "log/log_reader.h"

#include <cerrno>
#include <cstring>
#include <deque>
#include <memory>

#include "platform/platform.h"
#include "platform/tell.h"

namespace murvelin {

namespace {

// A line, or as much of its front as can still be an entry.
struct line_buf {
    char text[unended_most];
    std::size_t len = 0;
    bool too_long = false;
    bool ended = false; // by a line feed, not by the end of the file
};

bool refill(log_reader &r)
{
    r.at = 0;
    errno = 0;
    std::uint64_t left = r.most - r.taken;
    r.len = std::fread(r.block, 1,
                       left < sizeof r.block ? static_cast<std::size_t>(left)
                                             : sizeof r.block,
                       r.fp);
    r.taken += r.len;
    if (r.len == 0) {
        if (std::ferror(r.fp) != 0)
            r.error = errno != 0 ? errno : EIO;
        r.at_end = true;
    }
    return r.len != 0;
}

// The next line; false when the log holds no more.
bool next_line(log_reader &r, line_buf &l)
{
    bool any = false;
    while (!r.at_end && (r.at < r.len || refill(r))) {
        any = true;
        const char *from = r.block + r.at;
        std::size_t left = r.len - r.at;
        const void *lf = std::memchr(from, '\n', left);
        std::size_t n =
            lf != nullptr
                ? static_cast<std::size_t>(static_cast<const char *>(lf) - from)
                : left;
        std::size_t room = sizeof l.text - l.len;
        std::memcpy(l.text + l.len, from, n < room ? n : room);
        l.len += n < room ? n : room;
        l.too_long = l.too_long || n > room;
        r.at += lf != nullptr ? n + 1 : n;
        if (lf != nullptr) {
            l.ended = true;
            break;
        }
    }
    return any;
}

read_outcome counted(log_reader &r, bool entry)
{
    ++r.line;
    if (entry)
        return read_outcome::entry;
    ++r.skipped;
    return read_outcome::no_entry;
}

} // namespace

bool line_entry(const char *text, std::size_t n, bool ended, log_entry &e)
{
    if (ended && n > 0 && text[n - 1] == '\r')
        --n;
    return read_entry(text, n, e);
}

read_outcome next_entry(log_reader &r, log_entry &e)
{
    // Most lines lie whole in the block: read where they stand.
    const char *from = r.block + r.at;
    std::size_t left = r.len - r.at;
    const void *lf = left != 0 ? std::memchr(from, '\n', left) : nullptr;
    if (lf != nullptr) {
        auto n = static_cast<std::size_t>(static_cast<const char *>(lf) - from);
        r.at += n + 1;
        return counted(r, n <= entry_max && line_entry(from, n, true, e));
    }
    line_buf l;
    if (!next_line(r, l))
        return r.error != 0 ? read_outcome::error : read_outcome::end;
    bool entry = !l.too_long && line_entry(l.text, l.len, l.ended, e);
    // A last line without its line end that is no entry yet is one an
    // appending run has not finished: no line so far.
    if (!entry && !l.ended && !l.too_long)
        return read_outcome::end;
    return counted(r, entry);
}

namespace {

// A window of the file read backwards: the bytes [from, from + len).
struct back_block {
    std::int64_t from = 0;
    std::size_t len = 0;
    char text[4096];
};

// n bytes at at, by a positioned read: the stream's own position and
// buffer stay as they were.
bool read_bytes(std::FILE *fp, std::int64_t at, char *to, std::size_t n,
                int &err)
{
    int cause = 0;
    if (read_all_at(fp, to, n, static_cast<std::uint64_t>(at), cause))
        return true;
    err = cause != 0 ? cause : err_shortened;
    return false;
}

// The position of the last line feed before end, or -1; false on a read
// error.
bool line_feed_before(std::FILE *fp, back_block &b, std::int64_t end,
                      std::int64_t &lf, int &err)
{
    while (end > 0) {
        if (end <= b.from || end > b.from + static_cast<std::int64_t>(b.len)) {
            std::int64_t from = end > 4096 ? end - 4096 : 0;
            b.len = static_cast<std::size_t>(end - from);
            b.from = from;
            if (!read_bytes(fp, from, b.text, b.len, err))
                return false;
        }
        for (auto i = static_cast<std::size_t>(end - b.from); i > 0; --i) {
            if (b.text[i - 1] == '\n') {
                lf = b.from + static_cast<std::int64_t>(i - 1);
                return true;
            }
        }
        end = b.from;
    }
    lf = -1;
    return true;
}

// The last n entries, newest first, of a log that is read through.
read_outcome last_entries_read_through(std::FILE *fp, std::size_t n,
                                       std::vector<log_entry> &out, int &err,
                                       std::uint64_t &passed)
{
    auto r = std::make_unique<log_reader>();
    r->fp = fp;
    std::deque<log_entry> ring;
    for (log_entry got{};;) {
        read_outcome o = next_entry(*r, got);
        if (o == read_outcome::error) {
            err = r->error;
            return o;
        }
        if (o == read_outcome::end) {
            passed = r->skipped;
            out.assign(ring.rbegin(), ring.rend());
            return out.empty() ? o : read_outcome::entry;
        }
        if (o == read_outcome::entry) {
            ring.push_back(got);
            if (ring.size() > n)
                ring.pop_front();
        }
    }
}

} // namespace

read_outcome last_entry(std::FILE *fp, log_entry &e, int &err,
                        std::uint64_t &passed)
{
    std::vector<log_entry> one;
    read_outcome o = last_entries(fp, 1, one, err, passed);
    if (o == read_outcome::entry)
        e = one[0];
    return o;
}

read_outcome last_entries(std::FILE *fp, std::size_t n,
                          std::vector<log_entry> &out, int &err,
                          std::uint64_t &passed)
{
    passed = 0;
    out.clear();
    std::int64_t size = regular_size(fp);
    if (size < 0)
        return last_entries_read_through(fp, n, out, err, passed);
    if (size == 0)
        return read_outcome::end; // no line at all
    // The last block first: its last byte tells how the log ends.
    back_block b;
    b.from = size > std::int64_t{sizeof b.text}
                 ? size - std::int64_t{sizeof b.text}
                 : 0;
    b.len = static_cast<std::size_t>(size - b.from);
    if (!read_bytes(fp, b.from, b.text, b.len, err))
        return read_outcome::error;
    // Lines as the reader takes them: a final line feed ends the last line
    // and begins none; a CR before a line feed belongs to the line end.
    std::int64_t end = size;
    bool ended = false;
    if (b.text[b.len - 1] == '\n') {
        end = size - 1;
        ended = true;
    }
    for (;;) {
        std::int64_t lf = -1;
        if (!line_feed_before(fp, b, end, lf, err))
            return read_outcome::error;
        std::int64_t from = lf + 1;
        auto len = static_cast<std::size_t>(end - from);
        log_entry e{};
        bool entry = false;
        if (len <= entry_max) {
            // Mostly the line lies in the window just read.
            char line[entry_max + 1];
            const char *text = line;
            if (from >= b.from &&
                end <= b.from + static_cast<std::int64_t>(b.len))
                text = b.text + (from - b.from);
            else if (!read_bytes(fp, from, line, len, err))
                return read_outcome::error;
            entry = line_entry(text, len, ended, e);
        }
        if (entry)
            out.push_back(e);
        else if (out.empty() && (ended || len > unended_most))
            ++passed; // an unended one that fits an entry: being appended
        if (out.size() == n || lf < 0)
            return out.empty() ? read_outcome::end : read_outcome::entry;
        end = lf;
        ended = true;
    }
}

} // namespace murvelin
