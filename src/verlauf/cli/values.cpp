/*
 * Turns text into unsigned 64-bit numbers, refusing malformed or overflowing input with false and
 * leaving the caller's number unchanged. Sizes and percentages both get their digits through
 * read_number, and a growth limit is one or the other, chosen by a trailing %.
 */
#include "verlauf/cli/values.h"

#include <cstring>

namespace murvelin {

bool read_number(const char *text, std::size_t n, int base, std::uint64_t &out)
{
    if (n == 0)
        return false;
    std::uint64_t v = 0;
    for (std::size_t i = 0; i < n; ++i) {
        char c = text[i];
        unsigned d =
            c >= '0' && c <= '9'                 ? unsigned(c - '0')
            : base == 16 && c >= 'a' && c <= 'f' ? unsigned(c - 'a' + 10)
            : base == 16 && c >= 'A' && c <= 'F' ? unsigned(c - 'A' + 10)
                                                 : 99;
        // Dividing first keeps the check itself from wrapping; 99 fails for either base.
        if (d >= unsigned(base) || v > (UINT64_MAX - d) / unsigned(base))
            return false;
        v = v * unsigned(base) + d;
    }
    out = v;
    return true;
}

bool read_size(const char *text, std::uint64_t &out)
{
    std::size_t n = std::strlen(text);
    std::uint64_t unit = 1;
    if (n > 0 && (text[n - 1] == 'K' || text[n - 1] == 'M')) {
        unit = text[n - 1] == 'K' ? 1024 : 1048576;
        --n;
    }
    // A bare "0x" is too short to count as hex and fails as decimal at the x. "0x10K" gives 16 *
    // 1024 = 16384.
    bool hex = n > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    std::uint64_t v = 0;
    if (!(hex ? read_number(text + 2, n - 2, 16, v)
              : read_number(text, n, 10, v)) ||
        v == 0 || v > UINT64_MAX / unit)
        return false;
    out = v * unit;
    return true;
}

// The result is in thousandths of a percent: "1,5" has one decimal, so 5 is padded to 500 and out
// is 1500. A separator needs digits on both sides.
bool read_percent(const char *text, std::size_t n, std::uint64_t &out)
{
    std::size_t point = 0;
    while (point < n && text[point] != ',' && text[point] != '.')
        ++point;
    std::uint64_t whole = 0;
    std::uint64_t part = 0;
    std::size_t decimals = point < n ? n - point - 1 : 0;
    if (!read_number(text, point, 10, whole) || decimals > 3 ||
        (point < n && !read_number(text + point + 1, decimals, 10, part)) ||
        whole > UINT64_MAX / 1000 - 1)
        return false;
    for (std::size_t i = decimals; i < 3; ++i)
        part *= 10;
    out = whole * 1000 + part;
    return true;
}

bool read_growth(const char *text, growth_limit &g)
{
    std::size_t n = std::strlen(text);
    if (n > 0 && text[n - 1] == '%') {
        g.percent = true;
        return read_percent(text, n - 1, g.value);
    }
    // read_size refuses zero, so only the exact text "0" gives a zero limit; "0K" fails.
    g.percent = false;
    return std::strcmp(text, "0") == 0 ? (g.value = 0, true)
                                       : read_size(text, g.value);
}

} // namespace murvelin
