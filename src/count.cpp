#include "count.h"

#if defined(__SSE2__) && !defined(MURVELIN_PORTABLE_SCAN)
#include "classify_sse2.h"
#else
#include "classify_plain.h"
#endif

// Tuning, measured on 2026-12-22 on the build machine (an AMD EPYC VM,
// Linux 6.18, g++ 12 -O3) with bench/bench.py's file of 256 MiB in the page
// cache, medians of runs alternating with `wc -l` (41-58 ms there: the VM
// is noisy, so only figures of one run compare):
// - a byte at a time through the token states: 184 ms, 4.1 times wc -l;
// - 64-byte chunks classified with SSE2, visiting only the byte after each
//   run of white space: 1.22-1.40 times;
// - the head rule as a loop over its parts instead of straight steps: 7 %
//   slower; 0x1A bits worked out only for chunks that hold one: no gain;
// - read blocks of 32, 64, 128 and 256 KiB: 1.45, 1.39, 1.36 and 1.35
//   times. 64 KiB stays: more is within the noise, and a larger block from
//   malloc came as fresh mapped pages, into which the kernel copies half as
//   fast (0.17 s against 0.08 s for the same reads).

namespace {

// The text of one block as far as it is counted, and what was counted.
// Locals of count_block, not its count_state: stores through a reference
// could alias the bytes read and would keep everything out of registers.
struct scan {
    const char *p;
    const char *end;
    std::uint64_t total;
    std::uint64_t tokens;
    token_part part;
};

enum class outcome { more, stopped, text_ended };

// One length digit at s.p: weight times its value, then on to the part
// next. false when the byte there is no digit.
bool add_digit(scan &s, unsigned weight, token_part next)
{
    int v = hex2dec(*s.p);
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

// Past the bytes of kind k: the text ends at a 0x1A after them.
outcome skip_all(scan &s, char_kind k)
{
    while (s.p != s.end && char_class(*s.p) == k)
        ++s.p;
    bool ended = s.p != s.end && char_class(*s.p) == char_kind::end_of_text;
    return ended ? outcome::text_ended : outcome::more;
}

// Up to the first character of the next token.
outcome skip_white(scan &s)
{
    outcome o = skip_all(s, char_kind::white);
    if (o != outcome::more || s.p == s.end)
        return o;
    ++s.tokens;
    s.part = token_part::first;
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
outcome scan_chunks(scan &s)
{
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
            if (read_head<true>(s) == outcome::stopped)
                return outcome::stopped;
        }
        if (b.eot != 0)
            return outcome::text_ended;
    }
    // No break after the last head seen: the body runs on to c.
    if (s.p < c) {
        s.p = c;
        s.part = token_part::body;
    }
    return outcome::more;
}

// Up to the white space after the body, which ends the token.
outcome skip_body(scan &s)
{
    outcome o = scan_chunks(s);
    if (o != outcome::more || s.part != token_part::body)
        return o;
    o = skip_all(s, char_kind::plain);
    if (o != outcome::more || s.p == s.end)
        return o;
    ++s.p;
    s.part = token_part::between;
    return outcome::more;
}

} // namespace

int hex2dec(int c)
{
    c &= 0xFF;
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return no_digit;
}

// Resumes wherever the previous block ended: each step takes the scan as
// far as it can in its part of a token and says whether counting goes on.
bool count_block(count_state &st, const char *p, std::size_t n)
{
    if (st.done)
        return true;
    scan s{p, p + n, st.total, st.tokens, st.part};
    outcome o = outcome::more;
    while (o == outcome::more && s.p != s.end) {
        switch (s.part) {
        case token_part::between:
            o = skip_white(s);
            break;
        case token_part::first:
        case token_part::high:
        case token_part::low:
            o = read_head(s);
            break;
        case token_part::body:
            o = skip_body(s);
            break;
        }
    }
    if (o == outcome::stopped)
        st.stop_token = s.tokens;
    st.done = o != outcome::more;
    st.total = s.total;
    st.tokens = s.tokens;
    st.part = s.part;
    return st.done;
}

void count_end(count_state &st)
{
    // A token cut before its second digit has no complete length field.
    bool in_head = st.part == token_part::first ||
                   st.part == token_part::high || st.part == token_part::low;
    if (!st.done && in_head)
        st.stop_token = st.tokens;
    st.done = true;
}

count_result count_file(std::FILE *fp)
{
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
