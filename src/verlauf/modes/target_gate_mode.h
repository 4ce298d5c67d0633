// The gate's count of a build: every target of a target file counted
// into its log as --hex counts one (HEX file, regions, the ELF file's
// static RAM, linker regions and symbols), a row for each; the same for
// --pruefen and for the past commits a backfill builds.
#ifndef MURVELIN_TARGET_GATE_MODE_H
#define MURVELIN_TARGET_GATE_MODE_H

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "verlauf/git/notes.h"
#include "verlauf/record/stack_build.h"
#include "verlauf/targets/targets.h"

namespace murvelin {

// A row of the table: a target, or a region of one ("app.boot").
struct checked {
    std::string name;
    std::optional<std::uint64_t> max;
    unsigned warn;
    bool recorded;
    std::uint64_t total;
    std::optional<std::uint64_t> before; // the log's last entry until now
    bool faulty = false;                 // its image has faults (told)
    std::uint64_t reserved = 0; // of a linker region: judged with total
    // Of a stack: no bound (told), a failure unless warn_only.
    bool uncertain = false, warn_only = false;
    // Of a stack: over the RAM region that holds it (region, its bytes
    // below the stack pointer, and the static RAM in it).
    bool over_ram = false;
    std::string region{};
    std::uint64_t room = 0, static_ram = 0;
};

// The stack request of t's ELF file elf with what its target file
// declares; its folders, where the command line gives none, the file's.
// The request points into t and folders.
stack_request stack_request_of(const target_spec &t, const char *elf,
                               const std::vector<const char *> &folders);

// The line of the target file that settles reason r of the stack of t,
// "[ziel.app.stapel] indirekt = { dispatch = [\"...\"] }".
std::string settling_line(const target_spec &t, const stack_program &p,
                          const stack_reason &r);

// Each target's rows, its entries dated start, each target's own entry
// after the figures beside it. false where a symbols' listing was not
// written (told); a row not recorded is told too.
bool gate_targets(const std::vector<target_spec> &targets, std::time_t start,
                  std::vector<checked> &all);

// The note's entries of the rows recorded, dated start.
std::vector<noted_entry> entries_of(const std::vector<checked> &all,
                                    std::time_t start);

// The symbols' listings the gate left for the targets with an ELF file,
// where they are of the targets' last builds: for the notes.
std::vector<listing_block> listings_of(const std::vector<target_spec> &targets);

} // namespace murvelin

#endif
