#include "verlauf/modes/target_gate_mode.h"

#include <algorithm>
#include <cctype>

#include "elf/elf_memory.h"
#include "verlauf/record/build_print.h"
#include "verlauf/record/elf_build.h"
#include "verlauf/record/elf_gate.h"
#include "verlauf/record/record.h"
#include "verlauf/record/region_gate.h"
#include "verlauf/record/shares_gate.h"
#include "verlauf/record/shares_listing.h"
#include "verlauf/record/stack_path.h"
#include "verlauf/record/stack_room.h"
#include "verlauf/record/symbol_listing.h"
#include "verlauf/render/stack_report.h"
#include "verlauf/tell/message.h"

namespace murvelin {

namespace {

// The stack's target beside a target: "app.stapel".
constexpr const char *stack_part = "stapel";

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
    g.rules = &t.shares;
    g.reserved = t.reserved ? *t.reserved : default_reserved();
    g.regions = &t.regions;
    g.budgets = &t.map_budgets;
    g.has_hex = !t.hex.empty();
    g.flash = flash;
    g.max = t.max;
    g.ram_max = t.ram_max;
    g.build_type = t.build_type;
    g.flags_hash = t.flags_hash;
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

// A function's name as a key of TOML: bare where it can be, else quoted.
std::string toml_key(const std::string &name)
{
    bool bare = !name.empty();
    for (char ch : name)
        bare = bare && (std::isalnum(static_cast<unsigned char>(ch)) != 0 ||
                        ch == '_' || ch == '-');
    if (bare)
        return name;
    std::string q = "\"";
    for (char ch : name)
        q += ch == '"' || ch == '\\' ? std::string("\\") + ch
                                     : std::string(1, ch);
    return q + "\"";
}

// Static RAM and the stack's worst case c.total against the region that
// holds the stack; where the map or the region is unknown, told skipped.
void check_room(const target_spec &t, const stack_room &room, checked &c)
{
    if (!room.map_read)
        say<word::stk_ram_no_map>(c.name.c_str());
    else if (!room.pointer)
        say<word::stk_ram_no_pointer>(c.name.c_str(), t.elf.c_str());
    else if (!room.region)
        say<word::stk_ram_no_region>(c.name.c_str(), t.linker_map.c_str(),
                                     *room.pointer);
    else {
        c.region = *room.region;
        c.room = room.room;
        c.static_ram = room.static_ram;
        c.over_ram = room.static_ram > room.room ||
                     c.total > room.room - room.static_ram;
    }
}

// The stack's worst case as the target "NAME.stapel" in its log beside
// the target's, judged against stapel_max; where the bound is uncertain
// nothing is recorded and each reason is told with the line that settles
// it. The row, not recorded where the files cannot be read (told); the
// deepest path kept beside the log where recorded, listed false where it
// could not be (told).
checked check_stack(const target_spec &t, std::time_t start, bool &listed)
{
    std::vector<const char *> folders;
    for (const std::string &f : t.stack.calls)
        folders.push_back(f.c_str());
    stack_request r = stack_request_of(t, t.elf.c_str(), folders);
    std::string log = region_log(t.log, stack_part);
    checked c{t.name + "." + stack_part,
              t.stack.max,
              t.warn,
              false,
              0,
              last_total(log)};
    stack_result got;
    stack_room room;
    if (!read_stack(r, got) ||
        !read_stack_room(t.elf.c_str(), t.linker_map,
                         t.reserved ? *t.reserved : default_reserved(), room))
        return c;
    if (!c.max && room.reserved) {
        c.max = room.reserved;
        if (room.from_symbol)
            say<word::stk_max_symbol>(c.name.c_str(), *c.max,
                                      room.reserved_from.c_str(),
                                      t.elf.c_str());
        else
            say<word::stk_max_section>(c.name.c_str(), *c.max,
                                       room.reserved_from.c_str(),
                                       t.elf.c_str());
    }
    if (got.worst.bytes) {
        c.total = *got.worst.bytes;
        check_room(t, room, c);
        recorded rec;
        c.recorded = record_total(log.c_str(), c.total, start, rec);
        listed = !c.recorded ||
                 save_path_listing(log, got,
                                   entry_text(c.total, date_text(start)).text);
        return c;
    }
    c.uncertain = true;
    c.warn_only = t.stack.warn_uncertain;
    if (got.roots.empty())
        say<word::stk_no_roots>(t.elf.c_str());
    // Each reason once, however many roots it leaves uncertain.
    std::vector<std::pair<reason_kind, std::size_t>> told;
    for (const root_bound &b : got.roots)
        for (const stack_reason &why : b.reasons) {
            std::pair<reason_kind, std::size_t> key{why.kind, why.fn};
            if (std::find(told.begin(), told.end(), key) != told.end())
                continue;
            told.push_back(key);
            std::string what = reason_text(got.program, why);
            std::string line = settling_line(t, got.program, why);
            if (c.warn_only)
                say<word::stk_gate_uncertain_warn>(c.name.c_str(), what.c_str(),
                                                   line.c_str());
            else
                say<word::stk_gate_uncertain>(c.name.c_str(), what.c_str(),
                                              line.c_str());
        }
    return c;
}

// Each component budget's row, its figure from the build's shares; false
// where a budget names no component (told).
bool check_components(const target_spec &t, std::time_t start,
                      std::vector<checked> &all)
{
    if (t.component_max.empty())
        return true;
    std::vector<region_row> rows;
    bool known =
        record_components({t.name, t.log, t.elf.c_str(), t.linker_map.c_str(),
                           &t.shares, &t.component_max},
                          start, rows);
    for (const region_row &r : rows)
        all.push_back({r.target, r.max, t.warn, r.recorded, r.bytes, r.before});
    return known;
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
    // A budget of no component refuses the target before anything of it
    // is recorded; the components are shown after its rows.
    std::vector<checked> components;
    if (!check_components(t, start, components))
        return false;
    // The stack is recorded before the target's own entry, shown after it.
    std::optional<checked> stack;
    bool path_kept = true;
    if (!t.stack.calls.empty())
        stack = check_stack(t, start, path_kept);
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
    if (stack)
        all.push_back(*stack);
    all.insert(all.end(), components.begin(), components.end());
    return listed && path_kept;
}
} // namespace

stack_request stack_request_of(const target_spec &t, const char *elf,
                               const std::vector<const char *> &folders)
{
    stack_request r;
    r.elf = elf;
    r.folders = folders;
    const stack_keys &k = t.stack;
    r.declared = {k.table,    k.german,          k.roots,
                  k.indirect, k.recursion,       k.dynamic,
                  k.frames,   k.exception_frame, k.levels};
    return r;
}

std::string settling_line(const target_spec &t, const stack_program &p,
                          const stack_reason &r)
{
    const stack_fn &f = p.fns[r.fn];
    std::string fn = toml_key(f.file.empty() ? f.name : f.file + ":" + f.name);
    bool de = t.stack.german;
    const char *key = nullptr;
    const char *value = "N";
    switch (r.kind) {
    case reason_kind::recursion:
        key = de ? "rekursion" : "recursion";
        break;
    case reason_kind::indirect:
        key = de ? "indirekt" : "indirect";
        value = "[\"...\"]";
        break;
    case reason_kind::dynamic:
        key = de ? "dynamisch" : "dynamic";
        break;
    case reason_kind::unknown:
        key = de ? "rahmen" : "frames";
        break;
    }
    return t.stack.table + " " + key + " = { " + fn + " = " + value + " }";
}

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
            if (std::optional<std::string> text = listing_of_build(t.log)) {
                all.push_back({t.name, *text});
                if (std::optional<std::string> s = shares_of_build(t.log))
                    all.push_back({shares_block(t.name), *s});
            }
    // The stacks' deepest paths beside them, as blocks of "NAME.stapel".
    for (const target_spec &t : targets)
        if (!t.stack.calls.empty() && !t.of_region)
            if (std::optional<std::string> text =
                    path_of_build(region_log(t.log, stack_part)))
                all.push_back({t.name + "." + stack_part, *text});
    // The fingerprint as a block of its own beside the listing's.
    for (const target_spec &t : targets)
        if (!t.elf.empty() && !t.of_region)
            if (std::optional<std::string> text = print_of_build(t.log))
                all.push_back({t.name + "." + print_part, *text});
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
