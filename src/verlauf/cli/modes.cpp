#include "verlauf/cli/modes.h"

#include <iterator>

namespace murvelin {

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
int run_elf(options &o, const run_env &env);
int run_symbols(options &o, const run_env &env);
int run_backfill(options &o, const run_env &env);

namespace {

// In the order they are picked: the last takes every command line. The
// options a mode takes are declared with the options (command_line.cpp);
// a mode option of another mode is one it does not take.
const mode kModes[] = {
    // Before --git-push and --git-fetch, which it runs around its builds.
    {"--nachtragen", modes::backfill,
     [](const options &o) { return o.backfill != 0; }, run_backfill},
    {"--git-push", modes::push,
     [](const options &o) { return o.git_push != nullptr; }, run_git_push},
    {"--git-fetch", modes::fetch,
     [](const options &o) { return o.git_fetch != nullptr; }, run_git_fetch},
    {"--html", modes::page, [](const options &o) { return o.html != nullptr; },
     run_page},
    {"--vergleich mit --ziele", modes::compare_targets,
     [](const options &o) {
         return o.compare != nullptr && o.targets_file != nullptr;
     },
     run_compare},
    {"--vergleich", modes::compare,
     [](const options &o) { return o.compare != nullptr; }, run_compare},
    {"--git-verlauf mit --ziele", modes::git_history_targets,
     [](const options &o) {
         return o.git_history && o.targets_file != nullptr;
     },
     run_git_history},
    {"--git-verlauf", modes::git_history,
     [](const options &o) { return o.git_history; }, run_git_history},
    {"--pruefen", modes::check, [](const options &o) { return o.check; },
     run_targets_check},
    {"--ziele", modes::overview,
     [](const options &o) { return o.targets_file != nullptr; },
     run_targets_overview},
    {"--symbole", modes::symbols,
     [](const options &o) { return o.symbols != nullptr; }, run_symbols},
    // With --hex, the ELF file is the gate's.
    {"--elf", modes::elf,
     [](const options &o) { return o.elf != nullptr && o.hex == nullptr; },
     run_elf},
    {"--karte", modes::map,
     [](const options &o) { return o.map_hex != nullptr; }, run_map},
    {"--hex", modes::gate, [](const options &o) { return o.hex != nullptr; },
     run_gate},
    {"den Verlauf einer LOGDATEI", modes::history,
     [](const options &) { return true; }, run_log_history},
};

} // namespace

const mode &pick_mode(const options &o)
{
    for (const mode &m : kModes)
        if (m.picks(o))
            return m;
    return kModes[std::size(kModes) - 1];
}

} // namespace murvelin
