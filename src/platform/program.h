// Starting another program (git) with an argument vector, never through a
// shell, and taking its output.
#ifndef MURVELIN_PROGRAM_H
#define MURVELIN_PROGRAM_H

#include <string>
#include <vector>

namespace murvelin {

// Where the program's standard error goes: to ours, nowhere, or into the
// output kept (after or among its standard output), to be shown only if
// the caller decides so.
enum class child_errors { shown, hidden, kept };

struct program_call {
    std::vector<std::string> args; // args[0]: its name, found on the PATH
    std::string input;             // all of its standard input
    child_errors errors = child_errors::shown;
    // At most this long (0: no bound); then the program and everything it
    // started are ended (a remote's hook that hangs holds its pipe open).
    unsigned deadline_ms = 0;
};

struct program_result {
    int status = -1; // its exit status; -1 when it did not start
    int error = 0;   // why it did not start: ENOENT where PATH has none
    std::string out;
    bool timed_out = false; // ended at the deadline
};

// Runs the program and waits for it, or until its deadline. On Windows the
// program is looked up in the folders of PATH alone, never in the current
// folder or in this program's own, and started by its full name.
program_result run_program(const program_call &c);

} // namespace murvelin

#endif
