#include "verlauf/render/compare_prints.h"

#include "verlauf/render/compare_parts.h"
#include "verlauf/render/escape.h"
#include "words/words.h"

namespace murvelin {

namespace {

print_difference difference_of(const target &t)
{
    if (!t.print_before || !t.print_after)
        return {};
    return differences(*t.print_before, *t.print_after);
}

// The lines of one target, its texts escaped by put.
std::string notice_of(const target &t, std::string (*put)(const std::string &),
                      std::string (*put_name)(const std::string &))
{
    print_difference d = difference_of(t);
    const fingerprint &a = *t.print_before;
    const fingerprint &b = *t.print_after;
    std::string name = put_name(t.name);
    std::string s;
    if (d.compilers) {
        // Where the short forms look alike, the whole identifications.
        bool whole = compilers_text(a.compilers, false) ==
                     compilers_text(b.compilers, false);
        s += format<word::prints_compilers>(
            name.c_str(), put(compilers_text(a.compilers, whole)).c_str(),
            put(compilers_text(b.compilers, whole)).c_str());
    }
    if (d.build_type)
        s += format<word::prints_build_type>(
            name.c_str(), put(a.build_type).c_str(), put(b.build_type).c_str());
    if (d.flags)
        s += format<word::prints_flags>(name.c_str(), put(a.flags_hash).c_str(),
                                        put(b.flags_hash).c_str());
    return s;
}

} // namespace

std::string prints_notice(const report &r, bool markdown)
{
    std::string s;
    for (const target &t : r.targets) {
        if (t.print_of_parent || !difference_of(t).any())
            continue;
        std::string lines = markdown
                                ? notice_of(t, markdown_plain, markdown_text)
                                : notice_of(t, clean_text, clean_text);
        if (!markdown) {
            s += lines;
            continue;
        }
        // A quote of its own for each line, a paragraph apart.
        for (std::size_t at = 0; at < lines.size();) {
            std::size_t end = lines.find('\n', at);
            s += format<word::prints_md_note>(
                     lines.substr(at, end - at).c_str()) +
                 "\n\n";
            at = end + 1;
        }
    }
    return s.empty() || markdown ? s : s + "\n";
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
