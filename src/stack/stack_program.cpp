#include "stack/stack_program.h"

#include "elf/symbols.h"
#include "stack/code_decode.h"
#include "words/words.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <unordered_map>

namespace murvelin {

namespace {

constexpr std::uint64_t shf_execinstr = 0x4;
constexpr unsigned char stt_section = 3;
constexpr std::size_t none = static_cast<std::size_t>(-1);

struct raw_symbol {
    std::string name, file; // file: the STT_FILE before a local
    std::uint64_t address = 0, size = 0;
    unsigned char type = 0, bind = 0;
    std::uint32_t section = 0;
};

std::uint64_t field(const unsigned char *p, unsigned n, bool big)
{
    std::uint64_t v = 0;
    for (unsigned i = 0; i < n; ++i)
        v |= std::uint64_t{p[big ? n - 1 - i : i]} << (8 * i);
    return v;
}

bool bytes_at(const elf_source &src, std::uint64_t at, std::uint64_t n,
              std::vector<unsigned char> &to)
{
    if (at > src.size || n > src.size - at)
        return false;
    to.resize(static_cast<std::size_t>(n));
    return n == 0 || src.read(src.arg, at, to.data(), to.size());
}

// Every symbol of .symtab: names, labels, mapping symbols and files.
bool all_symbols(const elf_source &src, const elf_file &e,
                 std::vector<raw_symbol> &out, std::string &why)
{
    const elf_section *table = nullptr;
    for (const elf_section &s : e.sections)
        if (s.type == sht_symtab) {
            table = &s;
            break;
        }
    if (table == nullptr) {
        why = text(word::rd_sp_no_symtab);
        return false;
    }
    if (table->link == 0 || table->link >= e.sections.size()) {
        why = text(word::rd_elf_symtab_no_names);
        return false;
    }
    std::vector<unsigned char> t;
    std::vector<unsigned char> names;
    if (!bytes_at(src, table->offset, table->size, t) ||
        !bytes_at(src, e.sections[table->link].offset,
                  e.sections[table->link].size, names)) {
        why = format<word::rd_elf_past_end>(
            text(word::rd_elf_symbol_table).data());
        return false;
    }
    const std::size_t step = e.is64 ? 24 : 16;
    std::string file;
    for (std::size_t at = step; at + step <= t.size(); at += step) {
        const unsigned char *p = t.data() + at;
        raw_symbol y;
        std::uint64_t name = field(p, 4, e.big);
        unsigned char info = p[e.is64 ? 4 : 12];
        y.type = info & 0xF;
        y.bind = static_cast<unsigned char>(info >> 4);
        y.section =
            static_cast<std::uint32_t>(field(p + (e.is64 ? 6 : 14), 2, e.big));
        y.address = e.is64 ? field(p + 8, 8, e.big) : field(p + 4, 4, e.big);
        y.size = e.is64 ? field(p + 16, 8, e.big) : field(p + 8, 4, e.big);
        if (name >= names.size()) {
            why = text(word::rd_sp_name_outside);
            return false;
        }
        const char *from = reinterpret_cast<const char *>(names.data()) + name;
        const void *nul = std::memchr(from, 0, names.size() - name);
        if (nul == nullptr) {
            why = text(word::rd_sp_name_open);
            return false;
        }
        y.name.assign(from, static_cast<const char *>(nul));
        if (y.type == stt_file) {
            file = y.name;
            continue;
        }
        if (y.bind == stb_local)
            y.file = file;
        out.push_back(std::move(y));
    }
    return true;
}

std::string_view base_name(std::string_view path)
{
    std::size_t slash = path.find_last_of("/\\");
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// A clone as .su files write it, "scale.constprop" without its number,
// to its base name.
std::string su_base(const std::string &name)
{
    for (const char *c : {".constprop", ".isra", ".part", ".lto_priv"}) {
        std::string_view s = name;
        std::string_view k = c;
        if (s.size() > k.size() && s.substr(s.size() - k.size()) == k)
            return std::string(clone_base(name + ".0"));
    }
    return std::string(clone_base(name));
}

bool mapping(const std::string &n)
{
    return n.size() >= 2 && n[0] == '$' &&
           (n[1] == 't' || n[1] == 'a' || n[1] == 'd') &&
           (n.size() == 2 || n[2] == '.');
}

struct builder {
    builder(const elf_source &s, const elf_file &f, stack_program &q)
        : src(s), e(f), p(q)
    {
    }
    const elf_source &src;
    const elf_file &e;
    stack_program &p;
    bool code = false;                  // Thumb or AVR: the code is read
    std::vector<std::uint64_t> start;   // of each function
    std::vector<std::uint32_t> section; // of each function
    std::vector<std::uint64_t> size;    // of each function, 0: none
    std::vector<unsigned char> typed;   // a STT_FUNC names it
    std::unordered_map<std::uint64_t, std::size_t> at; // address: function
    // Per section, the labels' addresses (functions' ends), sorted.
    std::map<std::uint32_t, std::vector<std::uint64_t>> labels;
    std::map<std::uint32_t, std::vector<std::pair<std::uint64_t, char>>>
        marks; // mapping symbols: address, 'd' or 't'
    std::unordered_map<std::string, std::size_t> global, local, global_base,
        local_base, weak;
    std::vector<raw_symbol> late; // labels that become functions if met
    std::multimap<std::uint64_t, const raw_symbol *> labels_at; // of late
    std::vector<unsigned char> from_ci; // the call-info file gave its frame
    // Caller and callee, gathered with repeats; sorted and unique before
    // the edges are made (a tree set per call cost more than the rest).
    std::vector<std::pair<std::size_t, std::size_t>> ci_calls, calls, tails;

    std::uint64_t place(const raw_symbol &y) const
    {
        return e.machine == em_arm ? y.address & ~std::uint64_t{1} : y.address;
    }

    bool runs(std::uint32_t s) const
    {
        return s != 0 && s < e.sections.size() &&
               (e.sections[s].flags & shf_alloc) != 0 &&
               (e.sections[s].flags & shf_execinstr) != 0;
    }

    static int rank(const raw_symbol &y)
    {
        int r = y.bind == stb_global ? 0 : y.bind == stb_weak ? 1 : 2;
        return r * 2 + (y.type == stt_func ? 0 : 1);
    }

    void names(const raw_symbol &y, std::size_t f)
    {
        // try_emplace: a name already known (a C name is its own
        // demangled one) makes no node to throw away.
        std::string shown = demangled(y.name);
        if (y.bind == stb_local) {
            std::string k = std::string(base_name(y.file)) + ':';
            local.try_emplace(k + y.name, f);
            local.try_emplace(k + shown, f);
            local_base.try_emplace(k + std::string(clone_base(shown)), f);
        } else {
            global.try_emplace(y.name, f);
            global.try_emplace(shown, f);
            if (y.bind == stb_weak)
                weak.try_emplace(y.name, f);
            global_base.try_emplace(std::string(clone_base(shown)), f);
        }
    }

    // The function of y, made where its address has none yet.
    std::size_t add(const raw_symbol &y)
    {
        std::uint64_t a = place(y);
        auto it = at.find(a);
        std::size_t f;
        if (it == at.end()) {
            f = p.fns.size();
            at.emplace(a, f);
            p.fns.emplace_back();
            start.push_back(a);
            section.push_back(y.section);
            size.push_back(y.size);
            typed.push_back(static_cast<std::vector<unsigned char>::value_type>(
                y.type == stt_func));
        } else
            f = it->second;
        names(y, f);
        return f;
    }

    // A label a call or branch meets becomes a function.
    std::size_t function_at(std::uint64_t a)
    {
        auto it = at.find(a);
        if (it != at.end())
            return it->second;
        auto [lo, hi] = labels_at.equal_range(a);
        if (lo == hi)
            return none;
        std::size_t f = none;
        for (auto l = lo; l != hi; ++l)
            f = add(*l->second);
        labels_at.erase(lo, hi);
        return f;
    }

    // The files' nodes by title.
    std::size_t by_title(const std::string &title) const
    {
        std::string_view file;
        std::string_view name;
        split_title(title, file, name);
        if (!file.empty()) {
            auto it = local.find(std::string(base_name(file)) + ':' +
                                 std::string(name));
            if (it != local.end())
                return it->second;
            // GCC names a weak definition by its file too, as a static.
            it = weak.find(std::string(name));
            return it == weak.end() ? none : it->second;
        }
        auto it = global.find(title);
        return it == global.end() ? none : it->second;
    }

    void mark(std::size_t f)
    {
        if (from_ci.size() < p.fns.size())
            from_ci.resize(p.fns.size(), 0);
        from_ci[f] = 1;
    }
};

// AVR: the architecture in e_flags says whether the PC is 3 bytes
// (avr6, avrxmega6, avrxmega7).
bool avr_pc3(const elf_source &src, const elf_file &e)
{
    std::vector<unsigned char> flags;
    if (e.machine == em_avr && !e.is64 && bytes_at(src, 36, 4, flags)) {
        unsigned arch =
            static_cast<unsigned>(field(flags.data(), 4, e.big)) & 0x7F;
        return arch == 6 || arch == 106 || arch == 107;
    }
    return false;
}

// The functions, labels and mapping symbols of the code's sections;
// syms in rank order.
void gather(builder &b, const std::vector<raw_symbol> &syms)
{
    for (const raw_symbol &y : syms) {
        if (y.name.empty() || y.type == stt_section || !b.runs(y.section))
            continue;
        if (mapping(y.name)) {
            b.marks[y.section].push_back({b.place(y), y.name[1]});
            continue;
        }
        // A function without a size ends at the next function or global
        // label; local labels (libgcc's loops) lie inside one.
        if (y.type == stt_func || y.bind != stb_local)
            b.labels[y.section].push_back(b.place(y));
        if (y.type == stt_func)
            b.add(y);
        else if (y.type == 0)
            b.late.push_back(y);
    }
    for (auto &[s, v] : b.labels)
        std::sort(v.begin(), v.end());
    for (auto &[s, v] : b.marks)
        std::sort(v.begin(), v.end());
    // Labels at a function's address name it too.
    for (const raw_symbol &y : b.late) {
        auto it = b.at.find(b.place(y));
        if (it != b.at.end())
            b.names(y, it->second);
        else
            b.labels_at.emplace(b.place(y), &y);
    }
}

// The call-info file's frames and calls, of the functions it defines.
void take_ci(builder &b, const call_info &ci)
{
    stack_program &out = b.p;
    for (const ci_node &n : ci.nodes) {
        if (!n.defined)
            continue;
        std::size_t f = b.by_title(n.title);
        if (f == none)
            continue;
        out.fns[f].frame = n.bytes;
        out.fns[f].kind = n.kind;
        out.fns[f].from = frame_from::ci;
        b.mark(f);
    }
    for (const ci_edge &k : ci.edges) {
        std::size_t from = b.by_title(k.from);
        if (from == none || b.from_ci.size() <= from || b.from_ci[from] == 0)
            continue;
        if (k.to == indirect_title) {
            stack_fn &f = out.fns[from];
            if (!f.indirect)
                f.indirect_where = k.where;
            f.indirect = true;
            continue;
        }
        std::size_t to = b.by_title(k.to);
        if (to != none)
            b.ci_calls.push_back({from, to});
    }
    b.from_ci.resize(out.fns.size(), 0);
}

// The .su files' frames, of the functions no call-info file gave one.
void take_su(builder &b, const std::vector<su_line> &su)
{
    stack_program &out = b.p;
    for (const su_line &s : su) {
        std::string name(without_return_type(s.name));
        std::string k = std::string(base_name(s.file)) + ':';
        std::size_t f = none;
        for (auto *m : {&b.local, &b.global, &b.local_base, &b.global_base}) {
            bool filed = m == &b.local || m == &b.local_base;
            std::string key =
                (filed ? k : std::string()) +
                (m == &b.local || m == &b.global ? name : su_base(name));
            auto it = m->find(key);
            if (it != m->end()) {
                f = it->second;
                break;
            }
        }
        if (f == none || out.fns[f].from != frame_from::none)
            continue;
        out.fns[f].frame = s.bytes;
        out.fns[f].kind = s.kind;
        out.fns[f].from = frame_from::su;
    }
}

// Where function f's code ends: its size, else the next label, within
// its section s.
std::uint64_t code_end(builder &b, std::size_t f, const elf_section &s)
{
    std::uint64_t a = b.start[f];
    std::uint64_t end = s.address + s.size;
    if (b.size[f] != 0 && b.size[f] < end - a)
        end = a + b.size[f];
    else if (b.size[f] == 0) {
        const auto &l = b.labels[b.section[f]];
        auto next = std::upper_bound(l.begin(), l.end(), a);
        if (next != l.end() && *next < end)
            end = *next;
    }
    return end;
}

// The code of function f, [a, end), decoded; Thumb skips the data its
// mapping symbols mark.
code_facts decode(builder &b, std::size_t f, std::uint64_t end,
                  const std::vector<unsigned char> &bytes, bool pc3)
{
    std::uint64_t a = b.start[f];
    if (b.e.machine != em_arm)
        return decode_avr(bytes.data(), bytes.size(), a, pc3);
    std::vector<std::pair<std::uint64_t, std::uint64_t>> data;
    // The marks from the last one at or before a to end.
    const auto &m = b.marks[b.section[f]];
    auto i = std::upper_bound(m.begin(), m.end(), std::make_pair(a, '\xff'));
    if (i != m.begin())
        --i;
    for (; i != m.end() && i->first < end; ++i)
        if (i->second == 'd') {
            std::uint64_t to = i + 1 != m.end() ? (i + 1)->first : end;
            if (to > a)
                data.push_back({i->first, to});
        }
    return decode_thumb(bytes.data(), bytes.size(), a, data);
}

// Function f's calls and tail calls as its code shows them, and its
// frame where no file gave one.
void take_code(builder &b, std::size_t f, const code_facts &c)
{
    bool files = b.from_ci[f] != 0;
    bool lost = !c.known; // a call or branch to no symbol
    for (const code_branch &k : c.out) {
        std::size_t to = b.function_at(k.to);
        if (to == none) {
            lost = lost || k.call;
            // A branch out of the code to no symbol: unknown.
            lost = lost || !k.call;
            continue;
        }
        if (k.call || k.held != 0 || b.typed[to] == 0)
            b.calls.push_back({f, to});
        else
            b.tails.push_back({f, to});
        b.from_ci.resize(b.p.fns.size(), 0);
    }
    stack_fn &fn = b.p.fns[f];
    // A frame the compiler could not see (a naked function's assembly
    // pushing registers) is the code's.
    if (files && !lost && !c.dynamic && fn.frame == 0 && c.frame != 0) {
        fn.frame = c.frame;
        fn.kind = frame_kind::fixed;
        fn.from = frame_from::code;
    }
    if (files)
        return;
    if (c.indirect) {
        fn.indirect = true;
        char hex[32];
        std::snprintf(hex, sizeof hex, "0x%llx",
                      static_cast<unsigned long long>(c.indirect_at));
        fn.indirect_where = hex;
    }
    if (fn.from == frame_from::none && !lost) {
        fn.frame = c.frame;
        fn.kind = c.dynamic ? frame_kind::dynamic : frame_kind::fixed;
        fn.from = frame_from::code;
    }
}

// The code of each function, new ones from labels met included.
bool read_code(builder &b, std::string &why)
{
    stack_program &out = b.p;
    const bool pc3 = avr_pc3(b.src, b.e);
    std::vector<unsigned char> bytes;
    for (std::size_t f = 0; b.code && f < out.fns.size(); ++f) {
        const elf_section &s = b.e.sections[b.section[f]];
        std::uint64_t a = b.start[f];
        if (s.type == sht_nobits || a < s.address || a - s.address >= s.size)
            continue;
        std::uint64_t end = code_end(b, f, s);
        if (!bytes_at(b.src, s.offset + (a - s.address), end - a, bytes)) {
            why = format<word::rd_sp_code_past_end>(
                demangled(out.fns[f].name).c_str());
            return false;
        }
        take_code(b, f, decode(b, f, end, bytes, pc3));
    }
    b.from_ci.resize(out.fns.size(), 0);
    return true;
}

// Names shown: the best name of each address, demangled.
void name_all(builder &b, const std::vector<raw_symbol> &syms)
{
    stack_program &out = b.p;
    for (const raw_symbol &y : syms) {
        auto it = b.at.find(b.place(y));
        if (it == b.at.end() || !out.fns[it->second].name.empty() ||
            y.name.empty() || mapping(y.name) || y.type == stt_section)
            continue;
        // The first in rank order that made or named the function.
        if (!b.runs(y.section))
            continue;
        out.fns[it->second].name = demangled(y.name);
        if (y.bind == stb_local)
            out.fns[it->second].file = std::string(base_name(y.file));
    }
}

// The edges: a file's where it has them, the code's tail calls in
// them; the code's elsewhere. The code's calls join a file's too: a call
// in assembly, or to a weak function another file overrides, is in the
// code alone.
void add_edges(builder &b)
{
    stack_program &out = b.p;
    for (auto *v : {&b.ci_calls, &b.calls, &b.tails}) {
        std::sort(v->begin(), v->end());
        v->erase(std::unique(v->begin(), v->end()), v->end());
    }
    auto has = [](const std::vector<std::pair<std::size_t, std::size_t>> &v,
                  std::size_t from, std::size_t to) {
        return std::binary_search(v.begin(), v.end(), std::make_pair(from, to));
    };
    for (auto [from, to] : b.ci_calls) {
        bool tail = has(b.tails, from, to) && !has(b.calls, from, to);
        out.calls.push_back({from, to, tail});
    }
    for (auto [from, to] : b.calls)
        if (b.from_ci[from] == 0 || !has(b.ci_calls, from, to))
            out.calls.push_back({from, to, false});
    for (auto [from, to] : b.tails)
        if ((b.from_ci[from] == 0 || !has(b.ci_calls, from, to)) &&
            !has(b.calls, from, to))
            out.calls.push_back({from, to, true});
}

} // namespace

bool build_program(const elf_source &src, const elf_file &e,
                   const call_info &ci, const std::vector<su_line> &su,
                   stack_program &out, std::string &why)
{
    out = {};
    std::vector<raw_symbol> syms;
    if (!all_symbols(src, e, syms, why))
        return false;
    builder b(src, e, out);
    b.code = e.machine == em_arm || e.machine == em_avr;
    b.at.reserve(syms.size());
    // Names in rank order, so that each address is shown by its best.
    std::stable_sort(syms.begin(), syms.end(),
                     [](const raw_symbol &x, const raw_symbol &y) {
                         return builder::rank(x) < builder::rank(y);
                     });
    gather(b, syms);
    take_ci(b, ci);
    take_su(b, su);
    if (!read_code(b, why))
        return false;
    name_all(b, syms);
    add_edges(b);
    return true;
}

} // namespace murvelin
