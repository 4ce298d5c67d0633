// The chunk classification with AVX2: two 32-byte compares per class where
// SSE2 takes four 16-byte ones. The same bits as classify_sse2.h.
#ifndef MURVELIN_CLASSIFY_AVX2_H
#define MURVELIN_CLASSIFY_AVX2_H

#include <immintrin.h>

#include "count/char_class.h"

namespace murvelin {

// Internal: the files that include this one are compiled for different
// processors (see count_scan.h).
namespace {

chunk_bits classify_avx2(const char *p)
{
    const __m256i blank = _mm256_set1_epi8(' ');
    const __m256i tab = _mm256_set1_epi8('\t');
    const __m256i span = _mm256_set1_epi8('\r' - '\t');
    const __m256i sub = _mm256_set1_epi8(0x1A);
    chunk_bits b{0, 0};
    for (int i = 0; i < 2; ++i) {
        __m256i x =
            _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p) + i);
        // As in classify_sse2.h: tab to CR are the bytes with x - '\t' <=
        // '\r' - '\t' as unsigned bytes, which min(d, span) == d tests.
        __m256i d = _mm256_sub_epi8(x, tab);
        __m256i w =
            _mm256_or_si256(_mm256_cmpeq_epi8(x, blank),
                            _mm256_cmpeq_epi8(_mm256_min_epu8(d, span), d));
        auto wb = static_cast<unsigned>(_mm256_movemask_epi8(w));
        auto eb = static_cast<unsigned>(
            _mm256_movemask_epi8(_mm256_cmpeq_epi8(x, sub)));
        b.white |= std::uint64_t{wb} << (32 * i);
        b.eot |= std::uint64_t{eb} << (32 * i);
    }
    return b;
}

} // namespace

} // namespace murvelin

#endif
