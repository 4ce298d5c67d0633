// --git-verlauf [REV]: one target's sizes along the history of a revision,
// from the git notes, in every form of a log's history.
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "verlauf/cli/modes.h"
#include "verlauf/git/accepted_notes.h"
#include "verlauf/git/git.h"
#include "verlauf/git/git_call.h"
#include "verlauf/git/git_names.h"
#include "verlauf/history/history.h"
#include "verlauf/judge/compare.h"
#include "verlauf/targets/targets.h"
#include "verlauf/tell/message.h"
#include "verlauf/tell/output.h"

namespace murvelin {

namespace {

// The entries found in the notes, oldest first; a row names its commit.
class notes_source : public entry_source {
  public:
    explicit notes_source(const std::vector<noted> &entries) : entries_(entries)
    {
    }

    bool ready() override { return true; }

    read_outcome next(log_entry &e, std::uint64_t &line) override
    {
        if (at_ == entries_.size())
            return read_outcome::end;
        e = entries_[at_++].entry;
        line = at_;
        return read_outcome::entry;
    }

    bool seekable() const override { return false; }
    const ranged_log *whole_log() const override { return nullptr; }
    bool restart() override
    {
        at_ = 0;
        return true;
    }
    void done() override {}

    const char *commit(std::uint64_t line) const override
    {
        return entries_[line - 1].commit.c_str();
    }

  private:
    const std::vector<noted> &entries_;
    std::size_t at_ = 0;
};

bool git_history_options(const options &o)
{
    if (o.named.size() > 1) {
        tell_usage(text(word::mode_git_one_target).data(), nullptr);
        return false;
    }
    if (o.operands.size() > 1) {
        tell_usage(text(word::mode_git_no_log).data(), nullptr);
        return false;
    }
    if (!o.operands.empty()) {
        if (!safe_git_word(o.operands[0])) {
            tell_usage(text(word::mode_bad_revision).data(), o.operands[0]);
            return false;
        }
    }
    return true;
}

// With --ziele, the one target named takes its budget from the file.
bool budget_from_file(const options &o, history_request &h)
{
    if (o.targets_file == nullptr)
        return true;
    std::vector<target_spec> targets;
    if (o.named.size() != 1) {
        tell_usage(text(word::mode_git_needs_target).data(), nullptr);
        return false;
    }
    targets_request r = targets_of(o);
    r.regions_current = false; // the notes hold a build's lines at once
    if (!load_targets(r, targets))
        return false;
    h.max = targets[0].max;
    h.warn = targets[0].warn;
    return true;
}

// Why the size jumped: the growth noted as accepted with the builds shown,
// after the table.
void put_accepted(const std::vector<noted> &entries, const std::string &target)
{
    std::map<std::string, std::vector<accepted_growth>> all = noted_accepted();
    std::string lines;
    for (const noted &n : entries)
        for (const auto &c : all)
            if (short_id(c.first) == n.commit)
                for (const accepted_growth &a : c.second)
                    if (a.target == target)
                        lines += format<word::accept_history_line>(
                            n.commit.c_str(), a.target.c_str(),
                            byte_count(a.bytes).c_str(), a.reason.c_str());
    if (!lines.empty())
        std::fputs((text(word::accept_history_head).data() + lines).c_str(),
                   stdout);
}

} // namespace

int run_git_history(const options &o, const run_env &env)
{
    const char *rev = git_rev_of(o);
    history_request h = history_of(o, rev);
    if (!git_history_options(o) || !budget_from_file(o, h))
        return exit_trouble;
    // A chart cut by the file-size limit is removed and told; a reader
    // that went away ends only the table where a chart or verdict follows.
    ignore_file_size_signal();
    if (h.svg != nullptr || h.max)
        ignore_broken_pipe();
    if (!chart_may_replace(o.svg))
        return exit_trouble;
    std::string target = o.named.empty() ? "" : o.named[0];
    std::vector<noted> entries;
    if (!git_history(rev, target, entries))
        return exit_trouble;
    notes_source src(entries);
    std::string title = target + " (git " + rev + ")";
    history_result shown =
        show_history(h, src, {title.c_str(), std::nullopt, target.c_str(), 0});
    if (!shown.read)
        return exit_trouble;
    if (o.form == output_form::table && !shown.out.failed)
        put_accepted(entries, target);
    check(shown.out);
    return output_failed(shown.out, env.stdout_closed) ? exit_trouble
                                                       : shown.status;
}

} // namespace murvelin
