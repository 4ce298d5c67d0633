// The modes of murvelin-verlauf as a table, in the way of Ninja's tools:
// the first mode whose picks() holds for the command line runs, once every
// option given is one it takes (declared with the options). Each mode
// checks the rules between its own options and runs, in a file of its own
// under src/verlauf/modes/; adding one touches the table, its bit, the
// options it takes and its file.
#ifndef MURVELIN_MODES_H
#define MURVELIN_MODES_H

#include <ctime>

#include "verlauf/cli/command_line.h"

namespace murvelin {

// What a run knows besides its command line.
struct run_env {
    std::time_t start;  // the moment --hex dates its entry
    bool stdout_closed; // standard output was closed at the start
};

struct mode {
    const char *name; // as a message names it
    unsigned bit;     // of the options that it takes
    bool (*picks)(const options &o);
    int (*run)(options &o, const run_env &env); // the exit status
};

const mode &pick_mode(const options &o);

} // namespace murvelin

#endif
