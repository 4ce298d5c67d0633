#include "count.h"

#if defined(__SSE2__) && !defined(MURVELIN_PORTABLE_SCAN)
#include <emmintrin.h>
#define MURVELIN_SSE2 1
#endif

namespace {

enum { plain, white, end_of_text };

// The six characters that "%s" skips, and 0x1A, with which a text-mode read
// under DOS and Windows ends the file. Everything else belongs to a token.
int char_class(char ch)
{
    auto c = static_cast<unsigned char>(ch);
    if (c > 0x20)
        return plain;
    if (c == ' ' || (c >= '\t' && c <= '\r'))
        return white;
    return c == 0x1A ? end_of_text : plain;
}

// Bytes looked at in one step of the bulk scan.
constexpr std::ptrdiff_t chunk = 64;

// One bit per byte of a chunk: where it is white space, and where 0x1A.
struct chunk_bits {
    std::uint64_t white;
    std::uint64_t eot;
};

chunk_bits classify(const char *p)
{
    chunk_bits b{0, 0};
#if MURVELIN_SSE2
    const __m128i blank = _mm_set1_epi8(' ');
    const __m128i tab = _mm_set1_epi8('\t');
    const __m128i span = _mm_set1_epi8('\r' - '\t');
    const __m128i sub = _mm_set1_epi8(0x1A);
    for (int i = 0; i < 4; ++i) {
        __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p) + i);
        // '\t' to '\r' are the bytes with x - '\t' <= 4, as unsigned bytes.
        __m128i d = _mm_sub_epi8(x, tab);
        __m128i w = _mm_or_si128(_mm_cmpeq_epi8(x, blank),
                                 _mm_cmpeq_epi8(_mm_min_epu8(d, span), d));
        auto wb = static_cast<unsigned>(_mm_movemask_epi8(w));
        auto eb =
            static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(x, sub)));
        b.white |= std::uint64_t{wb} << (16 * i);
        b.eot |= std::uint64_t{eb} << (16 * i);
    }
#else
    for (int i = 0; i < chunk; ++i) {
        int k = char_class(p[i]);
        b.white |= static_cast<std::uint64_t>(k == white) << i;
        b.eot |= static_cast<std::uint64_t>(k == end_of_text) << i;
    }
#endif
    return b;
}

int lowest_bit(std::uint64_t m)
{
#if defined(__GNUC__)
    return __builtin_ctzll(m);
#else
    int i = 0;
    for (; (m & 1) == 0; m >>= 1)
        ++i;
    return i;
#endif
}

// Adds weight times the value of the digit c; false when c is no digit.
bool add_digit(char c, unsigned weight, std::uint64_t &total)
{
    int v = hex2dec(static_cast<unsigned char>(c));
    if (v == 100)
        return false;
    total += std::uint64_t{weight} * static_cast<unsigned>(v);
    return true;
}

// Where the counting stands: position in the input and in the token.
struct cursor {
    const char *p;
    int pos; // as in count_state
};

enum class scan_end { more, stopped, text_ended };

// The bulk of the work, for a cursor in a token's body: whole chunks at a
// time, as long as a chunk and a token head remain before end. Their loads
// do not wait for the previous token's end, and a chunk's bits leave few
// branches to guess. Leaves the cursor where it stopped looking.
scan_end scan_chunks(cursor &at, const char *end, std::uint64_t &total,
                     std::uint64_t &tokens)
{
    cursor next = at;
    const char *c = at.p;
    for (; end - c >= chunk + 3; c += chunk) {
        chunk_bits b = classify(c);
        if (b.eot != 0) // the text ends in this chunk
            b.white &= (b.eot & (~b.eot + 1)) - 1;
        // Only the last white byte of a run can precede a token.
        for (std::uint64_t m = b.white & ~(b.white >> 1); m != 0; m &= m - 1) {
            const char *q = c + lowest_bit(m);
            // Followed by 0x1A, or by white space in the next chunk.
            if (char_class(q[1]) != plain) {
                next = {q + 1, 0};
                continue;
            }
            // A token starts at q + 1; its head lies before end. The high
            // digit counts even if the low one then stops us.
            ++tokens;
            if (!add_digit(q[2], 16, total) || !add_digit(q[3], 1, total))
                return scan_end::stopped;
            // Digits are no white space: the next bit lies beyond.
            next = {q + 4, 3};
        }
        if (b.eot != 0)
            return scan_end::text_ended;
    }
    // Past the last token head seen, or no break since: still in the body.
    at = next.p >= c ? next : cursor{c, 3};
    return scan_end::more;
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

// A small state machine that resumes wherever the previous block ended.
bool count_block(count_state &s, const char *p, std::size_t n)
{
    if (s.done)
        return true;
    // Locals, not s: stores through s could alias the bytes read through p
    // and would keep the compiler from holding anything in registers.
    const char *const end = p + n;
    std::uint64_t total = s.total;
    std::uint64_t tokens = s.tokens;
    int pos = s.pos;

    for (;;) {
        switch (pos) {
        case 0: // white space between tokens
            while (p != end && char_class(*p) == white)
                ++p;
            if (p == end)
                goto out;
            if (char_class(*p) == end_of_text)
                goto text_ended;
            ++tokens;
            ++p; // the first character is not looked at
            pos = 1;
            [[fallthrough]];
        case 1: // high digit of the length field
            if (p == end)
                goto out;
            // White space and 0x1A are no digits either: a token that ends
            // here has its terminator where a digit should be.
            if (!add_digit(*p, 16, total)) // kept if the low one fails
                goto stopped;
            ++p;
            pos = 2;
            [[fallthrough]];
        case 2: // low digit
            if (p == end)
                goto out;
            if (!add_digit(*p, 1, total))
                goto stopped;
            ++p;
            pos = 3;
            [[fallthrough]];
        default: { // the rest of the token is skipped
            cursor at{p, 3};
            scan_end e = scan_chunks(at, end, total, tokens);
            if (e == scan_end::stopped)
                goto stopped;
            if (e == scan_end::text_ended)
                goto text_ended;
            p = at.p;
            pos = at.pos;
            if (pos == 0)
                continue;
            // The last few bytes, one at a time.
            while (p != end && char_class(*p) == plain)
                ++p;
            if (p == end)
                goto out;
            if (char_class(*p) == end_of_text)
                goto text_ended;
            ++p;
            pos = 0;
        }
        }
    }
stopped:
    s.stop_token = tokens;
text_ended:
    s.done = true;
out:
    s.total = total;
    s.tokens = tokens;
    s.pos = pos;
    return s.done;
}

void count_end(count_state &s)
{
    if (!s.done && (s.pos == 1 || s.pos == 2))
        s.stop_token = s.tokens;
    s.done = true;
}

count_result count_file(std::FILE *fp)
{
    // Large enough that a read costs little next to the scan, small enough
    // to stay in the cache while it is scanned, and below the size at which
    // malloc maps fresh pages, into which the kernel copies far more slowly.
    // On the stack: nothing here can run out of heap.
    constexpr std::size_t block = std::size_t{64} * 1024;
    char buf[block];
    count_state s;
    bool read_error = false;
    for (;;) {
        std::size_t n = std::fread(buf, 1, block, fp);
        if (count_block(s, buf, n))
            break;
        if (n < block) {
            read_error = std::ferror(fp) != 0;
            break;
        }
    }
    count_end(s);
    return {s.total, s.stop_token, read_error};
}
