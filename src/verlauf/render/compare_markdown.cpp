/*
 * Writes a comparison of target sizes to a stream as Markdown: a head with the verdict, a table of
 * targets, then notes and folded details. write_markdown drives it: it splits the targets into
 * those shown openly and the quiet rest, adding up the bytes of their rows. That sum picks the
 * form: within the limit, or with a limit of 0, both lists are written; beyond it fit_rows sorts
 * and cuts the shown rows, and what is dropped is counted. markdown_row serves both measuring and
 * printing, so a row's counted size is its printed size. Symbol blocks come last and use what the
 * running byte count leaves.
 */
#include "verlauf/render/compare_parts.h"

#include <algorithm>
#include <cinttypes>
#include <vector>

#include "verlauf/render/compare_prints.h"
#include "verlauf/render/compare_report.h"
#include "verlauf/render/compare_shares.h"
#include "verlauf/render/compare_stack.h"
#include "verlauf/render/escape.h"
#include "verlauf/render/text.h"
#include "words/words.h"

namespace murvelin {

using namespace compare_parts;

namespace {

// The marks end in a space because the status word follows directly; a state without a mark gives
// an empty string, so its cell holds the word alone.
const char *status_mark(status s)
{
    return failed(s)                 ? ":x: "
           : s == status::warning    ? ":warning: "
           : s == status::new_target ? ":new: "
                                     : "";
}

// The share with its budget: "95,0 % von 32 KiB".
std::string share_of_budget(const target &t)
{
    // has_share comes first because the other branch reads t.max, which is optional.
    return has_share(t) ? format<word::cmp_share_of>(share(t, point()).c_str(),
                                                     exact_size(*t.max).c_str())
                        : "-";
}

} // namespace

// alignments is the finished second line of the table and must have one cell per column, which is
// not checked here: columns A and B with "|:--|--:|" give "| A | B |", then that line.
std::string compare_parts::markdown_head(std::initializer_list<word> columns,
                                         const char *alignments)
{
    std::string s = "|";
    for (word c : columns)
        s.append(" ").append(text(c)) += " |";
    return s + "\n" + alignments + "\n";
}

namespace {

// The eight cells follow the order of the columns in markdown_rows; a change to one needs the same
// change in the other.
std::string markdown_row(const target &t)
{
    return "| " + markdown_text(t.name) + " | " + or_dash(t.before) + " | " +
           or_dash(t.after) + " | " + change_for_people(t) + " | " +
           share_of_budget(t) + " | " + free_bytes(t) + " | " +
           status_mark(t.state) + status_for_people(t) + " | " +
           trend_text(t.heading) + " |\n";
}

// The rules the targets were judged by, for the header.
std::string rules_text(const report &r)
{
    // With rules per target no single limit holds for the whole report, so a fixed sentence stands
    // in for the numbers.
    if (r.rules_per_target)
        return std::string(text(word::cmp_rules_own));
    std::string percent = limit_text({true, r.significant});
    return r.growth ? format<word::cmp_rules_growth>(
                          limit_text(*r.growth).c_str(), percent.c_str())
                    : format<word::cmp_rules_open>(percent.c_str());
}

void markdown_rows(std::FILE *out, const std::vector<const target *> &rows)
{
    std::fputs(markdown_head({word::cmp_col_target, word::cmp_col_before,
                              word::cmp_col_after, word::cmp_col_change,
                              word::cmp_col_share, word::cmp_col_free,
                              word::cmp_col_status, word::cmp_col_trend},
                             "|:-----|-------:|--------:|----------:|-------:|"
                             "-----:|:-------|:------|")
                   .c_str(),
               out);
    for (const target *t : rows)
        std::fputs(markdown_row(*t).c_str(), out);
    // Creeping targets are gathered first, so that their heading appears below the table only when
    // there is at least one.
    std::string creep;
    for (const target *t : rows)
        if (t->heading.creeping)
            creep += "- " + markdown_text(t->name) + ": " +
                     creep_text(t->heading) + "\n";
    if (!creep.empty())
        std::fputs((std::string(text(word::cmp_creep_head)) + creep).c_str(),
                   out);
}

// The rows a comment can hold: the largest changes first (failures and
// warnings before them), as many as fit in room bytes; how many are left.
std::size_t fit_rows(std::vector<const target *> &rows, std::size_t room)
{
    // A target with both sizes weighs by its change; one that has only a size after or before
    // weighs by that whole size, so large new or removed targets also come early.
    auto weight = [](const target *t) {
        return has_change(*t) ? difference(*t->before, *t->after).bytes
               : t->after     ? *t->after
                              : t->before.value_or(0);
    };
    auto rank = [](const target *t) {
        return failed(t->state) ? 2 : t->state == status::warning ? 1 : 0;
    };
    // Rank decides before weight, so a small failure stays ahead of a large harmless change; the
    // stable sort keeps the report's order among equals.
    std::stable_sort(rows.begin(), rows.end(),
                     [&](const target *a, const target *b) {
                         return rank(a) != rank(b) ? rank(a) > rank(b)
                                                   : weight(a) > weight(b);
                     });
    std::size_t used = 0;
    std::size_t n = 0;
    for (; n < rows.size(); ++n) {
        std::size_t size = markdown_row(*rows[n]).size();
        // Stops at the first row that does not fit, even if a smaller one follows, so the dropped
        // rows are the tail of the order. With room 250 and rows of 100, 120 and 90 bytes, two
        // stay (220) and one is left.
        if (used + size > room)
            break;
        used += size;
    }
    // Taken before the resize, which cuts the caller's own list.
    std::size_t left = rows.size() - n;
    rows.resize(n);
    return left;
}

} // namespace

std::string symbol_change_text(const symbol_row &y, bool with_plus)
{
    char d[number_text_size];
    // A missing side counts as 0, so a new symbol shows its whole size as growth. put_change
    // returns the end of what it wrote in d, and the string is built from that range.
    return std::string(
        d, put_change(d, difference(y.before.value_or(0), y.after.value_or(0)),
                      with_plus));
}

namespace {

// "Was sich geaendert hat": a block per target, or the line that says
// why there is none.
std::string symbol_block(const target_symbols &t)
{
    if (!t.missing.empty())
        return "\n" + markdown_text(t.target) + ": " + t.missing + "\n";
    // The blank line after the summary ends the HTML block, so that what follows is read as
    // Markdown, tables included.
    std::string s =
        "\n<details><summary>" +
        format<word::cmp_changed_in>(markdown_text(t.target).c_str()) +
        "</summary>\n\n" + t.summary + "\n" +
        memory_split_text(t.net_flash, t.net_ram) + "\n";
    if (t.largest.empty())
        return s + "\n</details>\n";
    s += "\n" + markdown_head({word::cmp_col_symbol, word::cmp_col_memory,
                               word::cmp_col_before, word::cmp_col_after,
                               word::cmp_col_change},
                              "|:-------|:---------|-------:|--------:|"
                              "----------:|");
    for (const symbol_row &y : t.largest) {
        s += "| " + markdown_text(y.name) + " | " +
             (y.ram ? "RAM" : text(word::cmp_flash).data()) + " | " +
             or_dash(y.before) + " | " + or_dash(y.after) + " | " +
             symbol_change_text(y, true) + " |\n";
    }
    return s + "\n</details>\n";
}

// The line that says how many targets' symbol blocks a comment leaves
// out, where it leaves some.
std::string symbols_left_out(std::uint64_t n)
{
    if (n == 0)
        return "";
    return n == 1 ? format<word::cmp_left_out_one>(n)
                  : format<word::cmp_left_out_many>(n);
}

// The symbol blocks that fit in what is left of the comment's limit
// (none left: none); they come last and are the first left out, and
// those left out are counted.
void markdown_symbols(std::FILE *out, const report &r, std::size_t used)
{
    for (std::size_t i = 0; i < r.symbols.size(); ++i) {
        std::string b = symbol_block(r.symbols[i]);
        // Keeps 1000 bytes spare beyond each block. With a limit of 65000 and 60000 used, a block
        // of 3000 fits (64000), one of 4500 does not (65500).
        if (r.markdown_limit != 0 &&
            used + b.size() + 1000 > r.markdown_limit) {
            // Block i was not written either, so size minus i counts it together with those after
            // it.
            std::fputs(symbols_left_out(r.symbols.size() - i).c_str(), out);
            return;
        }
        used += b.size();
        std::fputs(b.c_str(), out);
    }
}

} // namespace

void compare_parts::write_markdown(std::FILE *out, const report &r)
{
    const report_summary &s = r.summary;
    const char *mark = s.failed != 0   ? ":x:"
                       : s.warned != 0 ? ":warning:"
                                       : ":white_check_mark:";
    std::string head = format<word::cmp_md_head>(
        mark, verdict(s), counts(s).c_str(), markdown_plain(r.base).c_str(),
        rules_text(r).c_str());
    head += prints_notice(r, true); // counted in the comment's limit
    std::fputs(head.c_str(), out);
    // Both lists point into r.targets, so sorting and cutting them leaves the report as it was.
    std::vector<const target *> shown;
    std::vector<const target *> rest;
    std::size_t all = 0;
    // Failures and warnings are shown even when their change is not significant. The sum covers
    // both lists, since the full form prints the rest too.
    for (const target &t : r.targets) {
        (t.significant || failed(t.state) || t.state == status::warning ? shown
                                                                        : rest)
            .push_back(&t);
        all += markdown_row(t).size();
    }
    // A pull request's comment holds 65 536 characters: beyond about that,
    // the largest changes, and the rest counted (the whole report, without
    // a limit, is for the job summary).
    if (r.markdown_limit != 0 && all + head.size() + 1000 > r.markdown_limit) {
        std::size_t reserve = head.size() + 1000;
        // The comparison guards the unsigned subtraction, which would wrap to a huge room: a limit
        // of 65000 with a head of 400 leaves 63600, a limit of 1200 leaves 0 and so no rows.
        std::size_t left = fit_rows(
            shown, r.markdown_limit > reserve ? r.markdown_limit - reserve : 0);
        if (shown.empty())
            std::fputs(text(word::cmp_no_change).data(), out);
        else
            markdown_rows(out, shown);
        std::fputs(accepted_block(r, true).c_str(), out);
        // n counts the notable rows that were cut, without the quiet ones, which this form does
        // not list at all.
        std::uint64_t n = left, without = rest.size(); // NOLINT: a pair
        std::string more = n == 1 ? format<word::cmp_more_one>(n, without)
                                  : format<word::cmp_more_many>(n, without);
        // The short form writes no symbol blocks, so it reports the full number as left out.
        std::fputs((more + symbols_left_out(r.symbols.size())).c_str(), out);
        // Hands over the limit itself as the size already used.
        markdown_shares(out, r, r.markdown_limit);
        return;
    }
    if (shown.empty())
        std::fputs(text(word::cmp_no_change).data(), out);
    else
        markdown_rows(out, shown);
    std::fputs(accepted_block(r, true).c_str(), out);
    if (!rest.empty()) {
        std::uint64_t n = rest.size();
        std::string summary = "\n<details><summary>" +
                              (n == 1 ? format<word::cmp_quiet_one>(n)
                                      : format<word::cmp_quiet_many>(n)) +
                              "</summary>\n\n";
        std::fputs(summary.c_str(), out);
        markdown_rows(out, rest);
        std::fputs("\n</details>\n", out);
    }
    std::fputs(stack_markdown(r).c_str(), out);
    // Starts the count for the last parts: the head, the rows of both lists and 200 bytes on top.
    std::size_t used = head.size() + all + 200;
    // The argument is evaluated before the call, so the shares are written ahead of the symbol
    // blocks and their result adds to the bytes used.
    markdown_symbols(out, r, used + markdown_shares(out, r, used));
}

} // namespace murvelin
