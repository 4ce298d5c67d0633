// --ziele DATEI --nachtragen N --bau BEFEHL [--parallel J] [--frist S]
// [--git-fetch REMOTE] [--git-push REMOTE]: a history from the past. Each
// of the last N first-parent commits of HEAD without a note is checked out
// in a worktree of its own, built by BEFEHL, counted as the gate counts
// (the target file as that commit has it) and noted on its commit, dated
// by its committer date. The user's work tree is never looked at.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/platform.h"
#include "platform/program.h"
#include "verlauf/cli/modes.h"
#include "verlauf/git/git.h"
#include "verlauf/git/git_call.h"
#include "verlauf/git/worktrees.h"
#include "verlauf/modes/target_gate_mode.h"
#include "verlauf/tell/message.h"

namespace murvelin {

namespace fs = std::filesystem;

namespace {

// The signal that asked the run to stop (SIGINT, SIGTERM), 0 while none
// did: the builds are ended, the worktrees removed, then the signal is
// taken as it came. A handler can reach nothing but a variable like this.
std::atomic<int> stop_signal{0};

extern "C" void ask_stop(int sig)
{
    stop_signal.store(sig);
}

// What a run knows once its command line is checked.
struct backfill {
    const options &o;
    repository repo;
    std::string file_in_tree; // DATEI's path inside the work tree
    std::string file_given;   // DATEI as named, for commits without it
};

// A figure a commit's build could not give: a file its target names was
// not made, while others were (a commit from before the map flag).
struct left_out {
    std::string target;
    std::string file; // as inside the worktree
    std::string what; // the figures that need it
};

// A commit's build as it ended.
struct built {
    bool done = false;      // the slot is final
    bool noted = false;     // counted: entries to note
    bool cancelled = false; // ended by a signal
    std::string why;        // why nothing is noted
    std::string output;     // the build's output file, kept where it failed
    std::vector<noted_entry> entries;
    std::vector<listing_block> listings; // the symbols, as the gate notes
    std::vector<left_out> missing;       // noted without these figures
    double seconds = 0;
};

bool check_options(const options &o)
{
    if (o.targets_file == nullptr) {
        tell_usage(text(word::mode_bf_needs_file).data(), nullptr);
        return false;
    }
    if (o.build_command == nullptr) {
        tell_usage(text(word::mode_bf_needs_build).data(), nullptr);
        return false;
    }
    if (!o.operands.empty()) {
        tell_usage(text(word::mode_bf_no_log).data(), o.operands[0]);
        return false;
    }
    return true;
}

// DATEI's place in the work tree, where each commit's worktree has its
// copy; false (told) where DATEI is outside the work tree.
bool place_in_tree(const char *file, const repository &repo, std::string &rel)
{
    std::error_code ec;
    fs::path f = fs::weakly_canonical(fs::absolute(fs::u8path(file), ec), ec);
    fs::path top = fs::weakly_canonical(fs::u8path(repo.top), ec);
    fs::path r = f.lexically_relative(top);
    if (ec || r.empty() || *r.begin() == "..") {
        say<word::mode_bf_outside>(file, repo.top.c_str());
        return false;
    }
    rel = r.generic_u8string();
    return true;
}

bool below(const fs::path &path, const fs::path &folder)
{
    std::string p = path.generic_u8string();
    std::string f = folder.generic_u8string();
    return p.size() > f.size() && p.compare(0, f.size(), f) == 0 &&
           p[f.size()] == '/';
}

// Whether path lies in tree as written and where it leads, its links
// followed: a link to a folder outside leads out of the tree, whatever
// the path says.
bool inside_tree(const std::string &path, const std::string &tree)
{
    fs::path p = fs::u8path(path);
    fs::path t = fs::u8path(tree);
    if (!below(p.lexically_normal(), t.lexically_normal()))
        return false;
    std::error_code ec;
    fs::path pc = fs::weakly_canonical(p, ec);
    if (ec)
        return false;
    fs::path tc = fs::weakly_canonical(t, ec);
    return !ec && below(pc, tc);
}

bool made(const std::string &path)
{
    return !path.empty() && kind_of(path.c_str()) == file_kind::regular;
}

// A target's files the build did not make, where it made others: the
// target counted from those it made (the ELF's flash and static RAM, the
// HEX file's count), and what needs a missing one named in missing. false
// (why) where it made none of them.
bool count_what_was_made(target_spec &t, const std::string &tree,
                         std::vector<left_out> &missing, std::string &why)
{
    auto in_tree = [&tree](const std::string &path) {
        return path.substr(tree.size() + 1);
    };
    if (!made(t.hex) && !made(t.elf)) {
        why = format<word::mode_bf_built_without>(
            in_tree(t.hex.empty() ? t.elf : t.hex).c_str());
        return false;
    }
    if (!t.hex.empty() && !made(t.hex)) {
        missing.push_back(
            {t.name, in_tree(t.hex), std::string(text(word::mode_bf_no_hex))});
        t.hex.clear();
    }
    if (!t.elf.empty() && !made(t.elf)) {
        missing.push_back({t.name, in_tree(t.elf),
                           std::string(text(t.linker_map.empty()
                                                ? word::mode_bf_no_elf
                                                : word::mode_bf_no_elf_map))});
        t.elf.clear();
        t.linker_map.clear();
    }
    if (!t.linker_map.empty() && !made(t.linker_map)) {
        missing.push_back({t.name, in_tree(t.linker_map),
                           std::string(text(word::mode_bf_no_map))});
        t.linker_map.clear();
    }
    return true;
}

// The commit's targets: from its own copy of the target file where the
// build left one, else from DATEI with its paths in the worktree. Every
// file must lie in the worktree: the user's own build is not the commit's.
bool commit_targets(const backfill &b, const std::string &tree,
                    std::vector<target_spec> &targets,
                    std::vector<left_out> &missing, std::string &why)
{
    std::string own = tree + "/" + b.file_in_tree;
    std::string folder = fs::u8path(own).parent_path().u8string();
    targets_request r = targets_of(b.o);
    r.region_logs = false;
    r.regions_current = false;
    r.speaks = false; // read in a worker: the run's language is set
    bool has_own = kind_of(own.c_str()) == file_kind::regular;
    r.file = has_own ? own.c_str() : b.file_given.c_str();
    r.folder = has_own ? nullptr : folder.c_str();
    if (!load_targets(r, targets)) {
        why = text(word::mode_bf_unreadable_file);
        return false;
    }
    for (const target_spec &t : targets)
        for (const std::string *path : {&t.hex, &t.elf, &t.linker_map})
            if (!path->empty() && !inside_tree(*path, tree)) {
                why = format<word::mode_bf_outside_tree>(t.name.c_str(),
                                                         path->c_str());
                return false;
            }
    for (target_spec &t : targets)
        if (!count_what_was_made(t, tree, missing, why))
            return false;
    return true;
}

// The build's last lines, from its output file.
std::string last_lines(const std::string &file, std::size_t most)
{
    std::FILE *fp = open_file(file.c_str(), "rb");
    if (fp == nullptr)
        return {};
    std::int64_t size = regular_size(fp);
    std::int64_t from = size > 4096 ? size - 4096 : 0;
    std::string tail(size > 0 ? static_cast<std::size_t>(size - from) : 0,
                     '\0');
    int err = 0;
    bool read = size >= 0 && read_all_at(fp, &tail[0], tail.size(),
                                         static_cast<std::uint64_t>(from), err);
    std::fclose(fp);
    if (!read)
        return {};
    std::vector<std::string> lines = lines_of(tail);
    if (from > 0 && !lines.empty()) // begun within a line
        lines.erase(lines.begin());
    while (!lines.empty() &&
           lines.back().find_first_not_of('\r') == std::string::npos)
        lines.pop_back();
    std::string last;
    std::size_t first = lines.size() > most ? lines.size() - most : 0;
    for (std::size_t i = first; i < lines.size(); ++i)
        last += lines[i] + "\n";
    return last;
}

std::string status_text(const shell_result &r, unsigned deadline)
{
    if (r.status < 0)
        return format<word::mode_bf_not_started>(cause_text(r.error));
    if (r.timed_out)
        return format<word::mode_bf_deadline>(deadline);
    return format<word::mode_bf_build_failed>(r.status);
}

// One commit built and counted in worktree tree; its logs in logs, a
// folder of this run's own, whatever the target file names.
built build_commit(const backfill &b, const std::string &tree,
                   const std::string &logs, const past_commit &c)
{
    built out;
    auto started = steady::now();
    out.output = b.repo.place + "/bau-" + short_id(c.id) + ".txt";
    if (!check_out(tree, c.id)) {
        out.why = text(word::mode_bf_no_checkout);
    } else {
        shell_call call;
        call.command = b.o.build_command;
        call.folder = tree;
        call.unset = {"GIT_DIR", "GIT_WORK_TREE", "GIT_INDEX_FILE"};
        call.set = {{"MURVELIN_COMMIT", c.id}};
        call.output = out.output;
        call.deadline_ms = b.o.deadline * 1000U; // 120 s unless --frist
        call.cancel = &stop_signal;
        shell_result r = run_shell(call);
        std::vector<target_spec> targets;
        std::vector<checked> rows;
        std::error_code ec;
        if (r.cancelled) {
            out.cancelled = true;
        } else if (r.status != 0) {
            out.why = status_text(r, b.o.deadline);
        } else if (commit_targets(b, tree, targets, out.missing, out.why)) {
            fs::remove_all(fs::u8path(logs), ec);
            fs::create_directories(fs::u8path(logs), ec);
            for (std::size_t i = 0; i < targets.size(); ++i)
                targets[i].log =
                    logs + "/ziel-" + std::to_string(i) + ".groesse.log";
            bool listed = gate_targets(targets, c.date, rows);
            bool all = listed && std::all_of(rows.begin(), rows.end(),
                                             [](const checked &row) {
                                                 return row.recorded;
                                             });
            if (all) {
                out.entries = entries_of(rows, c.date);
                out.listings = listings_of(targets);
            } else
                out.why = text(word::mode_bf_no_count);
            out.noted = all;
        }
    }
    if (out.noted || out.cancelled)
        remove_file(out.output.c_str());
    out.seconds =
        std::chrono::duration<double>(steady::now() - started).count();
    out.done = true;
    return out;
}

std::string minutes(double seconds)
{
    auto s = static_cast<unsigned long>(std::lround(seconds));
    char text[32];
    std::snprintf(text, sizeof text, "%lu:%02lu", s / 60, s % 60);
    return text;
}

// Progress: on a terminal one line drawn again in place, else a line for
// each commit as it is noted.
struct progress {
    bool terminal;
    std::size_t drawn = 0; // characters of the line on the terminal
};

void draw(progress &p, const std::string &line)
{
    std::string text = "\r" + line;
    if (line.size() < p.drawn)
        text.append(p.drawn - line.size(), ' ');
    p.drawn = line.size();
    std::fputs(text.c_str(), stdout);
    std::fflush(stdout);
}

void put_line(progress &p, const std::string &line)
{
    if (p.terminal && p.drawn != 0)
        draw(p, "");
    if (p.terminal)
        std::fputs("\r", stdout);
    p.drawn = 0;
    std::fputs((line + "\n").c_str(), stdout);
    std::fflush(stdout);
}

// The builds: workers take commits in order as they free up; the notes
// are written here, in commit order, each as soon as the commits before
// it are done.
struct shared_state {
    std::mutex m;
    std::condition_variable changed;
    std::vector<built> slots;
    std::size_t next = 0;
};

void work(const backfill &b, const std::vector<past_commit> &todo,
          const std::string &tree, const std::string &logs, shared_state &s)
{
    for (;;) {
        std::size_t i;
        {
            std::lock_guard<std::mutex> lock(s.m);
            if (s.next >= todo.size() || stop_signal.load() != 0)
                return;
            i = s.next++;
        }
        built one = build_commit(b, tree, logs, todo[i]);
        {
            std::lock_guard<std::mutex> lock(s.m);
            s.slots[i] = std::move(one);
        }
        s.changed.notify_all();
    }
}

struct tally {
    std::size_t noted = 0;
    std::vector<std::string> failed; // short ids
    bool trouble = false;            // a note not written
    // The figures left out, each with the commits (short ids) noted
    // without them, in the order first met.
    std::vector<std::pair<left_out, std::vector<std::string>>> partial;
};

void count_left_out(tally &t, const std::vector<left_out> &missing,
                    const std::string &commit)
{
    for (const left_out &m : missing) {
        auto same = [&m](const auto &p) {
            return p.first.target == m.target && p.first.file == m.file;
        };
        auto at = std::find_if(t.partial.begin(), t.partial.end(), same);
        if (at == t.partial.end())
            at = t.partial.insert(t.partial.end(), {m, {}});
        at->second.push_back(commit);
    }
}

// Once a run: which figures the notes lack, and why.
void tell_left_out(const tally &t)
{
    for (const auto &p : t.partial) {
        const std::vector<std::string> &c = p.second;
        if (c.size() == 1)
            say<word::mode_bf_left_out_one>(p.first.file.c_str(), c[0].c_str(),
                                            p.first.target.c_str(),
                                            p.first.what.c_str());
        else
            say<word::mode_bf_left_out>(
                c.size(), p.first.file.c_str(), c.front().c_str(),
                c.back().c_str(), p.first.target.c_str(), p.first.what.c_str());
    }
}

// Waits for commit i's build, awaited since then, the progress line drawn
// each second meanwhile. false where the run stopped first.
bool wait_result(std::size_t i, const std::vector<past_commit> &todo,
                 shared_state &s, progress &p, steady::time_point start,
                 steady::time_point since, built &out)
{
    std::unique_lock<std::mutex> lock(s.m);
    auto next = since + std::chrono::seconds(1);
    while (!s.slots[i].done && stop_signal.load() == 0) {
        s.changed.wait_until(lock, next);
        if (steady::now() < next)
            continue; // another build ended, or none yet
        next += std::chrono::seconds(1);
        if (!p.terminal || s.slots[i].done)
            continue;
        double spent =
            std::chrono::duration<double>(steady::now() - start).count();
        std::string line = "[" + std::to_string(i + 1) + "/" +
                           std::to_string(todo.size()) + "] " +
                           short_id(todo[i].id) + " ... " + minutes(spent);
        if (i > 0) {
            double each = spent / static_cast<double>(i);
            line += format<word::mode_bf_time_left>(
                minutes(each * static_cast<double>(todo.size() - i)).c_str());
        }
        draw(p, line);
    }
    if (!s.slots[i].done || s.slots[i].cancelled)
        return false;
    out = std::move(s.slots[i]);
    return true;
}

// Whether commit i's build ends by until (or the run is stopped first).
bool ready_by(std::size_t i, shared_state &s, steady::time_point until)
{
    std::unique_lock<std::mutex> lock(s.m);
    while (!s.slots[i].done && stop_signal.load() == 0 &&
           s.changed.wait_until(lock, until) != std::cv_status::timeout) {
    }
    return s.slots[i].done;
}

// Builds ended, in commit order, whose notes are not yet written.
using pending = std::vector<std::pair<std::size_t, built>>;

// The notes of builds that end in quick succession go in one update of
// git's: the batch is written once the next build has not ended this long
// after the batch's first, or it holds the most commits. A build that
// takes longer has its note written this long after it ended.
constexpr auto batch_wait = std::chrono::milliseconds(300);
constexpr std::size_t batch_most = 200;

// The notes of the commits built in one update of git's, then the line of
// each commit, noted or failed, in commit order.
void note_pending(pending &batch, const std::vector<past_commit> &todo,
                  const std::string &committer, progress &p, tally &t)
{
    std::vector<commit_entries> notes;
    for (auto &b : batch)
        if (b.second.noted)
            notes.push_back({todo[b.first].id, std::move(b.second.entries),
                             std::move(b.second.listings)});
    bool written = note_commits(notes, committer);
    if (!written)
        t.trouble = true;
    std::size_t n = 0;
    for (auto &b : batch) {
        std::size_t i = b.first;
        const built &one = b.second;
        std::string head = "[" + std::to_string(i + 1) + "/" +
                           std::to_string(todo.size()) + "] " +
                           short_id(todo[i].id) + " ";
        if (!one.noted) {
            put_line(p, head + std::string(text(word::mode_bf_failed)));
            say<word::mode_bf_not_noted>(short_id(todo[i].id).c_str(),
                                         one.why.c_str());
            std::string tail = last_lines(one.output, 10);
            if (!tail.empty()) {
                std::string shown;
                for (const std::string &line : lines_of(tail))
                    shown += "    " + line + "\n";
                shown += format<word::mode_bf_whole_output>(one.output.c_str());
                std::fputs(shown.c_str(), stderr);
            }
            t.failed.push_back(short_id(todo[i].id));
            continue;
        }
        const std::vector<noted_entry> &entries = notes[n++].entries;
        if (!written)
            continue;
        ++t.noted;
        count_left_out(t, one.missing, short_id(todo[i].id));
        std::string figures;
        for (const noted_entry &e : entries) {
            std::string bytes = e.second.substr(0, e.second.find(','));
            figures += (figures.empty() ? "" : ", ") + e.first + " " + bytes;
        }
        if (p.terminal)
            draw(p, head + figures);
        else
            put_line(
                p,
                head.append(minutes(one.seconds)).append(": ").append(figures));
    }
    batch.clear();
}

// The output of a failed build is kept until its commit is built again, or
// has its note from elsewhere (CI, a fetch): then it is of no use.
void forget_outputs_of(const repository &repo,
                       const std::set<std::string> &noted)
{
    std::set<std::string> names;
    for (const std::string &id : noted)
        names.insert("bau-" + short_id(id) + ".txt");
    std::vector<fs::path> old;
    std::error_code ec;
    for (fs::directory_iterator i(fs::u8path(repo.place), ec), end;
         !ec && i != end; i.increment(ec))
        if (names.count(i->path().filename().u8string()) != 0)
            old.push_back(i->path());
    for (const fs::path &f : old)
        fs::remove(f, ec);
}

void end_run(progress &p)
{
    if (p.terminal && p.drawn != 0) {
        std::fputs("\n", stdout);
        p.drawn = 0;
    }
}

// The worktrees and the builds' logs removed, and the backfill's folder
// where nothing else is left in it.
void clean_up(const repository &repo, const std::vector<std::string> &trees)
{
    for (const std::string &tree : trees)
        if (!tree.empty())
            remove_worktree(tree);
    // Kept: the output of each failed build, named above.
    std::error_code ec;
    for (std::size_t k = 0; k < trees.size(); ++k)
        fs::remove_all(
            fs::u8path(repo.place + "/logs-" + std::to_string(k + 1)), ec);
    fs::remove(fs::u8path(repo.place), ec); // where it is empty
}

// The commits of todo built and noted (noted: those with a note already),
// their progress in p: the status to end with where the run ends here,
// none where it goes on to the push.
std::optional<int> build_and_note(const backfill &b,
                                  const std::vector<past_commit> &todo,
                                  const std::set<std::string> &noted,
                                  progress &p)
{
    // Asked before anything is built: without it no note is written.
    std::optional<std::string> committer = notes_committer();
    if (!committer) {
        say<word::mode_bf_no_committer>();
        return exit_trouble;
    }
    remove_stale_worktrees(b.repo);
    forget_outputs_of(b.repo, noted);
    std::signal(SIGINT, ask_stop);
    std::signal(SIGTERM, ask_stop);
    std::size_t j = std::min<std::size_t>(b.o.parallel, todo.size());
    std::vector<std::string> trees(j);
    tally t;
    bool made = true;
    for (std::size_t k = 0; k < j && made; ++k)
        made = add_worktree(b.repo, static_cast<unsigned>(k + 1), trees[k]);
    shared_state s;
    s.slots.resize(todo.size());
    std::vector<std::thread> workers;
    auto start = steady::now();
    for (std::size_t k = 0; k < j && made; ++k)
        workers.emplace_back(work, std::cref(b), std::cref(todo), trees[k],
                             b.repo.place + "/logs-" + std::to_string(k + 1),
                             std::ref(s));
    pending batch;
    steady::time_point first;
    for (std::size_t i = 0; i < todo.size() && made; ++i) {
        auto since = steady::now();
        if (!batch.empty() &&
            (batch.size() >= batch_most || !ready_by(i, s, first + batch_wait)))
            note_pending(batch, todo, *committer, p, t);
        built one;
        if (!wait_result(i, todo, s, p, start, since, one))
            break;
        if (batch.empty())
            first = steady::now();
        batch.emplace_back(i, std::move(one));
    }
    // Built before a stop: noted too, in whole.
    if (!batch.empty())
        note_pending(batch, todo, *committer, p, t);
    for (std::thread &w : workers)
        w.join();
    end_run(p);
    tell_left_out(t);
    clean_up(b.repo, trees);
    // The push after the builds ends at Ctrl-C as any git would.
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
    if (int sig = stop_signal.load()) {
        say<word::mode_bf_stopped>(t.noted);
        std::raise(sig);
        return exit_trouble;
    }
    if (!made || t.trouble)
        return exit_trouble;
    std::string summary = format<word::mode_bf_summary>(t.noted, todo.size());
    if (!t.failed.empty()) {
        summary += text(word::mode_bf_failed_list);
        for (const std::string &f : t.failed)
            summary += " " + f;
    }
    put_line(p, summary);
    if (!t.failed.empty()) {
        if (b.o.git_push != nullptr)
            push_notes(b.o.git_push, b.o.deadline);
        return exit_over;
    }
    return std::nullopt;
}

} // namespace

int run_backfill(const options &o, const run_env &)
{
    backfill b{o, {}, {}, o.targets_file != nullptr ? o.targets_file : ""};
    if (!check_options(o) || !find_repository(b.repo) ||
        !place_in_tree(o.targets_file, b.repo, b.file_in_tree))
        return exit_trouble;
    std::vector<target_spec> now;
    targets_request r = targets_of(o);
    r.region_logs = false;
    r.regions_current = false;
    if (!load_targets(r, now))
        return exit_trouble;
    file_lock lock;
    if (!take_place(b.repo, lock))
        return exit_trouble;
    ignore_broken_pipe();
    ignore_file_size_signal();
    if (o.git_fetch != nullptr &&
        fetch_notes(o.git_fetch, o.deadline) != exit_ok)
        return exit_trouble;
    std::vector<past_commit> commits;
    if (!last_commits(o.backfill, commits))
        return exit_trouble;
    std::set<std::string> noted = noted_commits();
    std::vector<past_commit> todo;
    for (const past_commit &c : commits)
        if (noted.count(c.id) == 0)
            todo.push_back(c);
    progress p{stdout_is_terminal()};
    if (todo.empty()) {
        put_line(p, format<word::mode_bf_nothing>(commits.size()));
    } else if (std::optional<int> status = build_and_note(b, todo, noted, p)) {
        return *status;
    }
    if (o.git_push != nullptr && push_notes(o.git_push, o.deadline) != exit_ok)
        return exit_trouble;
    return exit_ok;
}

} // namespace murvelin
