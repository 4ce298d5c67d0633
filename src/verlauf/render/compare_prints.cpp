/*
 * Finds where the two builds of a target carry different fingerprints and words that for the
 * reports. difference_of compares the two sides, lines_of turns the differences into lines and
 * merges targets that share one, and line_text words a line with the escaping its caller hands in.
 * prints_notice and target_prints_notice build on these for people, while prints_differ and
 * any_prints_differ go straight to the comparison for output that programs read. Nothing is kept
 * between calls.
 */
#include "verlauf/render/compare_prints.h"

#include <cinttypes>
#include <vector>

#include "verlauf/render/compare_parts.h"
#include "verlauf/render/escape.h"
#include "words/words.h"

namespace murvelin {

namespace {

print_difference difference_of(const target &t)
{
    // With one fingerprint absent there is nothing to compare, so the builds count as alike rather
    // than as different.
    if (!t.print_before || !t.print_after)
        return {};
    return differences(*t.print_before, *t.print_after);
}

// One line of the notice: what differs (the text's key), from what to
// what, and the targets it holds for, in the report's order.
struct notice_line {
    word kind;
    std::string before, after;
    std::vector<std::string> names;
};

// The lines of targets, one for each difference that some of them share.
std::vector<notice_line> lines_of(const std::vector<const target *> &targets)
{
    std::vector<notice_line> lines;
    auto add = [&lines](word kind, const std::string &a, const std::string &b,
                        const std::string &name) {
        // A linear search keeps the lines in the order in which each difference first turned up.
        // Targets share a line only where the kind and both texts match exactly.
        for (notice_line &l : lines)
            if (l.kind == kind && l.before == a && l.after == b) {
                l.names.push_back(name);
                return;
            }
        lines.push_back({kind, a, b, {name}});
    };
    for (const target *t : targets) {
        // Such a target adds no line here, yet prints_differ does not look at this flag and still
        // names its differences.
        if (t->print_of_parent)
            continue;
        print_difference d = difference_of(*t);
        // difference_of compares only when both prints are there, so d.any() also guards these
        // dereferences.
        const fingerprint *a = d.any() ? &*t->print_before : nullptr;
        const fingerprint *b = d.any() ? &*t->print_after : nullptr;
        if (d.compilers) {
            // Where the short forms look alike, the whole identifications.
            bool whole = compilers_text(a->compilers, false) ==
                         compilers_text(b->compilers, false);
            add(word::prints_compilers, compilers_text(a->compilers, whole),
                compilers_text(b->compilers, whole), t->name);
        }
        if (d.build_type)
            add(word::prints_build_type, a->build_type, b->build_type, t->name);
        if (d.flags)
            add(word::prints_flags, a->flags_hash, b->flags_hash, t->name);
    }
    return lines;
}

// Names shown in a line at most, and lines in a comment; the rest
// counted.
constexpr std::size_t names_shown = 5;
constexpr std::size_t lines_shown = 20;

// A line's text, without its line end; its names and values escaped by
// put_name and put.
std::string line_text(const notice_line &l,
                      std::string (*put)(const std::string &),
                      std::string (*put_name)(const std::string &))
{
    std::string names;
    for (std::size_t i = 0; i < l.names.size() && i < names_shown; ++i)
        names += (i == 0 ? "" : ", ") + put_name(l.names[i]);
    // With 7 names the first 5 are joined and prints_more is given the remaining 2.
    if (l.names.size() > names_shown)
        names = format<word::prints_more>(
            names.c_str(), std::uint64_t{l.names.size() - names_shown});
    std::string a = put(l.before);
    std::string b = put(l.after);
    std::string s =
        l.kind == word::prints_compilers
            ? format<word::prints_compilers>(names.c_str(), a.c_str(),
                                             b.c_str())
        : l.kind == word::prints_build_type
            ? format<word::prints_build_type>(names.c_str(), a.c_str(),
                                              b.c_str())
            : format<word::prints_flags>(names.c_str(), a.c_str(), b.c_str());
    // Cuts the last character, the line end of the worded text, so that each caller can add its
    // own separator.
    return s.substr(0, s.size() - 1);
}

} // namespace

std::string prints_notice(const report &r, bool markdown)
{
    std::vector<const target *> all;
    for (const target &t : r.targets)
        all.push_back(&t);
    std::vector<notice_line> lines = lines_of(all);
    std::size_t left = 0;
    // Only Markdown under a size limit is cut: of 23 lines the first 20 stay and the closing note
    // counts 3.
    if (markdown && r.markdown_limit != 0 && lines.size() > lines_shown) {
        left = lines.size() - lines_shown;
        lines.resize(lines_shown);
    }
    std::string s;
    // A quote of its own for each line in Markdown, a paragraph apart.
    for (const notice_line &l : lines)
        s += markdown
                 ? format<word::prints_md_note>(
                       line_text(l, markdown_plain, markdown_text).c_str()) +
                       "\n\n"
                 : line_text(l, clean_text, clean_text) + "\n";
    if (left != 0)
        s += format<word::prints_md_note>(
                 format<word::prints_more_lines>(std::uint64_t{left}).c_str()) +
             "\n\n";
    // Plain text gets a blank line to part it from the table; Markdown already ends in one, and an
    // empty notice stays empty.
    return s.empty() || markdown ? s : s + "\n";
}

std::string target_prints_notice(const target &t)
{
    std::string s;
    // One target gives at most three lines, one per kind of difference. The lines own copies of
    // their texts, so the temporary list of pointers may be gone before the loop runs.
    for (const notice_line &l : lines_of({&t}))
        s += "; " + line_text(l, clean_text, clean_text);
    return s;
}

std::string forgiven_status(const target &t)
{
    return format<word::prints_forgiven>(
        status_text(t.state),
        t.growth ? compare_parts::limit_text(*t.growth).c_str() : "");
}

std::string prints_differ(const target &t)
{
    print_difference d = difference_of(t);
    std::string s;
    // The order is fixed: compilers and flags both differing give "compiler flags". The words hold
    // no comma or quote, so write_csv appends the text without csv_field.
    for (auto [on, name] :
         {std::pair{d.compilers, "compiler"},
          std::pair{d.build_type, "build_type"}, std::pair{d.flags, "flags"}})
        if (on)
            s += (s.empty() ? "" : " ") + std::string(name);
    return s;
}

bool any_prints_differ(const report &r)
{
    for (const target &t : r.targets)
        if (!prints_differ(t).empty())
            return true;
    return false;
}

} // namespace murvelin
