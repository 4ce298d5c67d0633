// A program's call graph for its stack: the functions of an ELF file
// (one per address, whatever names alias it), their frames and calls from
// GCC's call graph files where a function has one, else its stack file's
// frame, else what its code says (Thumb and AVR); tail calls where the
// code shows them. Functions match between the files and the ELF by
// name: a static by its file's base name and its name, a C++ function by
// its demangled name, a clone by its base name.
#ifndef MURVELIN_STACK_PROGRAM_H
#define MURVELIN_STACK_PROGRAM_H

#include "elf/elf_file.h"
#include "stack/call_info.h"
#include "stack/stack_bound.h"

#include <string>
#include <vector>

namespace murvelin {

// The program of the ELF file src (its headers e), with the nodes and
// edges of its .ci files and the lines of its .su files. false, with why
// in the run's language, where the symbol table or the code cannot be read; a
// file's function the ELF lacks (inlined, collected) is left out.
bool build_program(const elf_source &src, const elf_file &e,
                   const call_info &ci, const std::vector<su_line> &su,
                   stack_program &out, std::string &why);

} // namespace murvelin

#endif
