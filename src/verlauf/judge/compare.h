// The comparison of a build with its base, target by target: the size of
// each target's last entry before and after, the change, the share of its
// maximum and a status.
#ifndef MURVELIN_COMPARE_H
#define MURVELIN_COMPARE_H

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "verlauf/judge/accepted.h"
#include "verlauf/judge/fingerprint.h"
#include "verlauf/judge/shares.h"
#include "verlauf/judge/trend.h"

namespace murvelin {

// A target's name from its log's file name: without the folder and without
// the ending ".groesse.log", or else ".log" (build/fw.groesse.log: fw).
std::string target_name(const std::string &log_name);

// The static RAM of a target with an ELF file is a target of its own,
// "app.ram_statisch", in a log beside its target's as a region's is (not
// ".ram": linker scripts name regions RAM and ram).
constexpr const char *ram_region = "ram_statisch";

// A target's name as a page or chart shows it: "app.ram_statisch" as
// "app: RAM (statisch)" (in the language of the run), any other as it is.
std::string shown_target(const std::string &name);

// The length of the ending that names a log, ".groesse.log" or else
// ".log", where name has more before it; 0 for none.
std::size_t log_ending(const std::string &name);

// The last part of a path: after the last of the platform's separators.
std::string file_name(const std::string &path);

// In the order in which they are judged: the first that holds is the
// target's status.
enum class status {
    over_max,
    growth_exceeded,
    image_fault, // the image has faults (overlaps, checksums), as the gate
    warning,
    new_target,
    accepted, // grew more than allowed, within what its commits accepted
    ok,
    removed
};

// The largest growth allowed: bytes, or thousandths of a percent of the
// base size.
struct growth_limit {
    bool percent;
    std::uint64_t value;
};

// The defaults of the rules, named once: a warning from 90 % of the
// budget, a change significant from 0,5 % (in thousandths of a percent).
constexpr unsigned default_warn = 90;
constexpr std::uint64_t default_significant = 500;

struct compare_rules {
    std::optional<std::uint64_t> max; // for targets without their own
    std::vector<std::pair<std::string, std::uint64_t>> target_max;
    unsigned warn = default_warn;
    std::optional<growth_limit> growth;
    std::uint64_t significant = default_significant; // of the base
};

struct target {
    std::string name;
    std::optional<std::uint64_t> before, after, max;
    // Of a region, beside after: its stack and heap reserve, judged with
    // it against max (a reservation that does not fit fails the build).
    std::uint64_t reserved = 0;
    std::optional<growth_limit> growth; // its limit, named in its reason
    status state = status::ok;
    bool significant = false;
    bool image_faulty = false;         // its HEX file has faults (told)
    std::vector<std::uint64_t> recent; // its log's last totals, oldest first
    trend heading;                     // from recent, once judged
    // What its base and its build were built with, where each kept it;
    // of_parent: a region's, taken from its target's.
    std::optional<fingerprint> print_before, print_after;
    bool print_of_parent = false;
    bool growth_forgiven = false; // grew too much, but built differently
    // The growth its commits accepted (0 for none) and their reasons.
    std::uint64_t accepted = 0;
    std::string accepted_why;
};

// Judges a target whose name and figures are set: its maximum from the
// rules, its status and whether its change is significant (its growth
// by after alone, its budget by after and reserved together). A growth
// over its limit but not over accepted is accepted (a warning where its
// budget warns); over max stays over max.
void judge(target &t, const compare_rules &r);

struct report_summary {
    std::uint64_t targets = 0, failed = 0, warned = 0, changed = 0;
};

report_summary summarize(const std::vector<target> &targets);

bool failed(status s);

// A total against its budget alone: over_max, warning or ok.
status budget_state(std::uint64_t total,
                    const std::optional<std::uint64_t> &max, unsigned warn);

// What a target's budget holds: after and its reserve together.
std::uint64_t budgeted(const target &t);

// The status for people, in the language of the run, and as an English
// word for programs (the same in every language).
const char *status_text(status s);
const char *status_word(status s);

// A number of bytes for people: "12 Bytes"; "1 byte", "12 bytes" in
// English.
std::string byte_count(std::uint64_t n);

// What changed inside a target, symbol by symbol: its build's symbols
// against its base's, where both were kept beside their logs.
struct symbol_row {
    std::string name;
    std::optional<std::uint64_t> before, after;
    bool ram = false; // in RAM, else in flash
};

struct target_symbols {
    std::string target;
    std::string missing; // why there is nothing to compare, or empty
    std::string summary; // "Symbole: 3 hinzu, 1 entfernt, ..."
    std::vector<symbol_row> largest; // the largest changes first
    unsigned added = 0, removed = 0, grown = 0, shrunk = 0;
    std::uint64_t up = 0, down = 0;
    std::int64_t net_flash = 0, net_ram = 0; // the change in each memory
};

// A stack's deepest path as kept beside its log: each function with its
// own frame; a name empty for an interrupt's exception frame.
struct path_frame {
    std::string name;
    std::uint64_t frame = 0;
};

// The deepest paths of a stack's target whose worst case grew: this
// build's and its base's.
struct stack_paths {
    std::string target;
    std::vector<path_frame> before, after;
};

// Whose bytes changed inside a target: its build's attribution against
// its base's, where both were kept beside their logs.
struct target_shares {
    std::string target;
    share_changes changes;
};

// What the report names as its base ("base/", "git:origin/main").
struct report {
    std::string base;
    std::vector<target> targets;
    report_summary summary;
    // The rules named in the report's header: the command line's, or each
    // target's own from a target file.
    std::optional<growth_limit> growth;
    std::uint64_t significant = default_significant;
    bool rules_per_target = false;
    // The Markdown's most bytes (a comment's limit), 0 for no limit.
    std::size_t markdown_limit = 0;
    std::vector<target_symbols> symbols;   // of the targets that changed
    std::vector<stack_paths> stacks;       // of the stacks that grew
    std::vector<target_shares> shares;     // of the targets with listings
    std::vector<bad_trailer> bad_trailers; // named in the report
};

} // namespace murvelin

#endif
