// The command line of murvelin-verlauf read into neutral values: each
// option's value checked on its own; which mode runs, and the rules
// between options, are the modes' (modes.h).
#ifndef MURVELIN_COMMAND_LINE_H
#define MURVELIN_COMMAND_LINE_H

#include <cstdint>
#include <optional>
#include <vector>

#include "verlauf/compare.h"

struct options {
    const char *log_name = nullptr; // the history's log, or its revision
    std::optional<std::uint64_t> max;
    unsigned warn = 90; // percent of max; only with max
    bool warn_given = false;
    std::optional<std::uint64_t> last;
    bool csv = false, json = false;
    const char *svg = nullptr;
    const char *hex = nullptr; // --hex: count this file into the log first
    // --vergleich BASIS: each log's last entry against the base's.
    const char *compare = nullptr;
    std::vector<const char *> logs; // every LOGDATEI of a comparison
    compare_rules rules;
    bool markdown = false, junit = false, openmetrics = false;
    bool whole = false; // --vollstaendig: the Markdown without a limit
    bool git = false;   // --git: record the entry as a git note
    const char *git_push = nullptr; // --git-push REMOTE
    unsigned deadline = 120;        // --frist: seconds --git-push retries
    bool deadline_given = false;
    const char *git_fetch = nullptr; // --git-fetch REMOTE
    bool git_history = false;        // --git-verlauf [REV]
    const char *git_rev = "HEAD";
    std::vector<const char *> named;    // --ziel NAME, once or more
    const char *targets_file = nullptr; // --ziele DATEI
    bool check = false;                 // --pruefen: gate every target
    bool significant_given = false;
    const char *html = nullptr;            // --html SEITE
    const char *map_hex = nullptr;         // --karte HEXDATEI
    const char *against = nullptr;         // --gegen ALT.hex
    const char *preset = nullptr;          // --bereiche NAME
    std::vector<const char *> region_args; // --bereich, once or more
    std::vector<const char *> operands;    // after the options
};

// Reads the options into o. An exit status where the run ends here: help
// or version shown, or a usage error told.
std::optional<int> read_command_line(int argc, char **argv, options &o);

#endif
