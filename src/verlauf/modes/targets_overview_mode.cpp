// --ziele DATEI: each target's last entry in one table; with one --ziel
// NAME, that target's history, as its log's with its budget.
#include <cinttypes>
#include <string>
#include <vector>

#include "log/log_reader.h"
#include "platform/platform.h"
#include "verlauf/cli/modes.h"
#include "verlauf/git/git.h"
#include "verlauf/history/history.h"
#include "verlauf/modes/log_history_mode.h"
#include "verlauf/modes/target_gate_mode.h"
#include "verlauf/record/record.h"
#include "verlauf/record/region_gate.h"
#include "verlauf/render/text.h"
#include "verlauf/targets/targets.h"
#include "verlauf/tell/message.h"
#include "verlauf/tell/output.h"

namespace murvelin {

namespace {

// A target's last entry; false (told) where its log cannot be read.
bool last_of(const target_spec &t, std::optional<log_entry> &last)
{
    // A log that does not exist yet is no failure: last stays empty, and row_of then shows "-" for
    // date, bytes and share with the no-entry status.
    if (kind_of(t.log.c_str()) == file_kind::missing)
        return true;
    int err = 0;
    std::FILE *fp = open_to_read(t.log.c_str(), "rb", err);
    if (fp == nullptr) {
        say_cause(t.log.c_str(), err);
        return false;
    }
    log_entry e{};
    std::uint64_t passed = 0;
    read_outcome got = last_entry(fp, e, err, passed);
    // The file is closed before the outcome is looked at, so no return below can leave it open. An
    // outcome that is neither error nor entry leaves last empty and still returns true, so such a
    // log gets the same row as a missing one.
    std::fclose(fp);
    if (got == read_outcome::error) {
        say_cause(t.log.c_str(), err);
        return false;
    }
    if (got == read_outcome::entry)
        last = e;
    return true;
}

std::string row_of(const target_spec &t, const std::optional<log_entry> &e,
                   std::size_t w)
{
    // The row starts out as that of a target without an entry, and an entry overwrites the
    // placeholders. put_date and put_number return the end of what they wrote, and the terminating
    // NUL has to be set there before the arrays are used as C strings.
    char date[date_text_size] = "-";
    char bytes[number_text_size] = "-";
    std::string share = "-";
    const char *status = text(word::mode_no_entry).data();
    if (e) {
        *put_date(date, *e, ' ') = '\0';
        *put_number(bytes, e->bytes) = '\0';
        // A region's reserve counts with its use, as the gate counts it.
        target j;
        j.after = e->bytes;
        j.reserved = t.reserve;
        // A faulty image outranks the budget, so its row shows the fault even where the size would
        // fit. Status and share both start from budgeted(j), so they cannot disagree about the
        // reserve.
        status = t.image_faulty
                     ? status_text(status::image_fault)
                     : status_text(budget_state(budgeted(j), t.max, t.warn));
        if (t.max) {
            char p[number_text_size];
            share = std::string(p, put_share(p, budgeted(j), *t.max,
                                             text(word::decimal_point)[0])) +
                    " %";
        }
    }
    // The bytes column shows the entry alone while share and status count the reserve as well, so
    // the note names the reserve to explain the difference.
    std::string note =
        e && t.reserve != 0
            ? format<word::mode_reserved_too>(number_text(t.reserve).c_str())
            : "";
    return padded(t.name, w, false) + "  " + padded(date, 19, false) + "  " +
           padded(bytes, 12, true) + "  " + padded(share, 8, true) + "  " +
           status + note + "\n";
}

// Whether one target is named, alone or with its regions: its history.
bool one_history(const options &o, const std::vector<target_spec> &targets)
{
    if (o.named.size() != 1 || targets.empty())
        return false;
    // The loop starts at 1 because targets[0] is taken as the named target itself. With app first,
    // an app.boot whose parent is app passes, while one entry that is no region, or has another
    // parent, sends the whole run to the table. The caller relies on this order when it splits the
    // list.
    for (std::size_t i = 1; i < targets.size(); ++i)
        if (!targets[i].of_region || targets[i].parent != targets[0].name)
            return false;
    return true;
}

} // namespace

int run_targets_overview(const options &o, const run_env &env)
{
    std::vector<target_spec> targets;
    if (!o.operands.empty()) {
        tell_usage(text(word::mode_overview_no_log).data(), o.operands[0]);
        return exit_trouble;
    }
    targets_request r = targets_of(o);
    r.map_images = true;
    r.reserves = true;
    if (!load_targets(r, targets))
        return exit_trouble;
    if (one_history(o, targets)) {
        // One target's history: its log with its budget, as a log's own;
        // its regions judged by theirs after it.
        std::vector<target_spec> regions(targets.begin() + 1, targets.end());
        // Since one_history refuses an empty list, targets[0] exists here. The request is given a
        // pointer into t.log, so targets must stay unchanged until show_target_log has returned.
        const target_spec &t = targets[0];
        history_request h = history_of(o, t.log.c_str());
        h.max = t.max;
        h.warn = t.warn;
        int status = show_target_log(h, o.git, env);
        // A verdict raises the status only from exit_ok, so an exit_trouble from showing the log
        // is not turned into the milder exit_over.
        if (t.image_faulty && status == exit_ok)
            status = exit_over;
        for (const target_spec &r : regions) {
            std::optional<std::uint64_t> total = last_total(r.log);
            // A region without a last total is skipped and leaves the status alone. judge_region
            // stands before the status test so that it runs for each remaining region, even after
            // one was over.
            if (total &&
                judge_region(r.name.c_str(), *total, r.reserve, r.max,
                             r.warn) == exit_over &&
                status == exit_ok)
                status = exit_over;
        }
        return status;
    }
    // These options are refused only now because the history of a single target, handled above,
    // may use them.
    if (o.svg != nullptr || o.last || o.form != output_form::table) {
        tell_usage(text(word::mode_overview_table).data(), nullptr);
        return exit_trouble;
    }
    // A reader that closes the pipe early must not end the run before the verdicts and the git
    // note are done.
    ignore_broken_pipe();
    auto column = [](word k, std::size_t width, bool right) {
        return padded(std::string(text(k)), width, right);
    };
    // The width starts at the heading's own size, so short names cannot push the columns out of
    // line with it.
    std::size_t w = text(word::mode_col_target).size();
    for (const target_spec &t : targets)
        w = t.name.size() > w ? t.name.size() : w;
    std::string table = column(word::mode_col_target, w, false) + "  " +
                        column(word::mode_col_date, 19, false) + "  " +
                        column(word::mode_col_bytes, 12, true) + "  " +
                        column(word::mode_col_share, 8, true) + "  " +
                        std::string(text(word::mode_col_status)) + "\n";
    // Entry i belongs to targets[i]. The verdicts and the git note reuse these entries instead of
    // reading the logs again, so they agree with the printed table even if a log grows meanwhile.
    std::vector<std::optional<log_entry>> lasts(targets.size());
    int status = exit_ok;
    for (std::size_t i = 0; i < targets.size(); ++i) {
        // An unreadable log fails the run but does not stop it: its row appears without an entry
        // and the remaining targets still follow.
        if (!last_of(targets[i], lasts[i]))
            status = exit_trouble;
        table += row_of(targets[i], lasts[i], w);
    }
    std::fputs(table.c_str(), stdout);
    for (std::size_t i = 0; i < targets.size(); ++i)
        if (lasts[i] &&
            (judge_region(targets[i].name.c_str(), lasts[i]->bytes,
                          targets[i].reserve, targets[i].max,
                          targets[i].warn) == exit_over ||
             targets[i].image_faulty) &&
            status == exit_ok)
            status = exit_over;
    // With --git, each target's last entry as the build left it goes into
    // the note of HEAD, all in one update: the gate counted them already.
    std::vector<noted_entry> entries;
    for (std::size_t i = 0; i < targets.size(); ++i)
        if (lasts[i])
            entries.emplace_back(
                targets[i].name,
                entry_text(lasts[i]->bytes, date_text(*lasts[i])).text);
    // Unlike the verdicts, this sets the status without a condition: a failed note turns even
    // exit_over into exit_trouble.
    if (o.git && !entries.empty() &&
        record_in_git(entries, listings_of(targets)) != exit_ok)
        status = exit_trouble;
    output out;
    check(out);
    return output_failed(out, env.stdout_closed) ? exit_trouble : status;
}

} // namespace murvelin
