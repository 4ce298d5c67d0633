/*
 * Judges a rule by taking it apart from the left: the word, the number, then a unit or percent
 * sign. digits removes each number from the front of the view, so what is left tells a size from a
 * share. A number that does not fit 64 bits refuses the whole rule.
 */
#include "verlauf/targets/comment_rule.h"

#include <cstdint>

namespace murvelin {

namespace {

// A number of digits at the start of s, taken off it; false where none.
bool digits(std::string_view &s, std::uint64_t &v, unsigned base = 10)
{
    std::size_t n = 0;
    v = 0;
    for (; n < s.size(); ++n) {
        char c = s[n];
        unsigned d = c >= '0' && c <= '9' ? static_cast<unsigned>(c - '0')
                     : base == 16 && c >= 'a' && c <= 'f'
                         ? static_cast<unsigned>(c - 'a' + 10)
                     : base == 16 && c >= 'A' && c <= 'F'
                         ? static_cast<unsigned>(c - 'A' + 10)
                         : base;
        if (d >= base)
            break;
        // Tested before multiplying, so that v * base + d cannot wrap.
        if (v > (UINT64_MAX - d) / base)
            return false;
        v = v * base + d;
    }
    s.remove_prefix(n);
    return n != 0;
}

} // namespace

bool comment_rule(std::string_view s)
{
    auto trim = [](std::string_view &t) {
        while (!t.empty() && (t.front() == ' ' || t.front() == '\t'))
            t.remove_prefix(1);
        while (!t.empty() && (t.back() == ' ' || t.back() == '\t'))
            t.remove_suffix(1);
    };
    trim(s);
    if (s == "immer" || s == "nie")
        return true;
    if (s.substr(0, 3) != "ab ")
        return false;
    s.remove_prefix(3);
    while (!s.empty() && s.front() == ' ')
        s.remove_prefix(1);
    std::uint64_t v = 0;
    // A bare "0x" is too short for this branch and is refused below, as 0 followed by x.
    if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        s.remove_prefix(2);
        return digits(s, v, 16) && v != 0 &&
               (s.empty() || s == "K" || s == "M");
    }
    if (!digits(s, v))
        return false;
    if (s.empty() || s == "K" || s == "M")
        return v != 0;
    std::uint64_t part = 0;
    if (s[0] == ',' || s[0] == '.') {
        s.remove_prefix(1);
        std::size_t before = s.size();
        // How far s shrank counts the digits: 0,125 passes with three, 0,1250 is refused.
        if (!digits(s, part) || before - s.size() > 3)
            return false;
    }
    while (!s.empty() && s.front() == ' ')
        s.remove_prefix(1);
    // Blanks may precede only the percent sign: "64 K" gets here and is refused. For 0,5% v is 0
    // and part 5, which will do.
    return s == "%" && (v != 0 || part != 0);
}

} // namespace murvelin
