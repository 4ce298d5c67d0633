// --ziele DATEI --pruefen [--ziel NAME]...: the gate for every target of a
// target file (or the named ones): each HEX file counted into its log and
// judged against its budget, as --hex does for one; one table for all.
#include <cinttypes>
#include <string>
#include <vector>

#include "log/log_reader.h"
#include "platform/platform.h"
#include "verlauf/git.h"
#include "verlauf/history.h"
#include "verlauf/message.h"
#include "verlauf/modes.h"
#include "verlauf/output.h"
#include "verlauf/record.h"
#include "verlauf/targets.h"
#include "verlauf/text.h"

namespace {

struct checked {
    const target_spec *t;
    bool recorded;
    std::uint64_t total;
    std::optional<std::uint64_t> before; // the log's last entry until now
};

bool check_options(const options &o)
{
    if (!o.operands.empty() || o.hex != nullptr || o.svg != nullptr || o.last ||
        o.git_history) {
        tell_usage("--pruefen nimmt die Ziele aus --ziele, keine LOGDATEI, "
                   "--hex, --svg, --last oder --git-verlauf",
                   nullptr);
        return false;
    }
    if (o.csv || o.json || o.markdown || o.junit) {
        tell_usage("--pruefen zeigt eine Tabelle; --csv, --json, --markdown "
                   "und --junit gehen mit --vergleich",
                   nullptr);
        return false;
    }
    return true;
}

// The log's last entry before this build's, where it has one.
std::optional<std::uint64_t> last_total(const std::string &log)
{
    if (kind_of(log.c_str()) != file_kind::regular)
        return std::nullopt;
    int err = 0;
    std::FILE *fp = open_to_read(log.c_str(), "rb", err);
    if (fp == nullptr)
        return std::nullopt;
    log_entry e{};
    std::uint64_t passed = 0;
    read_outcome got = last_entry(fp, e, err, passed);
    std::fclose(fp);
    if (got != read_outcome::entry)
        return std::nullopt;
    return e.bytes;
}

const char *status_of(const checked &c)
{
    return c.recorded ? status_text(budget_state(c.total, c.t->max, c.t->warn))
                      : "Fehler";
}

void show_table(const std::vector<checked> &all)
{
    std::size_t w = 4;
    for (const checked &c : all)
        w = c.t->name.size() > w ? c.t->name.size() : w;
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
        if (c.recorded && c.t->max) {
            char p[number_text_size];
            share =
                std::string(p, put_share(p, c.total, *c.t->max, ',')) + " %";
        }
        text += padded(c.t->name, w, false) + "  " + padded(bytes, 12, true) +
                "  " + padded(delta, 10, true) + "  " + padded(share, 8, true) +
                "  " + status_of(c) + "\n";
    }
    std::fputs(text.c_str(), stdout);
}

} // namespace

int run_targets_check(options &o, const run_env &env)
{
    std::vector<target_spec> targets;
    if (!check_options(o) || !read_targets(o.targets_file, targets) ||
        !pick_targets(o, targets))
        return exit_trouble;
    override_targets(o, targets);
    // The gate goes on to every target and its verdict whatever becomes of
    // standard output; a chart-less gate writes no file that could be cut.
    ignore_broken_pipe();
    ignore_file_size_signal();
    std::vector<checked> all;
    for (const target_spec &t : targets) {
        checked c{&t, false, 0, last_total(t.log)};
        recorded r;
        c.recorded = record_build(t.hex.c_str(), t.log.c_str(), env.start, r);
        c.total = r.total;
        all.push_back(c);
    }
    // The table, then the verdict lines on standard error.
    show_table(all);
    int status = exit_ok;
    std::vector<noted_entry> entries;
    for (const checked &c : all) {
        if (!c.recorded) {
            status = exit_trouble;
            continue;
        }
        if (judge_total(c.t->name.c_str(), c.total, c.t->max, c.t->warn) ==
                exit_over &&
            status == exit_ok)
            status = exit_over;
        entries.emplace_back(c.t->name,
                             entry_text(c.total, date_text(env.start)).text);
    }
    output out;
    check(out);
    if (o.git && !entries.empty() && record_in_git(entries) != exit_ok)
        status = exit_trouble;
    return output_failed(out, env.stdout_closed) ? exit_trouble : status;
}
