// What the comparison's forms say of growth accepted on purpose: the
// targets whose growth their commits accepted, with why, and the trailers
// that said too little. Every piece is empty where there is nothing to
// say, so that a report without trailers stays as it was.
#include <cinttypes>

#include "verlauf/render/compare_parts.h"
#include "verlauf/render/escape.h"
#include "verlauf/render/json_text.h"
#include "words/words.h"

namespace murvelin {

namespace {

bool has_accepted(const target &t)
{
    return t.accepted != 0 && t.before && t.after && *t.after > *t.before;
}

// A trailer that said too little, its line as Markdown where asked.
std::string bad_text(const bad_trailer &b, bool markdown)
{
    std::string line = markdown ? markdown_plain(b.line) : clean_text(b.line);
    return format<word::accept_bad_line>(b.commit.substr(0, 7).c_str(),
                                         line.c_str(), text(b.why).data());
}

// A target's accepted growth with why, as Markdown where asked.
std::string note_of(const target &t, bool markdown)
{
    std::string name = markdown ? markdown_text(t.name) : clean_text(t.name);
    std::string why =
        markdown ? markdown_plain(t.accepted_why) : clean_text(t.accepted_why);
    return format<word::accept_line>(
        name.c_str(), byte_count(t.accepted).c_str(), why.c_str());
}

// The word for programs of what a trailer lacks: the same in every run.
const char *bad_word(word why)
{
    return why == word::accept_no_target  ? "no_target"
           : why == word::accept_bad_size ? "bad_size"
                                          : "no_reason";
}

} // namespace

std::string compare_parts::accepted_note(const target &t)
{
    return has_accepted(t) ? note_of(t, false) : "";
}

std::string compare_parts::accepted_block(const report &r, bool markdown)
{
    std::string lines;
    for (const target &t : r.targets)
        if (has_accepted(t))
            lines += (markdown ? "- " : "  ") + note_of(t, markdown) + "\n";
    for (const bad_trailer &b : r.bad_trailers)
        lines += (markdown ? "- " : "  ") + bad_text(b, markdown) + "\n";
    if (lines.empty())
        return "";
    return std::string(text(markdown ? word::accept_md_head
                                     : word::accept_table_head)) +
           lines;
}

void compare_parts::add_accepted(json_object &o, const target &t)
{
    if (has_accepted(t))
        o.raw("accepted", json_object()
                              .number("bytes", t.accepted)
                              .text("reason", t.accepted_why)
                              .text());
}

std::string compare_parts::trailer_errors_json(const report &r)
{
    std::vector<std::string> bad;
    for (const bad_trailer &b : r.bad_trailers)
        bad.push_back(json_object()
                          .text("commit", b.commit)
                          .text("line", b.line)
                          .text("missing", bad_word(b.why))
                          .text());
    return bad.empty() ? "" : json_list(bad);
}

bool compare_parts::any_accepted(const report &r)
{
    for (const target &t : r.targets)
        if (has_accepted(t))
            return true;
    return false;
}

std::string compare_parts::accepted_csv(const target &t)
{
    if (!has_accepted(t))
        return ",,";
    return "," + number(t.accepted) + "," + csv_field(t.accepted_why);
}

} // namespace murvelin
