// The usage log: one line per counted run, appended, never read or rewritten.
#ifndef MURVELIN_USAGE_LOG_H
#define MURVELIN_USAGE_LOG_H

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string>

// Opens the log for appending in text mode, creating it when missing. When
// that fails it says so on the console and returns nullptr.
std::FILE *open_log(const char *name);

// The 24-character date text of t in local time, e.g. "Tue Dec  6 09:05:00
// 2026": English names, the day right-aligned in three characters.
std::string date_text(std::time_t t);

// Appends "TOTAL, Byte, DATE" and a line end in one write, then closes the
// log. A failed write or close is reported on standard error.
void write_entry(std::FILE *log, const char *name, std::uint64_t total,
                 std::time_t start);

#endif
