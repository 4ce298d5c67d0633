/*
 * Turns a tree of byte shares, or the changes between two builds, into text tables or JSON. For
 * the tables, collect walks the tree once per level and makes flat rows, which table or diff_table
 * sorts, cuts to the asked number and pads into columns; the component level also gets the buckets
 * and the sum. The JSON keeps the nesting instead: node_json and change_json recurse from the
 * components down. The views hold plain pointers, so the trees and names behind them must live
 * until the call returns.
 */
#include "verlauf/render/shares_report.h"

#include <algorithm>
#include <vector>

#include "verlauf/render/escape.h"
#include "verlauf/render/json_text.h"
#include "verlauf/render/text.h"
#include "words/words.h"

namespace murvelin {

namespace {

// A row of a level's table: its name as the table shows it.
struct row {
    // Already joined with its archive or object by collect, so two rows can be told apart without
    // the tree.
    std::string name;
    share_bytes bytes;
};

// The symbol case leaves the switch for the last return, which also gives a value outside the
// enumeration a heading. With no default label, a compiler can warn when a new level is left out
// here.
word heading_of(share_level l)
{
    switch (l) {
    case share_level::component:
        return word::shr_level_component;
    case share_level::archive:
        return word::shr_level_archive;
    case share_level::object:
        return word::shr_level_object;
    case share_level::symbol:
        break;
    }
    return word::shr_level_symbol;
}

// Fixed strings that do not go through text(), so the JSON reads the same in whichever language
// the run uses. Both reports take their "level" values from here; a change breaks readers of
// either.
const char *json_level(share_level l)
{
    switch (l) {
    case share_level::component:
        return "komponente";
    case share_level::archive:
        return "archiv";
    case share_level::object:
        return "objekt";
    case share_level::symbol:
        break;
    }
    return "symbol";
}

// Swaps the marker no_symbol_row for a phrase in the language of the run. Just the tables do this;
// the JSON writes the marker as the tree holds it.
std::string shown(const std::string &name)
{
    return name == no_symbol_row ? std::string(text(word::shr_no_symbol))
                                 : name;
}

// The rows of level l, each named with what it belongs to where its own
// name says too little: an object by its archive or folder, a symbol by
// its object. take(name, node) makes the row.
template <class Node, class Take>
void collect(const std::vector<Node> &nodes, share_level l,
             const std::string &archive, const std::string &object,
             const Take &take)
{
    // A node of level l becomes a row and its children are not visited, so no byte is counted
    // twice in a table. An object "b.o" below the archive "x.a" is named "x.a(b.o)", below the
    // folder "src" it is "src/b.o", and below "." plain "b.o". The test for more than two
    // characters comes before compare because size() - 2 would wrap around for a shorter name and
    // compare would throw.
    for (const Node &n : nodes) {
        if (n.level == l) {
            std::string name =
                l == share_level::object
                    ? (archive.size() > 2 &&
                               archive.compare(archive.size() - 2, 2, ".a") == 0
                           ? archive + "(" + n.name + ")"
                           : (archive == "." ? "" : archive + "/") + n.name)
                : l == share_level::symbol ? shown(n.name) + " (" + object + ")"
                                           : n.name;
            take(std::move(name), n);
            continue;
        }
        // Going down, a node replaces the name of its own level and passes the other on unchanged.
        // That is how a symbol row still knows its object.
        collect(n.children, l,
                n.level == share_level::archive ? n.name : archive,
                n.level == share_level::object ? n.name : object, take);
    }
}

// Form for one build: fills out with name and bytes. The lambda cannot turn into a vector of rows,
// so the inner call picks the template above and does not come back here.
void collect(const std::vector<share_node> &nodes, share_level l,
             const std::string &archive, const std::string &object,
             std::vector<row> &out)
{
    collect(nodes, l, archive, object,
            [&](std::string name, const share_node &n) {
                out.push_back({std::move(name), n.bytes});
            });
}

// A whole of 0, as in a build without flash, gives "-" and avoids a division by zero. The decimal
// sign is the first character of its word, so that word must not be empty.
std::string share_of(std::uint64_t part, std::uint64_t whole)
{
    if (whole == 0)
        return "-";
    return fine_percent(false, part, whole, text(word::decimal_point)[0],
                        false) +
           " %";
}

// Takes the rows by value because it sorts and cuts them; the caller moves them in.
std::string table(share_level l, std::vector<row> rows, const share_tree &t,
                  std::uint64_t top)
{
    // Stable, so rows that larger does not tell apart keep the order of the tree and the output is
    // the same from run to run. larger compares nodes, hence each row is dressed up as one with an
    // empty level and no children.
    std::stable_sort(rows.begin(), rows.end(), [](const row &a, const row &b) {
        return larger({a.name, {}, a.bytes, {}}, {b.name, {}, b.bytes, {}});
    });
    // Compared before subtracting, since the sizes are unsigned. 5 rows with a top of 3 give more
    // = 2 and keep 3; 2 rows with a top of 3 give 0 and keep both.
    std::size_t more = rows.size() > top ? rows.size() - top : 0;
    rows.resize(rows.size() - more);
    std::vector<row> after; // the buckets and the sum, below the rest
    // Kept apart from rows so that the buckets are neither sorted in with the components nor cut
    // off by top. A bucket with no flash and no RAM is left out; the sum stays even at 0.
    if (l == share_level::component) {
        for (auto [w, b] : {std::pair{word::shr_fill, t.fill},
                            std::pair{word::shr_unattributed, t.unattributed},
                            std::pair{word::shr_lto, t.lto}})
            if (b.flash + b.ram != 0)
                after.push_back({std::string(text(w)), b});
        after.push_back({std::string(text(word::shr_total)), t.total});
    }
    std::string head(text(heading_of(l)));
    // Measured after the cut, so a long name among the dropped rows does not widen the column.
    std::size_t width = head.size();
    for (const std::vector<row> *part : {&rows, &after})
        for (const row &r : *part)
            width = std::max(width, r.name.size());
    // The share is that of flash alone, against the flash of the whole build and not of this
    // table. So the rows of a cut table need not add up to the whole.
    auto line = [&](const row &r) {
        return padded(r.name, width, false) + "  " +
               padded(number_text(r.bytes.flash), 9, true) + "  " +
               padded(number_text(r.bytes.ram), 9, true) + "  " +
               padded(share_of(r.bytes.flash, t.total.flash), 7, true) + "\n";
    };
    // The widths 9 and 9 must match those in line, or the headings drift from their columns. The
    // last heading needs no padding, as nothing follows it.
    std::string s = padded(head, width, false) + "  " +
                    padded(std::string(text(word::shr_flash)), 9, true) + "  " +
                    padded(std::string(text(word::shr_ram)), 9, true) + "  " +
                    std::string(text(word::shr_share)) + "\n";
    for (const row &r : rows)
        s += line(r);
    // Stands between the rows and the sums, where the dropped rows would have been.
    if (more != 0)
        s += format<word::shr_more>(more);
    for (const row &r : after)
        s += line(r);
    return s;
}

// A node and its children appended to s, as json_object and json_row
// write them: one string for the whole tree, not a copy per level.
void node_json(const share_node &n, std::string &s)
{
    // Writes depth first: the opening members, then the children between the brackets, then the
    // close. A node without children gets "[]".
    s += "{\"name\": ";
    append_json_quoted(s, n.name);
    s += ", \"level\": ";
    append_json_quoted(s, json_level(n.level));
    s += ", \"flash\": ";
    s += std::to_string(n.bytes.flash);
    s += ", \"ram\": ";
    s += std::to_string(n.bytes.ram);
    s += ", \"children\": [";
    for (std::size_t i = 0; i < n.children.size(); ++i) {
        if (i != 0)
            s += ", ";
        node_json(n.children[i], s);
    }
    s += "]}";
}

// Same keys and order as the bytes within a node, so a reader can treat both alike.
std::string bytes_json(const share_bytes &b)
{
    return json_object().number("flash", b.flash).number("ram", b.ram).text();
}

// The bytes no input covers, a line per range, below the tables.
std::string gap_lines(const share_tree &t)
{
    std::string s = t.gaps.empty() ? "" : "\n";
    // The end of a range is the first address after it, so the length is a plain difference: 256
    // to 272 makes 16 bytes.
    for (const auto &[section, range] : t.gaps)
        s += format<word::shr_gap>(section.c_str(), range.first, range.second,
                                   range.second - range.first);
    return s;
}

} // namespace

// v.tree must not be null. The title comes first, then a table per level with a blank line before
// it, then the gaps.
std::string shares_table(const shares_view &v)
{
    const share_tree &t = *v.tree;
    std::string s = format<word::shr_title>(v.file, v.map);
    for (share_level l : {share_level::component, share_level::archive,
                          share_level::object, share_level::symbol}) {
        // Relies on the levels being numbered from component down to symbol. A deepest of archive
        // gives two tables, components and archives.
        if (static_cast<int>(l) > static_cast<int>(v.deepest))
            break;
        std::vector<row> rows;
        collect(t.components, l, "", "", rows);
        s += "\n" + table(l, std::move(rows), t, v.top);
    }
    return s + gap_lines(t);
}

// The object is put together from two runs of members with the list written by hand between them.
// "levels" must stay the last member of the first run, because its empty raw value is what the
// text appended next fills in.
std::string shares_json(const shares_view &v)
{
    const share_tree &t = *v.tree;
    // The levels written into the report's own string, as json_list_text
    // lists them: the tree of megabytes is not copied again.
    std::string s = "{" + json_object()
                              .number("version", 1)
                              .text("file", v.file)
                              .text("map", v.map)
                              .raw("levels", "")
                              .members();
    if (t.components.empty())
        s += "[]";
    for (std::size_t i = 0; i < t.components.size(); ++i) {
        // The first component opens the bracket and later ones begin with a comma, which puts each
        // on a line of its own with no comma after the last.
        s += i == 0 ? "[\n  " : ",\n  ";
        node_json(t.components[i], s);
    }
    if (!t.components.empty())
        s += "\n]";
    // members() brings no braces, so the comma that joins the two runs and the closing brace are
    // added here.
    s += ", ";
    s += json_object()
             .raw("unattributed", bytes_json(t.unattributed))
             .raw("fill", bytes_json(t.fill))
             .raw("lto", bytes_json(t.lto))
             .members();
    s += "}\n";
    return s;
}

void write(std::FILE *out, const shares_view &v, output_form form)
{
    std::string s =
        form == output_form::json ? shares_json(v) : shares_table(v);
    // Written by its length and not as a format string, so a "%" in a name goes out unchanged.
    std::fwrite(s.data(), 1, s.size(), out);
}

namespace {

// Subtracts the smaller from the larger, as an unsigned difference would wrap around: 100 to 88
// gives "-12", 88 to 100 gives "+12". No change is "0" without a sign.
std::string signed_text(std::uint64_t before, std::uint64_t after)
{
    if (after == before)
        return "0";
    return after > before ? "+" + number_text(after - before)
                          : "-" + number_text(before - after);
}

// A level of two builds: its rows, the largest change first.
std::string diff_table(share_level l, std::vector<share_change> rows,
                       const share_changes &c, std::uint64_t top)
{
    // The order must be set before the cut below, or top would drop rows by their place in the
    // tree and not by their change.
    std::stable_sort(rows.begin(), rows.end(), changed_more);
    std::size_t more = rows.size() > top ? rows.size() - top : 0;
    rows.resize(rows.size() - more);
    std::vector<share_change> after; // the buckets and the sum
    if (l == share_level::component) {
        // Holds pointers, so the buckets are not copied just to be looked at. A bucket is shown
        // when either build has bytes in it; one that went from 40 to 0 still gets its row.
        for (auto [w, b] : {std::pair{word::shr_fill, &c.fill},
                            std::pair{word::shr_unattributed, &c.unattributed},
                            std::pair{word::shr_lto, &c.lto}})
            if (b->before.flash + b->before.ram + b->after.flash +
                    b->after.ram !=
                0)
                after.push_back(
                    {std::string(text(w)), l, b->before, b->after, {}});
        after.push_back({std::string(text(word::shr_total)),
                         l,
                         c.total.before,
                         c.total.after,
                         {}});
    }
    std::string head(text(heading_of(l)));
    std::size_t width = head.size();
    for (const std::vector<share_change> *part : {&rows, &after})
        for (const share_change &r : *part)
            width = std::max(width, r.name.size());
    const word heads[] = {word::shr_flash_before, word::shr_flash_after,
                          word::shr_flash_delta,  word::shr_ram_before,
                          word::shr_ram_after,    word::shr_ram_delta};
    // Nine columns wide at least, more where a heading is longer in the language of the run. The
    // rows below use the same widths.
    std::size_t widths[6];
    std::string s = padded(head, width, false);
    for (std::size_t i = 0; i < 6; ++i) {
        widths[i] = std::max<std::size_t>(9, text(heads[i]).size());
        s += "  " + padded(std::string(text(heads[i])), widths[i], true);
    }
    s += "\n";
    auto line = [&](const share_change &r) {
        // In the order of heads above; the two lists must be changed together.
        std::string cells[6] = {number_text(r.before.flash),
                                number_text(r.after.flash),
                                signed_text(r.before.flash, r.after.flash),
                                number_text(r.before.ram),
                                number_text(r.after.ram),
                                signed_text(r.before.ram, r.after.ram)};
        std::string t = padded(r.name, width, false);
        for (std::size_t i = 0; i < 6; ++i)
            t += "  " + padded(cells[i], widths[i], true);
        return t + "\n";
    };
    for (const share_change &r : rows)
        s += line(r);
    if (more != 0)
        s += format<word::shr_more>(more);
    for (const share_change &r : after)
        s += line(r);
    return s;
}

// The plain keys carry the new build's bytes, as in the report of one build, and those of the old
// one are marked "before_". Returns the object it was given, so the caller can go on chaining.
json_object &both_json(json_object &j, const share_change &n)
{
    return j.number("flash", n.after.flash)
        .number("ram", n.after.ram)
        .number("before_flash", n.before.flash)
        .number("before_ram", n.before.ram);
}

// Builds from the leaves up: the texts of the children are ready before the node that holds them
// is written.
std::string change_json(const share_change &n)
{
    std::vector<std::string> children;
    for (const share_change &c : n.children)
        children.push_back(change_json(c));
    // Needs a name, since both_json takes a reference that a temporary would not bind to.
    json_object j;
    j.text("name", n.name).text("level", json_level(n.level));
    return both_json(j, n).raw("children", json_row(children)).text();
}

// Without name, level or children: the key it is stored under says which bucket it is.
std::string bucket_json(const share_change &n)
{
    json_object j;
    return both_json(j, n).text();
}

} // namespace

std::string shares_diff_table(const shares_diff_view &v)
{
    const share_changes &c = *v.changes;
    std::string s =
        format<word::shr_diff_title>(v.file, v.map, v.old_file, v.old_map);
    for (share_level l : {share_level::component, share_level::archive,
                          share_level::object, share_level::symbol}) {
        if (static_cast<int>(l) > static_cast<int>(v.deepest))
            break;
        std::vector<share_change> rows;
        // The same walk as for one build, so a row bears the same name in both reports. The
        // children are left empty, which keeps whole subtrees from being copied into rows that
        // show just their own bytes.
        collect(c.components, l, "", "",
                [&](std::string name, const share_change &n) {
                    rows.push_back(
                        {std::move(name), n.level, n.before, n.after, {}});
                });
        s += "\n" + diff_table(l, std::move(rows), c, v.top);
    }
    return s + gap_lines(*v.tree);
}

std::string shares_diff_json(const shares_diff_view &v)
{
    const share_changes &c = *v.changes;
    // Gathers the finished text of the components one by one; it is moved out below, after which
    // levels must not be used.
    json_list_text levels;
    for (const share_change &n : c.components)
        levels.add(change_json(n));
    // The keys of shares_json, with "against" and "against_map" added for the old build.
    return json_object()
               .number("version", 1)
               .text("file", v.file)
               .text("map", v.map)
               .text("against", v.old_file)
               .text("against_map", v.old_map)
               .raw("levels", std::move(levels).text())
               .raw("unattributed", bucket_json(c.unattributed))
               .raw("fill", bucket_json(c.fill))
               .raw("lto", bucket_json(c.lto))
               .text() +
           "\n";
}

void write(std::FILE *out, const shares_diff_view &v, output_form form)
{
    std::string s =
        form == output_form::json ? shares_diff_json(v) : shares_diff_table(v);
    std::fwrite(s.data(), 1, s.size(), out);
}

} // namespace murvelin
