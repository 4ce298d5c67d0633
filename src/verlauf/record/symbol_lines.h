// Where in the source the changed symbols of a build begin: the line of
// each change's first instruction in the new build, for the rows a
// report shows beside the file and line (a pull request's annotations).
#ifndef MURVELIN_SYMBOL_LINES_H
#define MURVELIN_SYMBOL_LINES_H

#include <optional>
#include <string_view>
#include <vector>

#include "elf/debug_line.h"
#include "elf/elf_file.h"
#include "elf/symbols.h"

namespace murvelin {

// For each of d's changes, in their order, the file and line where its
// symbol in after (the build of e) begins; none where it is not in that
// build or the table knows no line there. The files relative to folder
// where they lie below it (relative_to).
std::vector<std::optional<source_line>>
lines_of_changes(const symbol_diff &d, const symbol_list &after,
                 const elf_file &e, const line_table &t,
                 std::string_view folder);

} // namespace murvelin

#endif
