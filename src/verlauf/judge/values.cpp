/*
 * Turns the text of a percent or a growth limit into integers, read_growth handing text that ends
 * in % to read_percent and other text to read_size.
 */
#include "verlauf/judge/values.h"

#include <cstring>

namespace murvelin {

bool read_percent(const char *text, std::size_t n, std::uint64_t &out)
{
    std::size_t point = 0;
    while (point < n && text[point] != ',' && text[point] != '.')
        ++point;
    std::uint64_t whole = 0;
    std::uint64_t part = 0;
    std::size_t decimals = point < n ? n - point - 1 : 0;
    // The bound on whole leaves room for the multiplication by 1000 and a part up to 999.
    if (!read_number(text, point, 10, whole) || decimals > 3 ||
        (point < n && !read_number(text + point + 1, decimals, 10, part)) ||
        whole > UINT64_MAX / 1000 - 1)
        return false;
    // Pads to thousandths: "1.25" has part 25, one round makes it 250, and out becomes 1250.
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
    g.percent = false;
    return std::strcmp(text, "0") == 0 ? (g.value = 0, true)
                                       : read_size(text, g.value);
}

} // namespace murvelin
