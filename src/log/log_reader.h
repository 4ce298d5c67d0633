// Reads the entries of a usage log front to back in fixed-size blocks. It
// prints nothing: each call says what it found, and the caller tells.
#ifndef MURVELIN_LOG_READER_H
#define MURVELIN_LOG_READER_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "log/usage_log.h"

namespace murvelin {

// Longest line that can still be an entry: 20 digits, ", Byte, ", the date
// and a CR. Of a longer line only this much is kept.
constexpr std::size_t entry_max = 20 + 8 + date_length + 1;

// The longest last line without its line end that is taken for one an
// appending run has not finished (an entry and its CR): a longer one is
// no entry, finished or not.
constexpr std::size_t unended_most = entry_max + 1;

struct log_reader {
    std::FILE *fp;
    std::uint64_t line = 0;    // number of the last line read
    std::uint64_t skipped = 0; // lines that were no entry
    int error = 0;             // errno of a failed read, or 0
    bool at_end = false;
    // Bytes of the file read at most: a log shared with other runs is read
    // up to this run's own entry.
    std::uint64_t most = UINT64_MAX, taken = 0;
    std::size_t at = 0, len = 0; // unread bytes of block
    char block[64 * 1024];
};

enum class read_outcome {
    entry,    // e holds the entry of line r.line (counted from 1)
    no_entry, // line r.line is no entry; it counts in r.skipped
    end,      // the log holds no more lines
    error,    // reading failed: r.error holds the cause
};

read_outcome next_entry(log_reader &r, log_entry &e);

// Whether the n bytes of a line are an entry; a line ended by a line feed
// (ended) may end in a CR before it, as a log written on Windows or DOS
// does.
bool line_entry(const char *text, std::size_t n, bool ended, log_entry &e);

// The last entry of the log fp: entry, end (the log holds none) or error
// (err set). A regular file is read from its end, so that a long log costs
// no more than a short one; anything else is read through. passed: how
// many lines that are no entry were passed over on the way.
read_outcome last_entry(std::FILE *fp, log_entry &e, int &err,
                        std::uint64_t &passed);

// The last n entries of the log fp, newest first, found as last_entry
// finds the last: entry (out holds 1 to n), end or error; passed as
// there, the lines after the newest entry.
read_outcome last_entries(std::FILE *fp, std::size_t n,
                          std::vector<log_entry> &out, int &err,
                          std::uint64_t &passed);

} // namespace murvelin

#endif
