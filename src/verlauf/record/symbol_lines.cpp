#include "verlauf/record/symbol_lines.h"

#include <string>
#include <unordered_map>

namespace murvelin {

namespace {

constexpr std::uint16_t em_arm = 40;

// A change's name as diff_symbols makes it of a symbol: the demangled
// name without clone suffixes, and the file where the name is ambiguous.
std::string base_name(const sized_symbol &s)
{
    return demangled(std::string(clone_base(s.name)));
}

} // namespace

std::vector<std::optional<source_line>>
lines_of_changes(const symbol_diff &d, const symbol_list &after,
                 const elf_file &e, const line_table &t,
                 std::string_view folder)
{
    // Of the symbols of one name (a function and its .cold part, say),
    // the largest is the change's, as diff_symbols takes it.
    std::unordered_map<std::string, const sized_symbol *> by_name;
    std::unordered_map<std::string, const sized_symbol *> by_file;
    auto keep = [](const sized_symbol *&at, const sized_symbol &s) {
        if (at == nullptr || s.size > at->size)
            at = &s;
    };
    for (const sized_symbol &s : after.symbols) {
        std::string name = base_name(s);
        if (!s.file.empty())
            keep(by_file[name + " (" + s.file + ")"], s);
        keep(by_name[name], s);
    }
    std::vector<std::optional<source_line>> out(d.changes.size());
    for (std::size_t i = 0; i < d.changes.size(); ++i) {
        const symbol_change &c = d.changes[i];
        if (!c.is || c.kind != symbol_kind::function)
            continue;
        const sized_symbol *at = nullptr;
        if (auto n = by_name.find(c.name); n != by_name.end())
            at = n->second;
        else if (auto f = by_file.find(c.name); f != by_file.end())
            at = f->second;
        if (at == nullptr)
            continue;
        std::uint64_t address = at->address;
        // A Thumb function's address has its lowest bit set.
        if (e.machine == em_arm)
            address &= ~std::uint64_t{1};
        out[i] = t.at(address);
        if (out[i])
            out[i]->file = relative_to(out[i]->file, folder);
    }
    return out;
}

} // namespace murvelin
