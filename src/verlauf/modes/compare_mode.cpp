// --vergleich BASIS LOGDATEI...: every target of a build against its base.
#include <cstring>

#include <set>
#include <string>

#include "verlauf/cli/modes.h"
#include "verlauf/git/git_names.h"
#include "verlauf/modes/compare_logs_mode.h"
#include "verlauf/targets/targets.h"
#include "verlauf/tell/message.h"

namespace murvelin {

namespace {

// What every comparison asks: a revision git may take.
bool compare_rev_ok(const options &o)
{
    if (std::strncmp(o.compare, "git:", 4) == 0 &&
        !safe_git_word(o.compare + 4)) {
        tell_usage(text(word::mode_bad_revision).data(), o.compare + 4);
        return false;
    }
    return true;
}

// The rules of the command line, for every target without its own.
compare_rules rules_of(const options &o)
{
    compare_rules r;
    r.max = o.max;
    r.target_max = o.target_max;
    r.warn = o.warn;
    r.growth = o.growth;
    r.significant = o.significant;
    return r;
}

// The rest of a comparison's command line: one LOGDATEI or more, each
// target once; false (told) on a usage error.
bool compare_options(const options &o)
{
    if (!compare_rev_ok(o))
        return false;
    if (option_given(o, "warn") && !o.max && o.target_max.empty()) {
        tell_usage(text(word::mode_warn_needs_max).data(), nullptr);
        return false;
    }
    if (o.operands.empty()) {
        tell_usage(text(word::mode_no_log).data(), nullptr);
        return false;
    }
    std::set<std::string> names;
    for (const char *log : o.operands) {
        if (!names.insert(target_name(log)).second) {
            tell_usage(text(word::mode_two_logs).data(), log);
            return false;
        }
    }
    return true;
}

// The logs named on the command line: each target by its log's name.
std::vector<build_log> named_logs(const options &o)
{
    std::vector<build_log> logs;
    for (const char *log : o.operands)
        logs.push_back({target_name(log), log, file_name(log), rules_of(o)});
    return logs;
}

// The targets of a target file, each with its own budget and rules; false
// (told) where the file cannot be read.
bool file_logs(const options &o, std::vector<build_log> &logs)
{
    std::vector<target_spec> targets;
    targets_request r = targets_of(o);
    r.map_images = true;
    r.reserves = true;
    if (!load_targets(r, targets))
        return false;
    for (const target_spec &t : targets) {
        compare_rules r;
        r.max = t.max;
        r.warn = t.warn;
        r.growth = t.growth;
        r.significant = t.significant;
        logs.push_back(
            {t.name, t.log, t.log_path, r, t.image_faulty, t.reserve});
    }
    return true;
}

// The comparison the command line asks for. With a target file the
// command line's maximum is among each target's own (targets_of): a
// target only the base has is judged without one.
compare_request request_of(const options &o)
{
    compare_request q;
    q.base = o.compare;
    q.targets_file = o.targets_file != nullptr;
    q.every_target = o.named.empty();
    q.rules = rules_of(o);
    if (o.targets_file != nullptr) {
        q.rules.max.reset();
        q.rules.warn = default_warn;
    }
    q.form = o.form;
    q.whole = o.whole;
    return q;
}

} // namespace

int run_compare(const options &o, const run_env &env)
{
    std::vector<build_log> logs;
    if (o.targets_file != nullptr) {
        if (!o.operands.empty()) {
            tell_usage(text(word::mode_compare_file_logs).data(),
                       o.operands[0]);
            return exit_trouble;
        }
        if (!compare_rev_ok(o) || !file_logs(o, logs))
            return exit_trouble;
    } else {
        if (!compare_options(o))
            return exit_trouble;
        logs = named_logs(o);
    }
    return compare_builds(request_of(o), logs, env.stdout_closed);
}

} // namespace murvelin
