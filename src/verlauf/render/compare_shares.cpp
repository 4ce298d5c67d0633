/*
 * Renders how flash and RAM changed per component, for Markdown, JSON, CSV and OpenMetrics. The
 * Markdown path has a budget: rows_of turns each target's tree of components, archives and objects
 * into weighted rows, fit marks those that fit in the space left, and markdown_shares writes the
 * marked ones, folding the components beyond the first few. The other three list the components
 * without weighing them, unchanged ones included.
 */
#include "verlauf/render/compare_shares.h"

#include <algorithm>
#include <cinttypes>
#include <vector>

#include "verlauf/render/compare_parts.h"
#include "verlauf/render/compare_report.h"
#include "verlauf/render/escape.h"
#include "verlauf/render/json_text.h"
#include "words/words.h"

namespace murvelin {

using namespace compare_parts;

namespace {

// Components shown before the rest is folded, objects shown of each.
constexpr std::size_t components_open = 5;
constexpr std::size_t objects_shown = 3;

// Room for what a section writes besides its rows: heads, folds.
constexpr std::size_t section_frame = 400;

std::uint64_t distance(std::uint64_t a, std::uint64_t b)
{
    return a > b ? a - b : b - a;
}

// Flash and RAM movements are added without their signs, so 100 bytes more flash and 100 bytes
// less RAM weigh 200 and do not cancel out.
std::uint64_t weight(const share_change &c)
{
    return distance(c.before.flash, c.after.flash) +
           distance(c.before.ram, c.after.ram);
}

// The larger side is found first because the sizes are unsigned; the sign is then put in front by
// hand.
std::string delta(std::uint64_t before, std::uint64_t after)
{
    return after > before   ? "+" + number(after - before)
           : before > after ? "-" + number(before - after)
                            : "0";
}

std::string markdown_row(const std::string &name, const share_change &c)
{
    return "| " + name + " | " + number(c.before.flash) + " | " +
           number(c.after.flash) + " | " +
           delta(c.before.flash, c.after.flash) + " | " +
           delta(c.before.ram, c.after.ram) + " |\n";
}

// An object's name with what it belongs to, as --anteile shows it:
// "libring.a(ring.o)", "obj/app/main.o".
std::string object_name(const std::string &archive, const std::string &object)
{
    // An archive must have a name before its ".a" to be shown with brackets. The archive "." adds
    // nothing, so its object stands alone.
    if (archive.size() > 2 && archive.compare(archive.size() - 2, 2, ".a") == 0)
        return archive + "(" + object + ")";
    return (archive == "." ? "" : archive + "/") + object;
}

// The text is made before anything is chosen, because fit needs its exact length; keep stays false
// until fit has run.
struct row {
    std::string text;
    std::uint64_t weight = 0;
    bool keep = false;
};

// A component that changed, its row first, then its objects'.
struct component_rows {
    // Never empty once rows_of has built it, which markdown_shares relies on when it looks at the
    // front row.
    std::vector<row> rows;
};

struct target_rows {
    std::string target;
    std::vector<component_rows> components;
};

target_rows rows_of(const target_shares &t)
{
    target_rows out{t.target, {}};
    for (const share_change &c : t.changes.components) {
        // The component's own totals decide: if one object gained 8 bytes of flash and another
        // lost 8, it weighs 0 and is left out along with its objects.
        if (weight(c) == 0)
            continue;
        std::vector<std::pair<std::string, const share_change *>> objects;
        for (const share_change &a : c.children)
            for (const share_change &o : a.children)
                if (weight(o) != 0)
                    objects.emplace_back(object_name(a.name, o.name), &o);
        std::stable_sort(objects.begin(), objects.end(),
                         [](const auto &x, const auto &y) {
                             return changed_more(*x.second, *y.second);
                         });
        objects.resize(std::min(objects.size(), objects_shown));
        component_rows cr;
        // A component ranks with its largest object: never cut before it.
        std::uint64_t most = weight(c);
        // If one object gained 300 bytes and another lost 290, the component itself weighs only 10
        // but is ranked with 300. Its row is pushed first, so the stable sort in fit keeps it
        // ahead of an object of equal weight.
        for (const auto &o : objects)
            most = std::max(most, weight(*o.second));
        cr.rows.push_back(
            {markdown_row("**" + markdown_text(c.name) + "**", c), most});
        for (const auto &o : objects)
            cr.rows.push_back(
                {markdown_row("&emsp;" + markdown_text(o.first), *o.second),
                 weight(*o.second)});
        out.components.push_back(std::move(cr));
    }
    return out;
}

std::string table_head()
{
    return markdown_head({word::growth_col_name, word::shr_flash_before,
                          word::shr_flash_after, word::shr_flash_delta,
                          word::shr_ram_delta},
                         "|:-----|-------:|--------:|----------:|--------:|");
}

// The kept rows of the components cs[from, to) as a table, "" for none.
std::string table(const std::vector<const component_rows *> &cs,
                  std::size_t from, std::size_t to)
{
    std::string s;
    for (std::size_t i = from; i < to; ++i)
        for (const row &w : cs[i]->rows)
            if (w.keep)
                s += w.text;
    // Without a kept row the head is left out as well, so no empty table appears.
    return s.empty() ? s : table_head() + s;
}

// A label value: its backslashes, quotes and line ends escaped, the rest
// as clean text.
std::string label_value(const std::string &s)
{
    std::string r;
    for (char c : clean_text(s)) {
        if (c == '\\' || c == '"')
            r += '\\';
        r += c;
    }
    return r;
}

// Marks the rows that fit in room bytes, the most changed first; the
// count of those left out.
std::uint64_t fit(std::vector<target_rows> &all, std::size_t room, bool limited)
{
    // The pointers lead into the vectors of all, which must not grow or shrink while they are in
    // use.
    std::vector<row *> rows;
    for (target_rows &t : all)
        for (component_rows &c : t.components)
            for (row &w : c.rows)
                rows.push_back(&w);
    std::stable_sort(rows.begin(), rows.end(), [](const row *a, const row *b) {
        return a->weight > b->weight;
    });
    std::size_t used = 0;
    std::uint64_t left = 0;
    for (row *w : rows) {
        // Once one row does not fit, all lighter ones are dropped too, even if they would. With
        // room for 250 bytes and rows of 120, 100, 80 and 20, the first two stay and two are left
        // out. What is kept is thus always the top of the ranking, and no object stays without its
        // component.
        w->keep = !limited || (left == 0 && used + w->text.size() <= room);
        if (w->keep)
            used += w->text.size();
        else
            ++left;
    }
    return left;
}

} // namespace

// used is what the Markdown already takes up. The return value is the number of bytes written
// here, 0 where no component changed.
std::size_t markdown_shares(std::FILE *out, const report &r, std::size_t used)
{
    std::vector<target_rows> all;
    for (const target_shares &t : r.shares) {
        target_rows tr = rows_of(t);
        if (!tr.components.empty())
            all.push_back(std::move(tr));
    }
    if (all.empty())
        return 0;
    bool limited = r.markdown_limit != 0;
    std::size_t frame = 1000 + section_frame * all.size();
    // Under a limit of 10000 with 2000 used and two targets, the frame is 1800 and the rows get
    // 6200. The comparison comes before the subtraction, which would otherwise wrap; with no room
    // every row counts as left out. Without a limit fit ignores the 0.
    std::size_t room = limited && used + frame < r.markdown_limit
                           ? r.markdown_limit - used - frame
                           : 0;
    std::uint64_t left = fit(all, room, limited);
    std::string s;
    for (const target_rows &t : all) {
        // Of the components with rows kept, the first five open.
        std::vector<const component_rows *> cs;
        for (const component_rows &c : t.components)
            if (c.rows.front().keep)
                cs.push_back(&c);
        if (cs.empty())
            continue;
        std::size_t open = std::min(cs.size(), components_open);
        s += format<word::growth_head>(markdown_text(t.target).c_str()) +
             table(cs, 0, open);
        if (open == cs.size())
            continue;
        std::uint64_t folded = cs.size() - open;
        // The blank lines around the folded table matter: inside an HTML block, Markdown reads a
        // table only after an empty line.
        s += "\n<details><summary>" +
             (folded == 1 ? format<word::growth_more_one>(folded)
                          : format<word::growth_more_many>(folded)) +
             "</summary>\n\n" + table(cs, open, cs.size()) + "\n</details>\n";
    }
    if (left != 0)
        s += left == 1 ? format<word::growth_left_out_one>(left)
                       : format<word::growth_left_out_many>(left);
    std::fputs(s.c_str(), out);
    return s.size();
}

std::string shares_json(const report &r, const std::string &name)
{
    // A target with an entry but no components still gives a list, while one without an entry
    // gives the empty text, for which target_json leaves the member out.
    for (const target_shares &t : r.shares) {
        if (t.target != name)
            continue;
        std::vector<std::string> cs;
        for (const share_change &c : t.changes.components)
            cs.push_back(json_object()
                             .text("name", c.name)
                             .number("flash", c.after.flash)
                             .number("ram", c.after.ram)
                             .number("before_flash", c.before.flash)
                             .number("before_ram", c.before.ram)
                             .text());
        return json_row(cs);
    }
    return "";
}

// symbols must be the same value that write_csv used for its heading, because it decides whether
// the seven empty symbol fields are added.
std::string shares_csv_rows(const report &r, bool symbols)
{
    std::string s;
    auto put = [&](const std::string &name, std::uint64_t before,
                   std::uint64_t after) {
        // A component budgeted is a target of its own, in its row already.
        for (const target &t : r.targets)
            if (t.name == name)
                return;
        // A target with just the two sizes set is enough for signed_change and change_percent, so
        // components are worded like targets. With 0 bytes before, the percentage stays empty.
        target c;
        c.before = before;
        c.after = after;
        s += csv_field(name) + "," + number(before) + "," + number(after) +
             "," + signed_change(c, false) + "," + change_percent(c, '.') +
             ",,,,component" + (symbols ? ",,,,,,," : "") + "\r\n";
    };
    for (const target_shares &t : r.shares)
        for (const share_change &c : t.changes.components) {
            std::string name = t.target + ".komponente." + c.name;
            put(name, c.before.flash, c.after.flash);
            // Flash always gets a row, RAM only where the component uses some on at least one
            // side.
            if (c.before.ram != 0 || c.after.ram != 0)
                put(name + "." + ram_region, c.before.ram, c.after.ram);
        }
    return s;
}

void shares_openmetrics(std::FILE *out, const report &r)
{
    // Without shares not even the heads of the families are written.
    if (r.shares.empty())
        return;
    struct family {
        const char *name, *help;
        // A pointer to the member picks flash or RAM and the flag picks the side, so one loop
        // serves all the families.
        std::uint64_t share_bytes::*bytes;
        bool before;
    };
    static const family families[] = {
        {"murvelin_component_flash_bytes",
         "Flash der Komponente in diesem Build", &share_bytes::flash, false},
        {"murvelin_component_base_flash_bytes",
         "Flash der Komponente in der Basis", &share_bytes::flash, true},
        {"murvelin_component_ram_bytes", "RAM der Komponente in diesem Build",
         &share_bytes::ram, false},
        {"murvelin_component_base_ram_bytes", "RAM der Komponente in der Basis",
         &share_bytes::ram, true},
    };
    std::string s;
    // The families form the outer loop because OpenMetrics wants the lines of a family together,
    // not mixed with those of another.
    for (const family &f : families) {
        s.append("# TYPE ").append(f.name).append(" gauge\n# UNIT ");
        s.append(f.name).append(" bytes\n# HELP ").append(f.name);
        s.append(" ").append(f.help) += '\n';
        for (const target_shares &t : r.shares)
            for (const share_change &c : t.changes.components)
                s.append(f.name)
                    .append("{ziel=\"")
                    .append(label_value(t.target))
                    .append("\",komponente=\"")
                    .append(label_value(c.name))
                    .append("\"} ")
                    .append(number((f.before ? c.before : c.after).*f.bytes)) +=
                    '\n';
    }
    std::fputs(s.c_str(), out);
}

} // namespace murvelin
