#include "verlauf/targets/targets.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>

#include "platform/platform.h"
#include "util/numbers.h"
#include "verlauf/git/git_names.h"
#include "verlauf/judge/values.h"
#include "verlauf/record/elf_build.h"
#include "verlauf/record/record.h"
#include "verlauf/record/region_gate.h"
#include "verlauf/targets/toml_depth.h"
#include "verlauf/tell/message.h"

#if MURVELIN_TARGET_FILE
#include <toml++/toml.h>
#endif

namespace murvelin {

namespace fs = std::filesystem;

#if MURVELIN_TARGET_FILE

namespace {

const char known_keys[] = "hex, elf, linkerkarte, log, max, ram_max, warn, "
                          "zuwachs, signifikant, reserviert, bereiche, bereich";

bool known_key(const std::string &k)
{
    for (const char *known :
         {"hex", "elf", "linkerkarte", "log", "max", "ram_max", "warn",
          "zuwachs", "signifikant", "reserviert", "bereiche", "bereich"})
        if (k == known)
            return true;
    return false;
}

// A target file is a few dozen lines: one far larger is no target file,
// and its text is not read into memory or handed to the parser.
constexpr std::size_t max_file_size = 1 << 20;

// The file's text: read by its name in UTF-8 (wide on Windows). A FIFO or
// device is refused before it is opened (it would block or never end).
bool slurp(const char *name, std::string &text)
{
    file_kind k = kind_of(name);
    if (k == file_kind::other || k == file_kind::folder) {
        say("%s: %s\n", name,
            k == file_kind::folder ? cause_text(EISDIR)
                                   : "keine regulaere Datei");
        return false;
    }
    int err = 0;
    std::FILE *fp = open_to_read(name, "rb", err);
    if (fp == nullptr) {
        say_cause(name, err);
        return false;
    }
    bool ok = regular_size(fp) >= 0;
    if (!ok)
        say("%s: keine regulaere Datei\n", name);
    char block[16384];
    for (std::size_t n; ok && (n = std::fread(block, 1, sizeof block, fp)) > 0;)
        text.append(block, n);
    if (ok && std::ferror(fp) != 0) {
        say_cause(name, errno != 0 ? errno : EIO);
        ok = false;
    }
    if (ok && text.size() > max_file_size) {
        say("%s: groesser als 1 MiB, keine Zieldatei?\n", name);
        ok = false;
    }
    std::fclose(fp);
    return ok;
}

// Where a message points: "FILE:LINE:COLUMN".
struct place {
    const char *file;
    toml::source_position at;
};

void say_at(const place &p, const std::string &what)
{
    say("%s:%u:%u: %s\n", p.file, static_cast<unsigned>(p.at.line),
        static_cast<unsigned>(p.at.column), what.c_str());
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
bool take_reserved(const place &p, const toml::node &v,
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
        say_at(p, "reserviert in " + table +
                      " muss eine Liste von Abschnittsnamen sein, wie "
                      "[\".heap\", \".stack\"]");
        return false;
    }
    t.reserved = names;
    return true;
}

// One key of a target's table into t; false (told) for a bad value.
bool take_key(const place &p, const std::string &key, const toml::node &v,
              const std::string &table, target_spec &t, target_paths &paths)
{
    if (key == "reserviert")
        return take_reserved(p, v, table, t);
    std::string text;
    bool is_text = as_text(v, text);
    auto refuse = [&](const char *what, const char *accepted) {
        say_at(p, std::string(what) + " fuer " + key + " in " + table + ": '" +
                      (is_text ? text : "?") + "' (" + accepted + ")");
        return false;
    };
    if (key == "hex" || key == "log" || key == "elf" || key == "linkerkarte") {
        if (!v.is_string() || v.as_string()->get().empty()) {
            say_at(p, key + " in " + table + " muss ein Pfad sein (Text)");
            return false;
        }
        // A name ends at its first NUL for the system: another file.
        if (v.as_string()->get().find('\0') != std::string::npos) {
            say_at(p, key + " in " + table + ": ein Pfad ohne NUL-Zeichen");
            return false;
        }
        (key == "hex"   ? paths.hex
         : key == "elf" ? paths.elf
         : key == "log" ? paths.log
                        : paths.linker_map) = v.as_string()->get();
        return true;
    }
    std::uint64_t n = 0;
    if (key == "max" || key == "ram_max") {
        if (!is_text || !read_size(text.c_str(), n))
            return refuse("ungueltige Groesse",
                          "Bytes: 32768, 0x8000, 32K oder 1M");
        (key == "max" ? t.max : t.ram_max) = n;
        return true;
    }
    if (key == "warn") {
        if (!is_text || !read_number(text.c_str(), text.size(), 10, n) ||
            n > 100)
            return refuse("ungueltiger Anteil", "0 bis 100");
        t.warn = static_cast<unsigned>(n);
        return true;
    }
    if (key == "zuwachs") {
        growth_limit g{};
        if (!is_text || !read_growth(text.c_str(), g))
            return refuse("ungueltige Grenze",
                          "Bytes wie 512 oder 1K, oder Prozent wie 1%");
        t.growth = g;
        return true;
    }
    if (!is_text || !read_percent(text.c_str(), text.size(), n))
        return refuse("ungueltiger Anteil",
                      "Prozent mit hoechstens drei Nachkommastellen, wie 0,5");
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
// false (told) on any error in it.
bool read_region_table(const char *file, const std::string &table,
                       const toml::key &name, const toml::node &node,
                       std::vector<region> &all, std::vector<region> *budgets)
{
    const toml::table *keys = node.as_table();
    region r;
    r.name = name.str();
    if (keys == nullptr || !region_name_ok(r.name)) {
        say_at(at(file, node), table + ".bereich." + r.name +
                                   " muss eine Tabelle mit von, bis und max "
                                   "sein (Name aus Buchstaben, Ziffern, _ "
                                   "und -)");
        return false;
    }
    // Its log would be the static RAM's.
    if (same_folded(r.name, ram_region)) {
        say_at(at(file, node), table + ".bereich." + r.name + ": " +
                                   ram_region +
                                   " steht fuer das statische RAM, kein "
                                   "Name fuer einen Bereich");
        return false;
    }
    bool from = false;
    bool to = false;
    for (auto &&[key, value] : *keys) {
        std::string k(key.str());
        std::string text;
        std::uint64_t n = 0;
        bool ok = k == "von"   ? (from = read_toml_address(value, r.start))
                  : k == "bis" ? (to = read_toml_address(value, r.end))
                  : k == "max"
                      ? as_text(value, text) && read_size(text.c_str(), n)
                      : false;
        if (k == "max")
            r.max = n;
        if (!ok) {
            std::string what = "ungueltiger Wert fuer " + k;
            what += " in " + table + ".bereich." + r.name;
            what += " (von und bis: Adressen wie 0x7000; max: Bytes wie 4K)";
            say_at(at(file, value), what);
            return false;
        }
    }
    if (from != to || (from && r.start > r.end)) {
        say_at(at(file, node), table + ".bereich." + r.name +
                                   ": von und bis zusammen, von nicht ueber "
                                   "bis");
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
           table + ".bereich." + r.name +
               (budgets != nullptr ? " hat weder von und bis noch max"
                                   : " hat kein von und bis, und bereiche "
                                     "kennt ihn nicht"));
    return false;
}

// The target's regions: the preset's first, then each bereich table;
// budgets, where given, takes those for the map's regions.
bool read_regions(const char *file, const std::string &table,
                  const toml::node *preset, const toml::node *regions,
                  std::vector<region> &all, std::vector<region> *budgets)
{
    if (preset != nullptr &&
        (!preset->is_string() ||
         !preset_regions(preset->as_string()->get().c_str(), all))) {
        say_at(at(file, *preset), "unbekannte bereiche in " + table +
                                      " (bekannt: " + preset_names() + ")");
        return false;
    }
    if (regions == nullptr)
        return true;
    const toml::table *keys = regions->as_table();
    if (keys == nullptr) {
        say_at(at(file, *regions),
               "bereich in " + table + " muss Tabellen enthalten");
        return false;
    }
    // In the file's order, as the targets.
    std::vector<std::pair<const toml::key *, const toml::node *>> order;
    for (auto &&[key, value] : *keys)
        order.emplace_back(&key, &value);
    std::stable_sort(order.begin(), order.end(), [](auto &a, auto &b) {
        return a.second->source().begin.line < b.second->source().begin.line;
    });
    for (auto &[key, value] : order)
        if (!read_region_table(file, table, *key, *value, all, budgets))
            return false;
    return true;
}

// A path of the file, as written, joined to the file's folder.
std::string joined(const fs::path &folder, const std::string &path)
{
    return (folder / fs::u8path(path)).lexically_normal().u8string();
}

// One target's table; false (told) on any error in it.
bool read_target(const char *file, const fs::path &folder,
                 const toml::key &name, const toml::node &node, target_spec &t)
{
    std::string table = "[ziel." + std::string(name.str()) + "]";
    const toml::table *keys = node.as_table();
    if (keys == nullptr) {
        say_at(at(file, node),
               "ziel." + std::string(name.str()) + " muss eine Tabelle sein");
        return false;
    }
    t.name = name.str();
    if (!safe_target_name(t.name)) {
        say_at({file, name.source().begin},
               "kein gueltiger Name fuer ein Ziel: '" + t.name +
                   "' (Buchstaben, Ziffern und . _ / - @ +)");
        return false;
    }
    target_paths paths;
    const toml::node *preset = nullptr;
    const toml::node *regions = nullptr;
    for (auto &&[key, value] : *keys) {
        std::string k(key.str());
        if (k == "bereiche" || k == "bereich") {
            (k == "bereiche" ? preset : regions) = &value;
            continue;
        }
        if (!known_key(k)) {
            std::string what = "unbekannter Schluessel '";
            what.append(k).append("' in ").append(table);
            what.append(" (bekannt: ").append(known_keys).append(")");
            say_at({file, key.source().begin}, what);
            return false;
        }
        if (!take_key(at(file, value), k, value, table, t, paths))
            return false;
    }
    if (paths.hex.empty() && paths.elf.empty()) {
        say_at(at(file, node), table + " hat weder hex noch elf");
        return false;
    }
    if (!paths.linker_map.empty() && paths.elf.empty()) {
        say_at(at(file, node), table + ": linkerkarte geht nur mit elf");
        return false;
    }
    // Both are of the ELF file's static RAM: without it they judge nothing.
    for (const char *key : {"ram_max", "reserviert"})
        if (paths.elf.empty() && keys->get(key) != nullptr) {
            say_at(at(file, *keys->get(key)),
                   table + ": " + key + " geht nur mit elf");
            return false;
        }
    if (!read_regions(file, table, preset, regions, t.regions,
                      paths.linker_map.empty() ? nullptr : &t.map_budgets))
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

// Where a target stands in the file: its name and the log it names.
struct target_place {
    toml::source_position name, table, log;
};

// A file's identity for comparing names: the file itself where it exists
// (a folder linked twice, a hard link), else the path with every link of
// its folders resolved.
std::string file_key(const std::string &name)
{
    file_id id = file_identity(name.c_str());
    if (id.known)
        return "=" + std::to_string(id.device) + ":" + std::to_string(id.index);
    std::error_code ec;
    fs::path p = fs::absolute(fs::u8path(name), ec);
    if (!ec)
        p = fs::weakly_canonical(p, ec);
    return "/" + (ec ? fs::u8path(name).lexically_normal() : p).u8string();
}

// A log's path for comparing names as a file system that folds case
// does: absolute, lower case.
std::string folded_key(const std::string &name)
{
    std::error_code ec;
    fs::path p = fs::absolute(fs::u8path(name), ec);
    std::string s = (ec ? fs::u8path(name) : p).lexically_normal().u8string();
    for (char &c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// "app.boot" is the region boot of app in every log, note and report: no
// target may take such a name beside app (in any case, for the file
// systems that fold it). false (told) for the first that does.
bool names_apart(const char *file, const std::vector<target_spec> &targets,
                 const std::vector<target_place> &at)
{
    for (std::size_t i = 0; i < targets.size(); ++i)
        for (const target_spec &other : targets) {
            const std::string &n = targets[i].name;
            if (&other == &targets[i] || n.size() <= other.name.size() ||
                n[other.name.size()] != '.' ||
                !same_folded(n.substr(0, other.name.size()), other.name))
                continue;
            say_at({file, at[i].name},
                   "kein gueltiger Name fuer ein Ziel: '" + n + "' (" +
                       other.name + ".NAME steht fuer die Bereiche von " +
                       "[ziel." + other.name + "])");
            return false;
        }
    return true;
}

// Every log is a file of its own: not another target's log, not a HEX
// file of any target, not the target file. false (told) for the first
// that is, before anything is written.
bool logs_apart(const char *file, const std::vector<target_spec> &targets,
                const std::vector<target_place> &at)
{
    struct taken_file {
        std::string what; // as a message names it
        bool log;         // another log: the path is named after it
    };
    std::map<std::string, taken_file> taken; // by file_key
    taken.emplace(file_key(file),
                  taken_file{std::string("die Zieldatei ") + file, false});
    for (const target_spec &t : targets)
        for (const auto &[path, what] :
             {std::pair(t.hex, "die HEX-Datei"),
              std::pair(t.elf, "die ELF-Datei"),
              std::pair(t.linker_map, "die Map-Datei")})
            if (!path.empty())
                taken.emplace(file_key(path),
                              taken_file{std::string(what) + " von [ziel." +
                                             t.name + "]: " + path,
                                         false});
    // Logs whose names differ only in case are one file on Windows and
    // macOS: by their folded path.
    std::map<std::string, std::string> folded;
    for (std::size_t i = 0; i < targets.size(); ++i) {
        const target_spec &t = targets[i];
        std::vector<std::string> own = {t.log};
        for (const std::vector<region> *rs : {&t.regions, &t.map_budgets})
            for (const region &r : *rs)
                own.push_back(region_log(t.log, r.name));
        if (!t.elf.empty())
            own.push_back(region_log(t.log, ram_region));
        for (const std::string &l : own) {
            auto [other, unfolded] = folded.emplace(folded_key(l), l);
            if (!unfolded && other->second != l) {
                say_at({file, at[i].log},
                       "[ziel." + t.name + "] schreibt in " + l +
                           ", das sich von " + other->second +
                           " nur in Gross- und Kleinschreibung unterscheidet");
                return false;
            }
            auto [was, fresh] = taken.emplace(
                file_key(l),
                taken_file{"dieselbe Logdatei wie [ziel." + t.name + "]",
                           true});
            if (fresh)
                continue;
            std::string what = "[ziel." + t.name + "] schreibt in ";
            what += was->second.what;
            if (was->second.log)
                what += ": " + l;
            say_at({file, at[i].log}, what);
            return false;
        }
    }
    return true;
}

// "keine Ziele", with where one was looked for.
void say_no_targets(const char *file, const std::string &text,
                    const toml::table &doc)
{
    if (const toml::node *z = doc.get("ziel")) {
        say_at(at(file, *z), "keine Ziele in [ziel] ([ziel.NAME] mit hex)");
        return;
    }
    bool blank = text.find_first_not_of(" \t\r\n") == std::string::npos;
    say("%s: keine Ziele: %s ([ziel.NAME] mit hex)\n", file,
        blank ? "die Datei ist leer" : "nur Kommentare");
}

} // namespace

bool read_targets(const char *name, std::vector<target_spec> &targets,
                  const char *folder_given)
{
    std::string text;
    if (!slurp(name, text))
        return false;
    text_place deep;
    if (too_deep(text, deep)) {
        say("%s:%u:%u: zu tief geschachtelt: mehr als %u Teile eines "
            "Schluessels oder Klammern ineinander\n",
            name, static_cast<unsigned>(deep.line),
            static_cast<unsigned>(deep.column), max_depth);
        return false;
    }
    toml::table doc;
    try {
        doc = toml::parse(std::string_view(text), std::string_view(name));
    } catch (const toml::parse_error &e) {
        say_at({name, e.source().begin}, std::string("kein gueltiges TOML: ") +
                                             std::string(e.description()));
        return false;
    }
    fs::path folder = folder_given != nullptr ? fs::u8path(folder_given)
                                              : fs::u8path(name).parent_path();
    std::vector<target_place> places;
    for (auto &&[key, value] : doc) {
        if (key.str() != "ziel") {
            say_at({name, key.source().begin}, "unbekannter Schluessel '" +
                                                   std::string(key.str()) +
                                                   "' (bekannt: ziel)");
            return false;
        }
        const toml::table *all = value.as_table();
        if (all == nullptr) {
            say_at(at(name, value),
                   "ziel muss Tabellen enthalten ([ziel.NAME])");
            return false;
        }
        for (auto &&[target, node] : *all) {
            target_spec t;
            if (!read_target(name, folder, target, node, t))
                return false;
            const toml::node *log = node.as_table()->get("log");
            places.push_back({target.source().begin, node.source().begin,
                              (log != nullptr ? log : &node)->source().begin});
            targets.push_back(std::move(t));
        }
    }
    if (targets.empty()) {
        say_no_targets(name, text, doc);
        return false;
    }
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

bool read_targets(const char *name, std::vector<target_spec> &, const char *)
{
    say("%s: --ziele ist in diesem Build nicht enthalten (toml++ fehlte)\n",
        name);
    return false;
}

#endif

} // namespace murvelin
