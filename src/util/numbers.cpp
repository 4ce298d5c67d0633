/*
 * Reads unsigned 64-bit numbers from text; out is set only on success. read_size takes off the
 * unit and the 0x prefix and leaves the digits to read_number.
 */
#include "util/numbers.h"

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
        // Tested before multiplying, so v cannot wrap: in base 10, 1844674407370955161 may still
        // take a 5 but not a 6. The 99 of a non-digit fails here too.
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
    bool hex = n > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    std::uint64_t v = 0;
    // Zero is refused. "0x10K" reads as 16 and gives 16384.
    if (!(hex ? read_number(text + 2, n - 2, 16, v)
              : read_number(text, n, 10, v)) ||
        v == 0 || v > UINT64_MAX / unit)
        return false;
    out = v * unit;
    return true;
}

} // namespace murvelin
