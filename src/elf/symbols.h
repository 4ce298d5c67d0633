// The sized symbols of an ELF file, as a developer asks "what is big" and
// "what grew": functions and objects in allocated sections, aliases once,
// C++ names demangled, local names of several files told apart by file,
// and per section the bytes no symbol covers, so that the rows add up to
// the sections. Rows that overlap (libgcc's __aeabi_dsub runs on into
// __adddf3) each show their size, as nm does; what adds rows up counts
// their bytes once. Two builds are matched by name with GCC's clone
// suffixes taken off.
#ifndef MURVELIN_SYMBOLS_H
#define MURVELIN_SYMBOLS_H

#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "elf/elf_file.h"

namespace murvelin {

enum class symbol_kind { function, object };

struct sized_symbol {
    std::string name;  // as the table writes it (mangled)
    std::string shown; // demangled where it is a C++ name
    std::string section;
    std::string file; // of a local symbol: its STT_FILE, else empty
    std::uint64_t address = 0, size = 0;
    symbol_kind kind = symbol_kind::function;
    bool ram = false;    // in a writable or NOBITS section
    bool loaded = false; // and loaded from flash (.data): in both
    // Of size, the bytes that rows before it (by address, the larger of
    // one start first) cover: all of an alias within another row.
    std::uint64_t shared = 0;
};

struct section_rest {
    std::string section;
    std::uint64_t bytes; // of the section, covered by no symbol
};

struct symbol_list {
    std::vector<sized_symbol> symbols; // largest first, then by name
    // Rows after symbols, not made: a list of the largest alone.
    std::size_t left_out = 0;
    std::vector<section_rest> unattributed; // in the file's order
    // false for a listing that tells neither loaded nor shared (of
    // version 1): its rows are as RAM or flash alone, each all counted.
    bool layout_known = true;
};

// The list of the file's symbols (read_symbols); given the table to
// keep, the rows take its names rather than copies, and only the top
// largest rows are made (as the whole list's first; the others counted
// in left_out), no name of the rest demangled or copied.
symbol_list list_symbols(const elf_file &e,
                         const std::vector<elf_symbol> &table);
symbol_list list_symbols(const elf_file &e, std::vector<elf_symbol> &&table,
                         std::uint64_t top = UINT64_MAX);

// A build's rows as a comparison needs them, each by its places in the
// build's table, which holds every name once: in the list's order
// (list_symbols), no shown name kept.
struct symbol_rows {
    struct row {
        std::uint64_t size = 0, shared = 0;
        std::uint32_t name = 0;    // its place in the table
        std::uint32_t file = 0;    // 1 + its STT_FILE's place, 0 for none
        std::uint32_t section = 0; // in sections
        symbol_kind kind = symbol_kind::function;
        bool ram = false, loaded = false;
    };
    std::vector<std::string> names;    // of the table, by place
    std::vector<std::string> sections; // the file's names, by index
    std::vector<row> rows;
};

symbol_rows symbol_rows_of(const elf_file &e, std::vector<elf_symbol> &&table);

// A C++ name demangled, a symbol version after it (@VERSION, @@VERSION)
// kept as it is; any other, or one whose demangled form is longer than 4
// KiB (the demangler blows up on crafted names), as it is.
std::string demangled(const std::string &name);

// The name without GCC's clone suffixes (.constprop.N, .isra.N, .part.N,
// .lto_priv.N, .cold): foo, foo.cold and foo.part.0 are one function. The
// suffixes are the name's end: what is left is the part before them.
std::string_view clone_base(std::string_view name);

// Of a list whose layout is not known, the RAM rows in sections taken as
// loaded from flash: another build's layout stands in.
void mark_loaded(symbol_list &l, const std::set<std::string> &sections);

struct symbol_change {
    std::string name; // shown
    std::string section;
    symbol_kind kind = symbol_kind::function;
    bool ram = false, loaded = false;
    std::uint64_t before = 0, after = 0;
    bool was = false, is = false; // in the old build, in the new one
    // The change as the totals count it: without the bytes that other
    // rows cover (0 for an alias within another row).
    std::int64_t counted = 0;
};

struct symbol_diff {
    std::vector<symbol_change> changes; // largest change first
    unsigned added = 0, removed = 0, grown = 0, shrunk = 0;
    // Bytes more, bytes fewer, each range once; a loaded row (.data)
    // counts in both memories.
    std::uint64_t up = 0, down = 0;
    std::int64_t net_flash = 0, net_ram = 0;
};

// The symbols of two builds matched: by name without clone suffixes, the
// file joining the name where either build holds that name more than
// once; what matches is added up. A row's memory is as the build that
// has it lays it out, the newer where both do. Where either list's layout
// is not known, every row's bytes count whole, as that list counted.
symbol_diff diff_symbols(const symbol_list &before, const symbol_list &after);
// The same of rows held by their places: no row's strings made.
symbol_diff diff_symbols(const symbol_list &before, const symbol_rows &after);
symbol_diff diff_symbols(const symbol_rows &before, const symbol_rows &after);

// "Symbole: 2 hinzu, 1 entfernt, 2 gewachsen, 2 geschrumpft; +253 / -652
// Bytes, zusammen -399", in the run's language.
std::string diff_summary(const symbol_diff &d);

} // namespace murvelin

#endif
