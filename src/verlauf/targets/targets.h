// The target file (TOML): one table per target, read by every mode with
// --ziele.
//
//   sprache = "en"                 # the reports' language: de or en
//   kommentar = "ab 64"            # when the comment action comments
//   [ziel.app]
//   hex = "build/app.hex"
//   elf = "build/app.elf"          # flash and static RAM from its sections
//   linkerkarte = "build/app.map"  # the linker's regions, each a budget
//   log = "build/app.groesse.log"  # default: the hex (else elf) file's
//   max = "2M"
//   ram_max = "2K"                 # static RAM, without stack and heap
//   reserviert = [".heap", ".stack"]  # the stack and heap sections
//   warn = 90
//   zuwachs = "1%"
//   signifikant = "0,5"
//   bereiche = "avr"               # a preset's regions
//   [ziel.app.bereich.boot]        # a region: von, bis (inclusive), max
//   von = 0x7000
//   bis = 0x7FFF
//   max = "4K"
//   [ziel.app.bereich.RAM]         # max alone: a budget for the map's
//   max = "16K"                    # region (or the preset's) of that name
//   stapel_max = "2K"              # the worst-case stack, gated
//   aufrufe = ["build/obj"]        # GCC's .ci and .su files below these
//   stapel_unsicher = "warnen"     # an uncertain bound warns, not fails
//   [ziel.app.stapel]              # what the call graph cannot know:
//   wurzeln = ["boot_hook"]        # entry points besides the uncalled
//   indirekt = { dispatch = ["cmd_*"] }  # callees of a pointer's calls
//   rekursion = { parse = 8 }      # frames of a cycle's function at once
//   dynamisch = { vla = 64 }       # a dynamic frame's whole bound
//   rahmen = { memchr = 16 }       # the frame of an unknown function
//   ausnahmerahmen = 36            # what an interrupt pushes first
//   [ziel.app.komponenten]         # a component's flash budget
//   lwip = "24K"
//   [komponenten]                  # the components' rules, and
//   lwip = ["third_party/lwip/**"] # [pfade]: see target_shares.h
//   bautyp = "Release"             # the build's fingerprint, compared
//   flaggen_hash = "3f2a9c0d41b7e655"  # with the base's (murvelin_track)
//
// Every key has an English name too, the same where it is one word:
// target, language, comment (kommentar), map (linkerkarte), growth
// (zuwachs), significant (signifikant), reserved (reserviert), regions
// (bereiche), region (bereich), from (von), to (bis), stack_max (stapel_max),
// calls (aufrufe), stack_uncertain (stapel_unsicher, "warn"), stack (stapel),
// roots (wurzeln), indirect (indirekt), recursion (rekursion), dynamic
// (dynamisch), frames (rahmen), exception_frame (ausnahmerahmen), components
// (komponenten), paths (pfade), build_type (bautyp), flags_hash
// (flaggen_hash). A table takes
// each key by one of its names. Paths are relative to the file's folder; values
// follow the command line's rules.
#ifndef MURVELIN_TARGETS_H
#define MURVELIN_TARGETS_H

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "map/regions.h"
#include "verlauf/judge/compare.h"
#include "verlauf/judge/shares.h"
#include "verlauf/targets/toml_depth.h"

namespace murvelin {

// A target's stack keys; the function names as written, matched against
// the program when its stack is read.
using named_bytes = std::vector<std::pair<std::string, std::uint64_t>>;
struct stack_keys {
    std::optional<std::uint64_t> max;
    std::vector<std::string> calls; // joined to the file's folder
    bool warn_uncertain = false;
    std::optional<std::uint64_t> exception_frame;
    std::vector<std::string> roots;
    std::vector<std::pair<std::string, std::vector<std::string>>> indirect;
    named_bytes recursion, dynamic, frames;
    // Interrupt priority levels, lowest first: each a list of handlers.
    std::vector<std::vector<std::string>> levels;
    // Its table as written ("[ziel.app.stapel]"), or as it would be; and
    // whether its keys' German names are the ones to write in it.
    std::string table;
    bool german = true;
};

struct target_spec {
    std::string name;            // its table's key
    std::string hex, log;        // as opened: joined to the file's folder
    std::string elf, linker_map; // the same; empty where not given
    std::string log_path;        // as written: relative to the file's folder
    std::optional<std::uint64_t> max;
    std::optional<std::uint64_t> ram_max;
    std::optional<std::vector<std::string>> reserved; // section names
    unsigned warn = default_warn;
    std::optional<growth_limit> growth;
    std::uint64_t significant = default_significant;
    std::vector<region> regions; // bereiche and [ziel.NAME.bereich.X]
    // [ziel.NAME.bereich.X] with max alone, beside linkerkarte: a budget
    // for the map's region X (no addresses of its own).
    std::vector<region> map_budgets;
    bool of_region = false;    // "app.boot": a region's own log
    std::string parent;        // of a region: its target's name
    std::string parent_log;    // and its target's log
    bool image_faulty = false; // its HEX file at hand has faults
    // Of a linker region: the stack and heap reserve its target's ELF file
    // at hand gives it, where that file is of the last build (0 else).
    std::uint64_t reserve = 0;
    stack_keys stack; // calls empty: the stack is not gated
    // The file's [komponenten] and [pfade], its folder the project's root;
    // and [ziel.NAME.komponenten]: each component's flash budget, in the
    // file's order, its table as written.
    share_rules shares;
    named_bytes component_max;
    std::string components_table;
    // Of the fingerprint beside the log: bautyp and flaggen_hash, as
    // written (empty where not given).
    std::string build_type, flags_hash;
};

// Reads the target file name. false, told with the file, line and column
// and what is accepted, on any error: then nothing is counted or written.
// folder, where given, takes the place of the file's folder for its paths.
// speaks: the file's language (sprache) becomes the run's where neither
// the command line nor the environment chose one, as soon as it is read;
// only from the main thread, before any other starts.
bool read_targets(const char *name, std::vector<target_spec> &targets,
                  const char *folder = nullptr, bool speaks = true);

// The checks across the targets of a file, once each is read (run by
// read_targets).
// Where a target stands in the file: its name, its table and the log it
// names; its table as a message names it, "[ziel.app]" as written.
struct target_place {
    text_place name, table, log;
    std::string written;
};

// "app.boot" is the region boot of app in every log, note and report: no
// target may take such a name beside app (in any case, for the file
// systems that fold it). false (told) for the first that does. at: each
// target's place, in the same order.
bool names_apart(const char *file, const std::vector<target_spec> &targets,
                 const std::vector<target_place> &at);

// Every log is a file of its own: not another target's log, not a HEX
// file of any target, not the target file. false (told) for the first
// that is, before anything is written.
bool logs_apart(const char *file, const std::vector<target_spec> &targets,
                const std::vector<target_place> &at);

// Each target's regions that have a log of their own (written by
// --pruefen) added after it as targets of their own, "app.boot", with the
// region's budget: for the modes that read logs.
void add_region_targets(std::vector<target_spec> &targets);

// The target of t's region part ("app.boot"), budgeted max, with t's
// other values; its log is the caller's to set.
target_spec region_target(const target_spec &t, const std::string &part,
                          std::optional<std::uint64_t> max);

// Whether every region's last entry is of its target's last build (the
// same date): a gate ended between its target's entry and its regions'
// leaves a region whose figure no report may call ok. false, each such
// region told, where one is not.
bool regions_current(const std::vector<target_spec> &targets);

// Each target whose HEX file is at hand mapped as the gate maps it (its
// regions too): one with faults, told, is marked image_faulty, so that
// every report fails it as the gate does.
void mark_image_faults(std::vector<target_spec> &targets);

// Each linker region's reserve, as the gate judges it, from its target's
// ELF file (and map) at hand, where that file is of the build its logs
// last hold: every figure the gate takes of it (the static RAM, each
// region's use, the flash without a HEX file) equals its log's last
// entry. Untold where it is not, or a file cannot be read.
void add_reserves(std::vector<target_spec> &targets);

// The command line's values, which override the file's for the targets
// they name: max, warn, growth and significance for every target (a
// region keeps its own budget, takes the rest), a maximum by name for one.
struct target_overrides {
    std::optional<std::uint64_t> max;
    std::vector<std::pair<std::string, std::uint64_t>> target_max;
    std::optional<unsigned> warn;
    std::optional<growth_limit> growth;
    std::optional<std::uint64_t> significant;
};

// What a mode asks of the target file.
struct targets_request {
    const char *file = nullptr;
    const char *folder = nullptr;    // the paths' folder, if not the file's
    std::vector<const char *> named; // --ziel: these and their regions
    target_overrides overrides;
    bool region_logs = true;     // regions with a log as targets of their own
    bool regions_current = true; // refuse a region behind its target
    bool map_images = false;     // each HEX file at hand mapped for faults
    bool reserves = false;       // each region's reserve from the ELF file
    bool speaks = true;          // the file's language the run's default
};

// The targets of the request: read, their regions added, the named ones
// picked (in the file's order, each with its regions), checked, the
// overrides applied and their images mapped, as asked. false (told) on
// any error, or for a name the file does not have.
bool load_targets(const targets_request &r, std::vector<target_spec> &targets);

} // namespace murvelin

#endif
