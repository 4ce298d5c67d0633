/*
 * Matches a parsed command line to the mode that handles it. A fixed table pairs a test on the
 * options with a function to run; pick_mode returns the first entry whose test passes and leaves
 * running it to the caller.
 */
#include "verlauf/modes.h"

#include <iterator>

// Each in its own file under modes/.
int run_git_push(options &o, const run_env &env);
int run_git_fetch(options &o, const run_env &env);
int run_compare(options &o, const run_env &env);
int run_git_history(options &o, const run_env &env);
int run_targets_check(options &o, const run_env &env);
int run_targets_overview(options &o, const run_env &env);
int run_gate(options &o, const run_env &env);
int run_log_history(options &o, const run_env &env);
int run_map(options &o, const run_env &env);
int run_page(options &o, const run_env &env);

namespace {

// In the order they are picked: the last takes every command line.
const mode kModes[] = {
    {"git-push", [](const options &o) { return o.git_push != nullptr; },
     run_git_push},
    {"git-fetch", [](const options &o) { return o.git_fetch != nullptr; },
     run_git_fetch},
    {"html", [](const options &o) { return o.html != nullptr; }, run_page},
    {"vergleich", [](const options &o) { return o.compare != nullptr; },
     run_compare},
    {"git-verlauf", [](const options &o) { return o.git_history; },
     run_git_history},
    {"pruefen",
     [](const options &o) { return o.targets_file != nullptr && o.check; },
     run_targets_check},
    {"ziele", [](const options &o) { return o.targets_file != nullptr; },
     run_targets_overview},
    {"karte", [](const options &o) { return o.map_hex != nullptr; }, run_map},
    {"hex", [](const options &o) { return o.hex != nullptr; }, run_gate},
    {"verlauf", [](const options &) { return true; }, run_log_history},
};

} // namespace

// The reference points into the static table, so it stays valid after the call.
const mode &pick_mode(const options &o)
{
    // Tests overlap, so order decides: with targets_file and check both set, "pruefen" wins before
    // "ziele" is tried, and compare set as well gives "vergleich". A narrower test must stand
    // above a broader one.
    for (const mode &m : kModes)
        if (m.picks(o))
            return m;
    // The catch-all entry again, so every path returns a mode; the index follows the table's size.
    return kModes[std::size(kModes) - 1];
}
