/*
 * Compares the last size of each target with that of a base and reports the verdicts. this_build
 * first makes one target per log, in the order of the logs, and fills its present size. The base
 * size then comes either from git notes or from log files, and targets found only in the base are
 * appended behind the others. Both ways end in report_targets, which judges, sums up, writes and
 * derives the exit status. A missing size on one side marks a new or removed target, so it is not
 * an error.
 */
#include "verlauf/compare_logs.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <set>

#include "verlauf/git.h"

#include "log/log_reader.h"
#include "platform/platform.h"

namespace fs = std::filesystem;

// Judges the targets and writes the report in the form asked for.
int report_targets(const options &o, std::vector<target> &targets,
                   const std::string &base);

namespace {

// The total of the last entry of the log name, if it has one; false (told)
// when the log cannot be read.
bool last_total(const std::string &name, std::optional<std::uint64_t> &total)
{
    std::FILE *fp = open_file(name.c_str(), "rb");
    // errno is passed on right after the failed open, before another call can change it.
    int err = fp == nullptr ? open_error(name.c_str(), errno) : 0;
    // On POSIX systems a directory can be opened for reading and fails only at the first read, so
    // it is recognised here and told as such.
    if (fp != nullptr && is_directory_fd(fileno(fp)))
        err = EISDIR;
    log_entry e{};
    read_outcome got = read_outcome::error;
    if (err == 0)
        got = last_entry(fp, e, err);
    if (fp != nullptr)
        std::fclose(fp);
    if (got == read_outcome::error) {
        say("%s: %s\n", name.c_str(), cause_text(err));
        return false;
    }
    // A readable log without an entry also returns true and leaves total untouched: no size is
    // known, but nothing failed.
    if (got == read_outcome::entry)
        total = e.bytes;
    return true;
}

// Uses the overload that does not throw; a path that cannot be queried counts as absent.
bool exists(const std::string &name)
{
    std::error_code ec;
    return fs::exists(fs::u8path(name), ec);
}

// Both separators count: "build\app.log" and "build/app.log" give "app.log", and a name without
// either is returned whole.
std::string file_name(const std::string &path)
{
    std::size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The base's logs that no log of this build matches: removed targets.
bool removed_targets(const options &o, std::vector<target> &targets)
{
    std::set<std::string> now;
    for (const target &t : targets)
        now.insert(t.name);
    std::error_code ec;
    std::vector<std::string> found;
    // Opening and advancing report through ec instead of throwing. An error ends the loop, and the
    // check after it tells a broken listing from a finished one.
    for (fs::directory_iterator it(fs::u8path(o.compare), ec), end;
         !ec && it != end; it.increment(ec)) {
        std::string name = it->path().filename().u8string();
        std::string t = target_name(name);
        bool log =
            name.size() > 4 && name.compare(name.size() - 4, 4, ".log") == 0;
        if (log && now.count(t) == 0 && it->is_regular_file(ec))
            found.push_back(name);
    }
    if (ec) {
        say("%s: %s\n", o.compare, ec.message().c_str());
        return false;
    }
    // Directory order is unspecified; sorting gives the report the same order on each run.
    std::sort(found.begin(), found.end());
    for (const std::string &name : found) {
        target t;
        t.name = target_name(name);
        if (!last_total((fs::u8path(o.compare) / fs::u8path(name)).u8string(),
                        t.before))
            return false;
        // A base log without entries has no size to have lost, so it is left out. The pushed
        // target has a before but no after.
        if (t.before)
            targets.push_back(t);
    }
    return true;
}

} // namespace

namespace {

// --vergleich git:REV: the base's figures from the notes.
int compare_with_git(const options &o, std::vector<target> &targets)
{
    std::vector<std::string> names;
    names.reserve(targets.size());
    for (const target &t : targets)
        names.push_back(t.name);
    std::vector<base_figure> base;
    std::string named;
    // Skips "git:", so "git:main" asks for "main". named receives the description of the base that
    // heads the report.
    if (!git_base(o.compare + 4, names, base, named))
        return exit_trouble;
    // This build's targets first, then those only the base has.
    for (std::size_t i = 0; i < base.size(); ++i) {
        // git_base lists the names it was given first, in their order, so index i means the same
        // target in both lists. Past them come those of the base: with two targets and three
        // figures, i = 2 equals the size and one target is added.
        if (i == targets.size()) {
            targets.emplace_back();
            targets.back().name = base[i].target;
        }
        if (base[i].found)
            targets[i].before = base[i].found->entry.bytes;
    }
    // A target without a size on either side leaves nothing to judge.
    targets.erase(
        std::remove_if(targets.begin(), targets.end(),
                       [](const target &t) { return !t.before && !t.after; }),
        targets.end());
    return report_targets(o, targets, named);
}

// Each log's target with its last total, as this build left it.
bool this_build(const options &o, std::vector<target> &targets)
{
    // The order matters: compare_builds later pairs targets[i] with o.logs[i], so a log without
    // entries still gets its target.
    for (const char *log : o.logs) {
        target t;
        t.name = target_name(log);
        if (!last_total(log, t.after))
            return false;
        targets.push_back(t);
    }
    return true;
}

} // namespace

int compare_builds(const options &o)
{
    std::vector<target> targets;
    // Tested before the file system, so a folder whose name starts with "git:" has to be given as
    // "./git:...".
    if (std::strncmp(o.compare, "git:", 4) == 0)
        return this_build(o, targets) ? compare_with_git(o, targets)
                                      : exit_trouble;
    std::error_code ec;
    bool folder = fs::is_directory(fs::u8path(o.compare), ec);
    if (!folder && !exists(o.compare)) {
        say("%s: %s\n", o.compare, cause_text(ENOENT));
        return exit_trouble;
    }
    // A single base file can be paired with one log and no more; a folder is searched by file
    // name.
    if (!folder && o.logs.size() != 1) {
        tell_usage("BASIS muss ein Verzeichnis sein, wenn mehrere Logdateien "
                   "verglichen werden",
                   o.compare);
        return exit_trouble;
    }
    if (!this_build(o, targets))
        return exit_trouble;
    for (std::size_t i = 0; i < targets.size(); ++i) {
        std::string base =
            folder ? (fs::u8path(o.compare) / fs::u8path(file_name(o.logs[i])))
                         .u8string()
                   : std::string(o.compare);
        // No log in the base means a new target, and before stays empty. One that exists but
        // cannot be read ends the run.
        if (exists(base) && !last_total(base, targets[i].before))
            return exit_trouble;
    }
    // Must follow the loop above: it appends targets that have no counterpart in o.logs.
    if (folder && !removed_targets(o, targets))
        return exit_trouble;
    return report_targets(o, targets, o.compare);
}

int report_targets(const options &o, std::vector<target> &targets,
                   const std::string &base)
{
    // Judged before summarize counts the results.
    for (target &t : targets)
        judge(t, o.rules);
    report r{base, targets, summarize(targets), o.rules.growth};
    if (o.csv)
        set_binary(stdout); // the CR LF of RFC 4180, written as such
    void (*write)(std::FILE *, const report &) = o.markdown
                                                     ? write_compare_markdown
                                                 : o.junit ? write_compare_junit
                                                 : o.csv   ? write_compare_csv
                                                 : o.json  ? write_compare_json
                                                          : write_compare_table;
    write(stdout, r);
    // Output is buffered, so a full disk may show only at the flush. errno can be zero when the
    // stream failed earlier; EIO then stands in.
    if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
        say("Standardausgabe: %s\n", cause_text(errno != 0 ? errno : EIO));
        return exit_trouble;
    }
    // Reached only after the report was written, so a write error outranks a failed target.
    return r.summary.failed != 0 ? exit_over : exit_ok;
}
