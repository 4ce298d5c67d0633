// Past commits checked out beside the user's work: worktrees of the
// repository in a folder of this program's own under its git folder
// (murvelin-nachtragen/), each reused from commit to commit. The user's
// work tree, index, HEAD and branches are never touched.
#ifndef MURVELIN_WORKTREES_H
#define MURVELIN_WORKTREES_H

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "platform/program.h"

namespace murvelin {

struct repository {
    std::string top;   // the work tree's top folder
    std::string place; // the folder of the worktrees, under the git folder
};

// The repository of the current folder. false (told): no git, or none.
bool find_repository(repository &r);

// A commit to build and the moment of its committer date.
struct past_commit {
    std::string id; // full
    std::time_t date;
};

// The last n first-parent commits of HEAD, oldest first. false (told) on
// trouble (no commit yet).
bool last_commits(std::uint64_t n, std::vector<past_commit> &commits);

// The folder of the worktrees taken for this run alone, until the lock is
// released or the run ends, however it ends: two runs at once would build
// in one worktree. false (told) where another run holds it, or it cannot
// be locked.
bool take_place(const repository &r, file_lock &l);

// Worktrees an earlier run left (ended by force) removed, each by its
// path, never the other worktrees of the repository (a folder of the
// user's that is away for now stays known to git), and the logs it left;
// the output of its failed builds stays until they are built again. Only
// under take_place: never the trees of a live run.
void remove_stale_worktrees(const repository &r);

// Worktree k made, without a checkout: its path. false (told) where git
// refused.
bool add_worktree(const repository &r, unsigned k, std::string &path);

// The worktree at commit as a fresh clone would have it: checked out by
// force, what the last build left removed, its submodules brought in.
// false (told) where git failed.
bool check_out(const std::string &tree, const std::string &commit);

// The worktree removed, and git's record of it (that alone).
void remove_worktree(const std::string &tree);

} // namespace murvelin

#endif
