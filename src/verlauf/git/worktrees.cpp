/*
 * Runs git to keep detached worktrees in a folder under the repository's git folder.
 * find_repository fills the paths the other steps build on, and take_place must hold the lock
 * before remove_stale_worktrees clears what is there. After that add_worktree registers an empty
 * tree, check_out fills it with one commit after another, and remove_worktree takes it away. Paths
 * are brought into one form first, because they are compared as text.
 */
#include "verlauf/git/worktrees.h"

#include <cstdlib>
#include <filesystem>

#include "verlauf/git/git_call.h"
#include "verlauf/tell/message.h"

namespace murvelin {

namespace fs = std::filesystem;

namespace {

const char place_name[] = "murvelin-nachtragen";

// A folder git named, absolute, in the form git writes paths.
std::string absolute_of(const std::string &path)
{
    std::error_code ec;
    fs::path p = fs::absolute(fs::u8path(path), ec);
    // Resolves "." and ".." in the text alone, without following links, and writes forward
    // slashes, as inside expects. If no absolute path can be formed, the given one is used.
    return (ec ? fs::u8path(path) : p).lexically_normal().generic_u8string();
}

bool inside(const std::string &path, const std::string &folder)
{
    return path.size() > folder.size() &&
           path.compare(0, folder.size(), folder) == 0 &&
           path[folder.size()] == '/';
}

} // namespace

bool find_repository(repository &r)
{
    program_result top =
        git({"rev-parse", "--show-toplevel"}, {}, child_errors::hidden, false);
    if (top.status < 0) {
        say<word::git_backfill_no_git>();
        return false;
    }
    // The common folder is the same from every linked worktree, so runs started in different ones
    // meet at the same place and lock. Git may give it relative to the current folder, hence
    // absolute_of below.
    program_result common = git({"rev-parse", "--git-common-dir"});
    if (top.status != 0 || common.status != 0 || trimmed(top.out).empty()) {
        say<word::git_backfill_no_tree>();
        return false;
    }
    r.top = absolute_of(trimmed(top.out));
    r.place = absolute_of(trimmed(common.out)) + "/" + place_name;
    return true;
}

bool last_commits(std::uint64_t n, std::vector<past_commit> &commits)
{
    program_result r =
        git({"log", "--first-parent", "--max-count=" + std::to_string(n),
             "--reverse", "--no-notes", "--format=%H %ct", "HEAD", "--"});
    if (r.status != 0) {
        if (r.status > 0)
            say<word::git_backfill_no_commit>();
        return false;
    }
    for (const std::string &line : lines_of(r.out)) {
        std::size_t blank = line.find(' ');
        if (blank == std::string::npos)
            continue;
        commits.push_back({line.substr(0, blank),
                           static_cast<std::time_t>(std::strtoll(
                               line.c_str() + blank + 1, nullptr, 10))});
    }
    return true;
}

bool take_place(const repository &r, file_lock &l)
{
    // The lock lies beside the folder, not in it, so it can be taken before the folder exists and
    // clearing the folder leaves it alone.
    std::string name = r.place + ".lock";
    int err = 0;
    switch (take_lock(name, l, err)) {
    case lock_taken::held:
        return true;
    case lock_taken::busy:
        say<word::git_backfill_busy>(name.c_str());
        return false;
    case lock_taken::failed:
        break;
    }
    say<word::git_backfill_lock>(name.c_str(), cause_text(err));
    return false;
}

void remove_stale_worktrees(const repository &r)
{
    program_result list = git({"worktree", "list", "--porcelain"});
    for (const std::string &line : lines_of(list.out)) {
        const std::string head = "worktree ";
        if (line.compare(0, head.size(), head) != 0)
            continue;
        std::string path = absolute_of(line.substr(head.size()));
        // Git removes a locked worktree only when --force is given twice.
        if (inside(path, r.place))
            git({"worktree", "remove", "--force", "--force", path});
    }
    // Names are gathered first and deleted afterwards, since deleting while iterating could
    // disturb the iterator. This also catches trees git no longer lists. A missing folder sets ec
    // and the loop does not run.
    std::vector<fs::path> left;
    std::error_code ec;
    for (fs::directory_iterator i(fs::u8path(r.place), ec), end;
         !ec && i != end; i.increment(ec)) {
        std::string name = i->path().filename().u8string();
        if (name.rfind("baum-", 0) == 0 || name.rfind("logs-", 0) == 0)
            left.push_back(i->path());
    }
    for (const fs::path &p : left)
        fs::remove_all(p, ec);
}

bool add_worktree(const repository &r, unsigned k, std::string &path)
{
    std::error_code ec;
    fs::create_directories(fs::u8path(r.place), ec);
    path = r.place + "/baum-" + std::to_string(k);
    // No files are written yet, as check_out brings them, and --detach keeps git from creating a
    // branch.
    program_result p = git(
        {"worktree", "add", "-q", "--detach", "--no-checkout", path, "HEAD"},
        {}, child_errors::kept);
    if (p.status == 0)
        return true;
    say<word::git_backfill_no_worktree>(path.c_str(), trimmed(p.out).c_str());
    return false;
}

bool check_out(const std::string &tree, const std::string &commit)
{
    program_result p =
        git({"-C", tree, "checkout", "-q", "--detach", "-f", commit}, {},
            child_errors::kept);
    if (p.status == 0)
        p = git({"-C", tree, "clean", "-q", "-ffdx"}, {}, child_errors::kept);
    std::error_code ec;
    // Tested only after the checkout, because .gitmodules belongs to the commit. Each step runs
    // only if the one before succeeded, so p holds the output of the step that failed.
    if (p.status == 0 && fs::exists(fs::u8path(tree + "/.gitmodules"), ec))
        p = git(
            {"-C", tree, "submodule", "update", "-q", "--init", "--recursive"},
            {}, child_errors::kept);
    if (p.status == 0)
        return true;
    say<word::git_check_out>(short_id(commit).c_str(), trimmed(p.out).c_str());
    return false;
}

void remove_worktree(const std::string &tree)
{
    git({"worktree", "remove", "--force", "--force", tree});
    std::error_code ec;
    // Deletes whatever is left of the folder, also when git refused.
    fs::remove_all(fs::u8path(tree), ec);
}

} // namespace murvelin
