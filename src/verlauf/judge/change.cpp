#include "verlauf/judge/change.h"

namespace murvelin {

namespace {

// bytes * 1000 needs more than 64 bits for totals beyond 2^54.
__extension__ using wide = unsigned __int128;

// The decimal digits of v at p; their end.
template <typename number> char *put_digits(char *p, number v)
{
    char digits[number_text_size];
    int n = 0;
    for (number w = v; n == 0 || w != 0; w /= 10)
        digits[n++] = static_cast<char>('0' + static_cast<int>(w % 10));
    while (n > 0)
        *p++ = digits[--n];
    return p;
}

} // namespace

change difference(std::uint64_t from, std::uint64_t to)
{
    return to >= from ? change{false, to - from} : change{true, from - to};
}

bool at_warning(std::uint64_t bytes, std::uint64_t max, unsigned warn)
{
    return wide{bytes} * 100 >= wide{warn} * max;
}

char *put_share(char *p, std::uint64_t bytes, std::uint64_t max,
                char decimal_point)
{
    // In tenths of a percent. 64-bit arithmetic where it is enough:
    // 128-bit division is a call, and this runs for every row.
    const std::uint64_t fits = (UINT64_MAX - UINT64_MAX / 2) / 1000;
    int tenth = 0;
    if (bytes < fits && max < fits) {
        std::uint64_t t = (bytes * 1000 + max / 2) / max;
        p = put_digits(p, t / 10);
        tenth = static_cast<int>(t % 10);
    } else {
        wide t = (wide{bytes} * 1000 + max / 2) / max;
        p = put_digits(p, t / 10);
        tenth = static_cast<int>(t % 10);
    }
    *p++ = decimal_point;
    *p++ = static_cast<char>('0' + tenth);
    return p;
}

} // namespace murvelin
