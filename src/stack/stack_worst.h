// The worst case of a whole program from its entry points' bounds: the
// deepest entry that is no interrupt handler, plus for each interrupt
// priority level the deepest handler of it and the frame the processor
// pushes before it (a higher level preempts a lower one, so they nest).
#ifndef MURVELIN_STACK_WORST_H
#define MURVELIN_STACK_WORST_H

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "elf/elf_file.h"
#include "stack/stack_bound.h"

namespace murvelin {

// A level's deepest handler; declared false for the level of the
// handlers that no declared level names. certain: every handler of the
// level has a bound (else its deepest is not known).
struct level_worst {
    std::size_t root = 0; // an index into the roots
    bool declared = true;
    bool certain = true;
    std::vector<std::size_t> handlers; // indexes into the roots, in order
};

// The program's worst case: the deepest entry that is no interrupt
// handler, plus for each level its deepest handler and the frame the
// processor pushes before it. Without declared levels one level holds
// every handler (handler, levels empty); with them, each declared level
// in its order and, where a handler is in none, one more level of those
// (they may preempt any declared level: counted on top of them all, an
// upper bound). none where a root on the way is uncertain.
struct stack_worst {
    std::optional<std::uint64_t> bytes;
    std::size_t entry = 0, handler = 0; // indexes into the roots
    bool has_entry = false, has_handler = false;
    std::uint64_t exception_frame = 0;
    std::vector<level_worst> levels;
};

struct stack_result {
    stack_program program;
    std::vector<root_bound> roots;
    std::size_t files = 0; // .ci and .su files read
    stack_worst worst;
    // The names of each declared level as the target file gives them.
    std::vector<std::vector<std::string>> level_names;
};

// Whether a root is an interrupt handler by its name: Cortex-M's
// "*_Handler" and "*_IRQHandler" but Reset_Handler, AVR's "__vector_N"
// but the reset vector __vector_0 (machine: the ELF's e_machine).
bool is_handler(const std::string &name, std::uint16_t machine);

// Whether an ARM attributes section (.ARM.attributes, whole) says the
// FPU is used: Tag_FP_arch nonzero among the "aeabi" File attributes.
// Read bounds-checked: damaged attributes say no.
bool uses_fpu(std::string_view attributes);

// The frame the processor pushes on an interrupt: Cortex-M's eight words
// and the alignment word (36), with the FPU's registers 104 and the word
// (108) where the ELF file's attributes say it is used; AVR's none beyond
// what its handlers' own frames hold (the return address).
std::uint64_t exception_frame(const elf_source &src, const elf_file &e);

// frame: what the processor pushes before a handler runs; levels: the
// functions of each declared level (each function in one level at most,
// each a root), none for one level of every handler.
stack_worst worst_of(const stack_program &p,
                     const std::vector<root_bound> &roots,
                     std::uint16_t machine, std::uint64_t frame,
                     const std::vector<std::vector<std::size_t>> &levels = {});

} // namespace murvelin

#endif
