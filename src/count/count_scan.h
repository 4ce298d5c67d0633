// The bulk of the counting, compiled twice: in count.cpp with the SSE2 (or
// plain) classification, and in count_avx2.cpp for processors with AVX2.
// Its functions have internal linkage on purpose: each copy is compiled for
// its own processor, and the linker must never take one for the other.
#ifndef MURVELIN_COUNT_SCAN_H
#define MURVELIN_COUNT_SCAN_H

#include "count/char_class.h"
#include "count/count.h"

namespace murvelin {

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

// The chunk scan built for AVX2 (count_avx2.cpp) and for AVX-512BW
// (count_avx512.cpp); take each only where the processor has it.
scan scan_chunks_avx2(scan s);
scan scan_chunks_avx512(scan s);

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

} // namespace

// The two length digits of a head, read as one 16-bit word in the
// processor's byte order: 16 times the high plus the low digit, or 0x100
// where either byte is no digit ("0"-"9", "A"-"F"). One load and one look-up
// a head where a table of single digits takes two of each: an eighth off
// the scan. 128 KiB, of which a text uses the few words of its lengths;
// one copy for every build of the scan (count.cpp).
struct head_table {
    std::uint16_t value[65536];
    static constexpr unsigned digit(unsigned c)
    {
        return c >= '0' && c <= '9'   ? c - '0'
               : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                      : 16;
    }
    constexpr head_table() : value()
    {
        for (unsigned w = 0; w < 65536; ++w) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
            unsigned high = digit(w >> 8);
            unsigned low = digit(w & 0xFF);
#else
            unsigned high = digit(w & 0xFF);
            unsigned low = digit(w >> 8);
#endif
            value[w] = static_cast<std::uint16_t>(
                high > 15 || low > 15 ? 0x100 : 16 * high + low);
        }
    }
};
extern const head_table head_values;

namespace {

// Where tokens start in a chunk: a byte that is neither white nor 0x1A
// after a white one (bit 0: after the previous chunk's last byte, given as
// white_before), none from the first 0x1A on.
std::uint64_t token_starts(chunk_bits b, std::uint64_t white_before)
{
    std::uint64_t starts = ~b.white & ~b.eot & (b.white << 1 | white_before);
    // eot & -eot keeps the lowest 0x1A bit; minus one, the bits below it.
    if (b.eot != 0)
        starts &= (b.eot & (~b.eot + 1)) - 1;
    return starts;
}

// The bulk of the work, for a scan in a token's body: whole chunks, as long
// as a chunk and a token head after it remain before the end, so that the
// head rule never runs out of bytes. A token's start is found from the
// chunk's bits (a white byte before it, in this chunk or the one before),
// so that a head costs its two digits and nothing else; the scan's place
// and part are worked out once, where it leaves the chunks.
template <chunk_bits (*classify)(const char *)> scan scan_chunks(scan s)
{
    s.result = outcome::more;
    const char *c = s.p;
    std::uint64_t total = s.total;
    std::uint64_t tokens = s.tokens;
    std::uint64_t white_before = 0; // in a token's body at first
    for (; s.end - c >= chunk + 3; c += chunk) {
        chunk_bits b = classify(c);
        for (std::uint64_t m = token_starts(b, white_before); m != 0;
             m &= m - 1) {
            const char *h = c + static_cast<unsigned>(__builtin_ctzll(m));
            ++tokens;
            std::uint16_t pair = 0;
            __builtin_memcpy(&pair, h + 1, 2);
            unsigned both = head_values.value[pair];
            if (both > 255) {
                // The head rule decides what counts before the stop.
                s = {h, s.end, total, tokens, token_part::first, s.result};
                read_head<true>(s);
                s.result = outcome::stopped;
                return s;
            }
            total += both;
        }
        if (b.eot != 0) {
            s.total = total;
            s.tokens = tokens;
            s.result = outcome::text_ended;
            return s;
        }
        white_before = b.white >> 63;
    }
    s.total = total;
    s.tokens = tokens;
    // Where the chunks end: between tokens after a white byte, else in a
    // token's body (a head that began there was read past it).
    if (c != s.p) {
        s.p = c;
        s.part = white_before != 0 ? token_part::between : token_part::body;
    }
    return s;
}

} // namespace

} // namespace murvelin

#endif
