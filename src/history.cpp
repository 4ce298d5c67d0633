/*
 * Computes and formats the values of the history's output. Totals fill 64 unsigned bits, so a
 * difference carries its sign apart and ratios are computed in 128 bits. Both share functions
 * round through tenths_of, so number and text agree. Text goes into the caller's buffer:
 * put_number and put_change return the end without a terminator, while iso_date and share_text
 * terminate theirs.
 */
#include "history.h"

change difference(std::uint64_t from, std::uint64_t to)
{
    return to >= from ? change{false, to - from} : change{true, from - to};
}

// Call in log order: first and last follow the order of the calls. The first entry seeds both
// extremes, or smallest would stay at its initial 0.
void add_to_summary(summary &s, const log_entry &e)
{
    if (s.entries == 0) {
        s.first = e;
        s.smallest = s.largest = e.bytes;
    }
    s.last = e;
    s.smallest = e.bytes < s.smallest ? e.bytes : s.smallest;
    s.largest = e.bytes > s.largest ? e.bytes : s.largest;
    ++s.entries;
}

char *put_number(char *p, std::uint64_t v)
{
    char digits[20];
    int n = 0;
    do
        digits[n++] = static_cast<char>('0' + v % 10);
    while ((v /= 10) != 0);
    while (n > 0)
        *p++ = digits[--n];
    return p;
}

void iso_date(const log_entry &e, char sep, char out[date_text_size])
{
    // The remainder keeps each field two digits wide, so any value leaves the separators and
    // terminator in place.
    auto two = [](char *p, int v) {
        auto u = static_cast<unsigned>(v) % 100;
        p[0] = static_cast<char>('0' + u / 10);
        p[1] = static_cast<char>('0' + u % 10);
    };
    auto year = static_cast<unsigned>(e.year) % 10000;
    two(out, static_cast<int>(year / 100));
    two(out + 2, static_cast<int>(year % 100));
    out[4] = '-';
    two(out + 5, e.month);
    out[7] = '-';
    two(out + 8, e.day);
    out[10] = sep;
    two(out + 11, e.hour);
    out[13] = ':';
    two(out + 14, e.minute);
    out[16] = ':';
    two(out + 17, e.second);
    out[19] = '\0';
}

char *put_change(char *p, change c, bool with_plus)
{
    if (c.negative) // never for 0: difference gives it no sign
        *p++ = '-';
    else if (with_plus && c.bytes != 0)
        *p++ = '+';
    return put_number(p, c.bytes);
}

namespace {

// bytes * 1000 needs more than 64 bits for totals beyond 2^54.
__extension__ using wide = unsigned __int128;

wide tenths_of(std::uint64_t bytes, std::uint64_t max)
{
    // Half of max rounds the quotient: 2 of 3 gives 2001 / 3 = 667, or 66.7 %. max must not be 0.
    return (wide{bytes} * 1000 + max / 2) / max;
}

} // namespace

std::uint64_t share_tenths(std::uint64_t bytes, std::uint64_t max)
{
    wide t = tenths_of(bytes, max);
    return t > UINT64_MAX ? UINT64_MAX : static_cast<std::uint64_t>(t);
}

bool at_warning(std::uint64_t bytes, std::uint64_t max, unsigned warn)
{
    // Multiplying both sides avoids the division and its rounding.
    return wide{bytes} * 100 >= wide{warn} * max;
}

void share_text(std::uint64_t bytes, std::uint64_t max, char decimal_point,
                char out[number_text_size])
{
    wide t = tenths_of(bytes, max);
    char digits[number_text_size];
    int n = 0;
    // n == 0 forces a digit before the point: t = 7 becomes "0.7".
    for (wide w = t / 10; n == 0 || w != 0; w /= 10)
        digits[n++] = static_cast<char>('0' + static_cast<int>(w % 10));
    int at = 0;
    while (n > 0)
        out[at++] = digits[--n];
    out[at++] = decimal_point;
    out[at++] = static_cast<char>('0' + static_cast<int>(t % 10));
    out[at] = '\0';
}

int utf8_length(const char *p)
{
    auto b = [p](int i) { return static_cast<unsigned char>(p[i]); };
    // A terminator is no continuation byte, so the checks stop there and read nothing behind it.
    auto tail = [&b](int i) { return (b(i) & 0xC0) == 0x80; };
    if (b(0) < 0x80)
        return 1;
    // C0 and C1 could only begin overlong forms of ASCII.
    if (b(0) >= 0xC2 && b(0) <= 0xDF)
        return tail(1) ? 2 : 0;
    if (b(0) >= 0xE0 && b(0) <= 0xEF) {
        // No overlong forms, no UTF-16 surrogates.
        bool ok = b(0) == 0xE0   ? b(1) >= 0xA0 && b(1) <= 0xBF
                  : b(0) == 0xED ? b(1) >= 0x80 && b(1) <= 0x9F
                                 : tail(1);
        return ok && tail(2) ? 3 : 0;
    }
    if (b(0) >= 0xF0 && b(0) <= 0xF4) {
        // After F0 a second byte below 90 is overlong; after F4 one above 8F passes U+10FFFF.
        bool ok = b(0) == 0xF0   ? b(1) >= 0x90 && b(1) <= 0xBF
                  : b(0) == 0xF4 ? b(1) >= 0x80 && b(1) <= 0x8F
                                 : tail(1);
        return ok && tail(2) && tail(3) ? 4 : 0;
    }
    return 0;
}
