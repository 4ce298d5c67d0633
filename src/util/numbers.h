// Numbers as a user writes them, for every unit that reads one: the
// command line, the target file, the regions.
#ifndef MURVELIN_NUMBERS_H
#define MURVELIN_NUMBERS_H

#include <cstddef>
#include <cstdint>

namespace murvelin {

// An unsigned number in base 10 or 16 that fills text[0..n) exactly.
bool read_number(const char *text, std::size_t n, int base, std::uint64_t &out);

// "32768", "0x8000", "32K", "1M"; not 0.
bool read_size(const char *text, std::uint64_t &out);

} // namespace murvelin

#endif
