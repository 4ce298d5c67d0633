// The lines of a log that begin in one range of it, as a reader from the
// front takes them, so that ranges can be read apart. A range reads from
// the byte before its start (a line begins after a line feed) to
// entry_max bytes past its end, so that a line that begins in it is
// read whole or known to be too long for an entry.
#ifndef MURVELIN_LOG_RANGE_H
#define MURVELIN_LOG_RANGE_H

#include <cstdint>
#include <vector>

#include "log/usage_log.h"

namespace murvelin {

// The bytes [from, to) of the log that the range [start, end) reads.
struct range_span {
    std::uint64_t from, to;
};

range_span span_of(std::uint64_t start, std::uint64_t end, std::uint64_t size);

struct range_entry {
    std::uint32_t line; // within the range, from 1
    log_entry e;
};

struct range_lines {
    std::uint64_t lines = 0;            // that begin in the range
    std::vector<range_entry> entries;   // in order
    std::vector<std::uint32_t> skipped; // lines that are no entry, from 1
};

// The lines that begin in [start, end) of a log of size bytes, from text,
// the bytes of span_of(start, end, size); out is cleared first.
void lines_of_range(const char *text, std::uint64_t start, std::uint64_t end,
                    std::uint64_t size, range_lines &out);

} // namespace murvelin

#endif
