// The command line of murvelin-verlauf, and how it speaks.
#ifndef MURVELIN_OPTIONS_H
#define MURVELIN_OPTIONS_H

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/tell.h"
#include "verlauf/compare.h"

// Exit status: all well, the size judged above --max, usage or I/O trouble.
constexpr int exit_ok = 0, exit_over = 1, exit_trouble = 2;

struct options {
    const char *log_name = nullptr;
    std::optional<std::uint64_t> max;
    unsigned warn = 90; // percent of max; only with max
    std::optional<std::uint64_t> last;
    bool csv = false, json = false;
    const char *svg = nullptr;
    const char *hex = nullptr; // --hex: count this file into the log first
    // --vergleich BASIS: each log's last entry against the base's.
    const char *compare = nullptr;
    std::vector<const char *> logs; // every LOGDATEI of a comparison
    compare_rules rules;
    bool markdown = false, junit = false;
    bool git = false;                // --git: record the entry as a git note
    const char *git_push = nullptr;  // --git-push REMOTE
    unsigned deadline = 120;         // --frist: seconds --git-push retries
    const char *git_fetch = nullptr; // --git-fetch REMOTE
    bool git_history = false;        // --git-verlauf [REV]
    const char *git_rev = "HEAD";
    const char *target = nullptr; // --ziel NAME
};

// What the command line asks for: a run with the options, or the end with
// this exit status (help, version, a usage error that was told).
struct command {
    bool run;
    int status;
};

command read_options(int argc, char **argv, options &o);

// A usage error on standard error: what, the value in quotes if there is
// one, and where help is.
void tell_usage(const char *what, const char *value);

// A message on standard error, after the program's name and ": ".
void say(const char *format, ...)
    __attribute__((format(MURVELIN_PRINTF, 1, 2)));

#endif
