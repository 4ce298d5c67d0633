// The chunk classification a byte at a time, for processors without SSE2.
// It gives the same bits as classify_sse2.h; the portable test build holds
// the counting rules against it.
#ifndef MURVELIN_CLASSIFY_PLAIN_H
#define MURVELIN_CLASSIFY_PLAIN_H

#include "count/char_class.h"

namespace murvelin {

// Internal: the files that include this one are compiled for different
// processors (see count_scan.h).
namespace {

chunk_bits classify(const char *p)
{
    chunk_bits b{0, 0};
    for (int i = 0; i < chunk; ++i) {
        char_kind k = char_class(p[i]);
        std::uint64_t bit = std::uint64_t{1} << i;
        b.white |= k == char_kind::white ? bit : 0;
        b.eot |= k == char_kind::end_of_text ? bit : 0;
    }
    return b;
}

} // namespace

} // namespace murvelin

#endif
