// --vergleich BASIS LOGDATEI...: every target of a build against its base.
#include <cstring>

#include "verlauf/compare_logs.h"
#include "verlauf/git_names.h"
#include "verlauf/message.h"
#include "verlauf/modes.h"

namespace {

// The rest of a comparison's command line: one LOGDATEI or more, each
// target once; false (told) on a usage error.
bool compare_options(options &o)
{
    if (std::strncmp(o.compare, "git:", 4) == 0 &&
        !safe_git_word(o.compare + 4)) {
        tell_usage("keine gueltige Revision", o.compare + 4);
        return false;
    }
    if (o.hex != nullptr || o.svg != nullptr || o.last) {
        tell_usage("--hex, --svg und --last gehen nicht mit --vergleich",
                   nullptr);
        return false;
    }
    // The rules take the maximum and warning share of every other target.
    o.rules.max = o.max;
    o.rules.warn = o.warn;
    if (o.warn_given && !o.rules.max && o.rules.target_max.empty()) {
        tell_usage("--warn geht nur mit --max", nullptr);
        return false;
    }
    if (o.operands.empty()) {
        tell_usage("keine LOGDATEI angegeben", nullptr);
        return false;
    }
    for (const char *log : o.operands) {
        for (const char *other : o.logs)
            if (target_name(other) == target_name(log)) {
                tell_usage("zwei Logdateien fuer ein Ziel", log);
                return false;
            }
        o.logs.push_back(log);
    }
    return true;
}

} // namespace

int run_compare(options &o, const run_env &env)
{
    return compare_options(o) ? compare_builds(o, env.stdout_closed)
                              : exit_trouble;
}
