/*
 * Renders a symbol list, or the difference between two builds, as a text table or as JSON. Each
 * write overload builds the whole report as one string and puts it out in a single call. The
 * tables take their words from the word list, run names through clean_text and stop after the
 * view's top rows. The JSON forms have fixed English keys and ignore top, so they carry each
 * symbol and change of the lists they are given. Nothing here sorts: rows appear in the order in
 * which the list or diff holds them.
 */
#include "verlauf/render/symbol_report.h"

#include <algorithm>
#include <vector>

#include "verlauf/render/escape.h"
#include "verlauf/render/json_text.h"
#include "verlauf/render/text.h"
#include "words/words.h"

namespace murvelin {

namespace {

// Returns a bare pointer into the word's own characters, so this relies on the word being
// terminated and outliving the call.
const char *kind_text(symbol_kind k)
{
    return text(k == symbol_kind::function ? word::rep_function
                                           : word::rep_object)
        .data();
}

// Literals, not words from the list: a program reading the JSON must find the same values whatever
// language the tables use.
const char *kind_json(symbol_kind k)
{
    return k == symbol_kind::function ? "function" : "object";
}

// to_string already supplies the minus, so only the plus is added: 96 gives "+96", -96 gives "-96"
// and 0 gives "0".
std::string signed_text(std::int64_t v)
{
    return (v > 0 ? "+" : "") + std::to_string(v);
}

// "-512", "192" ("+192" with_plus): as every report writes a change.
std::string change_text(const symbol_change &c, bool with_plus)
{
    // put_change writes no terminator, so the string is made from the buffer's start and the end
    // that put_change returns.
    char d[number_text_size];
    return std::string(d,
                       put_change(d, difference(c.before, c.after), with_plus));
}

// The name, with its file in parentheses where one is known. Both parts are cleaned separately; an
// empty file adds nothing, not even the parentheses.
std::string symbol_name(const sized_symbol &s)
{
    return clean_text(s.shown) +
           (s.file.empty() ? "" : " (" + clean_text(s.file) + ")");
}

// Behind a row's name where other rows cover its bytes, and the line
// that says so under the table.
constexpr const char *overlap_mark = " *";

// The change of c as its row shows it.
std::int64_t shown_change(const symbol_change &c)
{
    // Both sizes become signed before the subtraction, so a symbol shrinking from 512 to 0 gives
    // -512 instead of wrapping to a huge unsigned value.
    return static_cast<std::int64_t>(c.after) -
           static_cast<std::int64_t>(c.before);
}

// The widest section name of the rows, at least the header's.
template <class rows> std::size_t section_width(const rows &all, std::size_t n)
{
    // Only the first n rows count, since only they are drawn. The cleaned name is measured because
    // that is what the row prints; measuring the raw one could put the columns out of line.
    std::size_t w = text(word::rep_section).size();
    for (std::size_t i = 0; i < n && i < all.size(); ++i)
        w = std::max(w, clean_text(all[i].section).size());
    return w;
}

// The bytes of each section that no symbol accounts for, as a JSON list of section and bytes. Both
// JSON reports use it.
std::string unattributed_json(const symbol_list &l)
{
    std::vector<std::string> rest;
    for (const section_rest &r : l.unattributed)
        rest.push_back(json_object()
                           .text("section", r.section)
                           .number("bytes", r.bytes)
                           .text());
    return json_list(rest);
}

// The rows as a list, made in place: a list of every symbol of a large
// firmware is megabytes.
std::string symbol_rows_json(const symbol_list &l)
{
    // Each finished object is added to the list's text at once, so the rows are never held as
    // separate strings alongside the result.
    json_list_text list;
    for (const sized_symbol &s : l.symbols) {
        json_object o;
        o.text("name", s.shown)
            .number("size", s.size)
            .text("kind", kind_json(s.kind))
            .text("section", s.section);
        // An unknown file is written as null, so that a reader can tell it from a name.
        if (s.file.empty())
            o.raw("file", "null");
        else
            o.text("file", s.file);
        // Present only for symbols that share bytes with others. Size 100 with 40 shared gives 60;
        // the min keeps a shared figure above the size from wrapping, so 120 shared gives 0.
        if (s.shared != 0)
            o.number("counted", s.size - std::min(s.shared, s.size));
        list.add(std::move(o).text());
    }
    return std::move(list).text();
}

} // namespace

std::string symbols_table(const symbol_view &v)
{
    const std::vector<sized_symbol> &all = v.list->symbols;
    // The comparison is made in 64 bits and only the result narrowed, so a very large top cannot
    // be cut to a small number first.
    std::size_t n =
        static_cast<std::size_t>(std::min<std::uint64_t>(v.top, all.size()));
    // The heading counts the symbols the list left out as well. With 12 in the list, 3 left out
    // and a top of 10, it says 15 and then that the largest 10 are shown.
    std::size_t rows = all.size() + v.list->left_out;
    std::string s = format<word::rep_symbols_of>(clean_text(v.file).c_str(),
                                                 std::to_string(rows).c_str());
    if (n < rows)
        s += format<word::rep_largest>(std::to_string(n).c_str());
    s += "\n\n";
    std::size_t w = section_width(all, n);
    // The widths 10, 8 and w must match those of the rows below. The name comes last and is not
    // padded, so its length disturbs no column.
    s += padded(std::string(text(word::rep_bytes_head)), 10, true) + "  " +
         padded(std::string(text(word::rep_kind)), 8, false) + "  " +
         padded(std::string(text(word::rep_section)), w, false) + "  " +
         std::string(text(word::rep_name)) + "\n";
    bool marked = false;
    for (std::size_t i = 0; i < n; ++i) {
        const sized_symbol &y = all[i];
        s += padded(number_text(y.size), 10, true) + "  " +
             padded(kind_text(y.kind), 8, false) + "  " +
             padded(clean_text(y.section), w, false) + "  " + symbol_name(y) +
             (y.shared != 0 ? overlap_mark : "") + "\n";
        // Tracks drawn rows only: the note below explains the mark, so it appears only if some row
        // above carries it.
        marked = marked || y.shared != 0;
    }
    if (marked)
        s += text(word::rep_overlap_note);
    if (!v.list->unattributed.empty()) {
        s += text(word::rep_unattributed);
        for (const section_rest &r : v.list->unattributed)
            s += padded(number_text(r.bytes), 10, true) + "  " +
                 clean_text(r.section) + "\n";
    }
    return s;
}

std::string symbols_json(const symbol_view &v)
{
    // The list goes out whole, without regard to v.top, which limits only the table.
    json_object o;
    o.number("version", 1)
        .text("file", v.file)
        .raw("symbols", symbol_rows_json(*v.list))
        .raw("unattributed", unattributed_json(*v.list));
    return std::move(o).text() + "\n";
}

std::string symbol_diff_table(const symbol_diff_view &v)
{
    const symbol_diff &d = *v.diff;
    std::string s =
        format<word::rep_symbols_against>(clean_text(v.file).c_str(),
                                          clean_text(v.against).c_str()) +
        diff_summary(d) +
        format<word::rep_net_memory>(signed_text(d.net_flash).c_str(),
                                     signed_text(d.net_ram).c_str());
    std::size_t n = static_cast<std::size_t>(
        std::min<std::uint64_t>(v.top, d.changes.size()));
    // Without rows, because nothing changed or top is 0, the report ends after the summary and the
    // net figures, with no empty table header.
    if (n == 0)
        return s;
    std::size_t w = section_width(d.changes, n);
    bool marked = false;
    // Pads a heading and adds the two blanks between columns, so these widths must agree with the
    // ones in the loop below.
    auto head = [](word k, std::size_t width, bool right) {
        return padded(std::string(text(k)), width, right) + "  ";
    };
    s += "\n" + head(word::rep_before, 10, true) +
         head(word::rep_after, 10, true) + head(word::rep_change, 10, true) +
         head(word::rep_kind, 8, false) + head(word::rep_memory, 8, false) +
         head(word::rep_section, w, false) + std::string(text(word::rep_name)) +
         "\n";
    for (std::size_t i = 0; i < n; ++i) {
        const symbol_change &c = d.changes[i];
        // A dash stands for a symbol that is missing from that build, as distinct from one that is
        // there with size 0.
        s += padded(c.was ? number_text(c.before) : "-", 10, true) + "  " +
             padded(c.is ? number_text(c.after) : "-", 10, true) + "  " +
             padded(change_text(c, true), 10, true) + "  " +
             padded(kind_text(c.kind), 8, false) + "  " +
             padded(std::string(text(c.ram ? word::rep_ram : word::rep_flash)),
                    8, false) +
             "  " + padded(clean_text(c.section), w, false) + "  " +
             clean_text(c.name) +
             (c.counted != shown_change(c) ? overlap_mark : "") + "\n";
        // The same test that marks the row: the change as counted differs from after minus before.
        // Sizes 100 and 140 show +40; if only 10 of that was counted, the row gets the mark.
        marked = marked || c.counted != shown_change(c);
    }
    // Says how many changes top cut off: 25 changes with a top of 10 leave 15.
    if (n < d.changes.size())
        s += format<word::rep_and_more>(
            std::to_string(d.changes.size() - n).c_str());
    if (marked)
        s += text(word::rep_overlap_note);
    return s;
}

std::string symbol_diff_json(const symbol_diff_view &v)
{
    const symbol_diff &d = *v.diff;
    json_list_text changes;
    // Runs by index because v.lines is a parallel list: entry i belongs to change i, so the two
    // must keep the same order.
    for (std::size_t i = 0; i < d.changes.size(); ++i) {
        const symbol_change &c = d.changes[i];
        json_object o;
        o.text("name", c.name)
            .number("before", c.was ? std::optional(c.before) : std::nullopt)
            .number("after", c.is ? std::optional(c.after) : std::nullopt)
            .raw("delta", change_text(c, false))
            .text("kind", kind_json(c.kind))
            .text("memory", c.ram ? "ram" : "flash")
            .text("section", c.section);
        // Written only where it differs from delta, so a reader takes delta as the counted change
        // when the key is absent.
        if (c.counted != shown_change(c))
            o.raw("counted", std::to_string(c.counted));
        // Three checks guard the access: lines may not be given, may be shorter than the changes,
        // or may have no entry for this one. In each case the change simply goes without file and
        // line.
        if (v.lines != nullptr && i < v.lines->size() && (*v.lines)[i])
            o.text("file", (*v.lines)[i]->file)
                .number("line", (*v.lines)[i]->line);
        changes.add(std::move(o).text());
    }
    // The sum of the shrinking is written as a negative number. With d.up 300 and d.down 120,
    // "down" is -120 and "net" is 180.
    std::int64_t down = -static_cast<std::int64_t>(d.down);
    json_object o;
    o.number("version", 1)
        .text("file", v.file)
        .text("against", v.against)
        .raw("symbols", symbol_rows_json(*v.after))
        .raw("changes", std::move(changes).text())
        .number("added", d.added)
        .number("removed", d.removed)
        .number("grown", d.grown)
        .number("shrunk", d.shrunk)
        .number("up", d.up)
        .raw("down", std::to_string(down))
        .raw("net", std::to_string(static_cast<std::int64_t>(d.up) + down))
        .raw("net_flash", std::to_string(d.net_flash))
        .raw("net_ram", std::to_string(d.net_ram))
        .raw("unattributed", unattributed_json(*v.after));
    // The key is left out when there is no line information; "lines": false is never written.
    if (v.line_info)
        o.raw("lines", "true");
    return std::move(o).text() + "\n";
}

void write(std::FILE *out, const symbol_view &v, output_form form)
{
    // This local hides the function text() for the rest of the body.
    std::string text =
        form == output_form::json ? symbols_json(v) : symbols_table(v);
    std::fputs(text.c_str(), out);
}

void write(std::FILE *out, const symbol_diff_view &v, output_form form)
{
    std::string text =
        form == output_form::json ? symbol_diff_json(v) : symbol_diff_table(v);
    std::fputs(text.c_str(), out);
}

} // namespace murvelin
