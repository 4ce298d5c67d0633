#include "verlauf/modes/target_gate_mode.h"

#include "elf/elf_memory.h"
#include "verlauf/record/elf_build.h"
#include "verlauf/record/elf_gate.h"
#include "verlauf/record/record.h"
#include "verlauf/record/region_gate.h"
#include "verlauf/record/symbol_listing.h"
#include "verlauf/tell/message.h"

namespace murvelin {

namespace {

// The HEX file mapped (against its regions and the linker's, all) and
// its regions recorded from the map: the target's row first, its entry
// still to be appended (c.recorded then), and the regions'.
bool check_hex(const target_spec &t, const std::vector<region> &all_regions,
               std::time_t start, std::vector<checked> &all)
{
    checked c{t.name, t.max, t.warn, false, 0, last_total(t.log)};
    image_map m;
    bool mapped =
        count_build(t.hex.c_str(), t.log.c_str(), all_regions, c.total, m);
    if (mapped) {
        tell_faults(t.hex.c_str(), m);
        c.faulty = m.faults_total != 0;
    }
    all.push_back(c);
    if (!mapped || t.regions.empty())
        return mapped;
    std::vector<region_row> rows;
    record_regions(m, t.name, t.log, t.regions, start, rows);
    for (const region_row &row : rows)
        all.push_back(
            {row.target, row.max, t.warn, row.recorded, row.bytes, row.before});
    return true;
}

// The ELF file's figures, each in a log beside the target's: its rows of
// the table; false where the ELF or map file could not be read or the
// listing not written (told).
bool check_elf(const target_spec &t, std::optional<std::uint64_t> flash,
               std::time_t start, std::vector<checked> &all)
{
    elf_gate g;
    g.target = t.name;
    g.log = t.log;
    g.elf = t.elf.c_str();
    g.linker_map = t.linker_map.empty() ? nullptr : t.linker_map.c_str();
    g.reserved = t.reserved ? *t.reserved : default_reserved();
    g.regions = &t.regions;
    g.budgets = &t.map_budgets;
    g.has_hex = !t.hex.empty();
    g.flash = flash;
    g.max = t.max;
    g.ram_max = t.ram_max;
    std::vector<region_row> rows;
    bool done = record_elf(g, start, rows);
    if (rows.empty()) { // nothing read: the rows it would have had fail
        if (!g.has_hex)
            all.push_back({t.name, t.max, t.warn, false, 0, std::nullopt});
        all.push_back({t.name + "." + ram_region, t.ram_max, t.warn, false, 0,
                       std::nullopt});
        return true;
    }
    for (const region_row &r : rows)
        all.push_back({r.target, r.max, t.warn, r.recorded, r.bytes, r.before,
                       false, r.reserved});
    return done;
}

// The regions the target's image is judged against: with its map, its
// own and the linker's; false (told) where the map lacks a region the
// target file budgets. A map that cannot be read is told where the ELF
// file's figures are read with it.
bool image_regions(const target_spec &t, std::vector<region> &out)
{
    out = t.regions;
    std::vector<memory_region> map;
    std::string missing;
    if (!quietly_read_linker_map(t.linker_map.c_str(), map) ||
        with_map_regions(t.regions, map, t.map_budgets, out, missing))
        return true;
    say<word::mode_map_lacks_region>(t.name.c_str(), missing.c_str(),
                                     t.linker_map.c_str(), missing.c_str());
    return false;
}

// A target's rows; false where its symbols' listing was not written
// (told). The target's own entry comes last, after every figure beside
// it: a gate ended before it leaves them newer than the target's.
bool check_target(const target_spec &t, std::time_t start,
                  std::vector<checked> &all)
{
    // A stale HEX or ELF file must never pass: nothing is recorded where
    // the two are not of one build.
    std::vector<region> regions;
    if ((!t.hex.empty() && !t.elf.empty() &&
         !one_build(t.hex.c_str(), t.elf.c_str())) ||
        !image_regions(t, regions)) {
        all.push_back({t.name, t.max, t.warn, false, 0, std::nullopt});
        return true;
    }
    std::size_t own = all.size();
    bool mapped = !t.hex.empty() && check_hex(t, regions, start, all);
    std::optional<std::uint64_t> flash;
    if (mapped)
        flash = all[own].total;
    bool listed = t.elf.empty() || check_elf(t, flash, start, all);
    if (mapped) {
        recorded r;
        all[own].recorded =
            record_total(t.log.c_str(), all[own].total, start, r);
    }
    return listed;
}
} // namespace

bool gate_targets(const std::vector<target_spec> &targets, std::time_t start,
                  std::vector<checked> &all)
{
    bool listed = true;
    for (const target_spec &t : targets)
        listed = check_target(t, start, all) && listed;
    return listed;
}

std::vector<listing_block> listings_of(const std::vector<target_spec> &targets)
{
    std::vector<listing_block> all;
    for (const target_spec &t : targets)
        if (!t.elf.empty() && !t.of_region)
            if (std::optional<std::string> text = listing_of_build(t.log))
                all.push_back({t.name, *text});
    return all;
}

std::vector<noted_entry> entries_of(const std::vector<checked> &all,
                                    std::time_t start)
{
    std::vector<noted_entry> entries;
    for (const checked &c : all)
        if (c.recorded)
            entries.emplace_back(c.name,
                                 entry_text(c.total, date_text(start)).text);
    return entries;
}

} // namespace murvelin
