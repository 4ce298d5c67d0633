// The target file (TOML): one table per target, read by every mode with
// --ziele.
//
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
//
// Paths are relative to the file's folder; values follow the command
// line's rules.
#ifndef MURVELIN_TARGETS_H
#define MURVELIN_TARGETS_H

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "map/regions.h"
#include "verlauf/judge/compare.h"

namespace murvelin {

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
};

// Reads the target file name. false, told with the file, line and column
// and what is accepted, on any error: then nothing is counted or written.
// folder, where given, takes the place of the file's folder for its paths.
bool read_targets(const char *name, std::vector<target_spec> &targets,
                  const char *folder = nullptr);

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
};

// The targets of the request: read, their regions added, the named ones
// picked (in the file's order, each with its regions), checked, the
// overrides applied and their images mapped, as asked. false (told) on
// any error, or for a name the file does not have.
bool load_targets(const targets_request &r, std::vector<target_spec> &targets);

} // namespace murvelin

#endif
