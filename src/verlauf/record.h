// One build counted into its log, as murvelin counts and writes it: for
// the gate (--hex) and for every target of a target file (--pruefen).
#ifndef MURVELIN_RECORD_H
#define MURVELIN_RECORD_H

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>

#include "count/count.h"

// What was appended: the total, and where its entry ends in the log.
struct recorded {
    std::uint64_t total = 0;
    std::int64_t end = -1;
};

// The HEX file counted as murvelin counts it; false (told) for a file
// that cannot be counted, is no HEX file, or changed meanwhile.
bool count_build(const char *name, std::uint64_t &total);

// Whether the count r of the HEX file name holds a total, as count_build
// judges it; told where not.
bool counted(const char *name, const count_result &r);

// Counts the HEX file and appends its entry, dated start, to the log. A
// file that is no HEX file, or an entry that did not land, fails (told)
// with the log as it was. The log is appended to and read back: a FIFO or
// a device would be waited on, so only a regular file will do.
bool record_build(const char *hex, const char *log_name, std::time_t start,
                  recorded &done);

// Appends an entry of total, dated start, to the log, as record_build
// does for a counted build: a region's bytes.
bool record_total(const char *log_name, std::uint64_t total, std::time_t start,
                  recorded &done);

// The log's last entry, where it is a regular file that has one: before
// this build's is appended.
std::optional<std::uint64_t> last_total(const std::string &log);

#endif
