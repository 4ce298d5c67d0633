#include "verlauf/modes/compare_logs_mode.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <set>

#include "verlauf/git/accepted_notes.h"
#include "verlauf/git/git.h"
#include "verlauf/record/build_print.h"
#include "verlauf/record/record.h"
#include "verlauf/record/shares_listing.h"
#include "verlauf/record/stack_path.h"
#include "verlauf/record/symbol_listing.h"
#include "verlauf/render/compare_report.h"
#include "verlauf/tell/message.h"
#include "verlauf/tell/output.h"

#include "log/log_reader.h"
#include "platform/platform.h"
#include "verlauf/history/skipped.h"

namespace murvelin {

namespace fs = std::filesystem;

namespace {

// Below GitHub's 65 536 characters of a comment, with room for a marker.
constexpr std::size_t markdown_most = 60000;

} // namespace

// Judges the targets and writes the report in the form asked for.
int report_targets(const compare_request &q, const std::vector<build_log> &logs,
                   std::vector<target> &targets, const std::string &base,
                   bool stdout_closed, std::vector<target_symbols> symbols = {},
                   std::vector<stack_paths> stacks = {},
                   std::vector<target_shares> shares = {},
                   std::vector<bad_trailer> bad_trailers = {});

namespace {

// The last entry of the open log fp, lines that are no entry told; a
// regular file is read from its end, and from its start again only to name
// such lines.
read_outcome last_told(const std::string &name, std::FILE *fp, log_entry &e,
                       int &err, std::vector<std::uint64_t> *recent)
{
    // A reader (and its block) only where the log is read through.
    std::unique_ptr<log_reader> r;
    auto reader = [&r, fp]() -> log_reader & {
        if (!r) {
            r = std::make_unique<log_reader>();
            r->fp = fp;
        }
        return *r;
    };
    read_outcome got = read_outcome::end;
    if (regular_size(fp) >= 0) {
        std::uint64_t passed = 0;
        // The last entry and the trend's totals in one reading from the
        // end.
        std::vector<log_entry> last;
        got = last_entries(fp, recent != nullptr ? trend_steps + 1 : 1, last,
                           err, passed);
        if (got == read_outcome::entry) {
            e = last.front();
            if (recent != nullptr)
                for (auto it = last.rbegin(); it != last.rend(); ++it)
                    recent->push_back(it->bytes);
        }
        if (got == read_outcome::error || passed == 0)
            return got;
        if (!seek_file(fp, 0) || !tell_all_skipped(name.c_str(), reader())) {
            err = reader().error != 0 ? reader().error : EIO;
            return read_outcome::error;
        }
        return got;
    }
    log_reader &through = reader();
    for (log_entry one{};;) {
        read_outcome o = next_entry(through, one);
        if (o == read_outcome::error) {
            err = through.error;
            return o;
        }
        if (o == read_outcome::end)
            break;
        if (o == read_outcome::no_entry)
            tell_skipped(name.c_str(), through);
        if (o == read_outcome::entry) {
            e = one;
            got = o;
        }
    }
    tell_more_skipped(name.c_str(), through);
    return got;
}

// The total of the last entry of the log name, if it has one; false (told)
// when the log cannot be read, or holds no entry where one is needed: a log
// of this build without an entry is no removed target.
bool last_total(const std::string &name, std::optional<std::uint64_t> &total,
                bool needed, std::vector<std::uint64_t> *recent = nullptr)
{
    int err = 0;
    std::FILE *fp = open_to_read(name.c_str(), "rb", err);
    log_entry e{};
    read_outcome got = read_outcome::error;
    if (fp != nullptr)
        got = last_told(name, fp, e, err, recent);
    if (fp != nullptr)
        std::fclose(fp);
    if (got == read_outcome::error) {
        say<word::name_cause>(name.c_str(), cause_text(err));
        return false;
    }
    if (got == read_outcome::end && needed) {
        say<word::mode_log_no_entry>(name.c_str());
        return false;
    }
    if (got == read_outcome::entry)
        total = e.bytes;
    return true;
}

// A BASE, or a log in its folder, that is neither a regular file nor a
// folder (a FIFO, a device) would be waited on: refused.
bool readable_kind(const std::string &name, file_kind k, bool folder_too)
{
    if (k == file_kind::regular || (folder_too && k == file_kind::folder))
        return true;
    if (k == file_kind::missing || k == file_kind::unknown)
        say<word::name_cause>(
            name.c_str(), cause_text(k == file_kind::missing ? ENOENT : errno));
    else
        say<word::name_cause>(name.c_str(),
                              text(folder_too ? word::mode_no_folder_or_file
                                              : word::mode_no_regular_file)
                                  .data());
    return false;
}

bool readable_kind(const std::string &name, bool folder_too)
{
    return readable_kind(name, kind_of(name.c_str()), folder_too);
}

bool exists(const std::string &name)
{
    std::error_code ec;
    return fs::exists(fs::u8path(name), ec);
}

// The base's logs that no log of this build matches: removed targets. A
// target file's logs lie in folders below the base as below the file's
// folder; plain logs lie in the base itself.
bool removed_targets(const compare_request &q,
                     const std::vector<build_log> &logs,
                     std::vector<target> &targets)
{
    std::set<std::string> now;
    for (const build_log &l : logs)
        now.insert(l.base_path);
    std::error_code ec;
    std::vector<std::string> found;
    fs::path root = fs::u8path(q.base);
    auto take = [&](const fs::directory_entry &e) {
        std::string rel = e.path().lexically_relative(root).u8string();
        std::string name = e.path().filename().u8string();
        bool log =
            name.size() > 4 && name.compare(name.size() - 4, 4, ".log") == 0;
        std::error_code regular;
        bool known =
            q.targets_file ? now.count(rel) != 0 : now.count(name) != 0;
        if (log && !known && e.is_regular_file(regular))
            found.push_back(rel);
    };
    if (q.targets_file)
        for (fs::recursive_directory_iterator it(root, ec), end;
             !ec && it != end; it.increment(ec))
            take(*it);
    else
        for (fs::directory_iterator it(root, ec), end; !ec && it != end;
             it.increment(ec))
            take(*it);
    if (ec) {
        say<word::name_cause>(q.base, ec.message().c_str());
        return false;
    }
    std::sort(found.begin(), found.end());
    for (const std::string &rel : found) {
        target t;
        t.name = target_name(rel);
        if (!last_total((root / fs::u8path(rel)).u8string(), t.before, false))
            return false;
        if (t.before)
            targets.push_back(t);
    }
    return true;
}

// Whether a log's path can lie below a base folder: relative, and not
// above it.
bool inside_base(const std::string &path)
{
    fs::path p = fs::u8path(path);
    if (p.is_absolute() || p.has_root_name() || p.has_root_directory())
        return false;
    fs::path n = p.lexically_normal();
    return !n.empty() && *n.begin() != "..";
}

// A target's log that the base holds under another path (an artifact that
// kept only the file names): where, or "" where it has none. A target that
// seemed new there would hide its growth.
std::string elsewhere(const std::string &base, const std::string &path)
{
    fs::path root = fs::u8path(base);
    fs::path name = fs::u8path(path).filename();
    std::error_code ec;
    std::vector<std::string> found;
    for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end;
         it.increment(ec)) {
        std::error_code regular;
        if (it->path().filename() == name && it->is_regular_file(regular))
            found.push_back(it->path().lexically_relative(root).u8string());
    }
    std::sort(found.begin(), found.end());
    return found.empty() ? "" : found.front();
}

} // namespace

namespace {

// --vergleich git:REV: the base's figures from the notes.
// Changes inside a target shown at most.
constexpr std::size_t symbol_changes_shown = 10;

// The fingerprint noted with a base's figure, where it is of that build.
std::optional<fingerprint> noted_print(const noted &n, const std::string &name)
{
    std::optional<std::string> text =
        noted_listing(n.commit, name + "." + print_part);
    return text ? print_of_entry(
                      *text, entry_text(n.entry.bytes, date_text(n.entry)).text)
                : std::nullopt;
}

// Whether what changed inside target t is asked for: it changed, and its
// build kept its symbols beside its log l.
bool symbols_wanted(const target &t, const build_log &l)
{
    return t.before && t.after && *t.before != *t.after &&
           kind_of(listing_path(l.log).c_str()) != file_kind::missing;
}

// Whose bytes changed in each target whose build kept its shares,
// against the shares noted with its base's figure.
std::vector<target_shares> noted_shares(const std::vector<base_figure> &base,
                                        const std::vector<build_log> &logs,
                                        const std::vector<target> &targets)
{
    std::vector<target_shares> out;
    for (std::size_t i = 0; i < base.size() && i < logs.size(); ++i) {
        if (!base[i].found ||
            kind_of(shares_listing_path(logs[i].log).c_str()) !=
                file_kind::regular)
            continue;
        const log_entry &e = base[i].found->entry;
        std::optional<std::string> listed =
            noted_listing(base[i].found->commit, shares_block(targets[i].name));
        target_shares ts{targets[i].name, {}};
        if (listed &&
            compare_with_shares(logs[i].log, *listed,
                                entry_text(e.bytes, date_text(e)).text, ts))
            out.push_back(std::move(ts));
    }
    return out;
}

int compare_with_git(const compare_request &q,
                     const std::vector<build_log> &logs,
                     std::vector<target> &targets, bool stdout_closed)
{
    std::vector<std::string> names;
    names.reserve(targets.size());
    for (const target &t : targets)
        names.push_back(t.name);
    std::vector<base_figure> base;
    std::string named;
    if (!git_base(q.base + 4, names, base, named))
        return exit_trouble;
    // This build's targets first, then those only the base has.
    for (std::size_t i = 0; i < base.size(); ++i) {
        if (i == targets.size()) {
            targets.emplace_back();
            targets.back().name = base[i].target;
        }
        if (base[i].found)
            targets[i].before = base[i].found->entry.bytes;
        // Only where the build has one: a region has none of its own.
        if (base[i].found && i < logs.size() && targets[i].print_after)
            targets[i].print_before =
                noted_print(*base[i].found, base[i].target);
    }
    // What changed inside each target that changed, against the listing
    // noted with its base's figure.
    std::vector<target_symbols> symbols;
    for (std::size_t i = 0; i < base.size() && i < logs.size(); ++i) {
        const target &t = targets[i];
        if (!base[i].found || !symbols_wanted(t, logs[i]))
            continue;
        const log_entry &e = base[i].found->entry;
        target_symbols ts;
        ts.target = t.name;
        std::optional<std::string> listed =
            noted_listing(base[i].found->commit, t.name);
        if (!listed)
            ts.missing = text(word::mode_base_no_listing);
        else if (!compare_with_listing(logs[i].log, *listed,
                                       entry_text(e.bytes, date_text(e)).text,
                                       symbol_changes_shown, ts))
            return exit_trouble;
        symbols.push_back(std::move(ts));
    }
    // The deepest paths of each stack that grew, the base's from its note.
    std::vector<stack_paths> stacks;
    for (std::size_t i = 0; i < base.size() && i < logs.size(); ++i) {
        const log_entry &e = base[i].found ? base[i].found->entry : log_entry{};
        std::optional<std::string> noted;
        if (stack_grew(targets[i]))
            noted = noted_listing(base[i].found->commit, targets[i].name);
        std::optional<std::vector<path_frame>> was;
        std::optional<std::vector<path_frame>> now;
        if (noted)
            was = path_of(*noted, entry_text(e.bytes, date_text(e)).text);
        if (was)
            now = kept_path(logs[i].log);
        if (now)
            stacks.push_back({targets[i].name, *was, *now});
    }
    std::vector<target_shares> shares = noted_shares(base, logs, targets);
    targets.erase(
        std::remove_if(targets.begin(), targets.end(),
                       [](const target &t) { return !t.before && !t.after; }),
        targets.end());
    // The growth the pull request's commits accepted, target by target.
    trailers said;
    if (!trailers_since_merge_base(q.base + 4, said))
        return exit_trouble;
    for (target &t : targets) {
        t.accepted = accepted_for(said.accepted, t.name);
        t.accepted_why = reasons_for(said.accepted, t.name);
    }
    return report_targets(q, logs, targets, named, stdout_closed,
                          std::move(symbols), std::move(stacks),
                          std::move(shares), std::move(said.bad));
}

// For each target that changed and whose build kept its symbols: what
// changed inside it, against the base's listing beside the base's log.
// The build's targets come first, one for each log; those only the base
// has follow and have no build to list.
bool symbols_of(const std::vector<build_log> &logs,
                const std::vector<target> &targets,
                const std::vector<std::string> &base_logs,
                std::vector<target_symbols> &out)
{
    for (std::size_t i = 0; i < logs.size(); ++i) {
        const target &t = targets[i];
        if (base_logs[i].empty() || !symbols_wanted(t, logs[i]))
            continue;
        target_symbols ts;
        ts.target = t.name;
        if (!compare_listings(logs[i].log, base_logs[i], symbol_changes_shown,
                              ts))
            return false;
        out.push_back(std::move(ts));
    }
    return true;
}

// Each log's target with its last total, as this build left it.
bool this_build(const std::vector<build_log> &logs,
                std::vector<target> &targets)
{
    for (const build_log &l : logs) {
        target t;
        t.name = l.name;
        t.image_faulty = l.image_faulty;
        t.reserved = l.reserved;
        if (!last_total(l.log, t.after, true, &t.recent))
            return false;
        t.print_after = print_of_log(l.log);
        targets.push_back(t);
    }
    return true;
}

} // namespace

int compare_builds(const compare_request &q, const std::vector<build_log> &logs,
                   bool stdout_closed)
{
    std::vector<target> targets;
    if (std::strncmp(q.base, "git:", 4) == 0)
        return this_build(logs, targets)
                   ? compare_with_git(q, logs, targets, stdout_closed)
                   : exit_trouble;
    if (!readable_kind(q.base, true))
        return exit_trouble;
    bool folder = kind_of(q.base) == file_kind::folder;
    if (!folder && logs.size() != 1) {
        tell_usage(text(word::mode_base_not_folder).data(), q.base);
        return exit_trouble;
    }
    if (!this_build(logs, targets))
        return exit_trouble;
    std::vector<std::string> base_logs(targets.size());
    for (std::size_t i = 0; i < targets.size(); ++i) {
        // A log named by an absolute path or above the target file's folder
        // has no place in a base folder: joined to it, it would name the
        // build's own log, and every target would pass unchanged.
        if (folder && !inside_base(logs[i].base_path)) {
            say<word::mode_base_outside>(q.base, logs[i].name.c_str(),
                                         logs[i].base_path.c_str());
            return exit_trouble;
        }
        std::string base =
            folder ? (fs::u8path(q.base) / fs::u8path(logs[i].base_path))
                         .u8string()
                   : std::string(q.base);
        base_logs[i] = base;
        // A base without this target's log: a new target. One stat for
        // both questions where it answers them.
        file_kind k = kind_of(base.c_str());
        if (k == file_kind::missing ||
            (k == file_kind::unknown && !exists(base))) {
            std::string other = folder && q.targets_file
                                    ? elsewhere(q.base, logs[i].base_path)
                                    : "";
            if (other.empty())
                continue;
            say<word::mode_base_elsewhere>(q.base, logs[i].base_path.c_str(),
                                           logs[i].name.c_str(), other.c_str());
            return exit_trouble;
        }
        if (!readable_kind(base, k, false) ||
            !last_total(base, targets[i].before, false))
            return exit_trouble;
        if (targets[i].print_after)
            targets[i].print_before = print_of_log(base);
    }
    // Only a comparison of every target knows which ones are gone.
    if (folder && q.every_target && !removed_targets(q, logs, targets))
        return exit_trouble;
    std::vector<target_symbols> symbols;
    if (!symbols_of(logs, targets, base_logs, symbols))
        return exit_trouble;
    // The deepest paths of each stack that grew, both kept beside the logs.
    std::vector<stack_paths> stacks;
    for (std::size_t i = 0; i < logs.size(); ++i) {
        std::optional<std::vector<path_frame>> was;
        std::optional<std::vector<path_frame>> now;
        if (stack_grew(targets[i]))
            was = kept_path(base_logs[i]);
        if (was)
            now = kept_path(logs[i].log);
        if (now)
            stacks.push_back({targets[i].name, *was, *now});
    }
    // Whose bytes changed, where the build and its base kept listings.
    std::vector<target_shares> shares;
    for (std::size_t i = 0; i < logs.size(); ++i) {
        target_shares ts{targets[i].name, {}};
        if (!base_logs[i].empty() && targets[i].before &&
            compare_shares_listings(logs[i].log, base_logs[i], ts))
            shares.push_back(std::move(ts));
    }
    return report_targets(q, logs, targets, q.base, stdout_closed,
                          std::move(symbols), std::move(stacks),
                          std::move(shares));
}

int report_targets(const compare_request &q, const std::vector<build_log> &logs,
                   std::vector<target> &targets, const std::string &base,
                   bool stdout_closed, std::vector<target_symbols> symbols,
                   std::vector<stack_paths> stacks,
                   std::vector<target_shares> shares,
                   std::vector<bad_trailer> bad_trailers)
{
    // Each target by its own rules; one only the base has by the command
    // line's. A growth between builds not alike warns.
    inherit_prints(targets);
    for (target &t : targets) {
        const compare_rules *rules = &q.rules;
        for (const build_log &l : logs)
            if (l.name == t.name)
                rules = &l.rules;
        judge(t, *rules);
        forgive_growth(t);
        t.heading = trend_of(t.recent, t.max, t.before, rules->significant);
    }
    report r{base,
             targets,
             summarize(targets),
             q.rules.growth,
             q.rules.significant,
             q.targets_file,
             q.whole ? 0 : markdown_most,
             std::move(symbols),
             std::move(stacks),
             std::move(shares),
             std::move(bad_trailers)};
    // A reader that went away (| head) ends the report, not the verdict:
    // the status still says whether the build passed.
    ignore_broken_pipe();
    write(stdout, r, q.form);
    output out;
    check(out);
    if (output_failed(out, stdout_closed))
        return exit_trouble;
    return r.summary.failed != 0 ? exit_over : exit_ok;
}

} // namespace murvelin
