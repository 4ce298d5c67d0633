// What a function's machine code says about its stack: the calls and
// the branches out of it, calls through a pointer, and its frame, from
// the instructions that move the stack pointer down. For Thumb/Thumb-2
// (ARMv6-M, ARMv7-M, ARMv8-M) and AVR. Every read is checked against the
// bytes given; an instruction that moves the stack pointer in a way this
// cannot follow makes the frame unknown, never a wrong figure or edge.
#ifndef MURVELIN_CODE_DECODE_H
#define MURVELIN_CODE_DECODE_H

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace murvelin {

constexpr std::uint16_t em_arm = 40;

struct code_branch {
    std::uint64_t at = 0, to = 0; // the instruction, its target
    bool call = false;            // a call; else a branch out of the code
    // Bytes the code itself still holds on the stack there, as the
    // instructions before it in address order leave it: 0 at a branch
    // after the epilogue (a tail call).
    std::uint64_t held = 0;
};

struct code_facts {
    bool known = true;    // false: the frame could not be followed
    bool dynamic = false; // the stack pointer moved by a register
    // The sum of every move of the stack pointer down: above the deepest
    // point of any path through the function, since each move is undone
    // before it is met again. For AVR with the return address its call
    // pushed, as GCC's AVR stack files count it.
    std::uint64_t frame = 0;
    bool indirect = false; // a call or branch through a register
    std::uint64_t indirect_at = 0;
    std::vector<code_branch> out; // calls and branches leaving the code
};

// The code of one function: n bytes at address; data: ranges [from, to)
// inside it that are data (literal pools, tables), from the ELF's mapping
// symbols, in address order, skipped. pc3: AVR with a 3-byte program
// counter.
code_facts
decode_thumb(const unsigned char *code, std::size_t n, std::uint64_t address,
             const std::vector<std::pair<std::uint64_t, std::uint64_t>> &data);
code_facts decode_avr(const unsigned char *code, std::size_t n,
                      std::uint64_t address, bool pc3);

} // namespace murvelin

#endif
