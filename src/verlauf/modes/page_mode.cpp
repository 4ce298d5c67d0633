// --ziele DATEI --html SEITE [--vergleich BASIS|git:REV] [--git-verlauf
// [REV]]: the report page of every target of a target file, its history
// from the logs or from the git notes, its change against a base.
#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <exception>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <utility>

#include "log/log_reader.h"
#include "platform/platform.h"
#include "verlauf/cli/modes.h"
#include "verlauf/git/accepted_notes.h"
#include "verlauf/git/git.h"
#include "verlauf/git/git_call.h"
#include "verlauf/git/git_names.h"
#include "verlauf/history/history.h"
#include "verlauf/record/build_print.h"
#include "verlauf/record/record.h"
#include "verlauf/record/shares_listing.h"
#include "verlauf/record/stack_path.h"
#include "verlauf/record/symbol_listing.h"
#include "verlauf/render/chart_layout.h"
#include "verlauf/render/page.h"
#include "verlauf/render/text.h"
#include "verlauf/render/treemap.h"
#include "verlauf/targets/targets.h"
#include "verlauf/tell/message.h"

namespace murvelin {

namespace fs = std::filesystem;

namespace {

// The last builds a section lists.
constexpr std::size_t rows_shown = 10;

bool page_options(const options &o)
{
    auto refuse = [](const char *what, const char *value) {
        tell_usage(what, value);
        return false;
    };
    if (!o.operands.empty() && !o.git_history)
        return refuse(format<word::page_no_log>("--html").c_str(),
                      o.operands[0]);
    if (o.operands.size() > 1)
        return refuse(format<word::page_one_revision>("--git-verlauf").c_str(),
                      o.operands[1]);
    const char *bad_revision = text(word::page_bad_revision).data();
    if (!o.operands.empty()) {
        if (!safe_git_word(o.operands[0]))
            return refuse(bad_revision, o.operands[0]);
    }
    if (o.compare != nullptr && std::strncmp(o.compare, "git:", 4) == 0 &&
        !safe_git_word(o.compare + 4))
        return refuse(bad_revision, o.compare);
    return true;
}

// An entry among the last ones, kept as read: its texts are written once,
// for the rows shown, not for every entry of the log.
struct recent_entry {
    log_entry e;
    std::optional<std::uint64_t> before; // the entry before it
    std::string commit;
};

// What one entry adds to a target's section: its chart, its last rows
// (a ring of rows_shown, the oldest at next once it is full).
struct gathered {
    chart_data chart;
    // Points not in the chart yet, added a run at a time.
    std::array<chart_point, 256> held;
    std::size_t holding = 0;
    day_seconds days;
    summary whole;
    std::array<recent_entry, rows_shown> last;
    std::size_t next = 0;
    // From the notes: the growth accepted with a build, by its commit.
    std::map<std::string, std::string> accepted;
    bool from_notes = false;     // else from the log
    std::optional<noted> newest; // from the notes: the last build noted
};

void add_held(gathered &g)
{
    add_points(g.chart, g.held.data(), g.holding);
    g.holding = 0;
}

void take(gathered &g, const log_entry &e, const std::string *commit)
{
    std::optional<std::uint64_t> before;
    if (g.whole.entries != 0)
        before = g.whole.last.bytes;
    chart_point p{g.days.of(e), e.bytes};
    if (commit == nullptr || commit->empty()) {
        g.held[g.holding++] = p;
        if (g.holding == g.held.size())
            add_held(g);
    } else {
        add_held(g);
        add_point(g.chart, p, format<word::page_tip>(commit->c_str(), e.bytes));
    }
    add_to_summary(g.whole, e);
    recent_entry &k = g.last[g.next % rows_shown];
    k.e = e;
    k.before = before;
    if (commit != nullptr)
        k.commit = *commit;
    ++g.next;
}

std::vector<page_row> rows_of(const gathered &g)
{
    std::vector<page_row> rows;
    std::size_t from = g.next > rows_shown ? g.next - rows_shown : 0;
    for (std::size_t i = from; i < g.next; ++i) {
        const recent_entry &k = g.last[i % rows_shown];
        char date[date_text_size];
        page_row r{std::string(date, put_date(date, k.e, ' ')), k.e.bytes, "",
                   k.commit, ""};
        auto why = g.accepted.find(k.commit);
        if (why != g.accepted.end())
            r.accepted = why->second;
        if (k.before) {
            char d[number_text_size];
            r.change = std::string(
                d, put_change(d, difference(*k.before, k.e.bytes), true));
        }
        rows.push_back(r);
    }
    return rows;
}

// The target's history from its log; false (told) where it cannot be read.
bool from_log(const target_spec &t, gathered &g)
{
    int err = 0;
    std::FILE *fp = open_to_read(t.log.c_str(), "rb", err);
    if (fp == nullptr) {
        say_cause(t.log.c_str(), err);
        return false;
    }
    std::unique_ptr<entry_source> src =
        log_entries(t.log.c_str(), fp, UINT64_MAX);
    bool ok = src->ready();
    log_entry e{};
    std::uint64_t line = 0;
    read_outcome got = read_outcome::end;
    while (ok && (got = src->next(e, line)) == read_outcome::entry)
        take(g, e, nullptr);
    src->done();
    std::fclose(fp);
    return ok && got != read_outcome::error;
}

// The target's history from its log, read without a word: false where
// the reading meets anything from_log tells (the log cannot be opened or
// read, a line is no entry), which then reads it again in the targets'
// order, so that its messages stand where they stood.
bool quietly_from_log(const target_spec &t, gathered &g)
{
    int err = 0;
    std::FILE *fp = open_to_read(t.log.c_str(), "rb", err);
    if (fp == nullptr)
        return false;
    // new, not make_unique: a block of 64 KiB not set to zero first.
    std::unique_ptr<log_reader> r(new log_reader);
    r->fp = fp;
    log_entry e{};
    read_outcome got = read_outcome::end;
    while ((got = next_entry(*r, e)) == read_outcome::entry)
        take(g, e, nullptr);
    std::fclose(fp);
    return got == read_outcome::end;
}

// The growth noted as accepted, by commit: read once for every target.
using accepted_notes = std::map<std::string, std::vector<accepted_growth>>;

bool from_notes(const options &o, const target_spec &t, gathered &g,
                const accepted_notes &accepted)
{
    std::string name = t.name;
    std::vector<noted> entries;
    if (!git_history(git_rev_of(o), name, entries))
        return false;
    for (const auto &c : accepted)
        for (const accepted_growth &a : c.second)
            if (a.target == name) {
                std::string &why = g.accepted[short_id(c.first)];
                why += (why.empty() ? "" : "; ") +
                       format<word::accept_page>(byte_count(a.bytes).c_str(),
                                                 a.reason.c_str());
            }
    g.from_notes = true;
    for (const noted &n : entries)
        take(g, n.entry, &n.commit);
    if (!entries.empty())
        g.newest = entries.back();
    return true;
}

// A stack's deepest path noted with its last build noted, as the page
// from the logs shows the one kept beside the log.
std::string noted_path(const target_spec &t, const gathered &g)
{
    if (!g.newest || !of_stack(t.name))
        return "";
    const noted &n = *g.newest;
    return noted_path_text(t.name, n.commit, noted_listing(n.commit, t.name),
                           entry_text(n.entry.bytes, date_text(n.entry)).text);
}

// A history from the notes alone (right after a backfill, or a checkout
// without its build) has no region logs at hand: each target's static RAM
// and regions noted along the history are added after it, as the logs'
// would be, with the budgets the file gives them. false (told) where the
// notes cannot be read.
bool add_noted_regions(const options &o, std::vector<target_spec> &targets)
{
    std::set<std::string> noted;
    if (!noted_targets(git_rev_of(o), noted))
        return false;
    std::vector<target_spec> all;
    for (std::size_t i = 0; i < targets.size();) {
        const target_spec t = targets[i];
        all.push_back(t);
        for (++i; i < targets.size() && targets[i].of_region; ++i)
            all.push_back(targets[i]);
        if (t.of_region)
            continue; // a region named without its target
        // The static RAM first, then the file's regions, then the rest
        // (the linker's, whose map is not at hand) by name.
        std::vector<std::pair<std::string, std::optional<std::uint64_t>>> parts;
        parts.emplace_back(ram_region, t.ram_max);
        for (const region &r : t.regions)
            parts.emplace_back(r.name, r.max);
        std::string head = t.name + ".";
        for (const std::string &n : noted)
            if (n.compare(0, head.size(), head) == 0 &&
                std::none_of(parts.begin(), parts.end(), [&](const auto &p) {
                    return p.first == n.substr(head.size());
                }))
                parts.emplace_back(n.substr(head.size()), std::nullopt);
        for (const auto &[part, max] : parts) {
            std::string name = head + part;
            if (!region_name_ok(part) || noted.count(name) == 0 ||
                std::any_of(
                    targets.begin(), targets.end(),
                    [&name](const target_spec &g) { return g.name == name; }))
                continue;
            all.push_back(region_target(t, part, max));
        }
    }
    targets.swap(all);
    return true;
}

// What the page compares against: each target's figure in the base, and
// with git:REV, the note it came from.
struct page_base {
    std::vector<std::optional<std::uint64_t>> before;
    std::vector<std::optional<noted>> at;
};

// The base's figure of each target: from BASIS, or from the notes.
// With git:REV, said gets the trailers of the commits since the merge
// base, the growth they accept.
bool base_figures(const options &o, const std::vector<target_spec> &targets,
                  page_base &b, std::string &base, trailers &said)
{
    std::vector<std::optional<std::uint64_t>> &before = b.before;
    before.assign(targets.size(), std::nullopt);
    b.at.assign(targets.size(), std::nullopt);
    if (o.compare == nullptr)
        return true;
    if (std::strncmp(o.compare, "git:", 4) == 0) {
        std::vector<std::string> names;
        names.reserve(targets.size());
        for (const target_spec &t : targets)
            names.push_back(t.name);
        std::vector<base_figure> found;
        if (!git_base(o.compare + 4, names, found, base))
            return false;
        for (std::size_t i = 0; i < targets.size(); ++i)
            for (const base_figure &f : found)
                if (f.target == targets[i].name && f.found) {
                    before[i] = f.found->entry.bytes;
                    b.at[i] = f.found;
                }
        base = std::string(o.compare) + (base.empty() ? "" : " (" + base + ")");
        return trailers_since_merge_base(o.compare + 4, said);
    }
    if (kind_of(o.compare) != file_kind::folder) {
        say<word::page_not_folder>(o.compare);
        return false;
    }
    for (std::size_t i = 0; i < targets.size(); ++i)
        before[i] =
            last_total((fs::u8path(o.compare) / fs::u8path(targets[i].log_path))
                           .u8string());
    base = o.compare;
    return true;
}

// The fingerprint noted with a base's figure, where it is of that build.
std::optional<fingerprint> noted_print(const noted &n, const std::string &name)
{
    std::optional<std::string> text =
        noted_listing(n.commit, name + "." + print_part);
    return text ? print_of_entry(
                      *text, entry_text(n.entry.bytes, date_text(n.entry)).text)
                : std::nullopt;
}

// What each target's base and build were built with, judged as the
// comparison judges them: the build's beside its log, the base's beside
// the base folder's log or in its note; a region without its own takes
// its target's.
std::vector<target> prints_of(const options &o,
                              const std::vector<target_spec> &targets,
                              const page_base &b)
{
    std::vector<target> prints(targets.size());
    if (o.compare == nullptr)
        return prints;
    bool git = std::strncmp(o.compare, "git:", 4) == 0;
    for (std::size_t i = 0; i < targets.size(); ++i) {
        target &p = prints[i];
        p.name = targets[i].name;
        p.print_after = print_of_log(targets[i].log);
        if (!p.print_after)
            continue; // a region has none of its own
        if (git && b.at[i])
            p.print_before = noted_print(*b.at[i], p.name);
        else if (!git)
            p.print_before = print_of_log(
                (fs::u8path(o.compare) / fs::u8path(targets[i].log_path))
                    .u8string());
    }
    inherit_prints(prints);
    return prints;
}

page_target page_of(const target_spec &t, gathered &g, bool with_base,
                    const std::vector<accepted_growth> &accepted,
                    std::optional<std::uint64_t> before, const target &print)
{
    page_target p;
    p.t.name = t.name;
    p.t.before = before;
    p.t.image_faulty = t.image_faulty;
    p.entries = g.whole.entries;
    p.warn = t.warn;
    std::vector<std::uint64_t> recent = recent_totals(g.whole);
    if (!recent.empty())
        p.t.after = recent.back();
    // The reserve is of the build the logs hold last: a noted figure takes
    // it where it is that build's.
    if (p.t.after && t.reserve != 0 && last_total(t.log) == p.t.after)
        p.t.reserved = t.reserve;
    if (recent.size() >= 2)
        p.previous = recent[recent.size() - 2];
    compare_rules r;
    r.max = t.max;
    r.warn = t.warn;
    r.growth = t.growth;
    r.significant = t.significant;
    p.t.accepted = accepted_for(accepted, t.name);
    p.t.accepted_why = reasons_for(accepted, t.name);
    // The build's fingerprint is of the build the logs hold last.
    if (print.print_after &&
        (!g.from_notes || last_total(t.log) == p.t.after)) {
        p.t.print_before = print.print_before;
        p.t.print_after = print.print_after;
        p.t.print_of_parent = print.print_of_parent;
    }
    judge(p.t, r);
    if (with_base)
        forgive_growth(p.t);
    // Without a base nothing is new: the budget alone judges.
    if (!with_base && p.t.after && !t.image_faulty)
        p.t.state = budget_state(budgeted(p.t), p.t.max, t.warn);
    p.t.heading = trend_of(recent, p.t.max, before, t.significant);
    std::string title = shown_target(t.name);
    // A region's chart says so; the static RAM's name says what it is.
    const char *heading = !t.of_region ? text(word::page_chart_flash).data()
                          : title == t.name
                              ? text(word::page_chart_region).data()
                              : nullptr;
    add_held(g);
    p.chart = svg_text(
        lay_out_chart(g.chart, {title.c_str(), t.max, t.warn, heading}));
    p.rows = rows_of(g);
    return p;
}

// The symbols a gate kept beside the target's log: its largest, and from
// the logs, what changed against the base folder's; false (told) where a
// listing cannot be read.
bool symbols_of(const options &o, const target_spec &t, page_target &p)
{
    if (t.of_region || o.git_history ||
        kind_of(listing_path(t.log).c_str()) == file_kind::missing)
        return true;
    if (!largest_of_listing(t.log, rows_shown, p.largest_symbols))
        return false;
    if (o.compare == nullptr || std::strncmp(o.compare, "git:", 4) == 0)
        return true;
    p.symbol_changes.target = t.name;
    return compare_listings(
        t.log, (fs::u8path(o.compare) / fs::u8path(t.log_path)).u8string(),
        rows_shown, p.symbol_changes);
}

// The shares noted with a base's figure, where they are of that build (a
// damaged listing told).
std::optional<share_tree> noted_shares(const noted &n, const std::string &name)
{
    std::optional<std::string> listed =
        noted_listing(n.commit, shares_block(name));
    share_tree tree;
    std::string entry;
    std::string why;
    if (!listed)
        return std::nullopt;
    if (!read_shares_listing(*listed, tree, entry, why)) {
        say<word::growth_noted>(why.c_str());
        return std::nullopt;
    }
    if (entry != entry_text(n.entry.bytes, date_text(n.entry)).text)
        return std::nullopt;
    return tree;
}

// The treemaps of the shares a gate kept beside the target's log, and
// against the base's where it kept them too: beside the base folder's
// log, or in the note of the base's figure (a damaged listing is told and
// drawn from nothing).
void treemaps_of(const options &o, const target_spec &t,
                 const std::optional<noted> &at, page_target &p)
{
    if (t.of_region || o.git_history ||
        kind_of(shares_listing_path(t.log).c_str()) == file_kind::missing)
        return;
    std::optional<share_tree> now = kept_shares(t.log);
    if (!now)
        return;
    p.treemap =
        treemap_svg(*now, nullptr, format<word::shr_svg_title>(t.name.c_str()));
    if (o.compare == nullptr)
        return;
    std::optional<share_tree> base;
    if (std::strncmp(o.compare, "git:", 4) != 0)
        base = kept_shares(
            (fs::u8path(o.compare) / fs::u8path(t.log_path)).u8string());
    else if (at)
        base = noted_shares(*at, t.name);
    if (!base)
        return;
    share_changes changes = compare_shares(*base, *now);
    p.diff_treemap = treemap_svg(
        *now, &changes,
        format<word::shr_svg_diff_title>(t.name.c_str(), o.compare));
}

// The page's work on every target: each worker takes the next target
// until none is left; what it makes waits in parts for the targets' order.
struct page_work {
    const options &o;
    const std::vector<target_spec> &targets;
    const std::vector<std::optional<std::uint64_t>> &before;
    const std::vector<target> &prints; // each target's fingerprints alone
    // From the notes, read before the work (git tells as it reads); empty
    // where the logs are read on the workers.
    std::vector<gathered> &noted;
    std::vector<page_target> parts;
    std::vector<char> again; // the log is read once more, telling
    std::atomic<std::size_t> next{0};
    std::size_t end = 0; // the targets from next up to this one
    std::vector<std::exception_ptr> thrown; // one slot a worker
    std::vector<accepted_growth> accepted;  // by the commits since the base
};

void make_part(page_work &w, std::size_t i)
{
    const target_spec &t = w.targets[i];
    gathered read;
    gathered &g = w.noted.empty() ? read : w.noted[i];
    if (w.noted.empty() && !quietly_from_log(t, read)) {
        w.again[i] = 1;
        return;
    }
    w.parts[i] = page_of(t, g, w.o.compare != nullptr, w.accepted, w.before[i],
                         w.prints[i]);
    if (!w.noted.empty())
        g = gathered{}; // its chart is drawn: its memory back
}

void page_worker(unsigned k, void *arg)
{
    auto &w = *static_cast<page_work *>(arg);
    // An exception must not leave a thread: it ends the run on the
    // calling thread, as without threads.
    try {
        std::size_t i = 0;
        while ((i = w.next++) < w.end)
            make_part(w, i);
    } catch (...) {
        w.thrown[k] = std::current_exception();
        w.next = w.end; // the others stop at their next target
    }
}

// The parts of targets from up to to, on up to one thread a core.
void make_parts(page_work &w, std::size_t from, std::size_t to)
{
    auto threads = static_cast<unsigned>(
        std::min<std::size_t>({to - from, usable_cores(), 64}));
    if (threads == 0)
        return;
    w.next = from;
    w.end = to;
    w.thrown.assign(threads, nullptr);
    run_parallel(threads, page_worker, &w);
    for (const std::exception_ptr &e : w.thrown)
        if (e)
            std::rethrow_exception(e);
}

// A page of ours in either language may be replaced by one in the other:
// the start it is checked against is the one of the language it is in.
bool page_may_replace(const char *html)
{
    const char *start = page_start_of(spoken());
    int err = 0;
    if (std::FILE *fp = html != nullptr && kind_of(html) == file_kind::regular
                            ? open_to_read(html, "rb", err)
                            : nullptr) {
        std::string head(std::strlen(page_start_en), '\0');
        head.resize(std::fread(&head[0], 1, head.size(), fp));
        std::fclose(fp);
        if (head == page_start_en)
            start = page_start_en;
        else if (head == page_start)
            start = page_start;
    }
    return may_replace(html, start, text(word::page_not_page).data());
}

} // namespace

int run_page(const options &o, const run_env &)
{
    std::vector<target_spec> targets;
    targets_request r = targets_of(o);
    r.regions_current = !o.git_history; // the notes hold a build at once
    r.map_images = true;
    r.reserves = true;
    if (!page_options(o) || !page_may_replace(o.html) ||
        !load_targets(r, targets) ||
        (o.git_history && !add_noted_regions(o, targets)))
        return exit_trouble;
    page_data page;
    page.title = file_name(o.targets_file);
    page.source = o.git_history ? format<word::page_from_notes>(git_rev_of(o))
                                : std::string(text(word::page_from_logs));
    page_base base;
    trailers said;
    if (!base_figures(o, targets, base, page.base, said))
        return exit_trouble;
    std::vector<target> prints = prints_of(o, targets, base);
    // A page cut by the file-size limit is removed and told.
    ignore_file_size_signal();
    int status = exit_ok;
    std::vector<gathered> noted;
    std::vector<std::string> noted_paths(targets.size());
    page_work w{o,  targets, base.before, prints, noted,        {},
                {}, {},      0,           {},     said.accepted};
    w.parts.resize(targets.size());
    w.again.assign(targets.size(), 0);
    if (!o.git_history) {
        make_parts(w, 0, targets.size());
    } else {
        // The notes of as many targets as there are threads at a time:
        // read in order, drawn on the threads; the memory of so many.
        noted.resize(targets.size());
        accepted_notes accepted = noted_accepted();
        std::size_t step = std::max(usable_cores(), 1U);
        for (std::size_t from = 0; from < targets.size(); from += step) {
            std::size_t to = std::min(from + step, targets.size());
            for (std::size_t i = from; i < to; ++i) {
                if (!from_notes(o, targets[i], noted[i], accepted))
                    status = exit_trouble; // told; the page shows what there is
                noted_paths[i] = noted_path(targets[i], noted[i]);
            }
            make_parts(w, from, to);
        }
    }
    // In the targets' order: a log whose reading tells is read again here,
    // its messages and the symbols' where they stood.
    for (std::size_t i = 0; i < targets.size(); ++i) {
        if (w.again[i] != 0) {
            gathered g;
            if (!from_log(targets[i], g))
                status = exit_trouble; // told
            w.parts[i] = page_of(targets[i], g, o.compare != nullptr,
                                 w.accepted, base.before[i], prints[i]);
        }
        page.targets.push_back(std::move(w.parts[i]));
        if (!symbols_of(o, targets[i], page.targets.back()))
            status = exit_trouble; // told
        page.targets.back().stack_path =
            o.git_history ? std::move(noted_paths[i])
                          : kept_path_text(targets[i].name, targets[i].log);
        treemaps_of(o, targets[i], base.at[i], page.targets.back());
    }
    if (!save_text(o.html, page_html(page)))
        return exit_trouble;
    for (const page_target &p : page.targets)
        if (failed(p.t.state) && status == exit_ok)
            status = exit_over;
    return status;
}

} // namespace murvelin
