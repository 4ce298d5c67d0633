// --ziele DATEI --html SEITE [--vergleich BASIS|git:REV] [--git-verlauf
// [REV]]: the report page of every target of a target file, its history
// from the logs or from the git notes, its change against a base.
#include <algorithm>
#include <cstring>
#include <deque>
#include <filesystem>
#include <optional>
#include <set>

#include "platform/platform.h"
#include "verlauf/cli/modes.h"
#include "verlauf/git/git.h"
#include "verlauf/git/git_names.h"
#include "verlauf/history/history.h"
#include "verlauf/record/record.h"
#include "verlauf/record/symbol_listing.h"
#include "verlauf/render/chart_layout.h"
#include "verlauf/render/page.h"
#include "verlauf/render/text.h"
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

// What one entry adds to a target's section: its chart, its last rows.
struct gathered {
    chart_data chart;
    summary whole;
    std::deque<recent_entry> last;
};

void take(gathered &g, const log_entry &e, const std::string &commit)
{
    std::optional<std::uint64_t> before;
    if (g.whole.entries != 0)
        before = g.whole.last.bytes;
    if (commit.empty())
        add_point(g.chart, {entry_seconds(e), e.bytes});
    else
        add_point(g.chart, {entry_seconds(e), e.bytes},
                  format<word::page_tip>(commit.c_str(), e.bytes));
    add_to_summary(g.whole, e);
    g.last.push_back({e, before, commit});
    if (g.last.size() > rows_shown)
        g.last.pop_front();
}

std::vector<page_row> rows_of(const gathered &g)
{
    std::vector<page_row> rows;
    for (const recent_entry &k : g.last) {
        char date[date_text_size];
        page_row r{std::string(date, put_date(date, k.e, ' ')), k.e.bytes, "",
                   k.commit};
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
        take(g, e, "");
    src->done();
    std::fclose(fp);
    return ok && got != read_outcome::error;
}

bool from_notes(const options &o, const target_spec &t, gathered &g)
{
    std::string name = t.name;
    std::vector<noted> entries;
    if (!git_history(git_rev_of(o), name, entries))
        return false;
    for (const noted &n : entries)
        take(g, n.entry, n.commit);
    return true;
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

// The base's figure of each target: from BASIS, or from the notes.
bool base_figures(const options &o, const std::vector<target_spec> &targets,
                  std::vector<std::optional<std::uint64_t>> &before,
                  std::string &base)
{
    before.assign(targets.size(), std::nullopt);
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
                if (f.target == targets[i].name && f.found)
                    before[i] = f.found->entry.bytes;
        base = std::string(o.compare) + (base.empty() ? "" : " (" + base + ")");
        return true;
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

page_target page_of(const target_spec &t, gathered &g, bool with_base,
                    std::optional<std::uint64_t> before)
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
    judge(p.t, r);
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
    std::vector<std::optional<std::uint64_t>> before;
    if (!base_figures(o, targets, before, page.base))
        return exit_trouble;
    // A page cut by the file-size limit is removed and told.
    ignore_file_size_signal();
    int status = exit_ok;
    for (std::size_t i = 0; i < targets.size(); ++i) {
        gathered g;
        bool read = o.git_history ? from_notes(o, targets[i], g)
                                  : from_log(targets[i], g);
        if (!read)
            status = exit_trouble; // told; the page shows what there is
        page.targets.push_back(
            page_of(targets[i], g, o.compare != nullptr, before[i]));
        if (!symbols_of(o, targets[i], page.targets.back()))
            status = exit_trouble; // told
    }
    if (!save_text(o.html, page_html(page)))
        return exit_trouble;
    for (const page_target &p : page.targets)
        if (failed(p.t.state) && status == exit_ok)
            status = exit_over;
    return status;
}

} // namespace murvelin
