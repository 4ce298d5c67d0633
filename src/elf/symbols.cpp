#include "elf/symbols.h"

#include <algorithm>
#include <cstdlib>
#include <cxxabi.h>
#include <map>
#include <set>
#include <tuple>

namespace murvelin {

namespace {

constexpr std::uint16_t em_arm = 40;
constexpr std::size_t longest_shown = 4096;

// Of aliases at one address, the name a reader knows: global, then weak,
// then local.
int rank_of(unsigned char bind)
{
    return bind == stb_global ? 0 : bind == stb_weak ? 1 : 2;
}

// Whether a section occupies RAM: written to, without bytes (.bss), or
// run at another address than the one it is loaded from (code copied to
// RAM).
bool in_ram(const elf_file &e, const elf_section &s)
{
    if ((s.flags & shf_write) != 0 || s.type == sht_nobits)
        return true;
    for (const elf_segment &g : e.segments)
        if (g.type == pt_load && s.address >= g.vaddr &&
            s.address - g.vaddr < g.memsz)
            return g.vaddr != g.paddr;
    return false;
}

// Bytes of [start, end) that no range of covered holds; covered sorted by
// start.
std::uint64_t
uncovered(std::uint64_t start, std::uint64_t end,
          std::vector<std::pair<std::uint64_t, std::uint64_t>> &covered)
{
    std::sort(covered.begin(), covered.end());
    std::uint64_t at = start;
    std::uint64_t free = 0;
    for (const auto &[s, e] : covered) {
        std::uint64_t a = std::max(s, at);
        std::uint64_t b = std::min(e, end);
        if (a >= b)
            continue;
        free += a - at;
        at = b;
    }
    return free + (end > at ? end - at : 0);
}

bool larger_first(const sized_symbol &a, const sized_symbol &b)
{
    return std::tie(b.size, a.shown, a.file) <
           std::tie(a.size, b.shown, b.file);
}

} // namespace

std::string demangled(const std::string &name)
{
    if (name.compare(0, 2, "_Z") != 0)
        return name;
    int status = 0;
    char *d = abi::__cxa_demangle(name.c_str(), nullptr, nullptr, &status);
    std::string shown = name;
    if (status == 0 && d != nullptr &&
        std::char_traits<char>::length(d) <= longest_shown)
        shown = d;
    std::free(d);
    return shown;
}

std::string without_clones(const std::string &name)
{
    static const char *const clones[] = {".constprop.", ".isra.", ".part.",
                                         ".lto_priv."};
    std::string s = name;
    for (bool cut = true; cut;) {
        cut = false;
        if (s.size() > 5 && s.compare(s.size() - 5, 5, ".cold") == 0) {
            s.resize(s.size() - 5);
            cut = true;
            continue;
        }
        // A suffix and its number: ".part.0".
        std::size_t digits = s.size();
        while (digits > 0 && s[digits - 1] >= '0' && s[digits - 1] <= '9')
            --digits;
        if (digits == s.size())
            break;
        for (const char *c : clones) {
            std::size_t n = std::char_traits<char>::length(c);
            if (digits > n && s.compare(digits - n, n, c) == 0) {
                s.resize(digits - n);
                cut = true;
                break;
            }
        }
    }
    return s;
}

symbol_list list_symbols(const elf_file &e,
                         const std::vector<elf_symbol> &table)
{
    struct candidate {
        sized_symbol s;
        int rank;
    };
    std::vector<candidate> kept;
    // One row per address, size and section: aliases once.
    std::map<std::tuple<std::uint32_t, std::uint64_t, std::uint64_t>,
             std::size_t>
        at;
    std::string file;
    for (const elf_symbol &y : table) {
        if (y.type == stt_file) {
            file = y.name;
            continue;
        }
        if ((y.type != stt_func && y.type != stt_object) || y.size == 0 ||
            y.section == 0 || y.section >= e.sections.size())
            continue;
        const elf_section &sec = e.sections[y.section];
        if ((sec.flags & shf_alloc) == 0)
            continue;
        sized_symbol s;
        s.name = y.name;
        s.shown = demangled(y.name);
        s.section = sec.name;
        s.file = y.bind == stb_local ? file : std::string();
        s.address = y.value;
        if (e.machine == em_arm && y.type == stt_func)
            s.address &= ~std::uint64_t{1}; // the Thumb bit
        s.size = y.size;
        s.kind =
            y.type == stt_func ? symbol_kind::function : symbol_kind::object;
        s.ram = in_ram(e, sec);
        int rank = rank_of(y.bind);
        auto [it, fresh] = at.emplace(
            std::make_tuple(y.section, s.address, s.size), kept.size());
        if (fresh) {
            kept.push_back({std::move(s), rank});
        } else if (rank < kept[it->second].rank) {
            kept[it->second] = {std::move(s), rank};
        }
    }
    symbol_list out;
    // The bytes each section's symbols leave.
    std::map<std::string, std::vector<std::pair<std::uint64_t, std::uint64_t>>>
        covered;
    for (const candidate &c : kept)
        covered[c.s.section].emplace_back(c.s.address, c.s.address + c.s.size);
    for (const elf_section &sec : e.sections) {
        if ((sec.flags & shf_alloc) == 0 || sec.size == 0)
            continue;
        std::uint64_t free =
            uncovered(sec.address, sec.address + sec.size, covered[sec.name]);
        if (free != 0)
            out.unattributed.push_back({sec.name, free});
    }
    // What nothing tells apart (a name in one file twice, as LTO leaves
    // it) is one row, added up.
    std::map<std::pair<std::string, std::string>, std::size_t> by_name;
    for (candidate &c : kept) {
        auto [it, fresh] = by_name.emplace(std::make_pair(c.s.name, c.s.file),
                                           out.symbols.size());
        if (fresh)
            out.symbols.push_back(std::move(c.s));
        else
            out.symbols[it->second].size += c.s.size;
    }
    std::sort(out.symbols.begin(), out.symbols.end(), larger_first);
    return out;
}

namespace {

// A build's symbols by the name two builds are matched by.
std::map<std::string, symbol_change>
matched(const symbol_list &l, const std::set<std::string> &joined, bool after)
{
    std::map<std::string, symbol_change> out;
    std::map<std::string, std::uint64_t> largest;
    for (const sized_symbol &s : l.symbols) {
        std::string base = without_clones(s.name);
        bool with_file = joined.count(base) != 0;
        std::string key = with_file ? base + '\0' + s.file : base;
        symbol_change &c = out[key];
        (after ? c.after : c.before) += s.size;
        (after ? c.is : c.was) = true;
        if (s.size > largest[key]) {
            largest[key] = s.size;
            c.name = demangled(base);
            if (with_file && !s.file.empty())
                c.name += " (" + s.file + ")";
            c.section = s.section;
            c.kind = s.kind;
            c.ram = s.ram;
        }
    }
    return out;
}

// The names that rows of two or more files hold in one build.
void names_of_files(const symbol_list &l, std::set<std::string> &joined)
{
    std::map<std::string, std::set<std::string>> files;
    for (const sized_symbol &s : l.symbols)
        if (!s.file.empty())
            files[without_clones(s.name)].insert(s.file);
    for (const auto &[name, of] : files)
        if (of.size() > 1)
            joined.insert(name);
}

} // namespace

symbol_diff diff_symbols(const symbol_list &before, const symbol_list &after)
{
    // A renamed source file leaves its locals one row each.
    std::set<std::string> joined;
    names_of_files(before, joined);
    names_of_files(after, joined);
    std::map<std::string, symbol_change> all = matched(before, joined, false);
    for (auto &[key, c] : matched(after, joined, true)) {
        auto [it, fresh] = all.emplace(key, c);
        if (fresh)
            continue;
        symbol_change &had = it->second;
        had.after = c.after;
        had.is = true;
        had.name = c.name; // as the new build has it
        had.section = c.section;
        had.kind = c.kind;
        had.ram = c.ram;
    }
    symbol_diff d;
    for (auto &[key, c] : all) {
        if (c.before == c.after && c.was == c.is)
            continue;
        if (!c.was)
            ++d.added;
        else if (!c.is)
            ++d.removed;
        else if (c.after > c.before)
            ++d.grown;
        else
            ++d.shrunk;
        std::int64_t delta = static_cast<std::int64_t>(c.after) -
                             static_cast<std::int64_t>(c.before);
        if (delta > 0)
            d.up += static_cast<std::uint64_t>(delta);
        else
            d.down += static_cast<std::uint64_t>(-delta);
        (c.ram ? d.net_ram : d.net_flash) += delta;
        d.changes.push_back(std::move(c));
    }
    auto size_of = [](const symbol_change &c) {
        return c.after > c.before ? c.after - c.before : c.before - c.after;
    };
    std::stable_sort(d.changes.begin(), d.changes.end(),
                     [&](const symbol_change &a, const symbol_change &b) {
                         return size_of(a) > size_of(b);
                     });
    return d;
}

std::string diff_summary(const symbol_diff &d)
{
    std::int64_t net =
        static_cast<std::int64_t>(d.up) - static_cast<std::int64_t>(d.down);
    return "Symbole: " + std::to_string(d.added) + " hinzu, " +
           std::to_string(d.removed) + " entfernt, " + std::to_string(d.grown) +
           " gewachsen, " + std::to_string(d.shrunk) + " geschrumpft; +" +
           std::to_string(d.up) + " / -" + std::to_string(d.down) +
           " Bytes, zusammen " + (net > 0 ? "+" : "") + std::to_string(net);
}

} // namespace murvelin
