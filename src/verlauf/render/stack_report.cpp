/*
 * Writes the result of a stack analysis as a text table or as JSON. Both forms go through the
 * roots: a root with a certain bound shows its bytes and deepest path, another the reasons why it
 * has none. The worst case follows, split by levels where there are some. The result refers to
 * functions and roots by index, into the program's fns and the result's roots, so those lists must
 * stay as they were when the indices were made.
 */
#include "verlauf/render/stack_report.h"

#include <algorithm>
#include <set>
#include <utility>
#include <vector>

#include "verlauf/render/escape.h"
#include "verlauf/render/json_text.h"
#include "verlauf/render/text.h"
#include "words/words.h"

namespace murvelin {

// Fixed names, the same in each language of the run, since the JSON carries them as "frame_from".
// Anything not listed, like none itself, ends as "none".
const char *from_name(frame_from f)
{
    switch (f) {
    case frame_from::ci:
        return "ci";
    case frame_from::su:
        return "su";
    case frame_from::code:
        return "code";
    case frame_from::target:
        return "target file";
    case frame_from::none:
        break;
    }
    return "none";
}

namespace {

// Used for "kind" in the JSON; the table words its reasons through reason_text instead.
const char *kind_name(reason_kind k)
{
    switch (k) {
    case reason_kind::recursion:
        return "recursion";
    case reason_kind::indirect:
        return "indirect";
    case reason_kind::dynamic:
        return "dynamic";
    case reason_kind::unknown:
        break;
    }
    return "unknown";
}

// Joins the steps in their stored order, each with its own frame and not a running sum: "a (32) >
// b (16)". An empty path gives an empty string.
std::string path_text(const stack_program &p, const root_bound &b)
{
    std::string s;
    for (const path_step &step : b.path)
        s += (s.empty() ? "" : " > ") + p.fns[step.fn].name + " (" +
             number_text(step.frame) + ")";
    return s;
}

// The worst case with declared levels: the entry, then a line for each
// level with what it adds.
std::string levels_text(const stack_program &p, const stack_result &r)
{
    // To be called only when w.bytes holds a value, as it is read without a check; worst_text sees
    // to that.
    const stack_worst &w = r.worst;
    std::string s = format<word::stk_worst_levels>(*w.bytes);
    if (w.has_entry)
        s += format<word::stk_worst_entry>(
            p.fns[r.roots[w.entry].fn].name.c_str(), r.roots[w.entry].bytes);
    unsigned number = 0;
    for (const level_worst &l : w.levels) {
        const root_bound &b = r.roots[l.root];
        const char *name = p.fns[b.fn].name.c_str();
        // What the level adds in total: a bound of 120 with an exception frame of 32 makes 152.
        // With a frame of 0 the sum equals the bound, so the wordings without a frame leave it
        // out.
        std::uint64_t with = b.bytes + w.exception_frame;
        // Counts the level before it is printed, so the first one is number 1. The line for
        // handlers of no declared level shows no number.
        ++number;
        if (!l.declared)
            s += w.exception_frame == 0
                     ? format<word::stk_level_rest_no_frame>(name, b.bytes)
                     : format<word::stk_level_rest>(name, b.bytes,
                                                    w.exception_frame, with);
        else
            s += w.exception_frame == 0
                     ? format<word::stk_level_no_frame>(number, name, b.bytes)
                     : format<word::stk_level>(number, name, b.bytes,
                                               w.exception_frame, with);
    }
    return s;
}

// The order of the tests matters: the first makes sure there is a total, which the later branches
// read freely, and levels come before the plain sum of one entry and one handler.
std::string worst_text(const stack_program &p, const stack_result &r)
{
    const stack_worst &w = r.worst;
    // No total means either no roots at all, where there is nothing to say, or a worst case
    // without a bound.
    if (!w.bytes)
        return r.roots.empty() ? ""
                               : std::string(text(word::stk_worst_unbounded));
    if (!w.levels.empty())
        return levels_text(p, r);
    // With no entry the handler takes its place, so the plain sentence below can name whichever of
    // the two exists. At least one must exist once there is a total.
    const root_bound &entry = r.roots[w.has_entry ? w.entry : w.handler];
    if (!w.has_entry || !w.has_handler)
        return format<word::stk_worst_plain>(*w.bytes,
                                             p.fns[entry.fn].name.c_str());
    const root_bound &handler = r.roots[w.handler];
    // The sum comes ready in w.bytes and is not worked out here. The parts are passed along to
    // explain it, and the wording without a frame avoids a "+ 0".
    if (w.exception_frame == 0)
        return format<word::stk_worst_no_frame>(
            *w.bytes, p.fns[entry.fn].name.c_str(), entry.bytes,
            p.fns[handler.fn].name.c_str(), handler.bytes);
    return format<word::stk_worst>(*w.bytes, p.fns[entry.fn].name.c_str(),
                                   entry.bytes, p.fns[handler.fn].name.c_str(),
                                   handler.bytes, w.exception_frame);
}

} // namespace

namespace {

// Repeats the first function at the end to show the loop closing: a cycle of a and b gives "a > b
// > a", a function that calls itself "a > a". An empty cycle gives an empty string.
std::string cycle_text(const stack_program &p, const stack_reason &r)
{
    std::string s;
    for (std::size_t f : r.cycle)
        s += (s.empty() ? "" : " > ") + p.fns[f].name;
    if (!r.cycle.empty())
        s += " > " + p.fns[r.cycle.front()].name;
    return s;
}

// Each level in its order: the handlers as declared (those of no level
// by their names), the deepest and its bound, null where one of the
// level's handlers has none.
std::string levels_json(const stack_result &r)
{
    const stack_program &p = r.program;
    std::vector<std::string> out;
    // Index into level_names, which has entries for declared levels only. It therefore moves on
    // its own and not with the position in r.worst.levels.
    std::size_t declared = 0;
    for (const level_worst &l : r.worst.levels) {
        std::vector<std::string> handlers;
        // The size check keeps the index in range; a declared level without an entry gets an empty
        // list of handlers.
        if (l.declared && declared < r.level_names.size())
            for (const std::string &n : r.level_names[declared])
                handlers.push_back(json_quoted(n));
        else if (!l.declared)
            for (std::size_t root : l.handlers)
                handlers.push_back(json_quoted(p.fns[r.roots[root].fn].name));
        // Moved on after the names were read, so the first declared level takes entry 0 and the
        // second entry 1.
        declared += l.declared ? 1 : 0;
        std::optional<std::uint64_t> bytes;
        if (l.certain)
            bytes = r.roots[l.root].bytes;
        // "worst" is passed raw because it is either a quoted name or a bare null; as text, the
        // null would turn into a string.
        out.push_back(
            json_object()
                .raw("handlers", json_row(handlers))
                .raw("worst", l.certain
                                  ? json_quoted(p.fns[r.roots[l.root].fn].name)
                                  : std::string("null"))
                .number("bytes", bytes)
                .flag("declared", l.declared)
                .text());
    }
    return json_list(out);
}

} // namespace

// Worded in the language of the run. The names are borrowed from p, and the text of the cycle is a
// temporary that lives until format has returned, so no pointer outlasts its string.
std::string reason_text(const stack_program &p, const stack_reason &r)
{
    const char *fn = p.fns[r.fn].name.c_str();
    switch (r.kind) {
    case reason_kind::recursion:
        return format<word::stk_recursion>(cycle_text(p, r).c_str());
    case reason_kind::indirect:
        // Without a place for the indirect call the shorter sentence is used, rather than one with
        // a hole in it.
        return r.where.empty()
                   ? format<word::stk_indirect_plain>(fn)
                   : format<word::stk_indirect>(fn, r.where.c_str());
    case reason_kind::dynamic:
        return format<word::stk_dynamic>(fn);
    case reason_kind::unknown:
        break;
    }
    return format<word::stk_unknown>(fn);
}

std::string stack_table(const stack_view &v)
{
    const stack_result &r = *v.result;
    const stack_program &p = r.program;
    std::string s =
        r.files == 1 ? format<word::stk_title_one>(v.file, p.fns.size())
                     : format<word::stk_title>(v.file, r.files, p.fns.size());
    // Ends here with the title and a hint, so no heading stands over an empty table.
    if (r.roots.empty())
        return s + format<word::stk_no_roots>(v.file);
    std::string_view root_head = text(word::stk_head_root);
    std::string_view verdict_head = text(word::stk_head_verdict);
    std::size_t name_width = root_head.size();
    // Takes the longest of the heading and both verdicts, whose lengths depend on the language, so
    // the path column starts at the same place in each row.
    std::size_t verdict_width =
        std::max({verdict_head.size(), text(word::stk_certain).size(),
                  text(word::stk_uncertain).size()});
    for (const root_bound &b : r.roots)
        name_width = std::max(name_width, p.fns[b.fn].name.size());
    s += "\n" + padded(std::string(root_head), name_width, false) + "  " +
         padded(std::string(text(word::stk_head_bytes)), 5, true) + "  " +
         padded(std::string(verdict_head), verdict_width, false) + "  " +
         std::string(text(word::stk_head_path)) + "\n";
    for (const root_bound &b : r.roots) {
        std::string why;
        for (const stack_reason &reason : b.reasons)
            why += (why.empty() ? "" : "; ") + reason_text(p, reason);
        // For an uncertain root the bytes give way to a word and the path to the reasons, joined
        // by "; ". The stored number is not shown then, as it would pass for a bound.
        s += padded(p.fns[b.fn].name, name_width, false) + "  " +
             padded(b.certain ? number_text(b.bytes)
                              : std::string(text(word::stk_unbounded)),
                    5, true) +
             "  " +
             padded(std::string(text(b.certain ? word::stk_certain
                                               : word::stk_uncertain)),
                    verdict_width, false) +
             "  " + (b.certain ? path_text(p, b) : why) + "\n";
    }
    return s + worst_text(p, r);
}

std::string stack_json(const stack_view &v)
{
    const stack_result &r = *v.result;
    const stack_program &p = r.program;
    std::vector<std::string> roots;
    // Sets, so a function met under several roots is listed once, and the names come out sorted
    // whatever the order of the roots.
    std::set<std::string> unknown;
    std::set<std::string> indirect;
    std::set<std::string> recursion;
    for (const root_bound &b : r.roots) {
        std::vector<std::string> path;
        std::vector<std::string> reasons;
        for (const path_step &step : b.path)
            path.push_back(json_object()
                               .text("name", p.fns[step.fn].name)
                               .text("file", p.fns[step.fn].file)
                               .number("frame", step.frame)
                               .text("frame_from", from_name(step.from))
                               .text());
        for (const stack_reason &reason : b.reasons) {
            const std::string &fn = p.fns[reason.fn].name;
            // A dynamic reason also lands on unknown here, but nothing is inserted for it below;
            // it shows up just among the reasons of its root.
            std::set<std::string> &list =
                reason.kind == reason_kind::indirect    ? indirect
                : reason.kind == reason_kind::recursion ? recursion
                                                        : unknown;
            // Puts in the whole cycle, not just the function the reason is noted for: a cycle of a
            // and b lists both.
            if (reason.kind == reason_kind::recursion)
                for (std::size_t f : reason.cycle)
                    list.insert(p.fns[f].name);
            else if (reason.kind != reason_kind::dynamic)
                list.insert(fn);
            reasons.push_back(
                json_object()
                    .text("kind", kind_name(reason.kind))
                    .text("function", fn)
                    .text("where", reason.kind == reason_kind::recursion
                                       ? cycle_text(p, reason)
                                       : reason.where)
                    .text());
        }
        // Stays empty for an uncertain root, so its stored bytes do not reach the JSON as a
        // number. The path is written either way.
        std::optional<std::uint64_t> bytes;
        if (b.certain)
            bytes = b.bytes;
        roots.push_back(json_object()
                            .text("name", p.fns[b.fn].name)
                            .number("bytes", bytes)
                            .flag("certain", b.certain)
                            .raw("path", json_row(path))
                            .raw("reasons", json_row(reasons))
                            .text());
    }
    auto names = [](const std::set<std::string> &s) {
        std::vector<std::string> quoted;
        quoted.reserve(s.size());
        for (const std::string &n : s)
            quoted.push_back(json_quoted(n));
        return json_row(quoted);
    };
    // Built in steps because the members about levels depend on the result. The calls change o
    // itself, so their order is the order of the keys.
    json_object o;
    o.number("version", 1)
        .text("file", v.file)
        .number("functions", p.fns.size())
        .raw("roots", json_list(roots))
        .number("worst", r.worst.bytes);
    // Only where the target file declares levels: without them the
    // report stays as it was.
    if (!r.worst.levels.empty())
        o.number("exception_frame", r.worst.exception_frame)
            .raw("levels", levels_json(r));
    return std::move(o)
               .raw("unknown", names(unknown))
               .raw("indirect", names(indirect))
               .raw("recursion", names(recursion))
               .text() +
           "\n";
}

void write(std::FILE *out, const stack_view &v, output_form form)
{
    std::string s = form == output_form::json ? stack_json(v) : stack_table(v);
    std::fwrite(s.data(), 1, s.size(), out);
}

} // namespace murvelin
