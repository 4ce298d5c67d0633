/*
 * Writes dates, numbers, signed changes, padded text and percentages into a buffer of the
 * caller's, and measures UTF-8 sequences. Each put function writes from p on, without a bounds
 * check or a closing NUL, and returns the place after its last character, so calls chain. The
 * caller provides the room.
 */
#include "verlauf/text.h"

#include <cstring>

change difference(std::uint64_t from, std::uint64_t to)
{
    // The smaller is taken from the larger, so the unsigned subtraction cannot wrap.
    return to >= from ? change{false, to - from} : change{true, from - to};
}

namespace {

char *put_two(char *p, int v)
{
    // The remainder keeps this at two digits for any v: 123 gives "23".
    auto u = static_cast<unsigned>(v) % 100;
    *p++ = static_cast<char>('0' + u / 10);
    *p++ = static_cast<char>('0' + u % 10);
    return p;
}

} // namespace

char *put_date(char *p, const log_entry &e, char sep)
{
    auto year = static_cast<unsigned>(e.year) % 10000;
    p = put_two(p, static_cast<int>(year / 100));
    p = put_two(p, static_cast<int>(year % 100));
    *p++ = '-';
    p = put_two(p, e.month);
    *p++ = '-';
    p = put_two(p, e.day);
    *p++ = sep;
    p = put_two(p, e.hour);
    *p++ = ':';
    p = put_two(p, e.minute);
    *p++ = ':';
    return put_two(p, e.second);
}

char *put_number(char *p, std::uint64_t v)
{
    // Twenty digits hold the largest 64-bit value. They come lowest first and are written out
    // backwards; the do loop gives 0 its one digit.
    char digits[20];
    int n = 0;
    do
        digits[n++] = static_cast<char>('0' + v % 10);
    while ((v /= 10) != 0);
    while (n > 0)
        *p++ = digits[--n];
    return p;
}

char *put_change(char *p, change c, bool with_plus)
{
    if (c.negative) // never for 0: difference gives it no sign
        *p++ = '-';
    else if (with_plus && c.bytes != 0)
        *p++ = '+';
    return put_number(p, c.bytes);
}

char *put_text(char *p, const char *s)
{
    while (*s != '\0')
        *p++ = *s++;
    return p;
}

char *put_right(char *p, const char *s, std::size_t n, std::size_t width)
{
    // Text longer than width is written whole, not cut.
    for (; width > n; --width)
        *p++ = ' ';
    std::memcpy(p, s, n);
    return p + n;
}

char *put_number_right(char *p, std::uint64_t v, std::size_t width)
{
    char digits[20];
    auto n = static_cast<std::size_t>(put_number(digits, v) - digits);
    return put_right(p, digits, n, width);
}

namespace {

// bytes * 1000 needs more than 64 bits for totals beyond 2^54.
__extension__ using wide = unsigned __int128;

} // namespace

char *put_share(char *p, std::uint64_t bytes, std::uint64_t max,
                char decimal_point)
{
    // Tenths of a percent, rounded to nearest: 1 of 3 is (1000 + 1) / 3 = 333, written 33.3. max
    // must not be 0.
    wide t = (wide{bytes} * 1000 + max / 2) / max;
    char digits[number_text_size];
    int n = 0;
    // The test of n keeps a zero before the point: t = 5 gives 0.5.
    for (wide w = t / 10; n == 0 || w != 0; w /= 10)
        digits[n++] = static_cast<char>('0' + static_cast<int>(w % 10));
    while (n > 0)
        *p++ = digits[--n];
    *p++ = decimal_point;
    *p++ = static_cast<char>('0' + static_cast<int>(t % 10));
    return p;
}

bool at_warning(std::uint64_t bytes, std::uint64_t max, unsigned warn)
{
    // Multiplied out, so nothing is rounded: at warn 90 and max 1000, 900 warns and 899 does not.
    return wide{bytes} * 100 >= wide{warn} * max;
}

// The length of the sequence at p, or 0 if it is malformed. A byte is read only after those before
// it fit, so a NUL ends the look ahead.
int utf8_length(const char *p)
{
    auto b = [p](int i) { return static_cast<unsigned char>(p[i]); };
    auto tail = [&b](int i) { return (b(i) & 0xC0) == 0x80; };
    if (b(0) < 0x80)
        return 1;
    // 0xC0 and 0xC1 could only begin overlong forms and fall through to 0.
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
        // After 0xF0 a second byte below 0x90 would be overlong; after 0xF4 one above 0x8F would
        // pass U+10FFFF.
        bool ok = b(0) == 0xF0   ? b(1) >= 0x90 && b(1) <= 0xBF
                  : b(0) == 0xF4 ? b(1) >= 0x80 && b(1) <= 0x8F
                                 : tail(1);
        return ok && tail(2) && tail(3) ? 4 : 0;
    }
    return 0;
}
