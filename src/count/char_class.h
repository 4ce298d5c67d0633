// How the counting sees a byte, one at a time and 64 at a time.
#ifndef MURVELIN_CHAR_CLASS_H
#define MURVELIN_CHAR_CLASS_H

#include <cstddef>
#include <cstdint>

namespace murvelin {

enum class char_kind { plain, white, end_of_text };

// Internal: the files that include this one are compiled for different
// processors (see count_scan.h).
namespace {

// The six characters that "%s" skips, and 0x1A, with which a text-mode read
// under DOS and Windows ends the file. Everything else belongs to a token.
[[maybe_unused]] char_kind char_class(char ch)
{
    auto c = static_cast<unsigned char>(ch);
    if (c > 0x20)
        return char_kind::plain;
    if (c == ' ' || (c >= '\t' && c <= '\r'))
        return char_kind::white;
    return c == 0x1A ? char_kind::end_of_text : char_kind::plain;
}

} // namespace

// Bytes classified in one step of the bulk scan: one bit each in a word.
constexpr std::ptrdiff_t chunk = 64;

// Bit i stands for byte i of a chunk.
struct chunk_bits {
    std::uint64_t white; // blank, tab, line end, CR, vertical tab, form feed
    std::uint64_t eot;   // 0x1A
};

} // namespace murvelin

#endif
