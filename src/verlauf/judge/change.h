// The figures the rules judge and every report shows: the change between
// two totals and a total's share of its budget.
#ifndef MURVELIN_CHANGE_H
#define MURVELIN_CHANGE_H

#include <cstdint>

namespace murvelin {

// A difference of two totals, each up to 2^64 - 1.
struct change {
    bool negative;
    std::uint64_t bytes;
};

change difference(std::uint64_t from, std::uint64_t to);

// Room for the longest number text, and a terminator.
constexpr int number_text_size = 32;

// Whether bytes is at least warn percent of max, exactly: 8995 of 10000
// is not 90 %, though its share reads 90,0.
bool at_warning(std::uint64_t bytes, std::uint64_t max, unsigned warn);

// The share of max that bytes is, to a tenth of a percent, rounded half
// up, exact at any size: "45,3" (German, for people) or "45.3" (for
// programs), written at p without a terminator; its end.
char *put_share(char *p, std::uint64_t bytes, std::uint64_t max,
                char decimal_point);

} // namespace murvelin

#endif
