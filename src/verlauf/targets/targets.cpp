#include "verlauf/targets/targets.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <filesystem>

#include "platform/platform.h"
#include "util/numbers.h"
#include "verlauf/git/git_names.h"
#include "verlauf/judge/values.h"
#include "verlauf/record/elf_build.h"
#include "verlauf/record/record.h"
#include "verlauf/record/region_gate.h"
#include "verlauf/targets/comment_rule.h"
#include "verlauf/targets/target_shares.h"
#include "verlauf/targets/target_stack.h"
#include "verlauf/targets/toml_depth.h"
#include "verlauf/tell/message.h"

namespace murvelin {

namespace fs = std::filesystem;

#if MURVELIN_TARGET_FILE

namespace {

// A key of the file by its two names, German and English: one key, which
// a table may give once. Where it is one word both names are the same.
struct key_names {
    const char *de, *en;
};

// The keys of the top, in the order a refusal lists them.
enum : std::size_t {
    top_target,
    top_language,
    top_components,
    top_paths,
    top_comment
};
constexpr key_names top_keys[] = {{"ziel", "target"},
                                  {"sprache", "language"},
                                  {"komponenten", "components"},
                                  {"pfade", "paths"},
                                  {"kommentar", "comment"}};

// The keys of a target's table, in the order a refusal lists them.
enum : std::size_t {
    k_hex,
    k_elf,
    k_map,
    k_log,
    k_max,
    k_ram_max,
    k_warn,
    k_growth,
    k_significant,
    k_reserved,
    k_preset,
    k_regions,
    k_stack_max,
    k_calls,
    k_stack_uncertain,
    k_stack,
    k_components,
    k_build_type,
    k_flags_hash
};
constexpr key_names target_keys[] = {{"hex", "hex"},
                                     {"elf", "elf"},
                                     {"linkerkarte", "map"},
                                     {"log", "log"},
                                     {"max", "max"},
                                     {"ram_max", "ram_max"},
                                     {"warn", "warn"},
                                     {"zuwachs", "growth"},
                                     {"signifikant", "significant"},
                                     {"reserviert", "reserved"},
                                     {"bereiche", "regions"},
                                     {"bereich", "region"},
                                     {"stapel_max", "stack_max"},
                                     {"aufrufe", "calls"},
                                     {"stapel_unsicher", "stack_uncertain"},
                                     {"stapel", "stack"},
                                     {"komponenten", "components"},
                                     {"bautyp", "build_type"},
                                     {"flaggen_hash", "flags_hash"}};

// The keys of a region's table.
enum : std::size_t { r_from, r_to, r_max };
constexpr key_names region_keys[] = {
    {"von", "from"}, {"bis", "to"}, {"max", "max"}};

// Which of names k is, by either of its names; n for none.
template <std::size_t n>
std::size_t key_of(const key_names (&names)[n], std::string_view k)
{
    for (std::size_t i = 0; i < n; ++i)
        if (k == names[i].de || k == names[i].en)
            return i;
    return n;
}

// The names in the language of the run, as a refusal lists them.
const char *spoken_name(const key_names &k)
{
    return spoken() == language::en ? k.en : k.de;
}

template <std::size_t n> std::string listed(const key_names (&names)[n])
{
    std::string all;
    for (const key_names &k : names) {
        if (!all.empty())
            all += ", ";
        all += spoken_name(k);
    }
    return all;
}

// Where a message points: "FILE:LINE:COLUMN".
struct place {
    const char *file;
    toml::source_position at;
};

text_place where(const toml::source_position &p)
{
    return {p.line, p.column};
}

void say_at(const place &p, const std::string &what)
{
    say<word::tgt_at>(p.file, static_cast<unsigned>(p.at.line),
                      static_cast<unsigned>(p.at.column), what.c_str());
}

// Whether a lies after b in the file.
bool after(const toml::source_position &a, const toml::source_position &b)
{
    return a.line != b.line ? a.line > b.line : a.column > b.column;
}

// A key given by both its names in one table is refused at the later of
// the two, in the file's order; false then (told). table: where, as a
// message names it; nullptr for the file's top.
template <std::size_t n>
bool each_key_once(const char *file, const toml::table &keys,
                   const key_names (&names)[n], const std::string *table)
{
    const toml::key *first[n] = {};
    for (auto &&[key, value] : keys) {
        std::size_t i = key_of(names, key.str());
        if (i == n)
            continue;
        if (first[i] == nullptr) {
            first[i] = &key;
            continue;
        }
        const toml::key *one = first[i];
        const toml::key *two = &key;
        if (after(one->source().begin, two->source().begin))
            std::swap(one, two);
        std::string a(two->str());
        std::string b(one->str());
        say_at({file, two->source().begin},
               table != nullptr
                   ? format<word::tgt_same_key>(a.c_str(), b.c_str(),
                                                table->c_str())
                   : format<word::tgt_same_top_key>(a.c_str(), b.c_str()));
        return false;
    }
    return true;
}

// The value of key names[i] in keys, by either of its names; nullptr
// where it is not given.
template <std::size_t n>
const toml::node *value_of(const toml::table &keys, const key_names (&names)[n],
                           std::size_t i)
{
    const toml::node *v = keys.get(names[i].de);
    return v != nullptr ? v : keys.get(names[i].en);
}

place at(const char *file, const toml::node &n)
{
    return {file, n.source().begin};
}

// A value as text: a string as it is, an integer in digits, a float as
// TOML wrote it (for percents with a decimal point); false for any other.
bool as_text(const toml::node &v, std::string &text)
{
    if (const auto *s = v.as_string()) {
        text = s->get();
        return true;
    }
    if (const auto *i = v.as_integer()) {
        if (i->get() < 0)
            return false;
        text = std::to_string(i->get());
        return true;
    }
    if (const auto *f = v.as_floating_point()) {
        double d = f->get();
        double thousandths = std::round(d * 1000);
        if (!(d >= 0) || std::fabs(d * 1000 - thousandths) > 1e-6 ||
            thousandths > 1e15)
            return false;
        auto t = static_cast<std::uint64_t>(thousandths);
        char buf[32];
        std::snprintf(buf, sizeof buf, "%llu.%03llu",
                      static_cast<unsigned long long>(t / 1000),
                      static_cast<unsigned long long>(t % 1000));
        text = buf;
        return true;
    }
    return false;
}

// A target's paths as the file writes them.
struct target_paths {
    std::string hex, elf, linker_map, log;
};

// reserviert = [".heap", ".stack"]: the names of the stack and heap
// sections; false (told) for anything else.
bool take_reserved(const place &p, const std::string &key, const toml::node &v,
                   const std::string &table, target_spec &t)
{
    const toml::array *a = v.as_array();
    std::vector<std::string> names;
    for (std::size_t i = 0; a != nullptr && i < a->size(); ++i) {
        const auto *s = (*a)[i].as_string();
        if (s == nullptr || s->get().empty())
            break;
        names.push_back(s->get());
    }
    if (a == nullptr || names.size() != a->size()) {
        say_at(p, format<word::tgt_not_sections>(key.c_str(), table.c_str()));
        return false;
    }
    t.reserved = names;
    return true;
}

// One key of a target's table into t, key the one of target_keys that
// written names; false (told) for a bad value.
bool take_key(const place &p, std::size_t key, const std::string &written,
              const toml::node &v, const std::string &table, target_spec &t,
              target_paths &paths)
{
    if (key == k_reserved)
        return take_reserved(p, written, v, table, t);
    std::string text;
    bool is_text = as_text(v, text);
    const char *key_text = written.c_str();
    const char *in = table.c_str();
    const char *shown = is_text ? text.c_str() : "?";
    auto refuse = [&p](const std::string &told) {
        say_at(p, told);
        return false;
    };
    if (key == k_hex || key == k_log || key == k_elf || key == k_map) {
        if (!v.is_string() || v.as_string()->get().empty()) {
            say_at(p,
                   format<word::tgt_not_path>(written.c_str(), table.c_str()));
            return false;
        }
        // A name ends at its first NUL for the system: another file.
        if (v.as_string()->get().find('\0') != std::string::npos) {
            say_at(p,
                   format<word::tgt_path_nul>(written.c_str(), table.c_str()));
            return false;
        }
        (key == k_hex   ? paths.hex
         : key == k_elf ? paths.elf
         : key == k_log ? paths.log
                        : paths.linker_map) = v.as_string()->get();
        return true;
    }
    std::uint64_t n = 0;
    if (key == k_max || key == k_ram_max) {
        if (!is_text || !read_size(text.c_str(), n))
            return refuse(format<word::tgt_bad_size>(key_text, in, shown));
        (key == k_max ? t.max : t.ram_max) = n;
        return true;
    }
    if (key == k_warn) {
        if (!is_text || !read_number(text.c_str(), text.size(), 10, n) ||
            n > 100)
            return refuse(format<word::tgt_bad_warn>(key_text, in, shown));
        t.warn = static_cast<unsigned>(n);
        return true;
    }
    if (key == k_growth) {
        growth_limit g{};
        if (!is_text || !read_growth(text.c_str(), g))
            return refuse(format<word::tgt_bad_growth>(key_text, in, shown));
        t.growth = g;
        return true;
    }
    if (key == k_build_type || key == k_flags_hash) {
        // Of the fingerprint: a line of it, compared as written.
        bool fits = v.is_string() && !text.empty() && text.size() <= 200;
        for (char c : text)
            fits = fits && static_cast<unsigned char>(c) >= 0x20 && c != 0x7f;
        if (!fits)
            return refuse(format<word::prints_bad_key>(key_text, in, shown));
        (key == k_build_type ? t.build_type : t.flags_hash) = text;
        return true;
    }
    if (!is_text || !read_percent(text.c_str(), text.size(), n))
        return refuse(format<word::tgt_bad_significant>(key_text, in, shown));
    t.significant = n;
    return true;
}

// An address of a region: a TOML integer (0x7000 is one) or its text.
bool read_toml_address(const toml::node &v, std::uint64_t &out)
{
    if (const auto *i = v.as_integer()) {
        if (i->get() < 0 || i->get() > 0xFFFFFFFF)
            return false;
        out = static_cast<std::uint64_t>(i->get());
        return true;
    }
    const auto *s = v.as_string();
    if (s == nullptr)
        return false;
    return read_address(s->get().c_str(), s->get().size(), out);
}

// One [ziel.NAME.bereich.REGION] table: von and bis, or only max for a
// region of the preset or, with a map (budgets given), of the linker's;
// false (told) on any error in it. within: "[ziel.NAME].bereich", as
// written.
bool read_region_table(const char *file, const std::string &within,
                       const toml::key &name, const toml::node &node,
                       std::vector<region> &all, std::vector<region> *budgets)
{
    const toml::table *keys = node.as_table();
    region r;
    r.name = name.str();
    std::string table = within + "." + r.name;
    if (keys == nullptr || !region_name_ok(r.name)) {
        say_at(at(file, node),
               format<word::tgt_region_not_table>(table.c_str()));
        return false;
    }
    // Its log would be the static RAM's.
    if (same_folded(r.name, ram_region)) {
        say_at(at(file, node),
               format<word::tgt_region_ram>(table.c_str(), ram_region));
        return false;
    }
    if (!each_key_once(file, *keys, region_keys, &table))
        return false;
    bool from = false;
    bool to = false;
    for (auto &&[key, value] : *keys) {
        std::string k(key.str());
        std::size_t i = key_of(region_keys, k);
        std::string text;
        std::uint64_t n = 0;
        bool ok = i == r_from ? (from = read_toml_address(value, r.start))
                  : i == r_to ? (to = read_toml_address(value, r.end))
                  : i == r_max
                      ? as_text(value, text) && read_size(text.c_str(), n)
                      : false;
        if (i == r_max)
            r.max = n;
        if (!ok) {
            say_at(at(file, value), format<word::tgt_region_bad_value>(
                                        k.c_str(), table.c_str()));
            return false;
        }
    }
    if (from != to || (from && r.start > r.end)) {
        say_at(at(file, node), format<word::tgt_region_bounds>(table.c_str()));
        return false;
    }
    if (put_region(all, r, !from))
        return true;
    // Beside a map: the budget of the linker's region of that name, which
    // the gate finds in the map.
    if (budgets != nullptr && r.max) {
        put_region(*budgets, r, false);
        return true;
    }
    say_at(at(file, node),
           budgets != nullptr
               ? format<word::tgt_region_no_budget>(table.c_str())
               : format<word::tgt_region_unknown>(table.c_str()));
    return false;
}

// The target's regions: the preset's first, then each bereich table;
// budgets, where given, takes those for the map's regions. The keys'
// names as written: preset_key, regions_key.
bool read_regions(const char *file, const std::string &table,
                  const toml::node *preset, const std::string &preset_key,
                  const toml::node *regions, const std::string &regions_key,
                  std::vector<region> &all, std::vector<region> *budgets)
{
    if (preset != nullptr &&
        (!preset->is_string() ||
         !preset_regions(preset->as_string()->get().c_str(), all))) {
        say_at(at(file, *preset),
               format<word::tgt_bad_preset>(preset_key.c_str(), table.c_str(),
                                            preset_names().c_str()));
        return false;
    }
    if (regions == nullptr)
        return true;
    const toml::table *keys = regions->as_table();
    if (keys == nullptr) {
        say_at(at(file, *regions), format<word::tgt_regions_not_tables>(
                                       regions_key.c_str(), table.c_str()));
        return false;
    }
    // In the file's order, as the targets.
    std::vector<std::pair<const toml::key *, const toml::node *>> order;
    for (auto &&[key, value] : *keys)
        order.emplace_back(&key, &value);
    std::stable_sort(order.begin(), order.end(), [](auto &a, auto &b) {
        return a.second->source().begin.line < b.second->source().begin.line;
    });
    std::string within = table + "." + regions_key;
    for (auto &[key, value] : order)
        if (!read_region_table(file, within, *key, *value, all, budgets))
            return false;
    return true;
}

// A path of the file, as written, joined to the file's folder.
std::string joined(const fs::path &folder, const std::string &path)
{
    return (folder / fs::u8path(path)).lexically_normal().u8string();
}

// One target's table, top the name of its key as written ("ziel");
// false (told) on any error in it.
bool read_target(const char *file, const fs::path &folder,
                 const std::string &top, const toml::key &name,
                 const toml::node &node, target_spec &t)
{
    std::string table = "[" + top + "." + std::string(name.str()) + "]";
    const toml::table *keys = node.as_table();
    if (keys == nullptr) {
        say_at(at(file, node),
               format<word::tgt_not_table>(top.c_str(), name.str().data()));
        return false;
    }
    t.name = name.str();
    if (!safe_target_name(t.name)) {
        say_at({file, name.source().begin},
               format<word::tgt_bad_name>(t.name.c_str()));
        return false;
    }
    if (!each_key_once(file, *keys, target_keys, &table))
        return false;
    target_paths paths;
    const toml::node *given[std::size(target_keys)] = {};
    std::string written[std::size(target_keys)];
    for (auto &&[key, value] : *keys) {
        std::string k(key.str());
        std::size_t i = key_of(target_keys, k);
        if (i == std::size(target_keys)) {
            say_at({file, key.source().begin},
                   format<word::tgt_unknown_key>(k.c_str(), table.c_str(),
                                                 listed(target_keys).c_str()));
            return false;
        }
        given[i] = &value;
        written[i] = k;
        if (i == k_preset || i == k_regions ||
            (i >= k_stack_max && i <= k_stack) || i == k_components)
            continue;
        if (!take_key(at(file, value), i, k, value, table, t, paths))
            return false;
    }
    if (paths.hex.empty() && paths.elf.empty()) {
        say_at(at(file, node), format<word::tgt_no_image>(table.c_str()));
        return false;
    }
    if (!paths.linker_map.empty() && paths.elf.empty()) {
        say_at(at(file, node), format<word::tgt_needs_elf>(
                                   table.c_str(), written[k_map].c_str()));
        return false;
    }
    // They are of the ELF file (its static RAM, its build's fingerprint):
    // without it they judge nothing.
    for (std::size_t i : {k_ram_max, k_reserved, k_build_type, k_flags_hash})
        if (paths.elf.empty() && given[i] != nullptr) {
            say_at(at(file, *given[i]), format<word::tgt_needs_elf>(
                                            table.c_str(), written[i].c_str()));
            return false;
        }
    if (!read_regions(file, table, given[k_preset], written[k_preset],
                      given[k_regions], written[k_regions], t.regions,
                      paths.linker_map.empty() ? nullptr : &t.map_budgets))
        return false;
    stack_nodes stack{{given[k_stack_max], given[k_calls],
                       given[k_stack_uncertain], given[k_stack]},
                      {written[k_stack_max], written[k_calls],
                       written[k_stack_uncertain], written[k_stack]}};
    if (!read_stack_keys(file, folder, top, table, stack, !paths.elf.empty(),
                         t) ||
        !read_component_budgets(
            file, table, given[k_components], written[k_components],
            !paths.elf.empty() && !paths.linker_map.empty(), t))
        return false;
    // The log is named after the image, else after the ELF file.
    std::string log = paths.log;
    if (log.empty())
        log = fs::u8path(paths.hex.empty() ? paths.elf : paths.hex)
                  .replace_extension(".groesse.log")
                  .u8string();
    if (!paths.hex.empty())
        t.hex = joined(folder, paths.hex);
    if (!paths.elf.empty())
        t.elf = joined(folder, paths.elf);
    if (!paths.linker_map.empty())
        t.linker_map = joined(folder, paths.linker_map);
    t.log = joined(folder, log);
    t.log_path = fs::u8path(log).lexically_normal().u8string();
    return true;
}

} // namespace

namespace {

// "keine Ziele", with where one was looked for.
void say_no_targets(const char *file, const std::string &text,
                    const toml::table &doc)
{
    for (const char *top : {top_keys[top_target].de, top_keys[top_target].en})
        if (const toml::node *z = doc.get(top)) {
            say_at(at(file, *z), format<word::tgt_none_in>(top, top));
            return;
        }
    if (!doc.empty())
        say<word::tgt_none>(file);
    else if (text.find_first_not_of(" \t\r\n") == std::string::npos)
        say<word::tgt_none_empty>(file);
    else
        say<word::tgt_none_comments>(file);
}

// The file's language (sprache = "en"), where it names one, as the run's
// unless the command line or the environment chose one: before any of
// its targets is told of. false (told) for a value that is no language.
bool take_language(const char *file, const toml::table &doc, bool speaks)
{
    const toml::node *v = value_of(doc, top_keys, top_language);
    if (v == nullptr)
        return true;
    language l = language::de;
    const auto *s = v->as_string();
    if (s == nullptr || !language_of(s->get(), l)) {
        std::string k(doc.get(top_keys[top_language].de) != nullptr
                          ? top_keys[top_language].de
                          : top_keys[top_language].en);
        say_at(at(file, *v),
               format<word::tgt_bad_language>(
                   k.c_str(), s != nullptr ? s->get().c_str() : "?"));
        return false;
    }
    if (speaks)
        speak_default(l);
    return true;
}

// The file's rule for a pull request's comment (kommentar = "ab 64"),
// read by the comment action; false (told) for one it would refuse.
bool check_comment(const char *file, const toml::table &doc)
{
    const toml::node *v = value_of(doc, top_keys, top_comment);
    if (v == nullptr)
        return true;
    const auto *s = v->as_string();
    if (s != nullptr && comment_rule(s->get()))
        return true;
    std::string k(doc.get(top_keys[top_comment].de) != nullptr
                      ? top_keys[top_comment].de
                      : top_keys[top_comment].en);
    say_at(at(file, *v), format<word::lines_bad_comment>(
                             k.c_str(), s != nullptr ? s->get().c_str() : "?"));
    return false;
}

} // namespace

bool read_targets(const char *name, std::vector<target_spec> &targets,
                  const char *folder_given, bool speaks)
{
    std::string text;
    if (!read_target_text(name, text))
        return false;
    text_place deep;
    if (too_deep(text, deep)) {
        say<word::tgt_too_deep>(name, static_cast<unsigned>(deep.line),
                                static_cast<unsigned>(deep.column), max_depth);
        return false;
    }
    toml::table doc;
    try {
        doc = toml::parse(std::string_view(text), std::string_view(name));
    } catch (const toml::parse_error &e) {
        std::string why(e.description());
        say_at({name, e.source().begin},
               format<word::tgt_not_toml>(why.c_str()));
        return false;
    }
    if (!each_key_once(name, doc, top_keys, nullptr) ||
        !take_language(name, doc, speaks) || !check_comment(name, doc))
        return false;
    fs::path folder = folder_given != nullptr ? fs::u8path(folder_given)
                                              : fs::u8path(name).parent_path();
    std::vector<target_place> places;
    for (auto &&[key, value] : doc) {
        std::string top(key.str());
        std::size_t k = key_of(top_keys, top);
        if (k == top_language || k == top_components || k == top_paths ||
            k == top_comment)
            continue;
        if (k != top_target) {
            say_at({name, key.source().begin},
                   format<word::tgt_unknown_top_key>(
                       top.c_str(), spoken_name(top_keys[top_target])));
            return false;
        }
        const toml::table *all = value.as_table();
        if (all == nullptr) {
            say_at(at(name, value),
                   format<word::tgt_not_tables>(top.c_str(), top.c_str()));
            return false;
        }
        for (auto &&[target, node] : *all) {
            target_spec t;
            if (!read_target(name, folder, top, target, node, t))
                return false;
            const toml::node *log = node.as_table()->get("log");
            places.push_back(
                {where(target.source().begin), where(node.source().begin),
                 where((log != nullptr ? log : &node)->source().begin),
                 "[" + top + "." + t.name + "]"});
            targets.push_back(std::move(t));
        }
    }
    if (targets.empty()) {
        say_no_targets(name, text, doc);
        return false;
    }
    share_rules rules;
    if (!read_share_rules(name, doc, folder, rules))
        return false;
    for (target_spec &t : targets)
        t.shares = rules;
    // toml++ keeps a table's keys sorted: the targets in the file's order.
    std::vector<std::size_t> order(targets.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [&places](std::size_t a, std::size_t b) {
                         return places[a].table.line < places[b].table.line;
                     });
    std::vector<target_spec> sorted;
    std::vector<target_place> at_sorted;
    for (std::size_t i : order) {
        sorted.push_back(std::move(targets[i]));
        at_sorted.push_back(places[i]);
    }
    targets.swap(sorted);
    return names_apart(name, targets, at_sorted) &&
           logs_apart(name, targets, at_sorted);
}

#else

bool read_targets(const char *name, std::vector<target_spec> &, const char *,
                  bool)
{
    say<word::tgt_not_built>(name);
    return false;
}

#endif

} // namespace murvelin
