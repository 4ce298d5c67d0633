// The command line of murvelin-verlauf read into neutral values: each
// option's value checked on its own; which mode runs, and the rules
// between options, are the modes' (modes.h).
#ifndef MURVELIN_COMMAND_LINE_H
#define MURVELIN_COMMAND_LINE_H

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "verlauf/history/history.h"
#include "verlauf/judge/compare.h"
#include "verlauf/render/output_form.h"
#include "verlauf/store/targets.h"

namespace murvelin {

// The modes, a bit each, for the options each of them takes (modes.h
// picks one for a command line).
namespace modes {
constexpr unsigned history = 1U << 0, gate = 1U << 1, compare = 1U << 2,
                   compare_targets = 1U << 3, git_history = 1U << 4,
                   git_history_targets = 1U << 5, overview = 1U << 6,
                   check = 1U << 7, page = 1U << 8, map = 1U << 9,
                   push = 1U << 10, fetch = 1U << 11, elf = 1U << 12,
                   symbols = 1U << 13, backfill = 1U << 14;
} // namespace modes

// An option as it is declared once: its long name (nullptr: a heading of
// --help), its letter, its argument, what getopt returns for it, the modes
// that take it, and its lines of --help.
struct option_row {
    const char *name;
    char letter;
    int has_arg;
    int id;
    unsigned modes;
    const char *help;
};

struct options {
    std::uint64_t given = 0;        // a bit for each row given, in rows' order
    const char *log_name = nullptr; // the history's log, or its revision
    std::optional<std::uint64_t> max;
    unsigned warn = default_warn; // percent of max; only with max
    std::optional<std::uint64_t> last;
    output_form form = output_form::table;
    const char *form_name = nullptr;  // the option that chose it
    const char *other_form = nullptr; // a second one, refused
    const char *svg = nullptr;
    const char *hex = nullptr; // --hex: count this file into the log first
    // --vergleich BASIS: each log's last entry against the base's.
    const char *compare = nullptr;
    std::vector<const char *> logs; // every LOGDATEI of a comparison
    compare_rules rules;
    bool whole = false; // --vollstaendig: the Markdown without a limit
    bool git = false;   // --git: record the entry as a git note
    const char *git_push = nullptr;  // --git-push REMOTE
    unsigned deadline = 120;         // --frist: seconds --git-push retries
    const char *git_fetch = nullptr; // --git-fetch REMOTE
    bool git_history = false;        // --git-verlauf [REV]
    const char *git_rev = "HEAD";
    std::vector<const char *> named;       // --ziel NAME, once or more
    const char *targets_file = nullptr;    // --ziele DATEI
    bool check = false;                    // --pruefen: gate every target
    const char *html = nullptr;            // --html SEITE
    const char *map_hex = nullptr;         // --karte HEXDATEI
    const char *elf = nullptr;             // --elf FIRMWARE.elf
    const char *linker_map = nullptr;      // --linkerkarte FIRMWARE.map
    std::optional<std::uint64_t> ram_max;  // --ram-max: of the static RAM
    const char *against = nullptr;         // --gegen ALT.hex or ALT.elf
    const char *symbols = nullptr;         // --symbole FIRMWARE.elf
    std::uint64_t top = 20;                // --top N: rows of symbols
    std::uint64_t backfill = 0;            // --nachtragen N: commits
    const char *build_command = nullptr;   // --bau BEFEHL
    unsigned parallel = 1;                 // --parallel J: worktrees
    const char *preset = nullptr;          // --bereiche NAME
    std::vector<const char *> region_args; // --bereich, once or more
    std::vector<const char *> operands;    // after the options
};

// Reads the options into o. An exit status where the run ends here: help
// or version shown, or a usage error told.
std::optional<int> read_command_line(int argc, char **argv, options &o);

// Whether every option given is one that the mode (its bit, its name in a
// message) takes; false, the first other one told by name.
bool options_fit(const options &o, unsigned mode, const char *mode_name);

// Whether the option of that long name was given.
bool option_given(const options &o, const char *name);

// The history the command line asks for.
history_request history_of(const options &o);

// What the command line asks of a target file: the file, the targets
// named, the values given that override the file's.
targets_request targets_of(const options &o);

} // namespace murvelin

#endif
