// The chunk classification with AVX-512BW: the whole chunk in one register,
// each class straight into a mask register, where AVX2 takes two compares
// and a byte mask moved out of each. The same bits as classify_sse2.h.
#ifndef MURVELIN_CLASSIFY_AVX512_H
#define MURVELIN_CLASSIFY_AVX512_H

#include <immintrin.h>

#include "count/char_class.h"

namespace murvelin {

// Internal: the files that include this one are compiled for different
// processors (see count_scan.h).
namespace {

chunk_bits classify_avx512(const char *p)
{
    __m512i x = _mm512_loadu_si512(p);
    // Tab to CR are the bytes with x - '\t' <= '\r' - '\t' as unsigned
    // bytes.
    __mmask64 white =
        _mm512_cmpeq_epi8_mask(x, _mm512_set1_epi8(' ')) |
        _mm512_cmple_epu8_mask(_mm512_sub_epi8(x, _mm512_set1_epi8('\t')),
                               _mm512_set1_epi8('\r' - '\t'));
    __mmask64 sub = _mm512_cmpeq_epi8_mask(x, _mm512_set1_epi8(0x1A));
    return {static_cast<std::uint64_t>(white), static_cast<std::uint64_t>(sub)};
}

} // namespace

} // namespace murvelin

#endif
