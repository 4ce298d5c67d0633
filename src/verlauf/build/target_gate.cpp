#include "verlauf/build/target_gate.h"

#include "elf/elf_memory.h"
#include "verlauf/build/elf_build.h"
#include "verlauf/build/elf_gate.h"
#include "verlauf/build/record.h"
#include "verlauf/build/region_gate.h"
#include "verlauf/build/symbol_listing.h"

namespace murvelin {

namespace {

// The HEX file mapped and recorded in the target's log, then its regions
// in theirs from the same map: its rows of the table.
void check_hex(const target_spec &t, std::time_t start,
               std::vector<checked> &all)
{
    checked c{t.name, t.max, t.warn, false, 0, last_total(t.log)};
    recorded r;
    image_map m;
    c.recorded =
        record_build(t.hex.c_str(), t.log.c_str(), t.regions, start, r, m);
    c.total = r.total;
    if (c.recorded) {
        tell_faults(t.hex.c_str(), m);
        c.faulty = m.faults_total != 0;
    }
    all.push_back(c);
    if (!c.recorded || t.regions.empty())
        return;
    std::vector<region_row> rows;
    record_regions(m, t.name, t.log, t.regions, start, rows);
    for (const region_row &row : rows)
        all.push_back(
            {row.target, row.max, t.warn, row.recorded, row.bytes, row.before});
}

// The ELF file's figures, each in a log beside the target's: its rows of
// the table; false where the ELF or map file could not be read or the
// listing not written (told).
bool check_elf(const target_spec &t, std::time_t start,
               std::vector<checked> &all)
{
    elf_gate g;
    g.target = t.name;
    g.log = t.log;
    g.elf = t.elf.c_str();
    g.linker_map = t.linker_map.empty() ? nullptr : t.linker_map.c_str();
    g.reserved = t.reserved ? *t.reserved : default_reserved();
    g.regions = &t.regions;
    g.has_hex = !t.hex.empty();
    for (const checked &c : all)
        if (c.name == t.name && c.recorded)
            g.flash = c.total;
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
        all.push_back({r.target, r.max, t.warn, r.recorded, r.bytes, r.before});
    return done;
}

// A target's rows; false where its symbols' listing was not written
// (told).
bool check_target(const target_spec &t, std::time_t start,
                  std::vector<checked> &all)
{
    // A stale HEX or ELF file must never pass: nothing is recorded where
    // the two are not of one build.
    if (!t.hex.empty() && !t.elf.empty() &&
        !one_build(t.hex.c_str(), t.elf.c_str())) {
        all.push_back({t.name, t.max, t.warn, false, 0, std::nullopt});
        return true;
    }
    if (!t.hex.empty())
        check_hex(t, start, all);
    return t.elf.empty() || check_elf(t, start, all);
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
