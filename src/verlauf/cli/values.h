// The values that the command line and the target file both take, by the
// same rules: sizes, percents, growth limits.
#ifndef MURVELIN_VALUES_H
#define MURVELIN_VALUES_H

#include <cstddef>
#include <cstdint>

#include "verlauf/judge/compare.h"

namespace murvelin {

// An unsigned number in base 10 or 16 that fills text[0..n) exactly.
bool read_number(const char *text, std::size_t n, int base, std::uint64_t &out);

// "32768", "0x8000", "32K", "1M"; not 0.
bool read_size(const char *text, std::uint64_t &out);

// "0,5", "1.25", "2": a percent with at most three decimals, as
// thousandths of a percent; n is the length of text.
bool read_percent(const char *text, std::size_t n, std::uint64_t &out);

// --zuwachs: bytes as --max takes them (0 too), or a percent ("1%").
bool read_growth(const char *text, growth_limit &g);

} // namespace murvelin

#endif
