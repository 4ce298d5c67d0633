#include "count/count.h"

#include <cerrno>

#if defined(__SSE2__) && !defined(MURVELIN_PORTABLE_SCAN)
#include "count/classify_sse2.h"
#else
#include "count/classify_plain.h"
#endif
#include "count/count_scan.h"

#ifdef MURVELIN_AVX2
#include <cpuid.h>
#endif

namespace murvelin {

// Speed: 64-byte chunks are classified with SIMD and only the byte after
// each run of white space is visited; bench/README.md has the figures.

constexpr head_table head_values{};

namespace {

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

// Up to the white space after the body, which ends the token.
outcome skip_body(scan &s, chunk_scan chunks)
{
    s = chunks(s);
    outcome o = s.result;
    if (o != outcome::more || s.part != token_part::body)
        return o;
    o = skip_all(s, char_kind::plain);
    if (o != outcome::more || s.p == s.end)
        return o;
    ++s.p;
    s.part = token_part::between;
    return outcome::more;
}

// The chunk scan with this file's classification (SSE2 or plain).
scan scan_chunks_here(scan s)
{
    return scan_chunks<classify>(s);
}

#ifdef MURVELIN_AVX2
// The widest vectors the processor has and the system keeps the registers
// of, asked here when a count begins: __builtin_cpu_supports would bring
// in the library's constructor, which asks a dozen cpuid questions at
// every start, each a trap to the hypervisor on a virtual machine (a sixth
// of the start-up on the example).
enum class vectors { sse2, avx2, avx512bw };

vectors vectors_here()
{
    unsigned a = 0;
    unsigned b = 0;
    unsigned c = 0;
    unsigned d = 0;
    if (__get_cpuid(1, &a, &b, &c, &d) == 0 || (c & bit_OSXSAVE) == 0 ||
        (c & bit_AVX) == 0)
        return vectors::sse2;
    unsigned low = 0;
    unsigned high = 0;
    __asm__("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
    // The SSE and AVX state saved by the system, and for AVX-512 the mask
    // registers and both halves of the upper registers besides.
    if ((low & 6U) != 6U || __get_cpuid_count(7, 0, &a, &b, &c, &d) == 0)
        return vectors::sse2;
    if ((b & bit_AVX512F) != 0 && (b & bit_AVX512BW) != 0 &&
        (low & 0xE0U) == 0xE0U)
        return vectors::avx512bw;
    return (b & bit_AVX2) != 0 ? vectors::avx2 : vectors::sse2;
}
#endif

} // namespace

chunk_scan best_chunk_scan()
{
#ifdef MURVELIN_AVX2
    vectors v = vectors_here();
#ifdef MURVELIN_AVX512
    if (v == vectors::avx512bw)
        return scan_chunks_avx512;
#endif
    if (v != vectors::sse2)
        return scan_chunks_avx2;
#endif
    return scan_chunks_here;
}

int hex2dec(int c)
{
    return digit_value(static_cast<unsigned char>(c)); // the low 8 bits
}

// Resumes wherever the previous block ended: each step takes the scan as
// far as it can in its part of a token and says whether counting goes on.
bool count_block(count_state &st, const char *p, std::size_t n)
{
    if (st.done)
        return true;
    // A text of a few KiB (a firmware image's) takes no longer with SSE2
    // than with wider vectors: the processor is asked only where it pays
    // (a cpuid is a trap on a virtual machine).
    constexpr std::size_t ask_from = std::size_t{16} * 1024;
    if (st.chunks == nullptr)
        st.chunks = n >= ask_from ? best_chunk_scan() : scan_chunks_here;
    scan s{p, p + n, st.total, st.tokens, st.part, outcome::more};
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
            o = skip_body(s, st.chunks);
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
    if (!st.done && in_head(st))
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
    int error = 0;
    for (;;) {
        errno = 0;
        std::size_t n = std::fread(buf, 1, block, fp);
        if (count_block(s, buf, n))
            break;
        if (n < block) {
            read_error = std::ferror(fp) != 0;
            error = read_error ? (errno != 0 ? errno : EIO) : 0;
            break;
        }
    }
    count_end(s);
    return {s.total, s.stop_token, s.tokens, read_error, error, false};
}

} // namespace murvelin
