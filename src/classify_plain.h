// The chunk classification a byte at a time, for processors without SSE2.
// It gives the same bits as classify_sse2.h; the portable test build holds
// the counting rules against it.
#ifndef MURVELIN_CLASSIFY_PLAIN_H
#define MURVELIN_CLASSIFY_PLAIN_H

#include "char_class.h"

inline chunk_bits classify(const char *p)
{
    chunk_bits b{0, 0};
    for (int i = 0; i < chunk; ++i) {
        char_kind k = char_class(p[i]);
        b.white |= std::uint64_t{k == char_kind::white} << i;
        b.eot |= std::uint64_t{k == char_kind::end_of_text} << i;
    }
    return b;
}

#endif
