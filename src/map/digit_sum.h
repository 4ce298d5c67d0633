// The digits of a record's data added up for its checksum, and decoded
// into bytes for the image, 16 at a time with SSE2 (every x86-64 processor
// has it), else one pair at a time.
#ifndef MURVELIN_DIGIT_SUM_H
#define MURVELIN_DIGIT_SUM_H

#include <cstddef>

#include "map/hex_record.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace murvelin {

// Internal: included by the record decoder and the image's loader.
namespace {

// The pairs after the last whole 16: at most seven, which GCC would
// otherwise turn into a vector loop far longer than they are.
#if defined(__GNUC__) && !defined(__clang__)
__attribute__((optimize("no-tree-vectorize")))
#endif
inline void
sum_pairs(const char *p, std::size_t chars, const unsigned char *table,
          unsigned &high, unsigned &low, unsigned &bad)
{
    for (std::size_t i = 0; i < chars; i += 2) {
        unsigned h = table[static_cast<unsigned char>(p[i])];
        unsigned l = table[static_cast<unsigned char>(p[i + 1])];
        bad |= h | l;
        high += h;
        low += l;
    }
}

#if defined(__SSE2__)
// The values of 16 digits of either case; is_digit: 0xFF in each lane
// that holds one. '0'-'9' are 0-9; 'A'-'F' and 'a'-'f' are 0-5 once folded
// to lower case: a byte is a digit where one of the two stays in range.
inline __m128i digit_values(__m128i x, __m128i &is_digit)
{
    __m128i num = _mm_sub_epi8(x, _mm_set1_epi8('0'));
    __m128i let =
        _mm_sub_epi8(_mm_or_si128(x, _mm_set1_epi8(0x20)), _mm_set1_epi8('a'));
    __m128i is_num = _mm_cmpeq_epi8(_mm_min_epu8(num, _mm_set1_epi8(9)), num);
    __m128i is_let = _mm_cmpeq_epi8(_mm_min_epu8(let, _mm_set1_epi8(5)), let);
    is_digit = _mm_or_si128(is_num, is_let);
    return _mm_or_si128(
        _mm_and_si128(is_num, num),
        _mm_and_si128(is_let, _mm_add_epi8(let, _mm_set1_epi8(10))));
}
#endif

// Adds the values of the first (high) and second (low) digit of each of
// the pairs in p[0..chars), chars even; sets bit 7 of bad where a
// character is no hexadecimal digit. table: each character's value, 0x80
// for one that is none.
inline void sum_digits(const char *p, std::size_t chars,
                       const unsigned char *table, unsigned &high,
                       unsigned &low, unsigned &bad)
{
    std::size_t i = 0;
#if defined(__SSE2__)
    __m128i hi_sum = _mm_setzero_si128();
    __m128i lo_sum = _mm_setzero_si128();
    __m128i all_good = _mm_set1_epi8(-1);
    const __m128i zero = _mm_setzero_si128();
    const __m128i lows = _mm_set1_epi16(0x00FF);
    for (; i + 16 <= chars; i += 16) {
        __m128i is_digit;
        __m128i v = digit_values(
            _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + i)),
            is_digit);
        all_good = _mm_and_si128(all_good, is_digit);
        // A pair's first digit is the low byte of its 16-bit lane.
        hi_sum =
            _mm_add_epi64(hi_sum, _mm_sad_epu8(_mm_and_si128(v, lows), zero));
        lo_sum =
            _mm_add_epi64(lo_sum, _mm_sad_epu8(_mm_srli_epi16(v, 8), zero));
    }
    if (_mm_movemask_epi8(all_good) != 0xFFFF)
        bad |= 0x80;
    high += static_cast<unsigned>(_mm_cvtsi128_si32(hi_sum) +
                                  _mm_cvtsi128_si32(_mm_srli_si128(hi_sum, 8)));
    low += static_cast<unsigned>(_mm_cvtsi128_si32(lo_sum) +
                                 _mm_cvtsi128_si32(_mm_srli_si128(lo_sum, 8)));
#endif
    sum_pairs(p + i, chars - i, table, high, low, bad);
}

// The n bytes that the 2 n digits at p write, into out; the digits were
// checked when their record was read (either case).
inline void decode_digits(const char *p, std::size_t n, unsigned char *out)
{
    std::size_t i = 0;
#if defined(__SSE2__)
    const __m128i lows = _mm_set1_epi16(0x00FF);
    // A pair's first digit is the low byte of its 16-bit lane.
    auto pairs = [&](__m128i v) {
        return _mm_or_si128(_mm_slli_epi16(_mm_and_si128(v, lows), 4),
                            _mm_srli_epi16(v, 8));
    };
    __m128i is_digit; // known: the record was checked
    for (; i + 16 <= n; i += 16) {
        const auto *at = reinterpret_cast<const __m128i *>(p + 2 * i);
        __m128i a = digit_values(_mm_loadu_si128(at), is_digit);
        __m128i b = digit_values(_mm_loadu_si128(at + 1), is_digit);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + i),
                         _mm_packus_epi16(pairs(a), pairs(b)));
    }
#endif
    for (; i < n; ++i)
        out[i] = static_cast<unsigned char>(hex_pair(p + 2 * i));
}

} // namespace

} // namespace murvelin

#endif
