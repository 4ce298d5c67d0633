#include "log/log_reader.h"

#include <cerrno>
#include <cstring>

namespace {

// A line, or as much of its front as can still be an entry.
struct line_buf {
    char text[entry_max + 1];
    std::size_t len = 0;
    bool too_long = false;
    bool ended = false; // by a line feed, not by the end of the file
};

bool refill(log_reader &r)
{
    r.at = 0;
    errno = 0;
    r.len = std::fread(r.block, 1, sizeof r.block, r.fp);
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

} // namespace

read_outcome next_entry(log_reader &r, log_entry &e)
{
    // Most lines lie whole in the block: read where they stand.
    const char *from = r.block + r.at;
    std::size_t left = r.len - r.at;
    const void *lf = left != 0 ? std::memchr(from, '\n', left) : nullptr;
    if (lf != nullptr) {
        auto n = static_cast<std::size_t>(static_cast<const char *>(lf) - from);
        r.at += n + 1;
        ++r.line;
        if (n > 0 && from[n - 1] == '\r')
            --n;
        if (n <= entry_max && read_entry(from, n, e))
            return read_outcome::entry;
        ++r.skipped;
        return read_outcome::no_entry;
    }
    line_buf l;
    if (!next_line(r, l))
        return r.error != 0 ? read_outcome::error : read_outcome::end;
    ++r.line;
    if (l.ended && l.len > 0 && l.text[l.len - 1] == '\r')
        --l.len; // a log written on Windows or DOS
    if (!l.too_long && read_entry(l.text, l.len, e))
        return read_outcome::entry;
    ++r.skipped;
    return read_outcome::no_entry;
}
