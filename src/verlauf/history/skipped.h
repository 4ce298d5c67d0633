// Lines of a log that are no entry, told on standard error as the log is
// read: the first ten by their number, the rest in one closing line.
#ifndef MURVELIN_SKIPPED_H
#define MURVELIN_SKIPPED_H

#include <cstdint>

#include "log/log_reader.h"

namespace murvelin {

// Line line is no entry, the skipped-th of its log (from 1).
void tell_skipped(const char *log_name, std::uint64_t line,
                  std::uint64_t skipped);

// After next_entry found line r.line to be no entry.
void tell_skipped(const char *log_name, const log_reader &r);

// After the last line, of skipped lines in all: how many more there were
// than were named.
void tell_more_skipped(const char *log_name, std::uint64_t skipped);
void tell_more_skipped(const char *log_name, const log_reader &r);

// Reads the log fp through from where it stands and tells each line that
// is no entry; false (r.error set) when reading fails.
bool tell_all_skipped(const char *log_name, log_reader &r);

} // namespace murvelin

#endif
