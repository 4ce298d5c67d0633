// The comparison's Markdown for the stacks whose worst case grew: the new
// deepest path beside the old, the functions whose frames grew with both
// frames ("main > parse_line (96 > 144) > memcpy").
#ifndef MURVELIN_COMPARE_STACK_H
#define MURVELIN_COMPARE_STACK_H

#include <string>
#include <vector>

#include "verlauf/judge/compare.h"

namespace murvelin {

// A path as Markdown: names joined by " > ", each level's handler after
// " + "; with before, a function whose frame grew from it shows both.
std::string path_markdown(const std::vector<path_frame> &path,
                          const std::vector<path_frame> *before = nullptr);

// A path for people: each function with its frame, "main (48) >
// parse_line (96)", each level's handler after " + ".
std::string path_plain(const std::vector<path_frame> &path);

// A line for each of r.stacks, empty where there is none.
std::string stack_markdown(const report &r);

} // namespace murvelin

#endif
