/*
 * Reads a target's stack settings from the TOML nodes its caller has collected into t.stack.
 * read_stack_keys names the settings table for later messages, takes the limit, the call graph
 * paths and the warning word, and leaves the nested table to read_table, which sends each key to a
 * table_reader method by its kind. Only when all values are read does it check that the keys have
 * the companions they need. The first error is told at its place and ends the reading with false;
 * t may then be partly filled and has to be dropped.
 */
#include "verlauf/targets/target_stack.h"

#if MURVELIN_TARGET_FILE

#include <algorithm>
#include <cstdio>
#include <utility>
#include <vector>

#include "util/numbers.h"
#include "verlauf/tell/message.h"

namespace murvelin {

namespace fs = std::filesystem;

namespace {

// Indexes into stack_nodes, in both node and written. The caller fills them by position, so this
// order and the one in read_target have to change together.
enum : std::size_t { g_max, g_calls, g_uncertain, g_table };

// The keys of [ziel.NAME.stapel], in the order a refusal lists them.
enum : std::size_t {
    s_roots,
    s_indirect,
    s_recursion,
    s_dynamic,
    s_frames,
    s_exception,
    s_levels,
    s_count
};
// Both arrays follow the enum above: place i holds the two names of one key. A new key needs an
// entry in all three and a branch of its own in read_table, whose last branch takes whatever is
// left as the indirect calls.
constexpr const char *table_de[s_count] = {
    "wurzeln", "indirekt",       "rekursion", "dynamisch",
    "rahmen",  "ausnahmerahmen", "ebenen"};
constexpr const char *table_en[s_count] = {
    "roots",  "indirect",        "recursion", "dynamic",
    "frames", "exception_frame", "levels"};

void say_at(const char *file, const toml::node &n, const std::string &what)
{
    const toml::source_position &p = n.source().begin;
    say<word::tgt_at>(file, static_cast<unsigned>(p.line),
                      static_cast<unsigned>(p.column), what.c_str());
}

// A size as the command line writes it, or a TOML integer.
bool size_of(const toml::node &v, std::uint64_t &n, std::string &shown)
{
    if (const auto *i = v.as_integer()) {
        // Set before the sign is tested, so that a message can show the refused number.
        shown = std::to_string(i->get());
        if (i->get() < 0)
            return false;
        n = static_cast<std::uint64_t>(i->get());
        return true;
    }
    const auto *s = v.as_string();
    shown = s != nullptr ? s->get() : "?";
    return s != nullptr && read_size(s->get().c_str(), n);
}

// A text without NUL (a name ends at its first for the system), not empty.
bool plain_text(const toml::node &v, std::string &out)
{
    const auto *s = v.as_string();
    if (s == nullptr || s->get().empty() ||
        s->get().find('\0') != std::string::npos)
        return false;
    // out is written only on success; after a refusal it still holds what it held before.
    out = s->get();
    return true;
}

// A text, or a list of texts (one at least).
bool texts_of(const toml::node &v, std::vector<std::string> &out)
{
    std::string one;
    // A single text counts as a list of one. Callers that want a real list have to test is_array
    // first, as names and levels do.
    if (plain_text(v, one)) {
        out.push_back(one);
        return true;
    }
    const toml::array *a = v.as_array();
    if (a == nullptr || a->empty())
        return false;
    for (const toml::node &e : *a) {
        if (!plain_text(e, one))
            return false;
        // Texts before a bad one are already in out when false is returned, so callers treat out
        // as spoilt then.
        out.push_back(one);
    }
    return true;
}

// What the readers of the nested table share: where to point and what to call the table. Its
// methods tell their own errors, so a caller only passes the false on.
struct table_reader {
    const char *file;
    std::string table; // "[ziel.app.stapel]"

    // name = bytes (or frames, counted: one at least) for each function.
    bool named(const toml::node &v, const std::string &key, bool frames,
               named_bytes &out) const
    {
        const toml::table *t = v.as_table();
        if (t == nullptr) {
            say_at(file, v,
                   format<word::stk_key_table>(key.c_str(), table.c_str()));
            return false;
        }
        for (auto &&[name, value] : *t) {
            // The dotted key as a message shows it: "rahmen" and the function main give
            // "rahmen.main".
            std::string k = key + "." + std::string(name.str());
            std::uint64_t n = 0;
            std::string shown;
            bool ok = size_of(value, n, shown);
            // A count has to be a TOML integer above 0: the text "4K" reads as a size but is no
            // count of frames, and 0 is refused too. Tested before the plain size error, so a bad
            // count gets the message about frames. For bytes 0 is allowed.
            if (frames && !(ok && n > 0 && value.is_integer())) {
                say_at(file, value,
                       format<word::stk_key_frames>(k.c_str(), table.c_str(),
                                                    shown.c_str()));
                return false;
            }
            if (!ok) {
                say_at(file, value,
                       format<word::tgt_bad_size>(k.c_str(), table.c_str(),
                                                  shown.c_str()));
                return false;
            }
            // Entries come in toml++'s sorted order, not the file's. A name cannot come twice,
            // since TOML refuses a repeated key.
            out.emplace_back(name.str(), n);
        }
        return true;
    }

    bool names(const toml::node &v, const std::string &key,
               std::vector<std::string> &out) const
    {
        // texts_of alone would let a lone text through; here wurzeln = "main" is refused and
        // ["main"] taken.
        if (v.is_array() && texts_of(v, out))
            return true;
        say_at(file, v,
               format<word::stk_key_names>(key.c_str(), table.c_str()));
        return false;
    }

    // A list of levels, each a list of names (one at least).
    bool levels(const toml::node &v, const std::string &key,
                std::vector<std::vector<std::string>> &out) const
    {
        const toml::array *a = v.as_array();
        // ok also ends the loop, at the first bad level. For [["main"], ["tick", "uart"]] out gets
        // two levels, of one and two names, in the list's order.
        bool ok = a != nullptr && !a->empty();
        for (std::size_t i = 0; ok && i < a->size(); ++i) {
            std::vector<std::string> level;
            // Without the is_array test a flat list ["main", "tick"] would pass as two levels of
            // one name each.
            ok = (*a)[i].is_array() && texts_of((*a)[i], level);
            out.push_back(std::move(level));
        }
        // One message for the whole value, placed at its start and not at the bad level.
        if (!ok)
            say_at(file, v,
                   format<word::stk_key_levels>(key.c_str(), table.c_str()));
        return ok;
    }
};

// [ziel.NAME.stapel]: its keys into s.
bool read_table(const char *file, const toml::node &node,
                const std::string &written, stack_keys &s)
{
    s.german = written == "stapel";
    // Takes its own copy of s.table, which read_stack_keys must therefore have set before.
    table_reader r{file, s.table};
    const toml::table *keys = node.as_table();
    if (keys == nullptr) {
        say_at(file, node,
               format<word::stk_key_table>(written.c_str(), s.table.c_str()));
        return false;
    }
    // In the file's order (toml++ sorts them): a key given twice is
    // refused where it is given the second time.
    std::vector<std::pair<const toml::key *, const toml::node *>> order;
    for (auto &&[key, value] : *keys)
        order.emplace_back(&key, &value);
    std::stable_sort(order.begin(), order.end(), [](auto &a, auto &b) {
        const toml::source_position &x = a.second->source().begin;
        const toml::source_position &y = b.second->source().begin;
        return x.line != y.line ? x.line < y.line : x.column < y.column;
    });
    // For each key the name it was first given by, nullptr until then. TOML already refuses the
    // same name twice, so a second hit is the twin: after "wurzeln", "roots" finds the same i and
    // is refused with both names.
    const char *seen[s_count] = {};
    for (auto [key_at, value_at] : order) {
        const toml::node &value = *value_at;
        std::string k(key_at->str());
        // Either language is accepted for each key, whatever the others use; i stays at s_count
        // where no name fits.
        std::size_t i = 0;
        while (i < s_count && k != table_de[i] && k != table_en[i])
            ++i;
        if (i == s_count) {
            std::string known;
            for (std::size_t j = 0; j < s_count; ++j)
                known += std::string(j != 0 ? ", " : "") +
                         (spoken() == language::en ? table_en[j] : table_de[j]);
            say_at(file, value,
                   format<word::tgt_unknown_key>(k.c_str(), s.table.c_str(),
                                                 known.c_str()));
            return false;
        }
        if (seen[i] != nullptr) {
            say_at(file, value,
                   format<word::tgt_same_key>(k.c_str(), seen[i],
                                              s.table.c_str()));
            return false;
        }
        // Points at the constant name, not at k, which is gone after this round of the loop.
        seen[i] = k == table_de[i] ? table_de[i] : table_en[i];
        bool ok = true;
        if (i == s_roots)
            ok = r.names(value, k, s.roots);
        else if (i == s_levels)
            ok = r.levels(value, k, s.levels);
        else if (i == s_recursion || i == s_dynamic || i == s_frames)
            ok = r.named(value, k, i == s_recursion,
                         i == s_recursion ? s.recursion
                         : i == s_dynamic ? s.dynamic
                                          : s.frames);
        else if (i == s_exception) {
            // A single size, not a table: it goes into s only if it could be read.
            std::uint64_t n = 0;
            std::string shown;
            ok = size_of(value, n, shown);
            if (ok)
                s.exception_frame = n;
            else
                say_at(file, value,
                       format<word::tgt_bad_size>(k.c_str(), s.table.c_str(),
                                                  shown.c_str()));
        } else if (const toml::table *t = value.as_table()) {
            // Only the indirect calls are left for this branch: each key is a caller, its value
            // the list of functions it may reach.
            for (auto &&[caller, callees] : *t) {
                std::vector<std::string> to;
                // Once one list is bad the rest are not read, so only one message is told. The
                // entry added after a failure does no harm, as the whole table is then refused.
                ok = ok &&
                     r.names(callees, k + "." + std::string(caller.str()), to);
                s.indirect.emplace_back(caller.str(), std::move(to));
            }
        } else {
            say_at(file, value,
                   format<word::stk_key_table>(k.c_str(), s.table.c_str()));
            ok = false;
        }
        if (!ok)
            return false;
    }
    return true;
}

} // namespace

bool read_stack_keys(const char *file, const fs::path &folder,
                     const std::string &top, const std::string &table,
                     const stack_nodes &given, bool has_elf, target_spec &t)
{
    // A reference: everything below is written straight into t.
    stack_keys &s = t.stack;
    const std::string *written = given.written;
    // The table a settling line names, as the file's top names its targets.
    std::string part = !written[g_table].empty() ? written[g_table]
                       : top == "ziel"           ? "stapel"
                                                 : "stack";
    // Needs t.name, which read_target sets first. For a target app under "target" without a table
    // this gives "[target.app.stack]" and german false; with its table written "stapel" it gives
    // "[target.app.stapel]" and german true.
    s.table = "[" + top + "." + t.name + "." + part + "]";
    s.german = part == "stapel";
    if (const toml::node *v = given.node[g_max]) {
        std::uint64_t n = 0;
        std::string shown;
        if (!size_of(*v, n, shown)) {
            say_at(file, *v,
                   format<word::tgt_bad_size>(written[g_max].c_str(),
                                              table.c_str(), shown.c_str()));
            return false;
        }
        // Set only where the key is given; the integer 0 is taken as a limit like any other.
        s.max = n;
    }
    if (const toml::node *v = given.node[g_calls]) {
        std::vector<std::string> paths;
        if (!texts_of(*v, paths)) {
            say_at(file, *v,
                   format<word::stk_key_paths>(written[g_calls].c_str(),
                                               table.c_str()));
            return false;
        }
        // Relative paths start at the given folder, absolute ones replace it: with folder "fw",
        // "build/../obj" becomes "fw/obj".
        for (const std::string &p : paths)
            s.calls.push_back(
                (folder / fs::u8path(p)).lexically_normal().u8string());
    }
    if (const toml::node *v = given.node[g_uncertain]) {
        std::string w;
        // The only setting is to warn, in either language whatever the file uses; leaving the key
        // out is the way to keep the default.
        bool ok = plain_text(*v, w) && (w == "warnen" || w == "warn");
        if (!ok) {
            say_at(file, *v,
                   format<word::stk_key_uncertain>(
                       written[g_uncertain].c_str(), table.c_str(),
                       v->is_string() ? w.c_str() : "?"));
            return false;
        }
        s.warn_uncertain = true;
    }
    // Comes after s.table is set, since read_table's messages and its reader use it.
    if (given.node[g_table] != nullptr &&
        !read_table(file, *given.node[g_table], written[g_table], s))
        return false;
    // Without the call graph's folders nothing of the rest is judged; and
    // the graph is nothing without its ELF file.
    for (std::size_t i : {g_max, g_uncertain, g_table, g_calls}) {
        const toml::node *v = given.node[i];
        if (v == nullptr)
            continue;
        if (i != g_calls && given.node[g_calls] == nullptr) {
            // The missing key was never written, so it is named in the language of the run, not as
            // the file would have it.
            std::string calls = spoken() == language::en ? "calls" : "aufrufe";
            say_at(file, *v,
                   format<word::stk_key_needs_calls>(
                       table.c_str(), written[i].c_str(), calls.c_str()));
            return false;
        }
        if (i == g_calls && !has_elf) {
            say_at(
                file, *v,
                format<word::tgt_needs_elf>(table.c_str(), written[i].c_str()));
            return false;
        }
    }
    return true;
}

} // namespace murvelin

#endif
