#include "log_reader.h"

#include <cerrno>
#include <cinttypes>
#include <cstring>

#include "tell.h"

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

void say_skipped(const log_reader &r)
{
    tell("murvelin-verlauf: %s:%" PRIu64 ": keine Logzeile\n", r.name, r.line);
}

} // namespace

bool next_entry(log_reader &r, log_entry &e)
{
    for (;;) {
        line_buf l;
        if (!next_line(r, l))
            return false;
        ++r.line;
        if (l.ended && l.len > 0 && l.text[l.len - 1] == '\r')
            --l.len; // a log written on Windows or DOS
        if (!l.too_long && read_entry(l.text, l.len, e))
            return true;
        if (++r.skipped <= bad_lines_named)
            say_skipped(r);
    }
}

void end_reading(const log_reader &r)
{
    if (r.skipped <= bad_lines_named)
        return;
    std::uint64_t more = r.skipped - bad_lines_named;
    if (more == 1)
        tell("murvelin-verlauf: %s: 1 weitere Zeile ist keine Logzeile\n",
             r.name);
    else
        tell("murvelin-verlauf: %s: %" PRIu64
             " weitere Zeilen sind keine Logzeilen\n",
             r.name, more);
}
