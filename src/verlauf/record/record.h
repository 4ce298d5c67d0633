// One build counted into its log, as murvelin counts and writes it: for
// the gate (--hex) and for every target of a target file (--pruefen).
#ifndef MURVELIN_RECORD_H
#define MURVELIN_RECORD_H

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "count/count.h"
#include "log/usage_log.h"
#include "map/hex_map.h"
#include "map/regions.h"

namespace murvelin {

// What was appended: the total, and where its entry ends in the log.
struct recorded {
    std::uint64_t total = 0;
    std::int64_t end = -1;
};

// Whether the count r of the HEX file name holds a total: false (told)
// for a file that could not be read, is no HEX file, or changed meanwhile.
bool counted(const char *name, const count_result &r);

// Maps the HEX file (m: its map, with the regions for data outside them)
// and appends its entry, dated start, to the log: the data bytes the image
// occupies, as a programmer writes them (the 2 bytes of an address record
// are none of them). Count and map are one reading of one descriptor. A
// file that is no HEX file, or an entry that did not land, fails (told)
// with the log as it was. The log is appended to and read back: a FIFO or
// a device would be waited on, so only a regular file will do.
bool record_build(const char *hex, const char *log_name,
                  const std::vector<region> &regions, std::time_t start,
                  recorded &done, image_map &m);

// Maps and counts the HEX file as record_build does, without appending:
// its total, for an entry appended once the build's other figures are.
bool count_build(const char *hex, const char *log_name,
                 const std::vector<region> &regions, std::uint64_t &total,
                 image_map &m);

// A log beside a target's: "app.groesse.log" has "app.NAME.groesse.log".
struct log_beside {
    std::string name; // NAME
    std::string path; // the log, in log's folder
};

// The logs beside log, in the order the folder lists them.
std::vector<log_beside> logs_named_beside(const std::string &log);

// The date of a gate's entries: start, or where a log of logs, or one
// beside it (STEM.NAME.groesse.log), already ends with an entry of that
// second or of the minute after it (another gate a moment before), one
// second past the latest of them. So no two gates of one target write
// entries of one date, and a region whose last entry is not of its
// target's date is of another gate.
std::time_t gate_date(std::time_t start, const std::vector<std::string> &logs);

// Appends an entry of total, dated start, to the log, as record_build
// does for a counted build: a region's bytes.
bool record_total(const char *log_name, std::uint64_t total, std::time_t start,
                  recorded &done);

// The log's last entry, where it is a regular file that has one: before
// this build's is appended.
std::optional<std::uint64_t> last_total(const std::string &log);
std::optional<log_entry> last_log_entry(const std::string &log);

} // namespace murvelin

#endif
