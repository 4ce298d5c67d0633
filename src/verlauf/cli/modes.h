// The modes of murvelin-verlauf as a table, in the way of Ninja's tools:
// the first mode whose picks() holds for the command line runs, once every
// option given is one it takes (the options name the modes that take them
// by alias, command_line.cpp). Each mode checks the rules between its own
// options, builds its own request from them and runs, in a file of its own
// under src/verlauf/modes/; adding one touches its row here, the options
// it takes and its file.
#ifndef MURVELIN_MODES_H
#define MURVELIN_MODES_H

#include <array>
#include <cstddef>
#include <ctime>
#include <string>

#include "verlauf/cli/command_line.h"
#include "words/words.h"

namespace murvelin {

// What a run knows besides its command line.
struct run_env {
    std::time_t start;  // the moment --hex dates its entry
    bool stdout_closed; // standard output was closed at the start
};

struct mode {
    const char *alias; // short, as the options name it
    // As a message names it: a text with a %s for each option of by (its
    // long name), which the message names as the command line gave it.
    word name;
    std::array<const char *, 2> by;
    bool (*picks)(const options &o);
    int (*run)(const options &o, const run_env &env); // the exit status
    unsigned bit = 0; // of the options that it takes: its place in the table
};

// Each in its own file under modes/.
int run_git_push(const options &o, const run_env &env);
int run_git_fetch(const options &o, const run_env &env);
int run_compare(const options &o, const run_env &env);
int run_git_history(const options &o, const run_env &env);
int run_targets_check(const options &o, const run_env &env);
int run_targets_overview(const options &o, const run_env &env);
int run_gate(const options &o, const run_env &given);
int run_log_history(const options &o, const run_env &env);
int run_map(const options &o, const run_env &env);
int run_page(const options &o, const run_env &env);
int run_elf(const options &o, const run_env &env);
int run_symbols(const options &o, const run_env &env);
int run_backfill(const options &o, const run_env &env);
int run_stack(const options &o, const run_env &env);
int run_shares(const options &o, const run_env &env);

constexpr std::size_t mode_count = 17;

// The target file's overview: --ziele without a mode of its own (with
// --stapel, the file declares that target's stack).
constexpr bool targets_alone(const options &o)
{
    return o.targets_file != nullptr && o.stack == nullptr &&
           o.shares == nullptr;
}

// Every mode once, in the order they are picked: the last takes every
// command line. A mode option of another mode is one it does not take.
constexpr std::array<mode, mode_count> mode_table()
{
    std::array<mode, mode_count> t{{
        // Before --git-push and --git-fetch, which it runs around its
        // builds.
        {"B",
         word::cli_mode_option,
         {"nachtragen"},
         [](const options &o) { return o.backfill != 0; },
         run_backfill},
        {"PU",
         word::cli_mode_option,
         {"git-push"},
         [](const options &o) { return o.git_push != nullptr; },
         run_git_push},
        {"F",
         word::cli_mode_option,
         {"git-fetch"},
         [](const options &o) { return o.git_fetch != nullptr; },
         run_git_fetch},
        {"P",
         word::cli_mode_option,
         {"html"},
         [](const options &o) { return o.html != nullptr; },
         run_page},
        {"CT",
         word::cli_mode_with,
         {"vergleich", "ziele"},
         [](const options &o) {
             return o.compare != nullptr && o.targets_file != nullptr;
         },
         run_compare},
        {"C",
         word::cli_mode_option,
         {"vergleich"},
         [](const options &o) { return o.compare != nullptr; },
         run_compare},
        {"GHT",
         word::cli_mode_with,
         {"git-verlauf", "ziele"},
         [](const options &o) {
             return o.git_history && o.targets_file != nullptr;
         },
         run_git_history},
        {"GH",
         word::cli_mode_option,
         {"git-verlauf"},
         [](const options &o) { return o.git_history; },
         run_git_history},
        {"K",
         word::cli_mode_option,
         {"pruefen"},
         [](const options &o) { return o.check; },
         run_targets_check},
        {"O",
         word::cli_mode_option,
         {"ziele"},
         targets_alone,
         run_targets_overview},
        {"S",
         word::cli_mode_option,
         {"symbole"},
         [](const options &o) { return o.symbols != nullptr; },
         run_symbols},
        {"ST",
         word::cli_mode_option,
         {"stapel"},
         [](const options &o) { return o.stack != nullptr; },
         run_stack},
        {"A",
         word::cli_mode_option,
         {"anteile"},
         [](const options &o) { return o.shares != nullptr; },
         run_shares},
        // With --hex, the ELF file is the gate's.
        {"E",
         word::cli_mode_option,
         {"elf"},
         [](const options &o) { return o.elf != nullptr && o.hex == nullptr; },
         run_elf},
        {"M",
         word::cli_mode_option,
         {"karte"},
         [](const options &o) { return o.map_hex != nullptr; },
         run_map},
        {"G",
         word::cli_mode_option,
         {"hex"},
         [](const options &o) { return o.hex != nullptr; },
         run_gate},
        {"H",
         word::cli_mode_log,
         {},
         [](const options &) { return true; },
         run_log_history},
    }};
    for (std::size_t i = 0; i < t.size(); ++i)
        t[i].bit = 1U << i;
    return t;
}

static_assert(mode_table()[mode_count - 1].alias != nullptr,
              "a row for every mode");

// The bits of the modes named by their aliases, "H G C"; an alias of no
// mode stops the build where it is taken in a constant.
constexpr unsigned modes_of(const char *aliases)
{
    constexpr std::array<mode, mode_count> t = mode_table();
    unsigned bits = 0;
    for (const char *p = aliases; *p != '\0';) {
        while (*p == ' ')
            ++p;
        std::size_t n = 0;
        while (p[n] != ' ' && p[n] != '\0')
            ++n;
        unsigned bit = 0;
        for (const mode &m : t) {
            std::size_t k = 0;
            while (k < n && m.alias[k] == p[k])
                ++k;
            if (k == n && m.alias[k] == '\0')
                bit = m.bit;
        }
        if (n != 0 && bit == 0)
            throw "no mode of that alias";
        bits |= bit;
        p += n;
    }
    return bits;
}

const mode &pick_mode(const options &o);

// The mode as a message names it, in the run's language.
std::string mode_name(const mode &m, const options &o);

} // namespace murvelin

#endif
