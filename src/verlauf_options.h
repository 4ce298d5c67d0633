// The command line of murvelin-verlauf.
#ifndef MURVELIN_VERLAUF_OPTIONS_H
#define MURVELIN_VERLAUF_OPTIONS_H

#include <cstdint>

// Exit status: all well, the last entry above --max, usage or I/O trouble.
constexpr int exit_ok = 0, exit_over = 1, exit_trouble = 2;

struct options {
    const char *log_name = nullptr;
    bool has_max = false;
    std::uint64_t max = 0;
    bool has_warn = false;
    unsigned warn = 90;
    bool has_last = false;
    std::uint64_t last = 0;
    bool csv = false, json = false;
    const char *svg = nullptr;
    const char *hex = nullptr; // --hex: count this file into the log first
};

// Parses the command line into o, with getopt_long. Sets done when the run
// ends here (help, version, a usage error, told on standard error), with
// the exit status returned.
int read_options(int argc, char **argv, options &o, bool &done);

#endif
