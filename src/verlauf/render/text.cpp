/*
 * Turns numbers, dates, changes and percentages into text. The put_ functions append to a caller's
 * buffer and pass back the new end, so calls chain along one row; none checks for room, which the
 * caller must provide. Those that write integers share digit_count, which finds the length first,
 * and put_digits, which then fills the digits in backwards. The functions returning strings serve
 * the reports where speed matters less, and utf8_length checks bytes before they are treated as
 * text.
 */
#include "verlauf/render/text.h"

#include <algorithm>
#include <cfloat>
#include <cstdio>
#include <cstring>

#include "words/words.h"

namespace murvelin {

namespace {

// The remainder keeps the result to exactly two digits, whatever v holds, so a date's length never
// varies.
char *put_two(char *p, int v)
{
    auto u = static_cast<unsigned>(v) % 100;
    *p++ = static_cast<char>('0' + u / 10);
    *p++ = static_cast<char>('0' + u % 10);
    return p;
}

} // namespace

char *put_date(char *p, const log_entry &e, char sep)
{
    // Limited to four digits so that both halves fit put_two: 2026 becomes 20 and 26.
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

namespace {

int digit_count(std::uint64_t v)
{
    // Four digits are settled per round, with one division between rounds. 12345 fails all four
    // tests, becomes 1 with n at 5, and returns 5. Zero counts as one digit.
    int n = 1;
    for (;; v /= 10000, n += 4) {
        if (v < 10)
            return n;
        if (v < 100)
            return n + 1;
        if (v < 1000)
            return n + 2;
        if (v < 10000)
            return n + 3;
    }
}

// The n digits of v ending at end, two at a time (half the divisions).
void put_digits(char *end, std::uint64_t v)
{
    static const char pairs[] = "00010203040506070809101112131415161718192021"
                                "22232425262728293031323334353637383940414243"
                                "44454647484950515253545556575859606162636465"
                                "66676869707172737475767778798081828384858687"
                                "888990919293949596979899";
    // 12345 writes "45", then "23", and leaves 1 for the single digit below. The caller must have
    // placed end exactly digit_count(v) past the start, since the digits are filled in from the
    // right.
    while (v >= 100) {
        auto i = static_cast<std::size_t>(v % 100) * 2;
        v /= 100;
        *--end = pairs[i + 1];
        *--end = pairs[i];
    }
    if (v >= 10) {
        auto i = static_cast<std::size_t>(v) * 2;
        *--end = pairs[i + 1];
        *--end = pairs[i];
    } else {
        *--end = static_cast<char>('0' + v);
    }
}

// Blanks up to width before n characters. A row's fields are short: a
// byte loop, where a call of memset would cost more than the work.
char *pad(char *p, std::size_t n, std::size_t width)
{
    // When n is already width or more, nothing is added: a long field widens its column and is not
    // cut.
    for (; width > n; --width)
        *p++ = ' ';
    return p;
}

} // namespace

char *put_number(char *p, std::uint64_t v)
{
    char *end = p + digit_count(v);
    put_digits(end, v);
    return end;
}

char *put_fixed(char *p, double x, int decimals)
{
    // x times 10 holds 57 significant bits at most: exact where long double
    // has 64, so the rounding below sees the value printf sees. Elsewhere,
    // and outside the plain range, printf itself.
#if LDBL_MANT_DIG >= 64
    if (x >= 0 && x < 1e15 && (decimals == 0 || decimals == 1)) {
        // The product is taken in long double, so a tie seen below is a true tie of the binary
        // value and not one made by rounding to double.
        long double y = decimals == 1 ? static_cast<long double>(x) * 10 : x;
        // The floor of y, from the rounded product (a long double's own
        // conversion to an integer changes the FPU's rounding mode: slow).
        auto k = static_cast<std::uint64_t>(decimals == 1 ? x * 10 : x);
        // The double product can land on the wrong side of an integer. For 0.3 it rounds up to 3
        // while y is just under 3, so k drops to 2; the rest of almost 1 then rounds it back up
        // properly.
        if (static_cast<long double>(k) > y)
            --k;
        else if (static_cast<long double>(k) + 1 <= y)
            ++k;
        long double rest = y - static_cast<long double>(k);
        // Ties go to the even digit: 0.25 gives y = 2.5 and stays at 2, written "0.2", while 0.75
        // gives 7.5 and goes up to 8, written "0.8".
        if (rest > 0.5L || (rest == 0.5L && (k & 1) != 0))
            ++k;
        if (decimals == 0)
            return put_number(p, k);
        // k counts tenths here, so its last digit goes behind the point; for values under 1, k /
        // 10 still supplies the leading 0.
        p = put_number(p, k / 10);
        *p++ = '.';
        *p++ = static_cast<char>('0' + k % 10);
        return p;
    }
#endif
    // snprintf returns the length the full text would have had, so the min keeps the returned end
    // inside the buffer when the text was cut. On an error p comes back unmoved.
    int n = std::snprintf(p, number_text_size, "%.*f", decimals, x);
    if (n < 0)
        return p;
    return p + std::min(n, number_text_size - 1);
}

char *put_change(char *p, change c, bool with_plus)
{
    if (c.negative) // never for 0: difference gives it no sign
        *p++ = '-';
    else if (with_plus && c.bytes != 0)
        *p++ = '+';
    return put_number(p, c.bytes);
}

char *put_chars(char *p, const char *s, std::size_t most)
{
    // Stops at the terminator or after most characters, whichever comes first.
    for (; *s != '\0' && most > 0; --most)
        *p++ = *s++;
    return p;
}

char *put_right(char *p, const char *s, std::size_t n, std::size_t width)
{
    p = pad(p, n, width);
    for (const char *end = s + n; s != end;)
        *p++ = *s++;
    return p;
}

char *put_number_right(char *p, std::uint64_t v, std::size_t width)
{
    // The digits are counted before anything is written, because the blanks go in front of them.
    auto n = static_cast<std::size_t>(digit_count(v));
    return put_number(pad(p, n, width), v);
}

namespace {

// bytes * 1000 needs more than 64 bits for totals beyond 2^54.
__extension__ using wide = unsigned __int128;

} // namespace

std::string fine_percent(bool negative, std::uint64_t part, std::uint64_t whole,
                         char decimal_point, bool with_plus)
{
    // Rounded half up at 10^-decimals percent, exact at any size.
    wide scale = 10;
    int decimals = 1;
    // Adding half the divisor before dividing rounds to the nearest step; both sides are doubled
    // so that an odd whole needs no fraction. whole must not be 0, as it divides.
    wide v = (wide{part} * 100 * scale * 2 + whole) / (wide{whole} * 2);
    // Adds decimals while a part that is not zero would still read as zero. For 1 of 4000, tenths
    // give 6000 / 8000 = 0; hundredths give 24000 / 8000 = 3, hence "0.03" with a point. After six
    // decimals it gives up and leaves the zeros.
    while (v == 0 && part != 0 && decimals < 6) {
        scale *= 10;
        ++decimals;
        v = (wide{part} * 100 * scale * 2 + whole) / (wide{whole} * 2);
    }
    std::string digits;
    // The test for empty digits forces one pass, so values under one percent keep their leading 0.
    for (wide w = v / scale; digits.empty() || w != 0; w /= 10)
        digits.insert(digits.begin(), static_cast<char>('0' + int(w % 10)));
    std::string fraction;
    wide f = v % scale;
    // Runs a fixed number of times, not until f is 0, to keep leading zeros: f = 3 with two
    // decimals becomes "03".
    for (int i = 0; i < decimals; ++i, f /= 10)
        fraction.insert(fraction.begin(), static_cast<char>('0' + int(f % 10)));
    // The sign depends on part, not on the rounded figure; a part of 0 gets none even when
    // negative or with_plus is set.
    std::string sign = negative && part != 0                 ? "-"
                       : with_plus && !negative && part != 0 ? "+"
                                                             : "";
    return sign + digits + decimal_point + fraction;
}

std::string number_text(std::uint64_t v)
{
    char text[number_text_size];
    return std::string(text, put_number(text, v));
}

std::string padded(const std::string &s, std::size_t width, bool right)
{
    // The comparison guards the unsigned subtraction: a string already at or over width comes back
    // uncut.
    std::string fill(s.size() < width ? width - s.size() : 0, ' ');
    return right ? fill + s : s + fill;
}

std::string exact_size(std::uint64_t bytes)
{
    static const char *const names[] = {"",    "KiB", "MiB", "GiB",
                                        "TiB", "PiB", "EiB"};
    char digits[number_text_size];
    // Goes from the largest unit down and takes the first that divides evenly. 1048576 gives "1
    // MiB" and 1572864 gives "1536 KiB", while 1536 has no unit and stays in bytes, as does 0.
    for (int i = 6; i > 0; --i) {
        std::uint64_t u = std::uint64_t{1} << (10 * i);
        if (bytes >= u && bytes % u == 0)
            return std::string(digits, put_number(digits, bytes / u)) + " " +
                   names[i];
    }
    return std::string(digits, put_number(digits, bytes)) + " " +
           std::string(text(word::unit_bytes));
}

int utf8_length(const char *p)
{
    // Bytes are read as unsigned, because a plain char may be signed and every range test from
    // 0x80 up would then fail. The tests go left to right and stop at the first misfit, so a
    // sequence cut short by a terminator is not read past it.
    auto b = [p](int i) { return static_cast<unsigned char>(p[i]); };
    auto tail = [&b](int i) { return (b(i) & 0xC0) == 0x80; };
    // This includes '\0', which counts as a sequence of length 1, so a loop over a string must
    // check for the end itself.
    if (b(0) < 0x80)
        return 1;
    // Starts at 0xC2, since 0xC0 and 0xC1 could only begin overlong forms of ASCII characters.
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
        // After 0xF0 the second byte starts at 0x90, as less would fit in three bytes; after 0xF4
        // it ends at 0x8F, which keeps the result within U+10FFFF.
        bool ok = b(0) == 0xF0   ? b(1) >= 0x90 && b(1) <= 0xBF
                  : b(0) == 0xF4 ? b(1) >= 0x80 && b(1) <= 0x8F
                                 : tail(1);
        return ok && tail(2) && tail(3) ? 4 : 0;
    }
    return 0;
}

} // namespace murvelin
