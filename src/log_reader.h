// Reads the entries of a usage log front to back in fixed-size blocks. Lines
// that are no entry are skipped and named on standard error.
#ifndef MURVELIN_LOG_READER_H
#define MURVELIN_LOG_READER_H

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "usage_log.h"

// Longest line that can still be an entry: 20 digits, ", Byte, ", the date
// and a CR. Of a longer line only this much is kept.
constexpr std::size_t entry_max = 20 + 8 + date_length + 1;

// Skipped lines named one by one; the rest are counted in one closing line.
constexpr std::uint64_t bad_lines_named = 10;

struct log_reader {
    std::FILE *fp;
    const char *name;          // as given, for messages
    std::uint64_t line = 0;    // number of the last line read
    std::uint64_t skipped = 0; // lines that were no entry
    int error = 0;             // errno of a failed read, or 0
    bool at_end = false;
    std::size_t at = 0, len = 0; // unread bytes of block
    char block[64 * 1024];
};

// The next entry, with line numbers counted from 1; false at the end of the
// log or when reading fails (then error is set).
bool next_entry(log_reader &r, log_entry &e);

// After the last entry: the closing line for skipped lines beyond those
// named.
void end_reading(const log_reader &r);

#endif
