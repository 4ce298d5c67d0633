// Lines of a log that are no entry, told on standard error as the log is
// read: the first ten by their number, the rest in one closing line.
#ifndef MURVELIN_SKIPPED_H
#define MURVELIN_SKIPPED_H

#include "log/log_reader.h"

// After next_entry found line r.line to be no entry.
void tell_skipped(const char *log_name, const log_reader &r);

// After the last line: how many more there were than were named.
void tell_more_skipped(const char *log_name, const log_reader &r);

// Reads the log fp through from where it stands and tells each line that
// is no entry; false (r.error set) when reading fails.
bool tell_all_skipped(const char *log_name, log_reader &r);

#endif
