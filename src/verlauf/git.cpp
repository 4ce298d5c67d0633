#include "verlauf/git.h"

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <set>

#include "log/calendar.h"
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

std::string trimmed(std::string s)
{
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r'))
        s.pop_back();
    return s;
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

// The note's lines: "target: entry".
struct note_line {
    std::string target, entry;
};

std::vector<note_line> note_lines(const std::string &note,
                                  const std::string &commit)
{
    std::vector<note_line> lines;
    std::size_t number = 0;
    for (std::size_t at = 0; at < note.size();) {
        std::size_t end = note.find('\n', at);
        if (end == std::string::npos)
            end = note.size();
        std::string line = note.substr(at, end - at);
        at = end + 1;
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
        lines.push_back({line.substr(0, colon), line.substr(colon + 2)});
    }
    return lines;
}

std::uint64_t seconds_of(const log_entry &e)
{
    return static_cast<std::uint64_t>(seconds_from_civil(
        {e.year, e.month, e.day, e.hour, e.minute, e.second}));
}

// A target's entry in a note: where merges left it twice, the later one.
std::optional<log_entry> entry_of(const std::vector<note_line> &lines,
                                  const std::string &target)
{
    std::optional<log_entry> found;
    for (const note_line &l : lines) {
        log_entry e{};
        if (l.target != target ||
            !read_entry(l.entry.c_str(), l.entry.size(), e))
            continue;
        if (!found || seconds_of(e) >= seconds_of(*found))
            found = e;
    }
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
    git_result r = git({"notes", "--ref=" + ref.substr(11), "list"});
    for (std::size_t at = 0; r.status == 0 && at < r.out.size();) {
        std::size_t end = r.out.find('\n', at);
        if (end == std::string::npos)
            end = r.out.size();
        std::string line = r.out.substr(at, end - at);
        at = end + 1;
        std::size_t blank = line.find(' ');
        if (blank != std::string::npos)
            notes[line.substr(blank + 1)] = line.substr(0, blank);
    }
    return notes;
}

// A note that a merge gave two lines of one target keeps the later entry
// (of equal dates, the greater line); lines that are no entry stay out.
std::string one_line_per_target(const std::string &note,
                                const std::string &commit)
{
    std::map<std::string, std::string> latest;
    std::vector<std::string> order;
    for (const note_line &l : note_lines(note, commit)) {
        auto at = latest.find(l.target);
        if (at == latest.end()) {
            latest[l.target] = l.entry;
            order.push_back(l.target);
            continue;
        }
        log_entry a{};
        log_entry b{};
        read_entry(at->second.c_str(), at->second.size(), a);
        read_entry(l.entry.c_str(), l.entry.size(), b);
        if (seconds_of(b) > seconds_of(a) ||
            (seconds_of(b) == seconds_of(a) && l.entry > at->second))
            at->second = l.entry;
    }
    std::string text;
    for (const std::string &t : order)
        text += t + ": " + latest[t] + "\n";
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

// The first-parent history from rev, as commit id and note text pairs, in
// one git process.
bool history_notes(const char *rev, bool oldest_first, const char *most,
                   std::vector<std::pair<std::string, std::string>> &commits)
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
        std::string id = r.out.substr(at, a - at);
        while (!id.empty() && (id.front() == '\n' || id.front() == '\r'))
            id.erase(0, 1);
        commits.emplace_back(id, r.out.substr(a + 1, b - a - 1));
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

std::string entry_text(const log_entry &e)
{
    static const char *const weekdays[] = {"Thu", "Fri", "Sat", "Sun",
                                           "Mon", "Tue", "Wed"};
    static const char *const months[] = {"Jan", "Feb", "Mar", "Apr",
                                         "May", "Jun", "Jul", "Aug",
                                         "Sep", "Oct", "Nov", "Dec"};
    std::int64_t days = days_from_civil(e.year, e.month, e.day);
    std::int64_t wd = ((days % 7) + 7) % 7; // 1970-01-01 was a Thursday
    char text[80];
    std::snprintf(text, sizeof text,
                  "%" PRIu64 ", Byte, %s %s %2d %02d:%02d:%02d %04d", e.bytes,
                  weekdays[wd], months[e.month - 1], e.day, e.hour, e.minute,
                  e.second, e.year);
    return text;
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
            git({"notes", "--ref=" + work.substr(11), "add", "-f", "-F", "-",
                 commit},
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
    std::string from = trimmed(mb.out);
    std::vector<std::pair<std::string, std::string>> commits;
    if (!history_notes(from.c_str(), false, "51", commits))
        return false;
    targets.clear();
    for (const std::string &t : now)
        targets.push_back({t, std::nullopt});
    // The base's own targets: those of the nearest note.
    std::vector<std::vector<note_line>> notes;
    notes.reserve(commits.size());
    for (const auto &c : commits)
        notes.push_back(note_lines(c.second, short_id(c.first)));
    std::set<std::string> named(now.begin(), now.end());
    for (const std::vector<note_line> &lines : notes) {
        if (lines.empty())
            continue;
        for (const note_line &l : lines)
            if (named.insert(l.target).second)
                targets.push_back({l.target, std::nullopt});
        break;
    }
    std::set<std::string> used;
    for (base_figure &t : targets) {
        for (std::size_t i = 0; i < commits.size() && !t.found; ++i) {
            if (std::optional<log_entry> e = entry_of(notes[i], t.target)) {
                t.found = noted{short_id(commits[i].first), *e};
                if (i > 0)
                    say("Basis fuer %s: %s, %zu Commits vor der Merge-Basis "
                        "%s\n",
                        t.target.c_str(), short_id(commits[i].first).c_str(), i,
                        short_id(from).c_str());
                used.insert(short_id(commits[i].first));
            }
        }
    }
    base = std::string("git:") + rev + ", Merge-Basis " + short_id(from);
    say("Basis git:%s: Merge-Basis %s\n", rev, short_id(from).c_str());
    for (const std::string &u : used)
        if (u != short_id(from))
            base += ", " + u;
    return true;
}

bool git_history(const char *rev, std::string &target,
                 std::vector<noted> &entries)
{
    std::vector<std::pair<std::string, std::string>> commits;
    if (!history_notes(rev, true, nullptr, commits))
        return false;
    std::vector<std::vector<note_line>> notes;
    notes.reserve(commits.size());
    for (const auto &c : commits)
        notes.push_back(c.second.empty()
                            ? std::vector<note_line>{}
                            : note_lines(c.second, short_id(c.first)));
    if (target.empty()) {
        std::set<std::string> names;
        for (const std::vector<note_line> &lines : notes)
            for (const note_line &l : lines)
                names.insert(l.target);
        if (names.size() > 1) {
            tell_usage("die Notizen nennen mehrere Ziele, --ziel waehlt eines",
                       nullptr);
            return false;
        }
        if (!names.empty())
            target = *names.begin();
    }
    for (std::size_t i = 0; i < commits.size(); ++i)
        if (std::optional<log_entry> e = entry_of(notes[i], target))
            entries.push_back({short_id(commits[i].first), *e});
    return true;
}
