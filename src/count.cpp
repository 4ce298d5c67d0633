#include "count.h"

#include <memory>

#if defined(__SSE2__) && !defined(MURVELIN_PORTABLE_SCAN)
#include <emmintrin.h>
#define MURVELIN_SSE2 1
#elif defined(__GNUC__) && defined(__BYTE_ORDER__) &&                          \
    __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
#include <cstring>
#define MURVELIN_SWAR 1
#endif

namespace {

enum { plain, white, end_of_text };

// The six characters that "%s" skips, and 0x1A, with which a text-mode read
// under DOS and Windows ends the file. Everything above 0x20 is plain, which
// lets the scanners below look only for bytes of 0x20 or less.
int char_class(unsigned char c)
{
    if (c > 0x20)
        return plain;
    if (c == ' ' || (c >= '\t' && c <= '\r'))
        return white;
    return c == 0x1A ? end_of_text : plain;
}

// First byte in [p, end) that ends a token (white space or 0x1A), or end.
// Bytes of 0x20 or less are found many at a time; each is then checked, as
// most control bytes (NUL among them) belong to the token.
const char *find_break(const char *p, const char *end)
{
#if MURVELIN_SSE2
    const __m128i limit = _mm_set1_epi8(0x20);
    while (end - p >= 32) {
        __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
        __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + 16));
        // x <= 0x20 exactly where min(x, 0x20) == x (unsigned bytes).
        auto lo = static_cast<unsigned>(
            _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(a, limit), a)));
        auto hi = static_cast<unsigned>(
            _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(b, limit), b)));
        for (unsigned m = lo | hi << 16; m != 0; m &= m - 1) {
            const char *q = p + __builtin_ctz(m);
            if (char_class(static_cast<unsigned char>(*q)) != plain)
                return q;
        }
        p += 32;
    }
#elif MURVELIN_SWAR
    // Flags every byte below 0x21; a borrow may also flag a byte above a
    // flagged one, never miss one, so each flag is checked.
    const std::uint64_t ones = 0x0101010101010101u;
    while (end - p >= 8) {
        std::uint64_t x;
        std::memcpy(&x, p, sizeof x);
        for (std::uint64_t m = (x - ones * 0x21) & ~x & ones * 0x80; m != 0;
             m &= m - 1) {
            const char *q = p + __builtin_ctzll(m) / 8;
            if (char_class(static_cast<unsigned char>(*q)) != plain)
                return q;
        }
        p += 8;
    }
#endif
    for (; p < end; ++p)
        if (char_class(static_cast<unsigned char>(*p)) != plain)
            return p;
    return end;
}

void stop_at_token(count_state &s)
{
    s.stop_token = s.tokens;
    s.done = true;
}

} // namespace

int hex2dec(int c)
{
    c &= 0xFF;
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return 100;
}

bool count_block(count_state &s, const char *p, std::size_t n)
{
    const char *end = p + n;
    while (!s.done && p < end) {
        if (s.pos == 0) { // between tokens
            int c = char_class(static_cast<unsigned char>(*p));
            if (c == end_of_text) {
                s.done = true;
            } else if (c == plain) {
                ++s.tokens;
                s.pos = 1; // the first character is not looked at
            }
            ++p;
        } else if (s.pos < 3) { // the two digits of the length field
            // White space and 0x1A are no digits either: a token that ends
            // here has its terminator where a digit should be.
            int v = hex2dec(static_cast<unsigned char>(*p));
            if (v == 100) {
                stop_at_token(s);
                break;
            }
            // The high digit counts even if the low one then stops us.
            s.total += static_cast<unsigned>(s.pos == 1 ? 16 * v : v);
            ++s.pos;
            ++p;
        } else { // the rest of the token is skipped
            p = find_break(p, end);
            if (p == end)
                break;
            if (char_class(static_cast<unsigned char>(*p)) == end_of_text)
                s.done = true;
            s.pos = 0;
            ++p;
        }
    }
    return s.done;
}

void count_end(count_state &s)
{
    if (!s.done && (s.pos == 1 || s.pos == 2))
        stop_at_token(s);
    s.done = true;
}

count_result count_file(std::FILE *fp)
{
    // Large enough that a read costs little next to the scan, small enough
    // that memory stays the same on any file.
    constexpr std::size_t block = 256 * 1024;
    std::unique_ptr<char[]> buf(new char[block]);
    count_state s;
    bool read_error = false;
    for (;;) {
        std::size_t n = std::fread(buf.get(), 1, block, fp);
        if (count_block(s, buf.get(), n))
            break;
        if (n < block) {
            read_error = std::ferror(fp) != 0;
            break;
        }
    }
    count_end(s);
    return {s.total, s.stop_token, read_error};
}
