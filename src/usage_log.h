// The usage log: one line per counted run, appended, never read or rewritten
// by murvelin.
#ifndef MURVELIN_USAGE_LOG_H
#define MURVELIN_USAGE_LOG_H

#include <cstdint>
#include <ctime>

// Opens the log for appending, creating it when missing: a descriptor. When
// that fails it says so on the console, the cause on standard error, and
// returns -1.
int open_log(const char *name);

// Length of the date text, without its terminator.
constexpr int date_length = 24;

struct date_buf {
    char text[date_length + 1];
};

// The date text of t in local time, e.g. "Sun Dec  6 09:05:00 2026":
// English names, the day right-aligned in three characters, four-digit
// year. A year outside 0 to 9999, or a time the library cannot convert,
// gives 24 question marks: the entry keeps its width either way.
date_buf date_text(std::time_t t);

// Appends "TOTAL, Byte, DATE" and a line end in one piece that lands whole
// or not at all, then closes the log. A failure is reported on standard
// error.
void write_entry(int log, const char *name, std::uint64_t total,
                 std::time_t start);

#endif
