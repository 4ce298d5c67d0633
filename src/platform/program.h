// Starting another program (git) with an argument vector, never through a
// shell, and taking its output.
#ifndef MURVELIN_PROGRAM_H
#define MURVELIN_PROGRAM_H

#include <atomic>
#include <string>
#include <utility>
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

// A command of the user's, run by the system's shell (sh -c; cmd /c from
// the system folder on Windows) in a folder, its standard output and
// error into a file, its input nothing. It leads a process group (a job on
// Windows) of its own, ended with all it started at the deadline or as
// soon as cancel is other than 0 (a signal's number, set by its handler),
// and when this program ends without waiting for it, killed too: a
// watcher beside it on POSIX, the job's close on Windows.
struct shell_call {
    std::string command;
    std::string folder;                                   // its current folder
    std::vector<std::string> unset;                       // variables
    std::vector<std::pair<std::string, std::string>> set; // and values
    std::string output;                                   // made anew
    unsigned deadline_ms = 0;                             // 0: none
    const std::atomic<int> *cancel = nullptr;
};

struct shell_result {
    int status = -1; // -1 when it did not start (error says why)
    int error = 0;
    bool timed_out = false, cancelled = false;
};

shell_result run_shell(const shell_call &c);

// A lock on a file (made where missing) that one process at a time holds,
// until release_lock or its end, however it ends: the system drops it with
// the process, so none is ever left stale. The file itself stays.
struct file_lock {
    long long handle = -1; // a descriptor, or a HANDLE on Windows
};

enum class lock_taken { held, busy, failed };

// Takes the lock without waiting: busy where another process holds it,
// failed (err the cause) where the file cannot be opened.
lock_taken take_lock(const std::string &name, file_lock &l, int &err);

void release_lock(file_lock &l);

} // namespace murvelin

#endif
