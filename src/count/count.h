// Record-length counting: the sum of the length fields (characters 2 and 3)
// of every whitespace-delimited token of an Intel HEX text.
#ifndef MURVELIN_COUNT_H
#define MURVELIN_COUNT_H

#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace murvelin {

// What hex2dec returns for a character that is no digit.
constexpr int no_digit = 100;

// Value of one hexadecimal digit, "0"-"9" and "A"-"F" only; no_digit for any
// other character (lower case and the terminator included). Only the low 8
// bits of c are looked at.
int hex2dec(int c);

// Where in a token the next byte falls. A token's head is its first
// character, which is not looked at, then the high and the low digit of
// its length; the rest is its body, which is skipped.
enum class token_part { between, first, high, low, body };

// The bulk scan over whole chunks of a block (count_scan.h), built for the
// processor's vector unit: SSE2, AVX2 or none.
struct scan;
using chunk_scan = scan (*)(scan s);

// The best chunk scan this processor runs, asked once for every count
// (and once for all ranges of one counted in ranges).
chunk_scan best_chunk_scan();

// What the counting knows between two blocks of input. A token may be cut
// anywhere by a block boundary, so every field survives from one call of
// count_block to the next.
struct count_state {
    std::uint64_t total = 0;  // bytes counted so far
    std::uint64_t tokens = 0; // tokens seen so far, the current one included
    token_part part = token_part::between;
    bool done = false;            // no more input is looked at
    std::uint64_t stop_token = 0; // token whose length field stopped us, or 0
    // The processor is asked on the first block, or once by whoever makes
    // many states (a cpuid costs a trap on a virtual machine).
    chunk_scan chunks = nullptr;
};

// Whether the next byte falls into a token's head (its first character or
// a digit of its length).
inline bool in_head(const count_state &s)
{
    return s.part == token_part::first || s.part == token_part::high ||
           s.part == token_part::low;
}

// Counts one block. Returns true once counting is done (a token without a
// valid length field, or the end-of-text byte 0x1A); later calls do nothing.
bool count_block(count_state &s, const char *p, std::size_t n);

// The input has ended: a token cut short after one or two characters has no
// complete length field and stops the count.
void count_end(count_state &s);

struct count_result {
    std::uint64_t total;
    std::uint64_t stop_token; // 0 when the text was counted to its end
    std::uint64_t tokens;     // records seen, the stopping one included
    bool read_error;
    int error;    // errno of the failed read, EIO where the library gave none
    bool changed; // the file's size or time changed while it was counted
};

// Reads the open stream in fixed-size blocks until counting is done or the
// stream ends. Neither opens nor closes it.
count_result count_file(std::FILE *fp);

} // namespace murvelin

#endif
