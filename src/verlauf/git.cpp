#include "verlauf/git.h"

#include <cerrno>
#include <cinttypes>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <set>

#include "platform/platform.h"
#include "platform/tell.h"
#include "verlauf/options.h"

namespace {

const char notes_ref[] = "refs/notes/murvelin";

struct git_result {
    int status;
    std::string out;
};

// git with these arguments (after its name); input to its standard input.
// Its messages are shown only for the commands that talk to a remote: the
// others fail as expected (no note yet) and are told in our words.
git_result git(std::vector<std::string> args,
               const std::string *input = nullptr)
{
    bool quiet =
        args[0] != "push" && args[0] != "fetch" && args[0] != "ls-remote";
    // No transport that runs commands of the remote's choosing.
    args.insert(args.begin(), {"git", "-c", "protocol.ext.allow=never"});
    std::vector<const char *> argv;
    argv.reserve(args.size() + 1);
    for (const std::string &a : args)
        argv.push_back(a.c_str());
    argv.push_back(nullptr);
    char *out = nullptr;
    std::size_t n = 0;
    int status =
        run_program(argv.data(), input != nullptr ? input->data() : nullptr,
                    input != nullptr ? input->size() : 0, &out, &n, quiet);
    git_result r{status, out != nullptr ? std::string(out, n) : ""};
    std::free(out);
    if (status < 0)
        say("git: %s\n", cause_text(errno));
    return r;
}

// A line of git's output without the line ends around it.
std::string trimmed(const std::string &s)
{
    std::size_t from = s.find_first_not_of("\r\n");
    std::size_t to = s.find_last_not_of("\r\n");
    return from == std::string::npos ? "" : s.substr(from, to - from + 1);
}

bool allowed(char c, bool in_target)
{
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
        (c >= '0' && c <= '9'))
        return true;
    return std::strchr(in_target ? "._/-@+" : "._/-@:+~", c) != nullptr;
}

bool safe(const char *s, bool in_target)
{
    if (*s == '\0' || *s == '-' || std::strstr(s, "..") != nullptr ||
        std::strstr(s, "@{") != nullptr)
        return false;
    for (; *s != '\0'; ++s)
        if (!allowed(*s, in_target))
            return false;
    return true;
}

// A work ref of this run's own, beside the notes: every change is made
// there and then moved onto the notes ref only if nobody moved it meantime.
// Not secret, only apart from other runs': the time, and a stack address,
// which differs between processes.
void seed_once()
{
    int here = 0;
    std::srand(static_cast<unsigned>(std::time(nullptr)) ^
               static_cast<unsigned>(std::clock()) ^
               static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(&here)));
}

std::string work_ref(const char *what)
{
    char text[64];
    std::snprintf(text, sizeof text, "refs/notes/murvelin-%s-%ld-%u", what,
                  static_cast<long>(std::time(nullptr)),
                  static_cast<unsigned>(std::rand()));
    return text;
}

std::string short_id(const std::string &id)
{
    return id.substr(0, 7);
}

// The lines of a text, without their line ends.
std::vector<std::string> lines_of(const std::string &text)
{
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < text.size();) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos)
            end = text.size();
        lines.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    return lines;
}

// A note's line: "target: entry", the entry read.
struct note_line {
    std::string target, entry;
    log_entry read;
};

std::vector<note_line> note_lines(const std::string &note,
                                  const std::string &commit)
{
    std::vector<note_line> lines;
    std::size_t number = 0;
    for (const std::string &line : lines_of(note)) {
        ++number;
        if (line.empty())
            continue;
        std::size_t colon = line.find(": ");
        log_entry e{};
        if (colon == std::string::npos ||
            !safe_target_name(line.substr(0, colon)) ||
            !read_entry(line.c_str() + colon + 2, line.size() - colon - 2, e)) {
            say("Notiz zu %s:%zu: keine Logzeile\n", commit.c_str(), number);
            continue;
        }
        lines.push_back({line.substr(0, colon), line.substr(colon + 2), e});
    }
    return lines;
}

// Where a merge left two lines of one target, the later entry counts; of
// equal dates, the greater line.
bool later(const note_line &b, const note_line &a)
{
    std::int64_t tb = entry_seconds(b.read);
    std::int64_t ta = entry_seconds(a.read);
    return tb > ta || (tb == ta && b.entry > a.entry);
}

// A target's line in a note.
const note_line *line_of(const std::vector<note_line> &lines,
                         const std::string &target)
{
    const note_line *found = nullptr;
    for (const note_line &l : lines)
        if (l.target == target && (found == nullptr || later(l, *found)))
            found = &l;
    return found;
}

bool in_work_tree()
{
    git_result r = git({"rev-parse", "--is-inside-work-tree"});
    if (r.status == 0 && trimmed(r.out) == "true")
        return true;
    say(r.status < 0 ? "--git: git fehlt, nichts eingetragen\n"
                     : "--git: kein Git-Arbeitsverzeichnis, nichts "
                       "eingetragen\n");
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
    git_result r = git({"notes", "--ref=" + ref, "list"});
    for (const std::string &line : lines_of(r.status == 0 ? r.out : "")) {
        std::size_t blank = line.find(' ');
        if (blank != std::string::npos)
            notes[line.substr(blank + 1)] = line.substr(0, blank);
    }
    return notes;
}

// A note that a merge gave two lines of one target keeps the later entry;
// lines that are no entry stay out.
std::string one_line_per_target(const std::string &note,
                                const std::string &commit)
{
    std::vector<note_line> lines = note_lines(note, commit);
    std::string text;
    std::set<std::string> done;
    for (const note_line &l : lines)
        if (done.insert(l.target).second) {
            const note_line *latest = line_of(lines, l.target);
            text.append(l.target).append(": ").append(latest->entry) += '\n';
        }
    return text;
}

// Merges the notes of ref into the local notes, line by line: no line of
// either side lost, and for one target on one commit the later entry.
bool merge_notes(const std::string &ref)
{
    if (git({"rev-parse", "-q", "--verify", notes_ref}).status != 0)
        return git({"update-ref", notes_ref, ref}).status == 0;
    std::map<std::string, std::string> ours = notes_of(notes_ref);
    std::map<std::string, std::string> theirs = notes_of(ref);
    if (git({"notes", "--ref=murvelin", "merge", "-q", "-s", "cat_sort_uniq",
             ref})
            .status != 0)
        return false;
    for (const auto &t : theirs) {
        auto o = ours.find(t.first);
        if (o == ours.end() || o->second == t.second)
            continue;
        git_result merged = git({"notes", "--ref=murvelin", "show", t.first});
        std::string text = one_line_per_target(merged.out, short_id(t.first));
        if (merged.status != 0 ||
            git({"notes", "--ref=murvelin", "add", "-f", "-F", "-", t.first},
                &text)
                    .status != 0)
            return false;
    }
    return true;
}

// The remote's notes, fetched into a work ref and merged; true also where
// the remote has none yet.
bool fetch_merge(const char *remote)
{
    git_result has = git({"ls-remote", "--", remote, notes_ref});
    if (has.status != 0)
        return false;
    if (trimmed(has.out).empty())
        return true;
    std::string theirs = work_ref("fetched");
    bool ok = git({"fetch", "-q", "--no-tags", "--no-write-fetch-head", "--",
                   remote, std::string("+") + notes_ref + ":" + theirs})
                      .status == 0 &&
              merge_notes(theirs);
    delete_ref(theirs);
    return ok;
}

// A commit of the history and the lines of its note.
struct commit_note {
    std::string id; // short
    std::vector<note_line> lines;
};

// The first-parent history from rev with the notes' lines, in one git
// process.
bool history_notes(const char *rev, bool oldest_first, const char *most,
                   std::vector<commit_note> &commits)
{
    std::vector<std::string> args{"log", "--first-parent", "--no-notes",
                                  "--notes=murvelin", "--format=%H%x00%N%x00"};
    if (oldest_first)
        args.push_back("--reverse");
    if (most != nullptr)
        args.push_back(std::string("--max-count=") + most);
    args.push_back(rev);
    args.push_back("--");
    git_result r = git(args);
    if (r.status != 0) {
        if (r.status > 0)
            say("git log %s: kein solcher Commit\n", rev);
        return false;
    }
    for (std::size_t at = 0; at < r.out.size();) {
        std::size_t a = r.out.find('\0', at);
        if (a == std::string::npos)
            break;
        std::size_t b = r.out.find('\0', a + 1);
        if (b == std::string::npos)
            break;
        std::string id = short_id(trimmed(r.out.substr(at, a - at)));
        commits.push_back({id, note_lines(r.out.substr(a + 1, b - a - 1), id)});
        at = b + 1;
    }
    return true;
}

} // namespace

bool safe_git_word(const char *s)
{
    return safe(s, false);
}

bool safe_target_name(const std::string &s)
{
    return safe(s.c_str(), true);
}

int record_in_git(const std::string &target, const std::string &entry)
{
    seed_once();
    if (!in_work_tree())
        return exit_trouble;
    git_result changed = git({"status", "--porcelain", "--untracked-files=no"});
    if (changed.status != 0)
        return exit_trouble;
    if (!changed.out.empty()) {
        say("Warnung: --git: Dateien weichen von HEAD ab, der Stand ist nicht "
            "der des Commits und wird nicht eingetragen\n");
        return exit_ok;
    }
    git_result head = git({"rev-parse", "--verify", "HEAD^{commit}"});
    if (head.status != 0)
        return exit_trouble;
    std::string commit = trimmed(head.out);
    // Read, change and move only if the notes did not move meanwhile.
    for (int attempt = 0; attempt < 20; ++attempt) {
        git_result old = git({"rev-parse", "-q", "--verify", notes_ref});
        std::string was = old.status == 0 ? trimmed(old.out) : "";
        std::string note;
        if (!was.empty()) {
            git_result shown = git({"notes", "--ref=murvelin", "show", commit});
            note = shown.status == 0 ? shown.out : "";
        }
        std::string text;
        for (const note_line &l : note_lines(note, short_id(commit)))
            if (l.target != target)
                text.append(l.target).append(": ").append(l.entry) += '\n';
        text.append(target).append(": ").append(entry) += '\n';
        std::string work = work_ref("record");
        bool made =
            (was.empty() || git({"update-ref", work, was}).status == 0) &&
            git({"notes", "--ref=" + work, "add", "-f", "-F", "-", commit},
                &text)
                    .status == 0;
        git_result now = git({"rev-parse", "--verify", work});
        bool moved =
            made && now.status == 0 &&
            git({"update-ref", notes_ref, trimmed(now.out), was}).status == 0;
        delete_ref(work);
        if (moved)
            return exit_ok;
        if (!made)
            break;
        sleep_ms(static_cast<unsigned>(10 + std::rand() % 50));
    }
    say("--git: der Stand von %s liess sich nicht eintragen\n", target.c_str());
    return exit_trouble;
}

int push_notes(const char *remote)
{
    seed_once();
    if (!in_work_tree())
        return exit_trouble;
    const int attempts = 10;
    for (int attempt = 1; attempt <= attempts; ++attempt) {
        if (git({"push", "-q", "--porcelain", "--", remote,
                 std::string(notes_ref) + ":" + notes_ref})
                .status == 0)
            return exit_ok;
        // Others pushed first: theirs merged into ours, and again.
        if (!fetch_merge(remote))
            break;
        sleep_ms(static_cast<unsigned>(50 + std::rand() % (100 * attempt)));
    }
    say("--git-push: %s nimmt die Notizen nicht an\n", remote);
    return exit_trouble;
}

int fetch_notes(const char *remote)
{
    seed_once();
    if (!in_work_tree())
        return exit_trouble;
    if (fetch_merge(remote))
        return exit_ok;
    say("--git-fetch: die Notizen von %s liessen sich nicht holen\n", remote);
    return exit_trouble;
}

bool git_base(const char *rev, const std::vector<std::string> &now,
              std::vector<base_figure> &targets, std::string &base)
{
    git_result mb = git({"merge-base", "HEAD", rev});
    if (mb.status != 0) {
        if (mb.status > 0)
            say("git:%s: keine gemeinsame Basis mit HEAD\n", rev);
        return false;
    }
    std::string from = short_id(trimmed(mb.out));
    std::vector<commit_note> commits;
    if (!history_notes(from.c_str(), false, "51", commits))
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
    std::set<std::string> used;
    for (base_figure &t : targets) {
        for (std::size_t i = 0; i < commits.size() && !t.found; ++i) {
            const note_line *l = line_of(commits[i].lines, t.target);
            if (l == nullptr)
                continue;
            t.found = noted{commits[i].id, l->read};
            if (i > 0)
                say("Basis fuer %s: %s, %zu Commits vor der Merge-Basis %s\n",
                    t.target.c_str(), commits[i].id.c_str(), i, from.c_str());
            used.insert(commits[i].id);
        }
    }
    base = std::string("git:") + rev + ", Merge-Basis " + from;
    say("Basis git:%s: Merge-Basis %s\n", rev, from.c_str());
    for (const std::string &u : used)
        if (u != from)
            base += ", " + u;
    return true;
}

bool git_history(const char *rev, std::string &target,
                 std::vector<noted> &entries)
{
    std::vector<commit_note> commits;
    if (!history_notes(rev, true, nullptr, commits))
        return false;
    if (target.empty()) {
        std::set<std::string> names;
        for (const commit_note &c : commits)
            for (const note_line &l : c.lines)
                names.insert(l.target);
        if (names.size() > 1) {
            tell_usage("die Notizen nennen mehrere Ziele, --ziel waehlt eines",
                       nullptr);
            return false;
        }
        if (!names.empty())
            target = *names.begin();
    }
    for (const commit_note &c : commits)
        if (const note_line *l = line_of(c.lines, target))
            entries.push_back({c.id, l->read});
    return true;
}
