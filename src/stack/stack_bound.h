// The worst-case stack of each entry point of a program's call graph:
// functions with their frames, calls between them (a tail call leaves
// its caller's frame behind), and what a user declares where the graph
// cannot know (the callees of an indirect call, a recursion's depth, a
// dynamic frame's bound, the frame of an unknown function). Recursion is
// found as strongly connected components. Time and memory are linear in
// functions plus calls, the reasons of an uncertain root aside (those
// walk what that root reaches).
#ifndef MURVELIN_STACK_BOUND_H
#define MURVELIN_STACK_BOUND_H

#include "stack/call_info.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace murvelin {

// Where a function's frame came from; none: no file and no code gave it.
enum class frame_from { none, ci, su, code, target };

struct stack_fn {
    std::string name; // shown: demangled, as GCC's files and the ELF agree
    std::string file; // a static's file (base name), else ""
    std::uint64_t frame = 0;
    frame_kind kind = frame_kind::fixed;
    frame_from from = frame_from::none;
    bool indirect = false;      // calls through a pointer
    std::string indirect_where; // "uart.c:41" or "0x8000124"
};

struct stack_call {
    std::size_t from = 0, to = 0;
    bool tail = false; // a branch after the caller's epilogue
};

struct stack_program {
    std::vector<stack_fn> fns;
    std::vector<stack_call> calls;
};

// What the target file declares, by function index.
struct stack_notes {
    std::vector<std::pair<std::size_t, std::size_t>> indirect; // caller, callee
    std::vector<std::pair<std::size_t, std::uint64_t>> depth;  // recursion
    std::vector<std::pair<std::size_t, std::uint64_t>> dynamic; // whole frame
    std::vector<std::pair<std::size_t, std::uint64_t>> frames;  // unknown fn
    std::vector<std::size_t> roots; // entry points besides the uncalled
};

// The functions a declared name means: a name, "file.c:name" for a
// static (the file by its base name), with '*' and '?' as globs.
std::vector<std::size_t> matching(const stack_program &p,
                                  std::string_view pattern);

struct path_step {
    std::size_t fn = 0;
    std::uint64_t frame = 0; // its own
    frame_from from = frame_from::none;
    bool tail = false; // reached by a tail call: its caller's frame is gone
};

enum class reason_kind { recursion, indirect, dynamic, unknown };

struct stack_reason {
    reason_kind kind = reason_kind::unknown;
    std::size_t fn = 0;
    std::string where;              // of an indirect call
    std::vector<std::size_t> cycle; // of a recursion, its functions
};

struct root_bound {
    std::size_t fn = 0;
    // The worst case where certain; otherwise what the known frames add
    // up to, a floor, not a bound.
    std::uint64_t bytes = 0;
    bool certain = true;
    std::vector<path_step> path; // the deepest, from the root
    std::vector<stack_reason> reasons;
};

// The bound of each root: the functions no other function calls (one of
// a recursion no other calls), then the declared roots, each once, in
// index order. Calls to indexes out of range are ignored.
std::vector<root_bound> bound_stack(const stack_program &p,
                                    const stack_notes &notes);

} // namespace murvelin

#endif
