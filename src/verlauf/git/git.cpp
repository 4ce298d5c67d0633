#include "verlauf/git/git.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cinttypes>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>

#include "platform/platform.h"
#include "platform/program.h"
#include "platform/tell.h"
#include "verlauf/git/accepted_notes.h"
#include "verlauf/git/git_call.h"
#include "verlauf/git/note_work.h"
#include "verlauf/git/notes.h"
#include "verlauf/tell/message.h"

namespace murvelin {

namespace {

bool in_work_tree(const char *what)
{
    program_result r = git({"rev-parse", "--is-inside-work-tree"}, {},
                           child_errors::hidden, false);
    if (r.status == 0 && trimmed(r.out) == "true")
        return true;
    if (r.status >= 0)
        say<word::git_no_work_tree>(what);
    else if (r.error == ENOENT)
        say<word::git_missing_nothing>(what);
    return false;
}

bool delete_ref(const std::string &ref)
{
    return git({"update-ref", "-d", ref}).status == 0;
}

// The notes of a notes ref: commit id to note blob id.
std::map<std::string, std::string> notes_of(const std::string &ref)
{
    std::map<std::string, std::string> notes;
    program_result r = git({"notes", "--ref=" + ref, "list"});
    for (const std::string &line : lines_of(r.status == 0 ? r.out : "")) {
        std::size_t blank = line.find(' ');
        if (blank != std::string::npos)
            notes[line.substr(blank + 1)] = line.substr(0, blank);
    }
    return notes;
}

// Sets the note of commit in ref to text as it is: git's own cleanup of
// a note's message would take the empty last field off a listing's lines.
bool put_note_as_is(const std::string &ref, const std::string &commit,
                    const std::string &text)
{
    program_result blob = git({"hash-object", "-w", "--stdin"}, text);
    return blob.status == 0 && git({"notes", "--ref=" + ref, "add", "-f", "-C",
                                    trimmed(blob.out), commit})
                                       .status == 0;
}

// Merges the notes of ref into those of local: a commit only one side
// noted keeps its note, and where both did, combine(commit, ours,
// theirs) gives the note.
template <class F>
bool merge_into(const char *local, const std::string &ref, F combine)
{
    if (git({"rev-parse", "-q", "--verify", local}).status != 0)
        return git({"update-ref", local, ref}).status == 0;
    std::map<std::string, std::string> ours = notes_of(local);
    std::map<std::string, std::string> theirs = notes_of(ref);
    if (git({"notes", std::string("--ref=") + local, "merge", "-q", "-s",
             "ours", ref})
            .status != 0)
        return false;
    for (const auto &t : theirs) {
        auto o = ours.find(t.first);
        if (o == ours.end() || o->second == t.second)
            continue;
        program_result a = git({"cat-file", "blob", o->second});
        program_result b = git({"cat-file", "blob", t.second});
        if (a.status != 0 || b.status != 0 ||
            !put_note_as_is(local, t.first, combine(t.first, a.out, b.out)))
            return false;
    }
    return true;
}

// The size notes: no line of either side lost (their lines sorted and
// made unique, as git's cat_sort_uniq does), and for one target on one
// commit the later entry.
bool merge_notes(const std::string &ref, bad_lines &bad)
{
    return merge_into(
        notes_ref, ref,
        [&bad](const std::string &commit, const std::string &a,
               const std::string &b) {
            std::vector<std::string> lines = lines_of(a);
            for (std::string &l : lines_of(b))
                lines.push_back(std::move(l));
            std::sort(lines.begin(), lines.end());
            lines.erase(std::unique(lines.begin(), lines.end()), lines.end());
            std::string both;
            for (const std::string &l : lines)
                if (!l.empty())
                    both.append(l) += '\n';
            return one_line_per_target(read_note(both, commit, bad));
        });
}

// The symbols' notes: for each target on each commit the block of the
// later build.
bool merge_symbol_notes(const std::string &ref)
{
    return merge_into(
        symbols_ref, ref,
        [](const std::string &, const std::string &a, const std::string &b) {
            return merged_symbol_notes(a, b);
        });
}

// The accepted growth's notes: the lines of both, each once.
bool merge_accepted_notes(const std::string &ref)
{
    return merge_into(
        accepted_ref, ref,
        [](const std::string &, const std::string &a, const std::string &b) {
            std::vector<std::string> lines = lines_of(a);
            std::string both;
            for (const std::string &l : lines_of(b))
                if (std::find(lines.begin(), lines.end(), l) == lines.end())
                    lines.push_back(l);
            for (const std::string &l : lines)
                if (!l.empty())
                    both.append(l) += '\n';
            return both;
        });
}

// The remote's notes (sizes and symbols) fetched into work refs and
// merged; known: the remote has size notes (a push was refused for them),
// so it is not asked whether it has them.
bool fetch_merge(const char *remote, bool known, const remote_bound &bound,
                 jitter &j, bad_lines &bad)
{
    program_result has =
        git({"ls-remote", "--", remote, notes_ref, symbols_ref, accepted_ref},
            {}, child_errors::shown, true, &bound);
    if (has.status != 0)
        return false;
    bool sizes = known || has.out.find(std::string("\t") + notes_ref + "\n") !=
                              std::string::npos;
    bool symbols =
        has.out.find(std::string("\t") + symbols_ref) != std::string::npos;
    bool accepted =
        has.out.find(std::string("\t") + accepted_ref) != std::string::npos;
    if (!sizes && !symbols && !accepted)
        return true;
    std::string theirs = work_ref("fetched", j);
    std::string their_symbols = work_ref("fetched-symbole", j);
    std::string their_accepted = work_ref("fetched-akzeptiert", j);
    std::vector<std::string> args{
        "fetch", "-q", "--no-tags", "--no-write-fetch-head", "--", remote};
    if (sizes)
        args.push_back(std::string("+") + notes_ref + ":" + theirs);
    if (symbols)
        args.push_back(std::string("+") + symbols_ref + ":" + their_symbols);
    if (accepted)
        args.push_back(std::string("+") + accepted_ref + ":" + their_accepted);
    bool ok = git(args, {}, child_errors::shown, true, &bound).status == 0 &&
              (!sizes || merge_notes(theirs, bad)) &&
              (!symbols || merge_symbol_notes(their_symbols)) &&
              (!accepted || merge_accepted_notes(their_accepted));
    delete_ref(theirs);
    delete_ref(their_symbols);
    delete_ref(their_accepted);
    return ok;
}

// A commit of the history and the lines of its note.
struct commit_note {
    std::string id; // full
    std::vector<note_line> lines;
};

// The first-parent history from rev with the notes' lines, in one git
// process.
bool history_notes(const std::string &rev, bool oldest_first, const char *most,
                   std::vector<commit_note> &commits, bad_lines &bad)
{
    std::vector<std::string> args{"log", "--first-parent", "--no-notes",
                                  std::string("--notes=") + notes_ref,
                                  "--format=%H%x00%N%x00"};
    if (oldest_first)
        args.push_back("--reverse");
    if (most != nullptr)
        args.push_back(std::string("--max-count=") + most);
    args.push_back(rev);
    args.push_back("--");
    program_result r = git(args);
    if (r.status != 0) {
        if (r.status > 0)
            say<word::git_no_such_commit>(rev.c_str());
        return false;
    }
    for (std::size_t at = 0; at < r.out.size();) {
        std::size_t a = r.out.find('\0', at);
        if (a == std::string::npos)
            break;
        std::size_t b = r.out.find('\0', a + 1);
        if (b == std::string::npos)
            break;
        std::string id = trimmed(r.out.substr(at, a - at));
        commits.push_back(
            {id, read_note(r.out.substr(a + 1, b - a - 1), id, bad)});
        at = b + 1;
    }
    return true;
}

// Whether a refused push lost a race with another pusher (the remote's
// notes moved, or its ref was locked meanwhile) rather than failed for
// good (no such remote, no right, a hook).
bool lost_race(const std::string &said)
{
    for (const char *sign :
         {"[rejected]", "cannot lock ref", "failed to update ref",
          "incorrect old value", "stale info", "fetch first"})
        if (said.find(sign) != std::string::npos)
            return true;
    return false;
}

} // namespace

int record_in_git(const std::vector<noted_entry> &entries,
                  const std::vector<listing_block> &listings)
{
    if (!in_work_tree("--git"))
        return exit_trouble;
    program_result head = git({"rev-parse", "-q", "--verify", "HEAD^{commit}"});
    if (head.status != 0) {
        if (head.status > 0)
            say<word::git_no_commit_yet>();
        return exit_trouble;
    }
    program_result changed =
        git({"status", "--porcelain", "--untracked-files=no"});
    if (changed.status != 0)
        return exit_trouble;
    if (!changed.out.empty()) {
        say<word::git_dirty>();
        return exit_ok;
    }
    // The growth the commits since the last build accepted, noted with
    // this build's sizes.
    std::string id = trimmed(head.out);
    return note_commit(id, entries, listings) &&
                   note_accepted_since(id, entries)
               ? exit_ok
               : exit_trouble;
}

bool note_commit(const std::string &commit,
                 const std::vector<noted_entry> &entries,
                 const std::vector<listing_block> &listings)
{
    jitter j = make_jitter();
    bad_lines bad;
    // What git said of the last move refused: shown where none succeeds (a
    // lock file left by a git that was killed names itself there).
    std::string said;
    // Read, change and move only if the notes did not move meanwhile: both
    // refs in one transaction of git's.
    for (int attempt = 0; attempt < 20; ++attempt) {
        program_result old = git({"rev-parse", "-q", "--verify", notes_ref});
        std::string was = old.status == 0 ? trimmed(old.out) : "";
        program_result old_s =
            git({"rev-parse", "-q", "--verify", symbols_ref});
        std::string was_s = old_s.status == 0 ? trimmed(old_s.out) : "";
        std::string note;
        if (!was.empty()) {
            program_result shown = git(
                {"notes", std::string("--ref=") + notes_ref, "show", commit});
            note = shown.status == 0 ? shown.out : "";
        }
        std::string text = with_entries(read_note(note, commit, bad), entries);
        std::string work = work_ref("record", j);
        std::string work_s = work_ref("record-symbole", j);
        bool made =
            (was.empty() || git({"update-ref", work, was}).status == 0) &&
            git({"notes", "--ref=" + work, "add", "-f", "-F", "-", commit},
                text)
                    .status == 0;
        if (made && !listings.empty()) {
            std::string listed;
            if (!was_s.empty()) {
                program_result shown =
                    git({"notes", std::string("--ref=") + symbols_ref, "show",
                         commit});
                listed = shown.status == 0 ? shown.out : "";
            }
            made = (was_s.empty() ||
                    git({"update-ref", work_s, was_s}).status == 0) &&
                   put_note_as_is(
                       work_s, commit,
                       with_blocks(parse_symbol_note(listed), listings));
        }
        std::string moves;
        auto move = [&moves](const char *ref, const std::string &to,
                             const std::string &from) {
            moves.append(from.empty() ? "create " : "update ").append(ref);
            moves.append(" ").append(to);
            if (!from.empty())
                moves.append(" ").append(from);
            moves += '\n';
        };
        program_result now = git({"rev-parse", "--verify", work});
        program_result now_s = git({"rev-parse", "-q", "--verify", work_s});
        if (made && now.status == 0)
            move(notes_ref, trimmed(now.out), was);
        if (made && !listings.empty() && now_s.status == 0)
            move(symbols_ref, trimmed(now_s.out), was_s);
        bool moved = false;
        if (made && now.status == 0 &&
            (listings.empty() || now_s.status == 0)) {
            program_result m =
                git({"update-ref", "--stdin"}, moves, child_errors::kept);
            moved = m.status == 0;
            said = moved ? "" : m.out;
        }
        delete_ref(work);
        if (!listings.empty())
            delete_ref(work_s);
        if (moved) {
            tell_more_bad(bad);
            return true;
        }
        if (!made)
            break;
        sleep_ms(10 + below(j, 50));
    }
    tell_more_bad(bad);
    std::fputs(said.c_str(), stderr);
    if (entries.size() == 1)
        say<word::git_not_noted_one>(entries[0].first.c_str());
    else
        say<word::git_not_noted_all>();
    return false;
}

std::optional<std::string> noted_listing(const std::string &commit,
                                         const std::string &target)
{
    program_result shown =
        git({"notes", std::string("--ref=") + symbols_ref, "show", commit});
    if (shown.status != 0)
        return std::nullopt;
    std::optional<std::string> found;
    for (const listing_block &b : parse_symbol_note(shown.out))
        if (b.target == target)
            found = b.text; // of two, the last
    return found;
}

int push_notes(const char *remote, unsigned deadline_seconds)
{
    jitter j = make_jitter();
    bad_lines bad;
    if (!in_work_tree("--git-push"))
        return exit_trouble;
    remote_bound bound = bound_of(deadline_seconds);
    // Others pushing at the same moment refuse ours: theirs is merged into
    // ours and pushed again, after a random wait that grows, until the
    // deadline. What git said of a refused attempt is shown only when the
    // push fails for good.
    std::string said;
    for (unsigned attempt = 0;; ++attempt) {
        // The symbols' notes go with the sizes, both or neither.
        std::vector<std::string> args{"push",
                                      "-q",
                                      "--porcelain",
                                      "--atomic",
                                      "--",
                                      remote,
                                      std::string(notes_ref) + ":" + notes_ref};
        if (git({"rev-parse", "-q", "--verify", symbols_ref}).status == 0)
            args.push_back(std::string(symbols_ref) + ":" + symbols_ref);
        if (git({"rev-parse", "-q", "--verify", accepted_ref}).status == 0)
            args.push_back(std::string(accepted_ref) + ":" + accepted_ref);
        program_result p = git(args, {}, child_errors::kept, true, &bound);
        if (p.status == 0) {
            tell_more_bad(bad);
            return exit_ok;
        }
        said = p.out;
        if (p.timed_out) {
            tell_more_bad(bad);
            std::fputs(said.c_str(), stderr);
            return exit_trouble;
        }
        if (p.status < 0 || !lost_race(said) || steady::now() >= bound.until)
            break;
        unsigned most = 100U << (attempt < 4 ? attempt : 4); // up to 1.6 s
        sleep_ms(20 + below(j, most));
        if (!fetch_merge(remote, true, bound, j, bad))
            break;
    }
    tell_more_bad(bad);
    std::fputs(said.c_str(), stderr);
    say<word::git_push_refused>(remote);
    return exit_trouble;
}

int fetch_notes(const char *remote, unsigned deadline_seconds)
{
    jitter j = make_jitter();
    bad_lines bad;
    if (!in_work_tree("--git-fetch"))
        return exit_trouble;
    remote_bound bound = bound_of(deadline_seconds);
    bool ok = fetch_merge(remote, false, bound, j, bad);
    tell_more_bad(bad);
    if (ok)
        return exit_ok;
    say<word::git_fetch_failed>(remote);
    return exit_trouble;
}

bool git_base(const char *rev, const std::vector<std::string> &now,
              std::vector<base_figure> &targets, std::string &base)
{
    bad_lines bad;
    // A clone whose notes were never fetched has none: every target would
    // pass as new, whatever it grew.
    if (git({"rev-parse", "-q", "--verify", notes_ref}).status != 0) {
        say<word::git_no_notes>(notes_ref);
        return false;
    }
    program_result mb = git({"merge-base", "HEAD", rev});
    if (mb.status != 0) {
        if (mb.status > 0)
            say<word::git_no_merge_base>(rev);
        return false;
    }
    std::string from = trimmed(mb.out);
    std::vector<commit_note> commits;
    bool read = history_notes(from, false, "51", commits, bad);
    tell_more_bad(bad);
    if (!read)
        return false;
    targets.clear();
    for (const std::string &t : now)
        targets.push_back({t, std::nullopt});
    // The base's own targets: those of the nearest note.
    std::set<std::string> named(now.begin(), now.end());
    for (const commit_note &c : commits) {
        if (c.lines.empty())
            continue;
        for (const note_line &l : c.lines)
            if (named.insert(l.target).second)
                targets.push_back({l.target, std::nullopt});
        break;
    }
    // Named as a reviewer reads it: "a9cec4e, Merge-Basis von origin/main
    // und 1b2c3d4" (the build's own commit), and where a target's figure
    // comes from an older commit, which.
    program_result head = git({"rev-parse", "--verify", "HEAD^{commit}"});
    base =
        head.status == 0
            ? format<word::git_base_of_and>(short_id(from).c_str(), rev,
                                            short_id(trimmed(head.out)).c_str())
            : format<word::git_base_of>(short_id(from).c_str(), rev);
    for (base_figure &t : targets) {
        for (std::size_t i = 0; i < commits.size() && !t.found; ++i) {
            const note_line *l = line_of(commits[i].lines, t.target);
            if (l == nullptr)
                continue;
            t.found = noted{commits[i].id, l->read};
            if (i == 0)
                continue;
            std::string id = short_id(commits[i].id);
            if (i == 1) {
                say<word::git_base_back_one>(t.target.c_str(), id.c_str(), i,
                                             short_id(from).c_str());
                base += format<word::git_base_from_one>(t.target.c_str(),
                                                        id.c_str(), i);
            } else {
                say<word::git_base_back>(t.target.c_str(), id.c_str(), i,
                                         short_id(from).c_str());
                base += format<word::git_base_from>(t.target.c_str(),
                                                    id.c_str(), i);
            }
        }
    }
    say<word::git_base_said>(rev, short_id(from).c_str());
    return true;
}

std::set<std::string> noted_commits()
{
    std::set<std::string> noted;
    for (const auto &n : notes_of(notes_ref))
        noted.insert(n.first);
    return noted;
}

bool git_history(const char *rev, std::string &target,
                 std::vector<noted> &entries)
{
    bad_lines bad;
    std::vector<commit_note> commits;
    bool read = history_notes(rev, true, nullptr, commits, bad);
    tell_more_bad(bad);
    if (!read)
        return false;
    if (target.empty()) {
        std::set<std::string> all;
        for (const commit_note &c : commits)
            for (const note_line &l : c.lines)
                all.insert(l.target);
        // A target's static RAM and regions ("fw.ram_statisch", "fw.RAM")
        // are its own: they do not make the notes name several targets.
        std::set<std::string> names;
        for (const std::string &n : all) {
            std::size_t dot = n.rfind('.');
            if (dot == std::string::npos || all.count(n.substr(0, dot)) == 0)
                names.insert(n);
        }
        if (names.size() > 1) {
            tell_usage(text(word::git_several_targets).data(), nullptr);
            return false;
        }
        if (!names.empty())
            target = *names.begin();
    }
    for (const commit_note &c : commits)
        if (const note_line *l = line_of(c.lines, target))
            entries.push_back({short_id(c.id), l->read});
    return true;
}

bool noted_targets(const char *rev, std::set<std::string> &names)
{
    bad_lines bad;
    std::vector<commit_note> commits;
    bool read = history_notes(rev, true, nullptr, commits, bad);
    tell_more_bad(bad);
    if (!read)
        return false;
    for (const commit_note &c : commits)
        for (const note_line &l : c.lines)
            names.insert(l.target);
    return true;
}

} // namespace murvelin
