// GCC's own accounts of the stack, read: the call graph of
// -fcallgraph-info=su (a ".ci" file of VCG text per object) and the
// frames of -fstack-usage (a ".su" file of lines). Both readers take the
// whole text, bounded by it: damaged input is an error that says where,
// in the run's language, never a read beyond the text or a loop without
// progress.
#ifndef MURVELIN_CALL_INFO_H
#define MURVELIN_CALL_INFO_H

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace murvelin {

// How GCC sized a frame: "static", "dynamic" (alloca, a variable-length
// array) or "dynamic,bounded" (dynamic, but never above its size).
enum class frame_kind { fixed, dynamic, bounded };

struct ci_node {
    std::string title; // the assembler name, "file.c:name" for a static
    std::string file;  // where the label places it (path as built), or ""
    std::uint64_t bytes = 0;
    frame_kind kind = frame_kind::fixed;
    bool defined = false; // the label gives its frame: compiled here
};

struct ci_edge {
    std::string from, to; // titles; to "__indirect_call" through a pointer
    std::string where;    // "file.c:44:13", or "" where GCC gave none
};

struct call_info {
    std::vector<ci_node> nodes; // as the files list them (repeats kept)
    std::vector<ci_edge> edges;
};

// The title GCC gives a call through a pointer.
constexpr std::string_view indirect_title = "__indirect_call";

// One .ci file's nodes and edges appended to out. false, with why in
// the run's language ("Zeile 3: Zeichenkette ohne Ende"), where the text is no
// call graph of GCC's form or is damaged; out keeps what came before it.
bool read_call_info(std::string_view text, call_info &out, std::string &why);

// The static part of a title: "main.c:scale.constprop.0" is the function
// scale.constprop.0 of main.c (the file as the build gave it); a title
// without a file gives an empty file.
void split_title(std::string_view title, std::string_view &file,
                 std::string_view &name);

struct su_line {
    std::string file; // as the build gave it
    std::string name; // as GCC writes it: "int motor::drehzahl(int)"
    std::uint64_t bytes = 0;
    frame_kind kind = frame_kind::fixed;
};

// One .su file's lines ("file:line:col:function<TAB>bytes<TAB>kind")
// appended to out. false, with why in the run's language, where a line is
// damaged.
bool read_stack_usage(std::string_view text, std::vector<su_line> &out,
                      std::string &why);

// A C++ name as .su files write it, without its return type ("int
// motor::drehzahl(int)" is "motor::drehzahl(int)"); a C name as it is.
std::string_view without_return_type(std::string_view name);

} // namespace murvelin

#endif
