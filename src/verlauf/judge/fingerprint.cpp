/*
 * Tells whether base and head were built alike, and softens a growth failure where they were not.
 * comment_strings yields the compiler list that differences compares; inherit_prints passes a
 * target's fingerprints on to its regions. forgive_growth acts on the state judge has set, so it
 * belongs after judge, and after inherit_prints if regions are to be forgiven too.
 */
#include "verlauf/judge/fingerprint.h"

#include <algorithm>

#include "verlauf/judge/compare.h"

namespace murvelin {

bool comment_strings(const char *bytes, std::size_t n,
                     std::vector<std::string> &out)
{
    out.clear();
    std::size_t at = 0;
    while (at < n) {
        const char *end = std::find(bytes + at, bytes + n, '\0');
        // On false, out holds the strings read so far, neither sorted nor freed of duplicates.
        if (end == bytes + n)
            return false;
        std::size_t len = static_cast<std::size_t>(end - (bytes + at));
        if (len != 0)
            out.emplace_back(bytes + at, len);
        at += len + 1;
    }
    // unique drops only neighbours that are equal, so sorting comes first; it also makes two lists
    // comparable whatever order the strings were stored in.
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return true;
}

namespace {

bool digit(char c)
{
    return c >= '0' && c <= '9';
}

// The version that begins at from: digits and dots, ending in a digit.
std::string version_at(const std::string &s, std::size_t from)
{
    std::size_t end = from;
    while (end < s.size() && (digit(s[end]) || s[end] == '.'))
        ++end;
    // Dots that end a sentence or precede letters are no part of it: "12.2.Rel1" gives "12.2".
    while (end > from && s[end - 1] == '.')
        --end;
    return s.substr(from, end - from);
}

// The first word after from that begins with a digit, as a version.
std::string first_version(const std::string &s, std::size_t from)
{
    for (std::size_t i = from; i < s.size(); ++i)
        if (digit(s[i]) && (i == 0 || s[i - 1] == ' '))
            return version_at(s, i);
    return "";
}

} // namespace

std::string short_compiler(const std::string &id)
{
    std::string version;
    std::string name;
    if (id.compare(0, 4, "GCC:") == 0) {
        // The vendor's part in parentheses names versions of its own.
        std::size_t from = 4;
        if (id.compare(4, 2, " (") == 0) {
            // In "GCC: (Arm GNU Toolchain 12.2.Rel1) 12.2.1 20221205" the search goes on at the
            // blank after the parenthesis and finds 12.2.1, not 12.2. Without a closing
            // parenthesis no version is found and id is returned whole.
            std::size_t close = id.find(") ", 6);
            from = close == std::string::npos ? id.size() : close + 1;
        }
        name = "GCC";
        version = first_version(id, from);
    } else if (std::size_t at = id.find("clang version ");
               at != std::string::npos) {
        name = "clang";
        // 14 is the length of "clang version ".
        version = version_at(id, at + 14);
    }
    return version.empty() ? id : name + " " + version;
}

std::string compilers_text(const std::vector<std::string> &ids, bool whole)
{
    std::vector<std::string> shown;
    for (const std::string &id : ids) {
        std::string s = whole ? id : short_compiler(id);
        // Different identifications can shorten to the same text, which is shown once.
        if (std::find(shown.begin(), shown.end(), s) == shown.end())
            shown.push_back(s);
    }
    std::string text;
    for (const std::string &s : shown)
        text += (text.empty() ? "" : ", ") + s;
    return text;
}

print_difference differences(const fingerprint &before,
                             const fingerprint &after)
{
    // An empty value means not known and so counts as no difference.
    auto differ = [](const auto &a, const auto &b) {
        return !a.empty() && !b.empty() && a != b;
    };
    print_difference d;
    d.compilers = differ(before.compilers, after.compilers);
    d.build_type = differ(before.build_type, after.build_type);
    d.flags = differ(before.flags_hash, after.flags_hash);
    return d;
}

void inherit_prints(std::vector<target> &targets)
{
    for (target &r : targets) {
        if (r.print_before || r.print_after)
            continue;
        // The dot keeps "fw2.FLASH" from taking the fingerprints of "fw", and the length test
        // keeps the index in range. A target that inherited its own is not taken as a parent.
        for (const target &t : targets)
            if (!t.print_of_parent && (t.print_before || t.print_after) &&
                r.name.size() > t.name.size() + 1 &&
                r.name.compare(0, t.name.size(), t.name) == 0 &&
                r.name[t.name.size()] == '.') {
                r.print_before = t.print_before;
                r.print_after = t.print_after;
                r.print_of_parent = true;
            }
    }
}

void forgive_growth(target &t)
{
    // Only growth_exceeded is softened, and only with both fingerprints known; as a warning,
    // failed no longer counts it.
    if (t.state != status::growth_exceeded || !t.print_before ||
        !t.print_after || !differences(*t.print_before, *t.print_after).any())
        return;
    t.state = status::warning;
    t.growth_forgiven = true;
}

} // namespace murvelin
