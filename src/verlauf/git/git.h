// The size history in git: one note per built commit under
// refs/notes/murvelin, a line per target ("fw: 31004, Byte, Tue Dec 22
// 14:30:01 2026"). Everything goes through the git program, started with
// an argument vector, never through a shell.
#ifndef MURVELIN_GIT_H
#define MURVELIN_GIT_H

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "log/usage_log.h"
#include "verlauf/git/notes.h"

namespace murvelin {

// Adds the entries to the note of HEAD in one update, each replacing its
// target's line there. The exit status: 0, also where the work tree
// differs from HEAD (a warning, nothing recorded), 2 where nothing could
// be recorded.
// With listings, the targets' symbols go into refs/notes/murvelin-symbole
// in the same update.
int record_in_git(const std::vector<noted_entry> &entries,
                  const std::vector<listing_block> &listings = {});

// Adds the entries to the note of commit (a full id) in one update, as
// record_in_git does for HEAD, without looking at any work tree: a
// backfill notes past commits. false (told) where it could not.
bool note_commit(const std::string &commit,
                 const std::vector<noted_entry> &entries,
                 const std::vector<listing_block> &listings = {});

// A past commit's entries and listings, to be noted as note_commit notes
// them.
struct commit_entries {
    std::string commit; // a full id
    std::vector<noted_entry> entries;
    std::vector<listing_block> listings;
};

// Who the notes commits are by: git's committer (name, address and the
// moment), as git names it now; none (git's words shown) where git knows
// no committer.
std::optional<std::string> notes_committer();

// The notes of every commit of batch, each as note_commit would write it,
// added in one update of both notes refs by committer: all of them land
// or none does (false, told), and a note others added meanwhile is kept.
bool note_commits(const std::vector<commit_entries> &batch,
                  const std::string &committer);

// The listing noted for target on commit (a full id); none where the
// commit has none of it.
std::optional<std::string> noted_listing(const std::string &commit,
                                         const std::string &target);

// Pushes the notes to remote; when refused because others pushed first,
// fetches theirs, merges line by line and tries again after a random wait,
// until deadline_seconds have passed; a git that runs past them is ended
// with all it started. Exit status 0 or 2.
int push_notes(const char *remote, unsigned deadline_seconds);

// Fetches the remote's notes and merges them into the local ones, within
// deadline_seconds as push_notes.
int fetch_notes(const char *remote, unsigned deadline_seconds);

// A target's entry in one commit's note.
struct noted {
    std::string commit; // as shown: the short id
    log_entry entry;
};

// The base of a comparison from the notes: the merge base of HEAD and rev,
// or for each target its nearest first-parent ancestor with a line of it,
// at most 50 commits back. targets gets the figures found (the names of
// the build's targets first, then those only the base has); false (told)
// on trouble. base names the commits used.
struct base_figure {
    std::string target;
    std::optional<noted> found;
};
bool git_base(const char *rev, const std::vector<std::string> &now,
              std::vector<base_figure> &targets, std::string &base);

// The commits (full ids) that have a size note.
std::set<std::string> noted_commits();

// One target's entries along the first-parent history of rev, oldest
// first; commits without a line of it are skipped. target may be empty
// where the notes name one target only. false (told) on trouble.
bool git_history(const char *rev, std::string &target,
                 std::vector<noted> &entries);

// The targets named in the notes along the first-parent history of rev
// (regions and static RAM among them, "fw.ram_statisch"). false (told)
// on trouble.
bool noted_targets(const char *rev, std::set<std::string> &names);

} // namespace murvelin

#endif
