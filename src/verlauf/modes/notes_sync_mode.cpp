// --git-push REMOTE and --git-fetch REMOTE: the notes exchanged with a
// remote, alone on the command line.
#include "verlauf/cli/modes.h"
#include "verlauf/git/git.h"
#include "verlauf/tell/message.h"

namespace murvelin {

namespace {

bool alone(const options &o)
{
    if (!o.operands.empty()) {
        tell_usage(text(word::mode_sync_alone).data(), o.operands[0]);
        return false;
    }
    return true;
}

} // namespace

int run_git_push(const options &o, const run_env &)
{
    return alone(o) ? push_notes(o.git_push, o.deadline) : exit_trouble;
}

int run_git_fetch(const options &o, const run_env &)
{
    return alone(o) ? fetch_notes(o.git_fetch, o.deadline) : exit_trouble;
}

} // namespace murvelin
