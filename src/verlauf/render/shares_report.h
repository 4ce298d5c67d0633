// murvelin-verlauf --anteile: whose the bytes of a build are, a table per
// level down to the one asked for (the largest rows of each), or every
// node as JSON.
#ifndef MURVELIN_SHARES_REPORT_H
#define MURVELIN_SHARES_REPORT_H

#include <cstdint>
#include <cstdio>
#include <string>

#include "verlauf/judge/shares.h"
#include "verlauf/render/output_form.h"

namespace murvelin {

struct shares_view {
    const char *file, *map;
    const share_tree *tree;
    share_level deepest; // the last level with a table
    std::uint64_t top;   // rows of each table
};

std::string shares_table(const shares_view &v);
std::string shares_json(const shares_view &v);

// The report in form: JSON, or the tables for any other form.
void write(std::FILE *out, const shares_view &v, output_form form);

// --gegen: two builds' shares, each level's rows with before, after and
// the change, the largest change first; the unattributed ranges are the
// new build's.
struct shares_diff_view {
    const char *file, *map, *old_file, *old_map;
    const share_tree *tree; // the new build's
    const share_changes *changes;
    share_level deepest;
    std::uint64_t top;
};

std::string shares_diff_table(const shares_diff_view &v);
std::string shares_diff_json(const shares_diff_view &v);
void write(std::FILE *out, const shares_diff_view &v, output_form form);

} // namespace murvelin

#endif
