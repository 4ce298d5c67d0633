// --ziele DATEI --pruefen [--ziel NAME]...: the gate for every target of a
// target file (or the named ones): each HEX file counted into its log and
// judged against its budget, as --hex does for one, and each ELF file's
// static RAM and linker regions into theirs; one table for all.
#include <cinttypes>
#include <string>
#include <vector>

#include "elf/elf_memory.h"
#include "log/log_reader.h"
#include "platform/platform.h"
#include "verlauf/build/elf_build.h"
#include "verlauf/build/elf_gate.h"
#include "verlauf/build/record.h"
#include "verlauf/build/region_gate.h"
#include "verlauf/cli/message.h"
#include "verlauf/cli/modes.h"
#include "verlauf/cli/output.h"
#include "verlauf/history/history.h"
#include "verlauf/render/text.h"
#include "verlauf/store/git.h"
#include "verlauf/store/targets.h"

namespace murvelin {

namespace {

// A row of the table: a target, or a region of one ("app.boot").
struct checked {
    std::string name;
    std::optional<std::uint64_t> max;
    unsigned warn;
    bool recorded;
    std::uint64_t total;
    std::optional<std::uint64_t> before; // the log's last entry until now
    bool faulty = false;                 // its image has faults (told)
};

bool check_options(const options &o)
{
    if (!o.operands.empty()) {
        tell_usage("--pruefen nimmt die Ziele aus --ziele, keine LOGDATEI",
                   o.operands[0]);
        return false;
    }
    return true;
}

const char *status_of(const checked &c)
{
    if (!c.recorded)
        return "Fehler";
    return c.faulty ? "Fehler im Abbild"
                    : status_text(budget_state(c.total, c.max, c.warn));
}

void show_table(const std::vector<checked> &all)
{
    std::size_t w = 4;
    for (const checked &c : all)
        w = c.name.size() > w ? c.name.size() : w;
    std::string text = padded("Ziel", w, false) + "  " +
                       padded("Bytes", 12, true) + "  " +
                       padded("Aenderung", 10, true) + "  " +
                       padded("Anteil", 8, true) + "  Status\n";
    for (const checked &c : all) {
        std::string bytes = c.recorded ? number_text(c.total) : "-";
        std::string delta = "-";
        if (c.recorded && c.before) {
            char d[number_text_size];
            delta.assign(d,
                         put_change(d, difference(*c.before, c.total), true));
        }
        std::string share = "-";
        if (c.recorded && c.max) {
            char p[number_text_size];
            share = std::string(p, put_share(p, c.total, *c.max, ',')) + " %";
        }
        text += padded(c.name, w, false) + "  " + padded(bytes, 12, true) +
                "  " + padded(delta, 10, true) + "  " + padded(share, 8, true) +
                "  " + status_of(c) + "\n";
    }
    std::fputs(text.c_str(), stdout);
}

// The HEX file mapped and recorded in the target's log, then its regions
// in theirs from the same map: its rows of the table.
void check_hex(const target_spec &t, const run_env &env,
               std::vector<checked> &all)
{
    checked c{t.name, t.max, t.warn, false, 0, last_total(t.log)};
    recorded r;
    image_map m;
    c.recorded =
        record_build(t.hex.c_str(), t.log.c_str(), t.regions, env.start, r, m);
    c.total = r.total;
    if (c.recorded) {
        tell_faults(t.hex.c_str(), m);
        c.faulty = m.faults_total != 0;
    }
    all.push_back(c);
    if (!c.recorded || t.regions.empty())
        return;
    std::vector<region_row> rows;
    record_regions(m, t.name, t.log, t.regions, env.start, rows);
    for (const region_row &row : rows)
        all.push_back(
            {row.target, row.max, t.warn, row.recorded, row.bytes, row.before});
}

// The ELF file's figures, each in a log beside the target's: its rows of
// the table; false where the ELF or map file could not be read or the
// listing not written (told).
bool check_elf(const target_spec &t, const run_env &env,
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
    bool done = record_elf(g, env.start, rows);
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
bool check_target(const target_spec &t, const run_env &env,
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
        check_hex(t, env, all);
    return t.elf.empty() || check_elf(t, env, all);
}

} // namespace

int run_targets_check(options &o, const run_env &env)
{
    std::vector<target_spec> targets;
    // The gate records each region itself, and puts its regions in line.
    targets_request r = targets_of(o);
    r.region_logs = false;
    r.regions_current = false;
    if (!check_options(o) || !load_targets(r, targets))
        return exit_trouble;
    // The gate goes on to every target and its verdict whatever becomes of
    // standard output; a chart-less gate writes no file that could be cut.
    ignore_broken_pipe();
    ignore_file_size_signal();
    std::vector<checked> all;
    bool listed = true;
    for (const target_spec &t : targets)
        listed = check_target(t, env, all) && listed;
    // The table, then the verdict lines on standard error.
    show_table(all);
    int status = listed ? exit_ok : exit_trouble;
    std::vector<noted_entry> entries;
    for (const checked &c : all) {
        if (!c.recorded) {
            status = exit_trouble;
            continue;
        }
        if ((judge_total(c.name.c_str(), c.total, c.max, c.warn) == exit_over ||
             c.faulty) &&
            status == exit_ok)
            status = exit_over;
        entries.emplace_back(c.name,
                             entry_text(c.total, date_text(env.start)).text);
    }
    output out;
    check(out);
    if (o.git && !entries.empty() && record_in_git(entries) != exit_ok)
        status = exit_trouble;
    return output_failed(out, env.stdout_closed) ? exit_trouble : status;
}

} // namespace murvelin
