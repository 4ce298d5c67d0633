/*
 * Carries accepted growth from commit messages into git notes and back. Trailers are read from git
 * log over a range of commits, either from a merge base to HEAD or from the last build with a size
 * note to the commit being noted. For the latter, the trailers of the build's own targets are
 * merged with the lines already in that commit's note, and the note is written back. The reading
 * side later turns the notes into a map by commit id.
 */
#include "verlauf/git/accepted_notes.h"

#include <set>

#include "verlauf/git/git.h"
#include "verlauf/git/git_call.h"
#include "verlauf/tell/message.h"

namespace murvelin {

namespace {

// The messages of the commits of range (git log's arguments), as
// read_trailers reads them.
bool trailers_of(std::vector<std::string> range, trailers &out)
{
    // The NUL after the id and after the message keeps them apart, since a message has line breaks
    // of its own. The closing "--" makes git take the range as revisions, not as paths.
    std::vector<std::string> args{"log", "--no-notes", "--format=%H%x00%B%x00"};
    args.insert(args.end(), range.begin(), range.end());
    args.push_back("--");
    program_result r = git(args);
    if (r.status != 0) {
        if (r.status > 0)
            say<word::git_no_such_commit>(range.back().c_str());
        return false;
    }
    out = read_trailers(r.out);
    tell_bad_trailers(out.bad);
    return true;
}

} // namespace

void tell_bad_trailers(const std::vector<bad_trailer> &bad)
{
    for (const bad_trailer &b : bad)
        say<word::accept_bad_told>(short_id(b.commit).c_str(), b.line.c_str(),
                                   text(b.why).data());
}

bool trailers_since_merge_base(const char *rev, trailers &out)
{
    program_result mb = git({"merge-base", "HEAD", rev});
    if (mb.status != 0) {
        if (mb.status > 0)
            say<word::git_no_merge_base>(rev);
        return false;
    }
    // Where HEAD is itself the merge base, the range is empty and the call still succeeds, with no
    // trailers.
    return trailers_of({trimmed(mb.out) + "..HEAD"}, out);
}

bool note_accepted_since(const std::string &head,
                         const std::vector<noted_entry> &entries)
{
    // The first-parent ancestors before head: the nearest with a size
    // note ends the range (a root commit has none).
    program_result back =
        git({"log", "--first-parent", "--no-notes", "--format=%H",
             "--max-count=50", head + "^", "--"});
    // record_in_git notes head's sizes before it calls this, so head is already in the set. The
    // search therefore starts at head^; from head it would find head itself and leave an empty
    // range.
    std::set<std::string> noted = noted_commits();
    std::string last;
    for (const std::string &id : lines_of(back.status == 0 ? back.out : ""))
        if (noted.count(id) != 0) {
            last = id;
            break;
        }
    trailers t;
    if (!(last.empty() ? trailers_of({"--max-count=1", head}, t)
                       : trailers_of({last + ".." + head}, t)))
        return false;
    std::set<std::string> targets;
    for (const noted_entry &e : entries)
        targets.insert(e.first);
    // The lines other gates of this build noted for their targets stay;
    // those of these targets are replaced.
    program_result was =
        git({"notes", std::string("--ref=") + accepted_ref, "show", head});
    std::string old = was.status == 0 ? was.out : "";
    std::string note;
    for (const std::string &l : lines_of(old)) {
        accepted_growth a;
        word why = word::accept_no_target;
        // A line that cannot be read is kept as well. With targets {fw}, "fw +2048 USB-Stack" is
        // dropped here and comes back only if a trailer in the range names fw again.
        if (!l.empty() &&
            !(read_accepted(l, a, why) && targets.count(a.target) != 0))
            note += l + "\n";
    }
    for (const accepted_growth &a : t.accepted)
        if (targets.count(a.target) != 0)
            note += accepted_line(a) + "\n";
    // Also covers no note before and none now, where "remove" would fail for want of a note.
    if (note == old)
        return true;
    std::vector<std::string> args{"notes",
                                  std::string("--ref=") + accepted_ref};
    if (note.empty())
        args.insert(args.end(), {"remove", head});
    else
        args.insert(args.end(), {"add", "-f", "-F", "-", head});
    if (git(args, note).status == 0)
        return true;
    say<word::accept_not_noted>();
    return false;
}

std::map<std::string, std::vector<accepted_growth>> noted_accepted()
{
    std::map<std::string, std::vector<accepted_growth>> all;
    if (git({"rev-parse", "-q", "--verify", accepted_ref}).status != 0)
        return all;
    program_result list =
        git({"notes", std::string("--ref=") + accepted_ref, "list"});
    for (const std::string &line : lines_of(list.status == 0 ? list.out : "")) {
        std::size_t blank = line.find(' ');
        if (blank == std::string::npos)
            continue;
        program_result blob = git({"cat-file", "blob", line.substr(0, blank)});
        std::string commit = line.substr(blank + 1);
        for (const std::string &l :
             lines_of(blob.status == 0 ? blob.out : "")) {
            accepted_growth a;
            word why = word::accept_no_target;
            if (read_accepted(l, a, why)) {
                // The line itself names no commit; the id comes from the notes list.
                a.commit = commit;
                all[commit].push_back(std::move(a));
            }
        }
    }
    return all;
}

} // namespace murvelin
