// The chunk classification with SSE2, which every x86-64 processor has:
// four 16-byte compares per class instead of 64 branches.
#ifndef MURVELIN_CLASSIFY_SSE2_H
#define MURVELIN_CLASSIFY_SSE2_H

#include <emmintrin.h>

#include "count/char_class.h"

namespace murvelin {

// Internal: the files that include this one are compiled for different
// processors (see count_scan.h).
namespace {

chunk_bits classify(const char *p)
{
    const __m128i blank = _mm_set1_epi8(' ');
    const __m128i tab = _mm_set1_epi8('\t');
    const __m128i span = _mm_set1_epi8('\r' - '\t');
    const __m128i sub = _mm_set1_epi8(0x1A);
    chunk_bits b{0, 0};
    for (int i = 0; i < 4; ++i) {
        __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p) + i);
        // Tab to CR are the bytes with x - '\t' <= '\r' - '\t' as unsigned
        // bytes; SSE2 has no unsigned compare, but min(d, span) == d is one.
        __m128i d = _mm_sub_epi8(x, tab);
        __m128i w = _mm_or_si128(_mm_cmpeq_epi8(x, blank),
                                 _mm_cmpeq_epi8(_mm_min_epu8(d, span), d));
        // movemask packs the top bit of each of the 16 bytes into 16 bits.
        auto wb = static_cast<unsigned>(_mm_movemask_epi8(w));
        auto eb =
            static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(x, sub)));
        b.white |= std::uint64_t{wb} << (16 * i);
        b.eot |= std::uint64_t{eb} << (16 * i);
    }
    return b;
}

} // namespace

} // namespace murvelin

#endif
