// The git program as the notes and the worktrees use it: started with an
// argument vector, never through a shell, and only with the transports
// of the remotes accepted.
#ifndef MURVELIN_GIT_CALL_H
#define MURVELIN_GIT_CALL_H

#include <chrono>
#include <string>
#include <vector>

#include "platform/program.h"

namespace murvelin {

constexpr char notes_ref[] = "refs/notes/murvelin";
// The symbols' listings of the builds with an ELF file, a block per target.
constexpr char symbols_ref[] = "refs/notes/murvelin-symbole";

using steady = std::chrono::steady_clock;

// Until when the commands that talk to a remote may run (--frist): one
// that hangs (a hook that sleeps, a network that went away) is ended.
struct remote_bound {
    steady::time_point until;
    unsigned seconds;
};

remote_bound bound_of(unsigned seconds);

// git with these arguments (after its name); input to its standard input.
// Its messages are shown only for the commands that talk to a remote: the
// others fail as expected (no note yet) and are told in our words.
program_result git(std::vector<std::string> args, const std::string &input = {},
                   child_errors errors = child_errors::hidden,
                   bool tell_missing = true,
                   const remote_bound *bound = nullptr);

// The first line of git's output without the line ends around it.
std::string trimmed(const std::string &s);

// A commit id as people read it; git is always given the full id.
std::string short_id(const std::string &id);

// The lines of a text, without their line ends.
std::vector<std::string> lines_of(const std::string &text);

} // namespace murvelin

#endif
