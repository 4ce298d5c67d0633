// The command line of murvelin-verlauf read into neutral values: each
// option's value checked on its own; which mode runs, and the rules
// between options, are the modes' (modes.h).
#ifndef MURVELIN_COMMAND_LINE_H
#define MURVELIN_COMMAND_LINE_H

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "verlauf/history/history.h"
#include "verlauf/judge/compare.h"
#include "verlauf/judge/shares.h"
#include "verlauf/render/output_form.h"
#include "verlauf/targets/targets.h"
#include "words/words.h"

namespace murvelin {

struct options {
    std::uint64_t given = 0;   // a bit for each row given, in rows' order
    std::uint64_t english = 0; // of those, given last by the English name
    std::optional<std::uint64_t> max;
    unsigned warn = default_warn; // percent of max; only with max
    std::optional<std::uint64_t> last;
    output_form form = output_form::table;
    const char *form_name = nullptr;  // the option that chose it, no --
    const char *other_form = nullptr; // a second one, refused
    const char *svg = nullptr;
    const char *hex = nullptr; // --hex: count this file into the log first
    // --vergleich BASIS: each log's last entry against the base's.
    const char *compare = nullptr;
    // --max ZIEL=GROESSE: a target's own maximum in a comparison.
    std::vector<std::pair<std::string, std::uint64_t>> target_max;
    std::optional<growth_limit> growth;              // --zuwachs
    std::uint64_t significant = default_significant; // --signifikant
    bool whole = false; // --vollstaendig: the Markdown without a limit
    bool git = false;   // --git: record the entry as a git note
    const char *git_push = nullptr;       // --git-push REMOTE
    unsigned deadline = 120;              // --frist: seconds --git-push retries
    const char *git_fetch = nullptr;      // --git-fetch REMOTE
    bool git_history = false;             // --git-verlauf [REV]
    std::vector<const char *> named;      // --ziel NAME, once or more
    const char *targets_file = nullptr;   // --ziele DATEI
    bool check = false;                   // --pruefen: gate every target
    const char *html = nullptr;           // --html SEITE
    const char *map_hex = nullptr;        // --karte HEXDATEI
    const char *elf = nullptr;            // --elf FIRMWARE.elf
    const char *linker_map = nullptr;     // --linkerkarte FIRMWARE.map
    std::optional<std::uint64_t> ram_max; // --ram-max: of the static RAM
    const char *against = nullptr;        // --gegen ALT.hex or ALT.elf
    const char *symbols = nullptr;        // --symbole FIRMWARE.elf
    const char *stack = nullptr;          // --stapel FIRMWARE.elf
    std::vector<const char *> calls;      // --aufrufe DIR, once or more
    std::vector<const char *> roots;      // --wurzel NAME, once or more
    const char *shares = nullptr;         // --anteile FIRMWARE.elf
    const char *against_map = nullptr;    // --gegen-karte ALT.map
    share_level level = share_level::object; // --ebene: the last table
    std::uint64_t top = 20;                  // --top N: rows of symbols
    std::uint64_t backfill = 0;              // --nachtragen N: commits
    const char *build_command = nullptr;     // --bau BEFEHL
    unsigned parallel = 1;                   // --parallel J: worktrees
    const char *preset = nullptr;            // --bereiche NAME
    std::vector<const char *> region_args;   // --bereich, once or more
    std::vector<const char *> operands;      // after the options
};

// The language of the run: the last --sprache (--language) of the command
// line, else the value of MURVELIN_SPRACHE (variable; nullptr where it is
// unset), else none chosen (German, unless a target file asks). A value
// that is no language is refused by where it stands (the option as given,
// or the variable's name); speak is then what the refusal is told in.
struct language_choice {
    std::optional<language> speak;
    std::string refused_by;
    const char *refused = nullptr;
};
language_choice choose_language(int argc, char **argv, const char *variable);

// Reads the options into o. An exit status where the run ends here: help
// or version shown, or a usage error told.
std::optional<int> read_command_line(int argc, char **argv, options &o);

// Whether every option given is one that the mode (its bit, its name in a
// message) takes; false, the first other one told by name.
bool options_fit(const options &o, unsigned mode, const char *mode_name);

// Whether the option of that long name (German or English) was given.
bool option_given(const options &o, const char *name);

// The option of that long name as a message names it: "--" and the name
// the command line gave it by, else its name in the run's language.
std::string option_as(const options &o, const char *name);

// The revision --git-verlauf follows: its operand, or HEAD.
const char *git_rev_of(const options &o);

// The history of log_name (a log, or a revision) that the command line
// asks for.
history_request history_of(const options &o, const char *log_name);

// What the command line asks of a target file: the file, the targets
// named, the values given that override the file's.
targets_request targets_of(const options &o);

} // namespace murvelin

#endif
