// The bulk of the counting, compiled twice: in count.cpp with the SSE2 (or
// plain) classification, and in count_avx2.cpp for processors with AVX2.
// Its functions have internal linkage on purpose: each copy is compiled for
// its own processor, and the linker must never take one for the other.
#ifndef MURVELIN_COUNT_SCAN_H
#define MURVELIN_COUNT_SCAN_H

#include "count/char_class.h"
#include "count/count.h"

enum class outcome { more, stopped, text_ended };

// The text of one block as far as it is counted, and what was counted: the
// one copy of the scan's state, passed and returned by value. A store
// through a pointer to it could alias the bytes read, as far as the
// compiler knows, and would keep every field out of registers.
struct scan {
    const char *p;
    const char *end;
    std::uint64_t total;
    std::uint64_t tokens;
    token_part part;
    outcome result; // of the last chunk scan
};

// The chunk scan built for AVX2 (count_avx2.cpp); take it only where the
// processor has AVX2.
scan scan_chunks_avx2(scan s);

namespace {

// The value of a length digit: "0"-"9" and "A"-"F"; no_digit for any other
// byte.
int digit_value(unsigned char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return no_digit;
}

// One length digit at s.p: weight times its value, then on to the part
// next. false when the byte there is no digit.
bool add_digit(scan &s, unsigned weight, token_part next)
{
    int v = digit_value(static_cast<unsigned char>(*s.p));
    if (v == no_digit)
        return false;
    s.total += std::uint64_t{weight} * static_cast<unsigned>(v);
    ++s.p;
    s.part = next;
    return true;
}

// The rule for a token's head, the only place that reads length digits:
// skip the first character, add 16 times the high digit, then the low
// digit. A high digit counts even when the low one then stops the count.
// White space and 0x1A are no digits: a token that ends early stops it.
// Written as straight steps, not a loop, so that where the caller knows
// the part (the bulk scan) the compiler drops the tests of it; there the
// head lies before the end, and sure_of_room drops the tests of that too.
template <bool sure_of_room = false> outcome read_head(scan &s)
{
    if (s.part == token_part::first) {
        if (!sure_of_room && s.p == s.end)
            return outcome::more;
        ++s.p;
        s.part = token_part::high;
    }
    if (s.part == token_part::high) {
        if (!sure_of_room && s.p == s.end)
            return outcome::more;
        if (!add_digit(s, 16, token_part::low))
            return outcome::stopped;
    }
    if (s.part == token_part::low) {
        if (!sure_of_room && s.p == s.end)
            return outcome::more;
        if (!add_digit(s, 1, token_part::body))
            return outcome::stopped;
    }
    return outcome::more;
}

// The values of the 256 bytes as length digits: 0-15, or 0xFF for no digit.
struct digit_table {
    unsigned char value[256];
    constexpr digit_table() : value()
    {
        for (int c = 0; c < 256; ++c)
            value[c] =
                static_cast<unsigned char>(c >= '0' && c <= '9'   ? c - '0'
                                           : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                                  : 0xFF);
    }
};
constexpr digit_table digits{};

// A head that lies wholly before the end, at s.p: both digits looked up at
// once, with one test for both. Where one is no digit, the head rule
// itself decides what counts before the stop.
outcome read_whole_head(scan &s)
{
    unsigned high = digits.value[static_cast<unsigned char>(s.p[1])];
    unsigned low = digits.value[static_cast<unsigned char>(s.p[2])];
    if ((high | low) > 15)
        return read_head<true>(s);
    s.total += 16 * high + low;
    s.p += 3;
    s.part = token_part::body;
    return outcome::more;
}

// Where the first token can start in a chunk: the byte after the last
// white byte of each run, the runs cut at the first 0x1A.
std::uint64_t run_ends(chunk_bits b)
{
    std::uint64_t white = b.white;
    // eot & -eot keeps the lowest 0x1A bit; minus one, the bits below it.
    if (b.eot != 0)
        white &= (b.eot & (~b.eot + 1)) - 1;
    // A white bit whose upper neighbour is not white ends a run; bit 63
    // always does, its run may go on in the next chunk.
    return white & ~(white >> 1);
}

// The bulk of the work, for a scan in a token's body: whole chunks, as long
// as a chunk and a token head after it remain before the end, so that the
// head rule never runs out of bytes. Chunk loads do not wait for the end of
// the previous token, and a chunk's bits leave few branches to guess.
template <chunk_bits (*classify)(const char *)> scan scan_chunks(scan s)
{
    s.result = outcome::more;
    const char *c = s.p;
    for (; s.end - c >= chunk + 3; c += chunk) {
        chunk_bits b = classify(c);
        for (std::uint64_t m = run_ends(b); m != 0; m &= m - 1) {
            s.p = c + __builtin_ctzll(m) + 1;
            s.part = token_part::between;
            // 0x1A, or white space that goes on in the next chunk.
            if (char_class(*s.p) != char_kind::plain)
                continue;
            ++s.tokens;
            s.part = token_part::first;
            if (read_whole_head(s) == outcome::stopped) {
                s.result = outcome::stopped;
                return s;
            }
        }
        if (b.eot != 0) {
            s.result = outcome::text_ended;
            return s;
        }
    }
    // No break after the last head seen: the body runs on to c.
    if (s.p < c) {
        s.p = c;
        s.part = token_part::body;
    }
    return s;
}

} // namespace

#endif
