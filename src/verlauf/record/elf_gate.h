// What a gate records of a build's ELF file, beside the target's log: the
// static RAM as "NAME.ram_statisch", each linker region that holds
// anything as "NAME.REGION" (budgeted by its length), the flash where the
// target has no HEX file, the symbols' listing and the build's
// fingerprint.
#ifndef MURVELIN_ELF_GATE_H
#define MURVELIN_ELF_GATE_H

#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "elf/elf_file.h"
#include "elf/elf_memory.h"
#include "elf/linker_map.h"
#include "map/regions.h"
#include "verlauf/judge/shares.h"
#include "verlauf/record/region_gate.h"
#include "verlauf/render/elf_report.h"

namespace murvelin {

struct elf_gate {
    std::string target, log;            // the target's name and its log
    const char *elf = nullptr;          // the ELF file
    const char *linker_map = nullptr;   // its map, or nullptr
    std::vector<std::string> reserved;  // the stack and heap sections
    const std::vector<region> *regions; // the target's own
    const std::vector<region> *budgets = nullptr; // for the linker's, by name
    bool has_hex = false; // a HEX file was recorded: its total is flash
    std::optional<std::uint64_t> flash, max, ram_max;
    // The target file's component rules and root, which the map's paths
    // are shown from; none: from the current folder, default components.
    const share_rules *rules = nullptr;
    // The fingerprint's parts the target file gives (empty: none).
    std::string build_type, flags_hash;
};

// What a gate counts of an ELF file with its map (empty: none): its
// memory, and the regions it fills: the target's own (none where its HEX
// file fills them), then the linker's with budgets on them by name; of
// them in uses those the gate records (not one of the HEX file's, nor a
// name no log could carry). uses point into regions.
struct elf_count {
    elf_memory m;
    std::vector<region> regions;
    std::vector<elf_region_use> uses;
};

// false where a budget names no region of the map (missing: its name).
bool count_elf(const elf_file &e, const std::vector<memory_region> &map,
               const std::vector<region> &own,
               const std::vector<region> &budgets, bool has_hex,
               const std::vector<std::string> &reserved, elf_count &out,
               std::string &missing);

// Records g's figures dated start: rows in the order of a table (the
// flash where there is no HEX file, the static RAM, the regions), the
// flash, the target's own entry, appended last. A region of the target's
// own takes the place of the linker's of its name, a budget sets its
// maximum. false (told) where the ELF or map file cannot be read, the map
// has a region named as the static RAM or lacks one budgeted (nothing
// recorded then), or the listing was not written.
bool record_elf(const elf_gate &g, std::time_t start,
                std::vector<region_row> &rows);

} // namespace murvelin

#endif
