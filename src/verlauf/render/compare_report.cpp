/*
 * Renders a finished comparison in the form asked for. write picks the writer; each one walks the
 * report's targets in their order and puts its output together from the same small figure texts,
 * so that a change, share or percentage is worked out in one place. Texts for people take the
 * decimal point of the run's language, those for programs a '.', no plus sign, and an empty field
 * or null where a figure is missing. The helpers in compare_parts also serve the renderers of
 * fingerprints and component shares. The report is only read, never changed.
 */
#include "verlauf/render/compare_report.h"

#include <algorithm>
#include <cinttypes>

#include "platform/platform.h"
#include "verlauf/render/compare_parts.h"
#include "verlauf/render/compare_prints.h"
#include "verlauf/render/compare_shares.h"
#include "verlauf/render/escape.h"
#include "verlauf/render/json_text.h"
#include "verlauf/render/text.h"
#include "words/words.h"

namespace murvelin {

namespace compare_parts {

std::string number(std::uint64_t v)
{
    return number_text(v);
}

// Needs both before and after, which are dereferenced unchecked; callers ask has_change first or
// set both sides themselves.
std::string signed_change(const target &t, bool with_plus)
{
    char text[number_text_size];
    return std::string(
        text, put_change(text, difference(*t.before, *t.after), with_plus));
}

// Needs after and max, so callers ask has_share first. The share is taken of budgeted(t), the same
// figure that free_bytes and ratio_text measure against the maximum.
std::string share(const target &t, char decimal_point)
{
    char text[number_text_size];
    return std::string(text,
                       put_share(text, budgeted(t), *t.max, decimal_point));
}

// The decimal point of numbers for people, in the language of the run.
char point()
{
    return text(word::decimal_point)[0];
}

// The word for n things: one of them or many.
const char *count_word(std::uint64_t n, word one, word many)
{
    // Only exactly 1 takes the singular; 0 takes the plural.
    return text(n == 1 ? one : many).data();
}

bool has_change(const target &t)
{
    return t.before && t.after;
}

bool has_share(const target &t)
{
    return t.after && t.max;
}

std::string percent_of_change(const target &t, char decimal_point,
                              bool with_plus)
{
    // A base of 0 bytes has no percentage and would mean dividing by zero. The empty text is a
    // signal: change_for_people then leaves out the brackets, CSV leaves the field empty and JSON
    // writes null.
    if (!has_change(t) || *t.before == 0)
        return "";
    change c = difference(*t.before, *t.after);
    return fine_percent(c.negative, c.bytes, *t.before, decimal_point,
                        with_plus);
}

} // namespace compare_parts

using namespace compare_parts;

std::string free_bytes(const target &t)
{
    if (!has_share(t))
        return "-";
    // The sizes are unsigned, so the subtraction is made only below the maximum. At or above it
    // the answer is 0 instead of a wrapped, huge number.
    return number(budgeted(t) < *t.max ? *t.max - budgeted(t) : 0);
}

std::string change_for_people(const target &t)
{
    if (!has_change(t))
        return "-";
    // A target that grew from 0 to 116 bytes shows just "+116", since its percentage is empty.
    std::string p = percent_of_change(t, point(), true);
    return signed_change(t, true) + (p.empty() ? "" : " (" + p + " %)");
}

std::string or_dash(const std::optional<std::uint64_t> &v)
{
    return v ? number(*v) : "-";
}

namespace compare_parts {

// The verdict of the whole comparison, for people.
const char *verdict(const report_summary &s)
{
    // A single failure outranks any number of warnings, and a warning outranks a pass.
    return text(s.failed != 0   ? word::cmp_failed
                : s.warned != 0 ? word::cmp_warned
                                : word::cmp_passed)
        .data();
}

std::string counts(const report_summary &s)
{
    return format<word::cmp_counts>(
        s.targets,
        count_word(s.targets, word::cmp_target_one, word::cmp_target_many),
        s.failed, s.warned,
        count_word(s.warned, word::cmp_warning_one, word::cmp_warning_many),
        s.changed);
}

// A percentage limit is held in thousandths of a percent: 1500 is 1.5 %. A limit that is not a
// percentage is a plain count of bytes.
std::string limit_text(const growth_limit &g)
{
    if (!g.percent)
        return byte_count(g.value);
    std::string whole = number(g.value / 1000);
    // Adding 1000 before cutting the first digit keeps leading zeros: for 1050 the rest 50 becomes
    // "1050", then "050", and without its trailing zero "05", which gives "1.05 %" with a point.
    // For 1000 nothing is left of the part, and the decimal point goes too: "1 %".
    std::string part = number(1000 + g.value % 1000).substr(1);
    while (!part.empty() && part.back() == '0')
        part.pop_back();
    return whole + (part.empty() ? "" : point() + part) + " %";
}

} // namespace compare_parts

namespace {

std::string share_for_people(const target &t)
{
    return has_share(t) ? share(t, point()) + " %" : "-";
}

// What went wrong with a failed target.
std::string reason(const target &t, const std::optional<growth_limit> &g)
{
    const char *name = t.name.c_str();
    // The case with a reserve must come before the plain one, which tests the same state. Here the
    // excess is measured from budgeted(t), below from after alone; the reserve is named so that
    // the reader can follow the sum.
    if (t.state == status::over_max && t.reserved != 0)
        return format<word::cmp_over_reserved>(
            name, number(*t.after).c_str(), number(t.reserved).c_str(),
            number(*t.max).c_str(), byte_count(budgeted(t) - *t.max).c_str());
    if (t.state == status::over_max)
        return format<word::cmp_over>(name, number(*t.after).c_str(),
                                      number(*t.max).c_str(),
                                      byte_count(*t.after - *t.max).c_str());
    // The subtraction relies on this state meaning that after is larger than before. Without a
    // limit to name, the function falls through to the empty text.
    if (t.state == status::growth_exceeded && g)
        return format<word::cmp_grew>(
            name, byte_count(*t.after - *t.before).c_str(),
            percent_of_change(t, point(), true).c_str(),
            limit_text(*g).c_str());
    if (t.state == status::image_fault)
        return format<word::cmp_image_faulty>(name);
    return "";
}

} // namespace

std::string status_for_people(const target &t)
{
    // Forgiveness is asked first, because it replaces the wording of the state altogether; the
    // limit of a failed growth comes next, and a reserve is mentioned only where neither applies.
    if (t.growth_forgiven)
        return forgiven_status(t);
    if (t.state == status::growth_exceeded && t.growth)
        return format<word::cmp_at_most>(status_text(t.state),
                                         limit_text(*t.growth).c_str());
    // The reserve is named only for a target that has a size in this build.
    if (t.reserved != 0 && t.after)
        return format<word::cmp_reserved_too>(status_text(t.state),
                                              number(t.reserved).c_str());
    return status_text(t.state);
}

std::string memory_split_text(std::int64_t flash, std::int64_t ram)
{
    // std::to_string writes the minus itself, so only a positive number needs its sign added; 0
    // stays without one.
    auto signed_text = [](std::int64_t v) {
        return (v > 0 ? "+" : "") + std::to_string(v);
    };
    return format<word::cmp_memory_split>(signed_text(flash).c_str(),
                                          signed_text(ram).c_str());
}

namespace {

// All figures of a target as one piece of text, for the JUnit output, which has no columns.
// Missing figures show as "-", and a reserve of 0 leaves its part out.
std::string figures(const target &t)
{
    std::string reserved =
        t.reserved != 0
            ? format<word::cmp_figures_reserved>(number(t.reserved).c_str())
            : std::string();
    return format<word::cmp_figures>(
        or_dash(t.before).c_str(), or_dash(t.after).c_str(),
        change_for_people(t).c_str(), reserved.c_str(),
        share_for_people(t).c_str(), status_text(t.state));
}

} // namespace

std::string change_percent(const target &t, char decimal_point)
{
    // Growth gets no plus here, because target_json inserts this text as a bare JSON number, and
    // such a number may not begin with one.
    return percent_of_change(t, decimal_point, false);
}

namespace {

// A line of the table, its cells in their columns: the first w wide.
std::string table_line(std::size_t w, const std::string (&c)[7])
{
    // The status comes last and unpadded, so its length cannot shift another column.
    return padded(c[0], w, false) + "  " + padded(c[1], 12, true) + "  " +
           padded(c[2], 12, true) + "  " + padded(c[3], 22, false) + "  " +
           padded(c[4], 8, true) + "  " + padded(c[5], 10, true) + "  " + c[6] +
           "\n";
}

void write_table(std::FILE *out, const report &r)
{
    std::fputs(prints_notice(r, false).c_str(), out);
    std::size_t w = text(word::cmp_col_target).size();
    // The width is taken from the cleaned name, the very text that is printed below; measuring the
    // raw name could put the columns out of line.
    for (const target &t : r.targets)
        w = std::max(w, clean_text(t.name).size());
    auto col = [](word k) { return std::string(text(k)); };
    std::fputs(
        table_line(w, {col(word::cmp_col_target), col(word::cmp_col_before),
                       col(word::cmp_col_after), col(word::cmp_col_change),
                       col(word::cmp_col_share), col(word::cmp_col_free),
                       col(word::cmp_col_status)})
            .c_str(),
        out);
    for (const target &t : r.targets)
        std::fputs(table_line(w, {clean_text(t.name), or_dash(t.before),
                                  or_dash(t.after), change_for_people(t),
                                  share_for_people(t), free_bytes(t),
                                  status_for_people(t)})
                       .c_str(),
                   out);
    std::fputs(accepted_block(r, false).c_str(), out);
    std::string end = format<word::cmp_table_end>(counts(r.summary).c_str(),
                                                  clean_text(r.base).c_str(),
                                                  verdict(r.summary));
    std::fputs(end.c_str(), out);
}

// The suite's name, which CI systems read: the same in every language.
constexpr char suite_name[] = "Programmspeicher";

void write_junit(std::FILE *out, const report &r)
{
    std::fprintf(out,
                 "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                 "<testsuite name=\"%s\" tests=\"%" PRIu64
                 "\" failures=\"%" PRIu64 "\" errors=\"0\" skipped=\"0\">\n",
                 suite_name, r.summary.targets, r.summary.failed);
    for (const target &t : r.targets) {
        std::fprintf(out, "  <testcase classname=\"%s\" name=\"", suite_name);
        xml_text(out, t.name.c_str());
        std::fputs("\">\n", out);
        // The failure element comes before system-out within its test case. Its reason stands both
        // in the message attribute and in the body, and both go through xml_text, since the reason
        // contains the target's name.
        if (failed(t.state)) {
            std::string why = reason(t, t.growth);
            std::fputs("    <failure type=\"", out);
            xml_text(out, status_text(t.state));
            std::fputs("\" message=\"", out);
            xml_text(out, why.c_str());
            std::fputs("\">", out);
            xml_text(out, why.c_str());
            std::fputs("</failure>\n", out);
        }
        std::fputs("    <system-out>", out);
        std::string accepted = accepted_note(t);
        // The note on accepted growth is set off by ". " only where there is one, so other cases
        // do not end in a stray full stop.
        xml_text(out, (figures(t) + target_prints_notice(t) +
                       (accepted.empty() ? "" : ". ") + accepted)
                          .c_str());
        std::fputs("</system-out>\n  </testcase>\n", out);
    }
    std::fputs("</testsuite>\n", out);
}

void write_csv(std::FILE *out, const report &r)
{
    // Where symbols were compared, their summary in columns of their own,
    // after the others (the rows are in the Markdown and JSON).
    bool symbols = !r.symbols.empty();
    bool prints = any_prints_differ(r); // and what differs in builds
    // Accepted growth in two columns last, where any target has it.
    bool accepted = any_accepted(r);
    std::string head = symbols ? "target,before,after,change,change_percent,"
                                 "max,percent,significant,status,symbols_added,"
                                 "symbols_removed,symbols_grown,symbols_shrunk,"
                                 "symbols_up,symbols_down,symbols_net"
                               : "target,before,after,change,change_percent,"
                                 "max,percent,significant,status";
    std::fputs((head + (prints ? ",build_differs" : "") +
                (accepted ? ",accepted_bytes,accepted_reason" : "") + "\r\n")
                   .c_str(),
               out);
    for (const target &t : r.targets) {
        // A missing figure is an empty field, which keeps it apart from a real 0.
        auto opt = [](const std::optional<std::uint64_t> &v) {
            return v ? number(*v) : "";
        };
        std::string line =
            csv_field(t.name) + "," + opt(t.before) + "," + opt(t.after) + "," +
            (has_change(t) ? signed_change(t, false) : "") + "," +
            change_percent(t, '.') + "," + opt(t.max) + "," +
            (has_share(t) ? share(t, '.') : "") + "," +
            (t.significant ? "true" : "false") + "," + status_word(t.state);
        if (symbols) {
            // Seven commas stand for the seven symbol columns left empty. They remain where the
            // target has no symbols entry or where its symbols could not be compared.
            std::string sums = ",,,,,,,";
            for (const target_symbols &y : r.symbols)
                if (y.target == t.name && y.missing.empty()) {
                    // The bytes lost are stored as a positive count and written as a negative one:
                    // up 300 and down 100 give 300, -100 and 200 net. The casts come before the
                    // arithmetic, as an unsigned difference would wrap.
                    auto down = -static_cast<std::int64_t>(y.down);
                    auto net = static_cast<std::int64_t>(y.up) + down;
                    sums = "," + number(y.added) + "," + number(y.removed) +
                           "," + number(y.grown) + "," + number(y.shrunk) +
                           "," + number(y.up) + "," + std::to_string(down) +
                           "," + std::to_string(net);
                }
            line += sums;
        }
        if (prints)
            line += "," + prints_differ(t);
        if (accepted)
            line += accepted_csv(t);
        line += "\r\n";
        std::fputs(line.c_str(), out);
    }
    std::fputs(shares_csv_rows(r, symbols).c_str(), out);
}

// A target's symbols as JSON, the same figures as --symbole --gegen
// gives: "null" where they could not be compared, "" where none were.
std::string symbols_json(const report &r, const std::string &name)
{
    // The first entry for the target decides. target_json writes the member for "null" but drops
    // it for the empty text, so readers can tell a comparison that failed from one that was not
    // made.
    for (const target_symbols &t : r.symbols) {
        if (t.target != name)
            continue;
        if (!t.missing.empty())
            return "null";
        std::vector<std::string> changes;
        for (const symbol_row &y : t.largest)
            changes.push_back(json_object()
                                  .text("name", y.name)
                                  .number("before", y.before)
                                  .number("after", y.after)
                                  .raw("delta", symbol_change_text(y, false))
                                  .text());
        std::int64_t down = -static_cast<std::int64_t>(t.down);
        return json_object()
            .raw("changes", json_row(changes))
            .number("added", t.added)
            .number("removed", t.removed)
            .number("grown", t.grown)
            .number("shrunk", t.shrunk)
            .number("up", t.up)
            .raw("down", std::to_string(down))
            .raw("net", std::to_string(static_cast<std::int64_t>(t.up) + down))
            .text();
    }
    return "";
}

// A figure's text as JSON: the number, or null where there is none.
std::string or_null(const std::string &figure)
{
    return figure.empty() ? "null" : figure;
}

// Puts one target's object together. Whatever is passed to raw must already be valid JSON, hence
// the '.' as decimal point, the missing plus signs and the explicit nulls. The reserve, build
// differences, symbols and components are left out where there are none.
std::string target_json(const report &r, const target &t)
{
    json_object o;
    o.text("target", clean_text(t.name))
        .number("before", t.before)
        .number("after", t.after);
    if (t.reserved != 0)
        o.number("reserved", t.reserved);
    o.raw("change", has_change(t) ? signed_change(t, false) : "null")
        .raw("change_percent", or_null(change_percent(t, '.')))
        .number("max", t.max)
        .raw("percent", has_share(t) ? share(t, '.') : "null")
        .raw("free", has_share(t) ? free_bytes(t) : "null")
        .flag("significant", t.significant)
        .text("status", status_word(t.state));
    if (std::string d = prints_differ(t); !d.empty())
        o.text("build_differs", d);
    add_accepted(o, t);
    add_trend(o, t.heading);
    // The lookups by name take the raw t.name, as the symbols and shares are keyed by it; only the
    // name shown is cleaned.
    std::string symbols = symbols_json(r, t.name);
    if (!symbols.empty())
        o.raw("symbols", symbols);
    std::string components = shares_json(r, t.name);
    if (!components.empty())
        o.raw("components", components);
    return std::move(o).text();
}

void write_json(std::FILE *out, const report &r)
{
    std::vector<std::string> targets;
    for (const target &t : r.targets)
        targets.push_back(target_json(r, t));
    const report_summary &s = r.summary;
    json_object all;
    all.number("version", 1)
        .raw("targets", json_list(targets))
        .raw("summary", json_object()
                            .number("targets", s.targets)
                            .number("failed", s.failed)
                            .number("warned", s.warned)
                            .number("changed", s.changed)
                            .text());
    // The member is there only if there are errors to tell of, so a report without any keeps its
    // plain shape.
    std::string bad = trailer_errors_json(r);
    if (!bad.empty())
        all.raw("trailer_errors", bad);
    std::string text = std::move(all).text() + "\n";
    std::fputs(text.c_str(), out);
}

// A label value: its backslashes, quotes and line ends escaped, the rest
// as clean text.
std::string label_value(const std::string &s)
{
    std::string r;
    // Cleaning comes first, so a backslash or quote in the cleaned text is escaped as well.
    for (char c : clean_text(s)) {
        if (c == '\\' || c == '"')
            r += '\\';
        r += c;
    }
    return r;
}

// bytes / max to four decimals, rounded half up: "0.9497".
std::string ratio_text(std::uint64_t bytes, std::uint64_t max)
{
    // Adding half the divisor before dividing rounds to the nearest: 2849 of 3000 gives (56980000
    // + 3000) / 6000 = 9497, so "0.9497". The wide type leaves room for the factor of 20000, and
    // max must not be 0.
    wide v = (wide{bytes} * 20000 + max) / (wide{max} * 2);
    // Adding 10000 and cutting the first digit keeps the zeros in front: 50 becomes "10050" and
    // then "0050".
    std::string frac = number(static_cast<std::uint64_t>(v % 10000) + 10000);
    std::string whole;
    // The whole part is written digit by digit, since it is still of the wide type. The test for
    // an empty string makes the loop run once for 0, which gives the "0" before the point.
    for (wide w = v / 10000; whole.empty() || w != 0; w /= 10)
        whole.insert(whole.begin(), static_cast<char>('0' + int(w % 10)));
    return whole + "." + frac.substr(1);
}

// One gauge family: its lines for every target that has the figure.
void gauge(std::FILE *out, const report &r, const char *name, const char *unit,
           const char *help, std::string (*value)(const target &))
{
    std::string text = std::string("# TYPE ") + name + " gauge\n";
    if (unit != nullptr)
        text.append("# UNIT ").append(name).append(" ").append(unit) += '\n';
    text.append("# HELP ").append(name).append(" ").append(help) += '\n';
    for (const target &t : r.targets) {
        // An empty text from value means that the target lacks this figure and gets no line; a 0
        // would claim a measurement. The family's head is written even if no target has a line.
        std::string v = value(t);
        if (!v.empty())
            text.append(name)
                .append("{ziel=\"")
                .append(label_value(t.name))
                .append("\"} ")
                .append(v) += '\n';
    }
    std::fputs(text.c_str(), out);
}

void write_openmetrics(std::FILE *out, const report &r)
{
    gauge(out, r, "murvelin_bytes", "bytes",
          "Programmspeicher des Ziels in diesem Build",
          [](const target &t) { return t.after ? number(*t.after) : ""; });
    gauge(out, r, "murvelin_base_bytes", "bytes",
          "Programmspeicher des Ziels in der Basis",
          [](const target &t) { return t.before ? number(*t.before) : ""; });
    // The maximum is given only for targets measured in this build, so each of its lines has a
    // matching one in murvelin_bytes.
    gauge(
        out, r, "murvelin_max_bytes", "bytes", "Maximum des Ziels",
        [](const target &t) { return t.after && t.max ? number(*t.max) : ""; });
    gauge(out, r, "murvelin_share_ratio", nullptr,
          "Anteil des Ziels an seinem Maximum", [](const target &t) {
              return has_share(t) ? ratio_text(budgeted(t), *t.max) : "";
          });
    shares_openmetrics(out, r);
    // OpenMetrics demands this marker as the very last line, so whatever adds families, as
    // shares_openmetrics does, must write before it.
    std::fputs("# EOF\n", out);
}

} // namespace

void add_trend(json_object &o, const trend &t)
{
    // An unknown trend leaves "null" in place, which raw then writes as JSON; the other three
    // members are written either way.
    char per[64] = "null";
    if (t.known)
        std::snprintf(per, sizeof per, "%.1f", t.per_build);
    o.raw("trend_per_build", per)
        .number("builds_to_full", t.builds_to_full)
        .number("creep_bytes", t.creep)
        .flag("creeping", t.creeping);
}

std::string trend_json(const trend &t)
{
    json_object o;
    add_trend(o, t);
    return o.members();
}

void write(std::FILE *out, const report &r, output_form form)
{
    switch (form) {
    case output_form::markdown:
        return write_markdown(out, r);
    case output_form::junit:
        return write_junit(out, r);
    case output_form::csv:
        // Binary mode must be set before the first byte. In text mode Windows would turn the
        // "\r\n" of the CSV lines into "\r\r\n", and the line ends of OpenMetrics into "\r\n".
        set_binary(out);
        return write_csv(out, r);
    case output_form::json:
        return write_json(out, r);
    case output_form::openmetrics:
        set_binary(out);
        return write_openmetrics(out, r);
    // The table is written after the switch, so a form without a case of its own gets it too.
    case output_form::table:
        break;
    }
    write_table(out, r);
}

} // namespace murvelin
