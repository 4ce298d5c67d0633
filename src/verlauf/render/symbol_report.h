// murvelin-verlauf --symbole: a build's largest symbols, or what changed
// against another build, as a table or JSON.
#ifndef MURVELIN_SYMBOL_REPORT_H
#define MURVELIN_SYMBOL_REPORT_H

#include <cstdint>
#include <string>

#include "elf/symbols.h"

namespace murvelin {

struct symbol_view {
    const char *file;
    const symbol_list *list;
    std::uint64_t top; // rows of the table
};

std::string symbols_table(const symbol_view &v);
std::string symbols_json(const symbol_view &v);

struct symbol_diff_view {
    const char *file, *against;
    const symbol_list *after;
    const symbol_diff *diff;
    std::uint64_t top;
};

std::string symbol_diff_table(const symbol_diff_view &v);
std::string symbol_diff_json(const symbol_diff_view &v);

} // namespace murvelin

#endif
