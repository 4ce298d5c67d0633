// --ziele DATEI --pruefen [--ziel NAME]...: the gate for every target of a
// target file (or the named ones): each HEX file counted into its log and
// judged against its budget, as --hex does for one, and each ELF file's
// static RAM and linker regions into theirs; one table for all.
#include <cinttypes>
#include <string>
#include <vector>

#include "log/log_reader.h"
#include "platform/platform.h"
#include "verlauf/cli/modes.h"
#include "verlauf/git/git.h"
#include "verlauf/history/history.h"
#include "verlauf/modes/target_gate_mode.h"
#include "verlauf/record/record.h"
#include "verlauf/record/region_gate.h"
#include "verlauf/render/text.h"
#include "verlauf/targets/targets.h"
#include "verlauf/tell/message.h"
#include "verlauf/tell/output.h"

namespace murvelin {

namespace {

bool check_options(const options &o)
{
    if (!o.operands.empty()) {
        tell_usage(text(word::mode_check_no_log).data(), o.operands[0]);
        return false;
    }
    return true;
}

const char *status_of(const checked &c)
{
    if (c.uncertain)
        return text(word::stk_uncertain).data();
    if (!c.recorded)
        return text(word::mode_not_recorded).data();
    if (c.over_ram && budget_state(c.total, c.max, c.warn) != status::over_max)
        return text(word::stk_over_ram).data();
    return c.faulty
               ? status_text(status::image_fault)
               : status_text(budget_state(c.total + c.reserved, c.max, c.warn));
}

void show_table(const std::vector<checked> &all)
{
    auto column = [](word k, std::size_t width, bool right) {
        return padded(std::string(text(k)), width, right);
    };
    std::size_t w = text(word::mode_col_target).size();
    for (const checked &c : all)
        w = c.name.size() > w ? c.name.size() : w;
    char point = text(word::decimal_point)[0];
    std::string table = column(word::mode_col_target, w, false) + "  " +
                        column(word::mode_col_bytes, 12, true) + "  " +
                        column(word::mode_col_change, 10, true) + "  " +
                        column(word::mode_col_share, 8, true) + "  " +
                        std::string(text(word::mode_col_status)) + "\n";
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
            share = std::string(
                        p, put_share(p, c.total + c.reserved, *c.max, point)) +
                    " %";
        }
        table += padded(c.name, w, false) + "  " + padded(bytes, 12, true) +
                 "  " + padded(delta, 10, true) + "  " +
                 padded(share, 8, true) + "  " + status_of(c) + "\n";
    }
    std::fputs(table.c_str(), stdout);
}

} // namespace

int run_targets_check(const options &o, const run_env &env)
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
    // One date for the gate's entries, none of an earlier gate's.
    std::vector<std::string> logs;
    logs.reserve(targets.size());
    for (const target_spec &t : targets)
        logs.push_back(t.log);
    std::time_t start = gate_date(env.start, logs);
    std::vector<checked> all;
    bool listed = gate_targets(targets, start, all);
    // The table, then the verdict lines on standard error.
    show_table(all);
    int status = listed ? exit_ok : exit_trouble;
    for (const checked &c : all) {
        if (c.uncertain) {
            if (!c.warn_only && status == exit_ok)
                status = exit_over;
        } else if (!c.recorded)
            status = exit_trouble;
        else if ((judge_region(c.name.c_str(), c.total, c.reserved, c.max,
                               c.warn) == exit_over ||
                  c.faulty) &&
                 status == exit_ok)
            status = exit_over;
        if (c.recorded && c.over_ram) {
            std::uint64_t sum = c.static_ram + c.total;
            say<word::stk_ram_over>(c.name.c_str(), c.static_ram, c.total, sum,
                                    c.region.c_str(), c.room, sum - c.room);
            if (status == exit_ok)
                status = exit_over;
        }
    }
    std::vector<noted_entry> entries = entries_of(all, start);
    output out;
    check(out);
    if (o.git && !entries.empty() &&
        record_in_git(entries, listings_of(targets)) != exit_ok)
        status = exit_trouble;
    return output_failed(out, env.stdout_closed) ? exit_trouble : status;
}

} // namespace murvelin
