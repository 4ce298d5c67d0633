#include "log/log_range.h"

#include <cstring>

#include "log/log_reader.h"

namespace murvelin {

range_span span_of(std::uint64_t start, std::uint64_t end, std::uint64_t size)
{
    std::uint64_t to = end + entry_max;
    return {start > 0 ? start - 1 : 0, to < size ? to : size};
}

void lines_of_range(const char *text, std::uint64_t start, std::uint64_t end,
                    std::uint64_t size, range_lines &out)
{
    out.lines = 0;
    out.entries.clear();
    out.skipped.clear();
    range_span span = span_of(start, end, size);
    auto at = [&](std::uint64_t pos) { return text + (pos - span.from); };
    auto find_lf = [&](std::uint64_t pos, std::uint64_t stop) {
        const void *lf = std::memchr(at(pos), '\n', stop - pos);
        return lf != nullptr
                   ? span.from + static_cast<std::uint64_t>(
                                     static_cast<const char *>(lf) - text)
                   : stop;
    };
    // The first line that begins here begins after the first line feed
    // from the byte before the range on.
    std::uint64_t pos = 0;
    if (start > 0) {
        pos = find_lf(start - 1, end);
        if (pos == end)
            return; // the range lies within one line
        ++pos;
    }
    while (pos < end) {
        std::uint64_t lf = find_lf(pos, span.to);
        bool ended = lf != span.to;
        // Not ended before the log's end: a line longer than any entry,
        // which takes the rest of the range.
        bool whole = ended || span.to == size;
        auto n = static_cast<std::size_t>(lf - pos);
        log_entry e{};
        bool entry =
            whole && n <= entry_max && line_entry(at(pos), n, ended, e);
        // The log's last line without its line end that is no entry yet:
        // an appending run has not finished it, no line so far.
        if (!entry && !ended && span.to == size && n <= unended_most)
            return;
        ++out.lines;
        auto line = static_cast<std::uint32_t>(out.lines);
        if (entry)
            out.entries.push_back({line, e});
        else
            out.skipped.push_back(line);
        if (!whole)
            return;
        pos = lf + 1;
    }
}

} // namespace murvelin
