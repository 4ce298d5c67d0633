// The values that the command line and the target file both take, by the
// same rules: percents and growth limits (sizes in util/numbers.h).
#ifndef MURVELIN_VALUES_H
#define MURVELIN_VALUES_H

#include <cstddef>
#include <cstdint>

#include "util/numbers.h"
#include "verlauf/judge/compare.h"

namespace murvelin {

// "0,5", "1.25", "2": a percent with at most three decimals, as
// thousandths of a percent; n is the length of text.
bool read_percent(const char *text, std::size_t n, std::uint64_t &out);

// --zuwachs: bytes as --max takes them (0 too), or a percent ("1%").
bool read_growth(const char *text, growth_limit &g);

} // namespace murvelin

#endif
