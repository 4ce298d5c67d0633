// The usage log: one line per counted run, appended by murvelin (and by
// murvelin-verlauf --hex), never rewritten; murvelin itself never reads it,
// murvelin-verlauf reads its entries back (read_entry).
#ifndef MURVELIN_USAGE_LOG_H
#define MURVELIN_USAGE_LOG_H

#include <cstddef>
#include <cstdint>
#include <ctime>

namespace murvelin {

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

// One entry as the log has it: "TOTAL, Byte, DATE", without line end.
struct entry_buf {
    char text[20 + 8 + date_length + 1];
};
entry_buf entry_text(std::uint64_t total, const date_buf &date);

// Appends "TOTAL, Byte, DATE" and a line end in one piece that lands whole
// or not at all, then closes the log. false, with err set, when the entry
// did not land or the close failed. end: the entry's end in the log, or -1.
bool append_entry(int log, std::uint64_t total, std::time_t start, int &err,
                  std::int64_t &end);

// append_entry for murvelin: a failure is reported on standard error.
void write_entry(int log, const char *name, std::uint64_t total,
                 std::time_t start);

// One entry read back from a log: the total and the date as written, local
// time without a zone.
struct log_entry {
    std::uint64_t bytes;
    int year, month, day; // month 1 to 12
    int hour, minute, second;
};

// The date text of an entry read back, its weekday from the calendar.
date_buf date_text(const log_entry &e);

// The entry's date in seconds of a calendar without zones: the log's
// dates are local time as written.
std::int64_t entry_seconds(const log_entry &e);

// Whether the n bytes of line (its line end removed) are one entry exactly
// as write_entry writes it: digits without leading zeros, ", Byte, " and a
// date that exists. The
// weekday must be a weekday name but is not checked against the date.
bool read_entry(const char *line, std::size_t n, log_entry &e);

} // namespace murvelin

#endif
