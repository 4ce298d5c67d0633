// murvelin-verlauf --symbole: a build's largest symbols, or what changed
// against another build, as a table or JSON.
#ifndef MURVELIN_SYMBOL_REPORT_H
#define MURVELIN_SYMBOL_REPORT_H

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "elf/debug_line.h"
#include "elf/symbols.h"
#include "verlauf/render/output_form.h"

namespace murvelin {

struct symbol_view {
    const char *file;
    const symbol_list *list;
    std::uint64_t top; // rows of the table
};

std::string symbols_table(const symbol_view &v);
std::string symbols_json(const symbol_view &v);

// The report in form: JSON, or the table for any other form.
void write(std::FILE *out, const symbol_view &v, output_form form);

struct symbol_diff_view {
    const char *file, *against;
    const symbol_list *after;
    const symbol_diff *diff;
    std::uint64_t top;
    // Where given (JSON): each change's source line, in diff's order, and
    // whether the new build has line tables at all ("lines": true).
    const std::vector<std::optional<source_line>> *lines = nullptr;
    bool line_info = false;
};

std::string symbol_diff_table(const symbol_diff_view &v);
std::string symbol_diff_json(const symbol_diff_view &v);

void write(std::FILE *out, const symbol_diff_view &v, output_form form);

} // namespace murvelin

#endif
