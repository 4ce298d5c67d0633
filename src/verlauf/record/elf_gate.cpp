#include "verlauf/record/elf_gate.h"

#include "elf/elf_memory.h"
#include "platform/platform.h"
#include "verlauf/history/history.h"
#include "verlauf/record/build_print.h"
#include "verlauf/record/elf_build.h"
#include "verlauf/record/record.h"
#include "verlauf/record/shares_listing.h"
#include "verlauf/record/symbol_listing.h"
#include "verlauf/render/elf_report.h"
#include "verlauf/render/escape.h"
#include "verlauf/tell/message.h"

namespace murvelin {

namespace {

// One figure appended to its log, as a row.
region_row record_row(const std::string &target, const std::string &log,
                      std::uint64_t bytes, std::optional<std::uint64_t> max,
                      std::time_t start)
{
    region_row row{target, log, bytes, max, last_total(log), false};
    recorded r;
    row.recorded = record_total(log.c_str(), bytes, start, r);
    return row;
}

} // namespace

bool count_elf(const elf_file &e, const std::vector<memory_region> &map,
               const std::vector<region> &own,
               const std::vector<region> &budgets, bool has_hex,
               const std::vector<std::string> &reserved, elf_count &out,
               std::string &missing)
{
    // Without a HEX file the target's regions are the ELF file's to fill;
    // the linker's come after them.
    if (!with_map_regions(has_hex ? std::vector<region>() : own, map, budgets,
                          out.regions, missing))
        return false;
    out.m = memory_of(e, reserved, map.empty() ? nullptr : &map);
    for (const elf_region_use &u : elf_use_of(out.m, out.regions)) {
        // A region of the HEX file's by that name is recorded already; a
        // name that no log or note could carry is no target.
        bool taken = !region_name_ok(u.r->name);
        for (const region &r : own)
            taken = taken || (has_hex && same_folded(r.name, u.r->name));
        if (!taken)
            out.uses.push_back(u);
    }
    return true;
}

bool record_elf(const elf_gate &g, std::time_t start,
                std::vector<region_row> &rows)
{
    elf_file e;
    symbol_list symbols;
    bool has_symbols = false;
    std::vector<memory_region> map;
    if (!read_elf_and_symbols(g.elf, e, symbols, has_symbols) ||
        (g.linker_map != nullptr && !map_of_elf(g.linker_map, g.elf, map)))
        return false;
    // Its log would be the static RAM's.
    for (const memory_region &r : map)
        if (same_folded(r.name, ram_region)) {
            say<word::rec_map_ram_name>(g.linker_map,
                                        clean_text(r.name).c_str());
            return false;
        }
    elf_count c;
    std::string missing;
    if (!count_elf(e, map, *g.regions,
                   g.budgets != nullptr ? *g.budgets : std::vector<region>(),
                   g.has_hex, g.reserved, c, missing)) {
        say<word::rec_map_no_region>(g.linker_map, missing.c_str());
        return false;
    }
    const elf_memory &m = c.m;
    std::optional<std::uint64_t> flash = g.flash;
    if (!g.has_hex)
        rows.push_back({g.target, g.log, m.flash, g.max, last_total(g.log)});
    rows.push_back(record_row(g.target + "." + ram_region,
                              region_log(g.log, ram_region), m.ram, g.ram_max,
                              start));
    for (const elf_region_use &u : c.uses) {
        std::string log = region_log(g.log, u.r->name);
        // A region named in the file always; a preset's or the linker's
        // where it holds anything or was recorded before.
        if (u.r->preset && u.used == 0 && u.reserved == 0 &&
            kind_of(log.c_str()) != file_kind::regular)
            continue;
        // What is used recorded; judged with its reserve, as --elf judges
        // it (a reservation past the region fails the build).
        rows.push_back(record_row(g.target + "." + u.r->name, log, u.used,
                                  u.r->max, start));
        rows.back().reserved = u.reserved;
    }
    // The target's own entry last: a gate ended before it leaves figures
    // beside it that are not of its date.
    if (!g.has_hex) {
        recorded r;
        rows.front().recorded = record_total(g.log.c_str(), m.flash, start, r);
        flash = rows.front().recorded ? std::optional(m.flash) : std::nullopt;
    }
    // The symbols and the fingerprint beside the log, headed by the
    // build's entry: written whole or not at all, and only where the build
    // was recorded. A damaged .comment leaves no fingerprint (told).
    if (!flash)
        return true;
    std::string entry = entry_text(*flash, date_text(start)).text;
    fingerprint print{{}, g.build_type, g.flags_hash};
    if (comment_of(g.elf, e, print.compilers) &&
        !save_print(g.log, print, entry))
        return false;
    if (!has_symbols)
        return true;
    std::string listing = listing_path(g.log);
    // With a map, whose the bytes are beside them, headed the same way.
    return may_replace(listing.c_str(), listing_start,
                       text(word::rec_no_listing).data()) &&
           save_text(listing.c_str(), listing_text(symbols, entry)) &&
           (g.linker_map == nullptr ||
            save_shares_listing(g.log, {g.elf, &e, &symbols, &m}, g.linker_map,
                                g.rules, entry));
}

} // namespace murvelin
