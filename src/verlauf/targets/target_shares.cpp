/*
 * Turns a parsed TOML file's component rules, folder names and component budgets into a
 * share_rules and a target_spec. read_share_rules resolves the root and the current folder, then
 * hands the tables it finds to read_components and read_paths; read_component_budgets does the
 * same job for one target's own table. The readers walk a table in the file's order, tell the
 * first error at its line and column and return false. Entries taken before that error stay in the
 * result, so on false the caller has to drop it.
 */
#include "verlauf/targets/target_shares.h"

#if MURVELIN_TARGET_FILE

#include <algorithm>
#include <system_error>
#include <utility>
#include <vector>

#include "util/numbers.h"
#include "verlauf/tell/message.h"

namespace murvelin {

namespace fs = std::filesystem;

namespace {

void say_at(const char *file, const toml::source_region &where,
            const std::string &what)
{
    const toml::source_position &p = where.begin;
    say<word::tgt_at>(file, static_cast<unsigned>(p.line),
                      static_cast<unsigned>(p.column), what.c_str());
}

// A table's keys in the file's order (toml++ sorts them).
std::vector<std::pair<const toml::key *, const toml::node *>>
in_order(const toml::table &t)
{
    // Pointers into t, not copies: t has to outlive the list.
    std::vector<std::pair<const toml::key *, const toml::node *>> order;
    for (auto &&[key, value] : t)
        order.emplace_back(&key, &value);
    std::stable_sort(order.begin(), order.end(), [](auto &a, auto &b) {
        const toml::source_position &x = a.first->source().begin;
        const toml::source_position &y = b.first->source().begin;
        // The column decides between keys on one line, as in an inline table: { b = 1, a = 2 }
        // comes out of toml++ as a, b and is put back to b, a.
        return x.line != y.line ? x.line < y.line : x.column < y.column;
    });
    return order;
}

// Names compared as the file systems that fold case compare them: a
// component's log is named after it.
std::string folded(std::string s)
{
    // Folds ASCII letters only: "LwIP" and "lwip" become equal, while the bytes of a UTF-8 umlaut
    // stay as they are.
    for (char &c : s)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// The name given before among names in the same case-folded form, or
// nullptr.
const std::string *named_before(const std::vector<std::string> &names,
                                const std::string &name)
{
    // The names are kept as written and folded only to compare, so that a message can quote the
    // earlier spelling. The result points into names and holds only until the next push_back;
    // callers use it before they add the new name.
    for (const std::string &n : names)
        if (folded(n) == folded(name))
            return &n;
    return nullptr;
}

// A folder as the rules compare it: absolute, resolved, no slash after.
std::string folder_text(const fs::path &p)
{
    std::error_code ec;
    fs::path a = fs::absolute(p, ec);
    // Where no absolute path can be had, the path is used as given. lexically_normal works on the
    // text alone and follows no links: "/p/fw/../sdk/" becomes "/p/sdk/".
    std::string s = (ec ? p : a).lexically_normal().generic_u8string();
    // A path ending in "." or "/" keeps a slash after normalising, so "/p/fw/." would otherwise
    // differ from "/p/fw". The size check leaves the root "/" itself whole.
    while (s.size() > 1 && s.back() == '/')
        s.pop_back();
    return s;
}

// Not empty and without NUL: the messages here take C strings, which would end at the first NUL.
bool plain(const std::string &s)
{
    return !s.empty() && s.find('\0') == std::string::npos;
}

bool read_components(const char *file, const toml::node &node,
                     const std::string &key, share_rules &out)
{
    std::string table = "[" + key + "]";
    const toml::table *t = node.as_table();
    if (t == nullptr) {
        say_at(file, node.source(),
               format<word::rules_not_table>(
                   table.c_str(), text(word::rules_components_form).data()));
        return false;
    }
    std::vector<std::string> names;
    for (auto [k, v] : in_order(*t)) {
        std::string name(k->str());
        if (!plain(name)) {
            say_at(file, k->source(),
                   format<word::rules_bad_name>(name.c_str(), table.c_str()));
            return false;
        }
        if (const std::string *was = named_before(names, name)) {
            say_at(file, k->source(),
                   format<word::rules_same_component>(
                       name.c_str(), table.c_str(), was->c_str()));
            return false;
        }
        names.push_back(name);
        share_rule r{name, {}};
        const toml::array *list = v->as_array();
        std::vector<const toml::node *> given;
        if (list != nullptr)
            for (const toml::node &e : *list)
                given.push_back(&e);
        else
            given.push_back(v);
        for (const toml::node *e : given) {
            const auto *s = e->as_string();
            if (s == nullptr) {
                say_at(file, e->source(),
                       format<word::rules_not_patterns>(name.c_str(),
                                                        table.c_str()));
                return false;
            }
            if (!pattern_ok(s->get())) {
                say_at(file, e->source(),
                       format<word::rules_bad_pattern>(
                           s->get().c_str(), name.c_str(), table.c_str()));
                return false;
            }
            r.patterns.push_back(s->get());
        }
        // Only an empty list, lwip = [], gets here without a pattern: the loop above had nothing
        // to refuse.
        if (r.patterns.empty()) {
            say_at(
                file, v->source(),
                format<word::rules_not_patterns>(name.c_str(), table.c_str()));
            return false;
        }
        // Added only once its whole pattern list has passed, so out never holds a rule with part
        // of its patterns.
        out.components.push_back(std::move(r));
    }
    return true;
}

bool read_paths(const char *file, const toml::node &node,
                const std::string &key, fs::path root, share_rules &out)
{
    std::string table = "[" + key + "]";
    const toml::table *t = node.as_table();
    if (t == nullptr) {
        say_at(file, node.source(),
               format<word::rules_not_table>(
                   table.c_str(), text(word::rules_paths_form).data()));
        return false;
    }
    for (auto [k, v] : in_order(*t)) {
        std::string prefix(k->str());
        if (!plain(prefix)) {
            say_at(
                file, k->source(),
                format<word::rules_bad_prefix>(prefix.c_str(), table.c_str()));
            return false;
        }
        // s is tested first because the other two tests read through it. The shown name must be a
        // single path component, hence no "/" in it.
        const auto *s = v->as_string();
        if (s == nullptr || !plain(s->get()) ||
            s->get().find('/') != std::string::npos) {
            say_at(
                file, v->source(),
                format<word::rules_bad_shown>(prefix.c_str(), table.c_str()));
            return false;
        }
        // The folder of a file named without a directory part is empty; it stands for the current
        // one.
        if (root.empty())
            root = ".";
        // A relative prefix hangs on the root, an absolute one replaces it: with root "/p/fw",
        // "../sdk/lib" becomes "/p/sdk/lib" and "/opt/lib" stays. This is the same form as
        // out.root and out.here, so the three can be compared as text.
        out.paths.emplace_back(folder_text(root / fs::u8path(prefix)),
                               s->get());
    }
    return true;
}

// A size as max takes it: a TOML integer or the command line's text.
bool budget_of(const toml::node &v, std::uint64_t &n, std::string &shown)
{
    if (const auto *i = v.as_integer()) {
        // Set before the sign is tested, so that a refused -5 is shown as "-5". On false n is left
        // alone here.
        shown = std::to_string(i->get());
        if (i->get() < 0)
            return false;
        n = static_cast<std::uint64_t>(i->get());
        return true;
    }
    const auto *s = v.as_string();
    // A value that is neither integer nor text, such as true or 1.5, is shown as "?".
    shown = s != nullptr ? s->get() : "?";
    return s != nullptr && read_size(s->get().c_str(), n);
}

} // namespace

bool read_share_rules(const char *file, const toml::table &doc,
                      const fs::path &root, share_rules &out)
{
    // Both folders are set even where the file has neither table. The root goes on to read_paths
    // as it came, which is why that deals with an empty one itself.
    out.root = folder_text(root.empty() ? fs::path(".") : root);
    out.here = folder_text(".");
    // At most one of the two names is present, as read_targets has already refused a file with
    // both. The name found is passed on so that messages show the table as written; a table not
    // given is no error.
    for (const char *key : {"komponenten", "components"})
        if (const toml::node *n = doc.get(key);
            n != nullptr && !read_components(file, *n, key, out))
            return false;
    for (const char *key : {"pfade", "paths"})
        if (const toml::node *n = doc.get(key);
            n != nullptr && !read_paths(file, *n, key, root, out))
            return false;
    return true;
}

bool read_component_budgets(const char *file, const std::string &table,
                            const toml::node *given, const std::string &written,
                            bool has_map, target_spec &t)
{
    if (given == nullptr)
        return true;
    // Drops the closing bracket and adds the key: "[ziel.fw]" and "komponenten" give
    // "[ziel.fw.komponenten]".
    t.components_table =
        table.substr(0, table.size() - 1) + "." + written + "]";
    // Points into t.components_table, which must not change while the messages below still use it.
    const char *in = t.components_table.c_str();
    // Tested before the table's form, so that a target without a map is told of that first,
    // whatever the table holds.
    if (!has_map) {
        say_at(file, given->source(),
               format<word::rules_budget_needs>(table.c_str()));
        return false;
    }
    const toml::table *keys = given->as_table();
    if (keys == nullptr) {
        say_at(file, given->source(),
               format<word::rules_not_table>(
                   in, text(word::rules_budgets_form).data()));
        return false;
    }
    std::vector<std::string> names;
    for (auto [k, v] : in_order(*keys)) {
        std::string name(k->str());
        if (!region_name_ok(name)) {
            say_at(file, k->source(),
                   format<word::rules_budget_name>(name.c_str(), in));
            return false;
        }
        // TOML itself refuses the same key twice, so what is caught here differs in case only, as
        // "LWIP" after "lwip".
        if (const std::string *was = named_before(names, name)) {
            say_at(file, k->source(),
                   format<word::rules_same_component>(name.c_str(), in,
                                                      was->c_str()));
            return false;
        }
        names.push_back(name);
        std::uint64_t n = 0;
        std::string shown;
        if (!budget_of(*v, n, shown)) {
            say_at(file, v->source(),
                   format<word::tgt_bad_size>(name.c_str(), in, shown.c_str()));
            return false;
        }
        // Kept in the file's order with the name as written. The integer 0 is a valid budget, not
        // a missing one.
        t.component_max.emplace_back(name, n);
    }
    return true;
}

} // namespace murvelin

#endif
