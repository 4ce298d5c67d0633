#include "elf/symbols.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cxxabi.h>
#include <functional>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <unordered_set>

#include "elf/elf_memory.h"
#include "words/words.h"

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

// Bytes from..from+8 of s as a number that orders as the bytes do (a
// string's shorter end as zeros, which order first).
std::uint64_t name_head(std::string_view s, std::size_t from)
{
    std::uint64_t v = 0;
    for (std::size_t i = from; i < from + 8; ++i)
        v = v << 8 | (i < s.size() ? static_cast<unsigned char>(s[i]) : 0U);
    return v;
}

// A name and its file (empty for none).
struct name_in_file {
    std::string_view name, file;
    bool operator==(const name_in_file &o) const
    {
        return name == o.name && file == o.file;
    }
};

// For each of keys, the index of the first key equal to it (its own where
// none before it is). Keys are sorted by hash, equal ones found within a
// run of one hash: tens of thousands of names, where a hash table's nodes
// and buckets cost more than the sort.
std::vector<std::size_t> first_equal(const std::vector<name_in_file> &keys)
{
    std::hash<std::string_view> h;
    std::vector<std::pair<std::size_t, std::size_t>> by_hash(keys.size());
    for (std::size_t i = 0; i < keys.size(); ++i)
        by_hash[i] = {h(keys[i].name) * 31 + h(keys[i].file), i};
    std::sort(by_hash.begin(), by_hash.end());
    std::vector<std::size_t> first(keys.size());
    for (std::size_t a = 0; a < by_hash.size();) {
        std::size_t b = a + 1;
        while (b < by_hash.size() && by_hash[b].first == by_hash[a].first)
            ++b;
        // A run is in index order: the first equal one found is the first.
        for (std::size_t k = a; k < b; ++k) {
            std::size_t i = by_hash[k].second;
            first[i] = i;
            for (std::size_t j = a; j < k; ++j)
                if (keys[by_hash[j].second] == keys[i]) {
                    first[i] = first[by_hash[j].second];
                    break;
                }
        }
        a = b;
    }
    return first;
}

} // namespace

std::string demangled(const std::string &name)
{
    if (name.compare(0, 2, "_Z") != 0)
        return name;
    // A version the linker appended ("@@GLIBCXX_3.4") is no part of the
    // C++ name: it stays behind it.
    std::size_t at = name.find('@');
    std::string mangled = name.substr(0, at);
    int status = 0;
    char *d = abi::__cxa_demangle(mangled.c_str(), nullptr, nullptr, &status);
    std::string shown = name;
    if (status == 0 && d != nullptr &&
        std::char_traits<char>::length(d) <= longest_shown)
        shown = d + (at == std::string::npos ? "" : name.substr(at));
    std::free(d);
    return shown;
}

std::string_view clone_base(std::string_view name)
{
    static const char *const clones[] = {".constprop.", ".isra.", ".part.",
                                         ".lto_priv."};
    std::string_view s = name;
    for (bool cut = true; cut;) {
        cut = false;
        if (s.size() > 5 && s.compare(s.size() - 5, 5, ".cold") == 0) {
            s.remove_suffix(5);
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
                s = s.substr(0, digits - n);
                cut = true;
                break;
            }
        }
    }
    return s;
}

namespace {

// The symbols that count, by their place in the table: no string is
// copied before aliases and duplicates are gone.
struct pick {
    std::uint64_t address, size, shared;
    std::uint32_t section;
    std::uint32_t at;   // in the table
    std::uint32_t file; // 1 + the STT_FILE it follows, 0 for none
    int rank;
};

// The table and its STT_FILE symbols, where the picks' names lie.
struct named_table {
    const std::vector<elf_symbol> &table;
    std::vector<std::size_t> files;

    std::string_view file_of(const pick &p) const
    {
        return p.file == 0 ? std::string_view() : table[files[p.file - 1]].name;
    }
};

// The sized symbols in memory, in table order; t.files filled.
std::vector<pick> picks_of(const elf_file &e, named_table &t)
{
    std::vector<pick> picks;
    picks.reserve(t.table.size());
    for (std::size_t i = 0; i < t.table.size(); ++i) {
        const elf_symbol &y = t.table[i];
        if (y.type == stt_file) {
            t.files.push_back(i);
            continue;
        }
        if (!sized_in_memory(e, y))
            continue;
        std::uint64_t address = y.value;
        if (e.machine == em_arm && y.type == stt_func)
            address &= ~std::uint64_t{1}; // the Thumb bit
        picks.push_back(
            {address, y.size, 0, y.section, static_cast<std::uint32_t>(i),
             static_cast<std::uint32_t>(y.bind == stb_local ? t.files.size()
                                                            : 0),
             rank_of(y.bind)});
    }
    return picks;
}

// Aliases, one address, size and section: the best name once. Of one
// start the larger first, so that a range within another follows it.
void drop_aliases(std::vector<pick> &picks)
{
    std::sort(picks.begin(), picks.end(), [](const pick &a, const pick &b) {
        return std::tie(a.section, a.address, b.size, a.rank, a.at) <
               std::tie(b.section, b.address, a.size, b.rank, b.at);
    });
    picks.erase(std::unique(picks.begin(), picks.end(),
                            [](const pick &a, const pick &b) {
                                return a.section == b.section &&
                                       a.address == b.address &&
                                       a.size == b.size;
                            }),
                picks.end());
}

// The bytes each section's symbols leave (picks are in section order),
// and what of each pick those before it cover.
void cover(const elf_file &e, std::vector<pick> &picks,
           std::vector<section_rest> &rest)
{
    std::vector<std::pair<std::uint64_t, std::uint64_t>> covered;
    for (std::size_t k = 0, n = 0; k < e.sections.size(); ++k) {
        const elf_section &sec = e.sections[k];
        covered.clear();
        // The ranges before one begin no later than it: what they cover of
        // it runs from its start to the farthest end before it.
        std::uint64_t reach = 0;
        for (; n < picks.size() && picks[n].section == k; ++n) {
            pick &p = picks[n];
            std::uint64_t end = p.address + p.size;
            if (!covered.empty() && reach > p.address)
                p.shared = std::min(reach, end) - p.address;
            reach = covered.empty() ? end : std::max(reach, end);
            covered.emplace_back(p.address, end);
        }
        if ((sec.flags & shf_alloc) == 0 || sec.size == 0)
            continue;
        std::uint64_t free =
            uncovered(sec.address, sec.address + sec.size, covered);
        if (free != 0)
            rest.push_back({sec.name, free});
    }
}

// What nothing tells apart (a name in one file twice, as LTO leaves
// it) is one row, added up: the first in the table takes it. Picks in
// table order after; of each, the first pick of its name.
std::vector<std::size_t> join_equal(const named_table &t,
                                    std::vector<pick> &picks)
{
    std::sort(picks.begin(), picks.end(),
              [](const pick &a, const pick &b) { return a.at < b.at; });
    std::vector<std::size_t> first;
    {
        std::vector<name_in_file> keys;
        keys.reserve(picks.size());
        for (const pick &p : picks)
            keys.push_back({t.table[p.at].name, t.file_of(p)});
        first = first_equal(keys);
    }
    // Each row's bytes in the first pick of its name.
    for (std::size_t n = 0; n < picks.size(); ++n)
        if (first[n] != n) {
            picks[first[n]].size += picks[n].size;
            picks[first[n]].shared += picks[n].shared;
        }
    return first;
}

// RAM as the memory of the sections counts it, by section: written to,
// without bytes, run elsewhere than loaded (2: loaded from flash too);
// AVR's data space.
std::vector<char> ram_of(const elf_file &e)
{
    std::vector<char> ram(e.sections.size(), 0);
    for (const placed_section &p : memory_of(e, default_reserved()).sections)
        ram[static_cast<std::size_t>(p.section - e.sections.data())] =
            static_cast<char>(p.kind == section_kind::flash_ram ? 2
                              : p.kind == section_kind::ram ||
                                      p.kind == section_kind::reserved
                                  ? 1
                                  : 0);
    return ram;
}

// The shown names that differ from the table's (C++ names demangled):
// the rest are the table's own, held once.
struct shown_names {
    std::vector<std::string> demangled_names;
    std::vector<std::uint32_t> shown_at; // of each pick: 1 + index, 0: own

    std::string_view of(const named_table &t, const std::vector<pick> &picks,
                        std::size_t n) const
    {
        return shown_at[n] == 0
                   ? std::string_view(t.table[picks[n].at].name)
                   : std::string_view(demangled_names[shown_at[n] - 1]);
    }
};

// A row's place: its size and the shown name's first 16 bytes.
struct order_key {
    std::uint64_t size, head[2];
    std::size_t pick;
};

// The rows of the picks chosen (each a name's first pick), with their
// shown names.
std::vector<order_key> rows_of(const named_table &t,
                               const std::vector<pick> &picks,
                               const std::vector<std::size_t> &chosen,
                               shown_names &names)
{
    names.shown_at.assign(picks.size(), 0);
    std::vector<order_key> order;
    order.reserve(chosen.size());
    for (std::size_t n : chosen) {
        const std::string &name = t.table[picks[n].at].name;
        if (name.compare(0, 2, "_Z") == 0) {
            std::string d = demangled(name);
            if (d != name) {
                names.demangled_names.push_back(std::move(d));
                names.shown_at[n] =
                    static_cast<std::uint32_t>(names.demangled_names.size());
            }
        }
        std::string_view v = names.of(t, picks, n);
        order.push_back({picks[n].size, {name_head(v, 0), name_head(v, 8)}, n});
    }
    return order;
}

// Of the rows (each a name's first pick; count of them), those that can
// be among the top largest: every row larger than the top'th largest
// size and every row of that size, whose names decide which are shown.
std::vector<std::size_t> top_rows(const std::vector<pick> &picks,
                                  const std::vector<std::size_t> &first,
                                  std::uint64_t top, std::size_t &count)
{
    std::vector<std::size_t> rows;
    for (std::size_t n = 0; n < picks.size(); ++n)
        if (first[n] == n)
            rows.push_back(n);
    count = rows.size();
    if (top >= rows.size())
        return rows;
    std::vector<std::uint64_t> sizes;
    sizes.reserve(rows.size());
    for (std::size_t n : rows)
        sizes.push_back(picks[n].size);
    auto cut = sizes.begin() + static_cast<std::ptrdiff_t>(top - 1);
    std::nth_element(sizes.begin(), cut, sizes.end(),
                     std::greater<std::uint64_t>());
    std::uint64_t least = *cut;
    rows.erase(
        std::remove_if(rows.begin(), rows.end(),
                       [&](std::size_t n) { return picks[n].size < least; }),
        rows.end());
    return rows;
}

// Largest first, then by name as shown, file and name, which tell any
// two rows apart. Sorted by a key of numbers first (the size and the
// shown name's first 16 bytes), so that the many symbols of one size
// are told apart without a string's compare, and the rows are made in
// their order.
void sort_rows(const named_table &t, const std::vector<pick> &picks,
               const shown_names &names, std::vector<order_key> &order)
{
    auto by_text = [&](std::size_t a, std::size_t b) {
        std::string_view sa = names.of(t, picks, a);
        std::string_view sb = names.of(t, picks, b);
        std::string_view fa = t.file_of(picks[a]);
        std::string_view fb = t.file_of(picks[b]);
        std::string_view na = t.table[picks[a].at].name;
        std::string_view nb = t.table[picks[b].at].name;
        return std::tie(sa, fa, na) < std::tie(sb, fb, nb);
    };
    std::sort(order.begin(), order.end(),
              [&](const order_key &a, const order_key &b) {
                  if (a.size != b.size)
                      return a.size > b.size;
                  if (a.head[0] != b.head[0])
                      return a.head[0] < b.head[0];
                  if (a.head[1] != b.head[1])
                      return a.head[1] < b.head[1];
                  return by_text(a.pick, b.pick);
              });
}

// The rows in order; the names of the table moved out of owned where
// it is given.
void make_rows(const elf_file &e, const named_table &t,
               const std::vector<pick> &picks, shown_names &names,
               const std::vector<order_key> &order,
               std::vector<elf_symbol> *owned, symbol_list &out)
{
    const std::vector<elf_symbol> &table = t.table;
    const std::vector<std::uint32_t> &shown_at = names.shown_at;
    const std::vector<char> ram = ram_of(e);
    out.symbols.reserve(order.size());
    // The picks and symbols are taken in an order of their own: asked for
    // a few rows ahead, they come from memory while the rows are made.
    for (std::size_t i = 0; i < order.size(); ++i) {
        if (i + 16 < order.size()) {
            std::size_t ahead = order[i + 16].pick;
            __builtin_prefetch(&picks[ahead]);
            __builtin_prefetch(&shown_at[ahead]);
        }
        if (i + 8 < order.size())
            __builtin_prefetch(&table[picks[order[i + 8].pick].at]);
        const order_key &k = order[i];
        const pick &p = picks[k.pick];
        const elf_symbol &y = table[p.at];
        sized_symbol s;
        if (shown_at[k.pick] == 0)
            s.shown = y.name;
        else
            s.shown = std::move(names.demangled_names[shown_at[k.pick] - 1]);
        if (owned != nullptr)
            s.name = std::move((*owned)[p.at].name);
        else
            s.name = y.name;
        s.section = e.sections[p.section].name;
        s.file = std::string(t.file_of(p));
        s.address = p.address;
        s.size = k.size;
        s.kind =
            y.type == stt_func ? symbol_kind::function : symbol_kind::object;
        s.ram = ram[p.section] != 0;
        s.loaded = ram[p.section] == 2;
        s.shared = p.shared;
        out.symbols.push_back(std::move(s));
    }
}

// A table's rows sorted before any is made; rows: how many in all.
struct sorted_rows {
    named_table t;
    std::vector<pick> picks;
    shown_names names;
    std::vector<order_key> order; // of the top largest rows alone
    std::size_t rows = 0;
};

void sort_table(const elf_file &e, std::uint64_t top, sorted_rows &w,
                std::vector<section_rest> &rest)
{
    w.picks = picks_of(e, w.t);
    drop_aliases(w.picks);
    cover(e, w.picks, rest);
    {
        std::vector<std::size_t> first = join_equal(w.t, w.picks);
        w.order = rows_of(w.t, w.picks, top_rows(w.picks, first, top, w.rows),
                          w.names);
    }
    sort_rows(w.t, w.picks, w.names, w.order);
    if (top < w.order.size())
        w.order.resize(static_cast<std::size_t>(top));
}

// The list of table's symbols; the names of the rows are moved out of
// owned (the table itself) where it is given, else copied.
symbol_list list_of(const elf_file &e, const std::vector<elf_symbol> &table,
                    std::vector<elf_symbol> *owned, std::uint64_t top)
{
    sorted_rows w{{table, {}}, {}, {}, {}, 0};
    symbol_list out;
    sort_table(e, top, w, out.unattributed);
    out.left_out = w.rows - w.order.size();
    make_rows(e, w.t, w.picks, w.names, w.order, owned, out);
    return out;
}

} // namespace

symbol_list list_symbols(const elf_file &e,
                         const std::vector<elf_symbol> &table)
{
    return list_of(e, table, nullptr, UINT64_MAX);
}

symbol_list list_symbols(const elf_file &e, std::vector<elf_symbol> &&table,
                         std::uint64_t top)
{
    return list_of(e, table, &table, top);
}

symbol_rows symbol_rows_of(const elf_file &e, std::vector<elf_symbol> &&table)
{
    symbol_rows out;
    {
        sorted_rows w{{table, {}}, {}, {}, {}, 0};
        std::vector<section_rest> rest;
        sort_table(e, UINT64_MAX, w, rest);
        const std::vector<char> ram = ram_of(e);
        out.rows.reserve(w.order.size());
        for (const order_key &k : w.order) {
            const pick &p = w.picks[k.pick];
            auto file = static_cast<std::uint32_t>(
                p.file == 0 ? 0 : w.t.files[p.file - 1] + 1);
            out.rows.push_back({k.size, p.shared, p.at, file, p.section,
                                table[p.at].type == stt_func
                                    ? symbol_kind::function
                                    : symbol_kind::object,
                                ram[p.section] != 0, ram[p.section] == 2});
        }
    }
    for (const elf_section &sec : e.sections)
        out.sections.push_back(sec.name);
    out.names.reserve(table.size());
    for (elf_symbol &y : table)
        out.names.push_back(std::move(y.name));
    return out;
}

void mark_loaded(symbol_list &l, const std::set<std::string> &sections)
{
    for (sized_symbol &s : l.symbols)
        if (s.ram && sections.count(s.section) != 0)
            s.loaded = true;
}

namespace {

// A build's rows as the match reads them, of a list or by places.
struct side_row {
    std::string_view name, file, section;
    std::uint64_t size, shared;
    symbol_kind kind;
    bool ram, loaded;
};

struct list_side {
    const symbol_list &l;
    std::size_t count() const { return l.symbols.size(); }
    bool layout_known() const { return l.layout_known; }
    side_row at(std::size_t i) const
    {
        const sized_symbol &s = l.symbols[i];
        return {s.name,   s.file, s.section, s.size,
                s.shared, s.kind, s.ram,     s.loaded};
    }
};

struct rows_side {
    const symbol_rows &r;
    std::size_t count() const { return r.rows.size(); }
    bool layout_known() const { return true; }
    side_row at(std::size_t i) const
    {
        const symbol_rows::row &w = r.rows[i];
        std::string_view name = r.names[w.name];
        std::string_view file =
            w.file == 0 ? "" : std::string_view(r.names[w.file - 1]);
        std::string_view section = r.sections[w.section];
        return {name, file, section, w.size, w.shared, w.kind, w.ram, w.loaded};
    }
};

// One row of the match: the two builds' bytes under one name, and where
// the largest of its symbols lies (in the new build where it has one).
struct match {
    // The name without clones; its file, where joined. Both lie in the
    // lists, which outlive the match.
    std::string_view base, file;
    std::size_t largest[2] = {SIZE_MAX, SIZE_MAX}; // a row of each build
    std::uint64_t bytes[2] = {0, 0};
    std::uint64_t counted[2] = {0, 0}; // without what other rows cover
};

// The names that rows of two or more files hold in one build.
template <class side>
void names_of_files(const side &l, std::unordered_set<std::string_view> &joined)
{
    std::unordered_map<std::string_view, std::string_view> first_file;
    for (std::size_t i = 0; i < l.count(); ++i) {
        side_row r = l.at(i);
        if (r.file.empty())
            continue;
        auto [it, fresh] = first_file.emplace(clone_base(r.name), r.file);
        if (!fresh && it->second != r.file)
            joined.insert(it->first);
    }
}

template <class old_side, class new_side>
symbol_diff diff_of(const old_side &before, const new_side &after)
{
    // A list that does not tell overlaps counted each row whole: so do
    // both, or a change would be made of the telling alone.
    bool once = before.layout_known() && after.layout_known();
    // A renamed source file leaves its locals one row each.
    std::unordered_set<std::string_view> joined;
    names_of_files(before, joined);
    names_of_files(after, joined);
    std::vector<match> rows;
    {
        std::vector<name_in_file> keys;
        keys.reserve(before.count() + after.count());
        auto key_all = [&](const auto &l) {
            for (std::size_t i = 0; i < l.count(); ++i) {
                side_row r = l.at(i);
                std::string_view base = clone_base(r.name);
                keys.push_back({base, joined.count(base) != 0 ? r.file : ""});
            }
        };
        key_all(before);
        key_all(after);
        // Of each key, its match: a first key's new, a later one's its first's.
        std::vector<std::size_t> at = first_equal(keys);
        std::size_t n = 0;
        auto add = [&](const auto &l, int b) {
            for (std::size_t i = 0; i < l.count(); ++i, ++n) {
                std::size_t k = at[n];
                at[n] = k == n ? rows.size() : at[k];
                if (k == n)
                    rows.push_back({keys[n].name, keys[n].file});
                match &m = rows[at[n]];
                side_row r = l.at(i);
                m.bytes[b] += r.size;
                m.counted[b] += once ? r.size - r.shared : r.size;
                if (m.largest[b] == SIZE_MAX ||
                    r.size > l.at(m.largest[b]).size)
                    m.largest[b] = i;
            }
        };
        add(before, 0);
        add(after, 1);
    }
    symbol_diff d;
    d.changes.reserve(rows.size()); // of the pages they take alone
    for (match &m : rows) {
        bool was = m.largest[0] != SIZE_MAX;
        bool is = m.largest[1] != SIZE_MAX;
        side_row at = is ? after.at(m.largest[1]) : before.at(m.largest[0]);
        // A row of one size that another row came to cover, or ceased to,
        // changes the totals alone.
        std::int64_t counted = static_cast<std::int64_t>(m.counted[1]) -
                               static_cast<std::int64_t>(m.counted[0]);
        if (counted > 0)
            d.up += static_cast<std::uint64_t>(counted);
        else
            d.down += static_cast<std::uint64_t>(-counted);
        if (at.ram)
            d.net_ram += counted;
        if (!at.ram || at.loaded)
            d.net_flash += counted;
        if (m.bytes[0] == m.bytes[1] && was == is)
            continue;
        std::string name = demangled(std::string(m.base));
        if (!m.file.empty())
            name += " (" + std::string(m.file) + ")";
        ++(!was                      ? d.added
           : !is                     ? d.removed
           : m.bytes[1] > m.bytes[0] ? d.grown
                                     : d.shrunk);
        d.changes.push_back({std::move(name), std::string(at.section), at.kind,
                             at.ram, at.loaded, m.bytes[0], m.bytes[1], was, is,
                             counted});
    }
    // The largest change first; of equal ones, by name.
    auto size_of = [](const symbol_change &c) {
        return c.after > c.before ? c.after - c.before : c.before - c.after;
    };
    std::sort(d.changes.begin(), d.changes.end(),
              [&](const symbol_change &a, const symbol_change &b) {
                  std::uint64_t x = size_of(a);
                  std::uint64_t y = size_of(b);
                  return x != y ? x > y : a.name < b.name;
              });
    return d;
}

} // namespace

symbol_diff diff_symbols(const symbol_list &before, const symbol_list &after)
{
    return diff_of(list_side{before}, list_side{after});
}

symbol_diff diff_symbols(const symbol_list &before, const symbol_rows &after)
{
    return diff_of(list_side{before}, rows_side{after});
}

symbol_diff diff_symbols(const symbol_rows &before, const symbol_rows &after)
{
    return diff_of(rows_side{before}, rows_side{after});
}

std::string diff_summary(const symbol_diff &d)
{
    std::int64_t net =
        static_cast<std::int64_t>(d.up) - static_cast<std::int64_t>(d.down);
    std::string total = (net > 0 ? "+" : "") + std::to_string(net);
    return format<word::rd_sym_summary>(d.added, d.removed, d.grown, d.shrunk,
                                        d.up, d.down, total.c_str());
}

} // namespace murvelin
