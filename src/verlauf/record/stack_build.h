// The stack of a build, read and bounded: its ELF file, the call graph
// files (.ci) and stack files (.su) that GCC left below the folders given,
// the program they make, each entry point's bound and the program's worst
// case with its interrupts.
#ifndef MURVELIN_STACK_BUILD_H
#define MURVELIN_STACK_BUILD_H

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "stack/stack_worst.h"

namespace murvelin {

// What a target file declares of a program's functions, by name (as
// matching() in stack_bound.h takes them); where names them in messages
// ("[ziel.app.stapel]"), german: by their German keys.
struct stack_declared {
    std::string where;
    bool german = true;
    std::vector<std::string> roots;
    std::vector<std::pair<std::string, std::vector<std::string>>> indirect;
    std::vector<std::pair<std::string, std::uint64_t>> recursion, dynamic,
        frames;
    std::optional<std::uint64_t> exception_frame; // else the ELF file's
    // Interrupt priority levels, lowest first: the handlers of each.
    std::vector<std::vector<std::string>> levels;
};

struct stack_request {
    const char *elf = nullptr;
    std::vector<const char *> folders; // searched for .ci and .su files
    std::vector<const char *> roots;   // entry points besides the uncalled
    stack_declared declared;
};

// The .ci and .su files below folder, sorted; a .su file beside a .ci of
// the same name is left out (the call graph holds its frames). false
// (told) where the folder cannot be read.
bool stack_files(const char *folder, std::vector<std::string> &out);

// All of it; false (told) where a file cannot be read or is damaged, or a
// name declared (a root, a caller, callee or function of the target file)
// is no function of the program: an undercount would pass as a bound; so
// is a function in two levels (its priority would be two).
bool read_stack(const stack_request &r, stack_result &out);

} // namespace murvelin

#endif
