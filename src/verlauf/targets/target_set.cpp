// The targets a mode asks for, once the file is read: their names and
// logs checked apart, their regions and static RAM added as targets of
// their own, the named ones picked, the command line's values applied,
// their images mapped.
#include "verlauf/targets/targets.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <map>
#include <set>

#include "elf/elf_memory.h"
#include "platform/platform.h"
#include "verlauf/record/elf_build.h"
#include "verlauf/record/elf_gate.h"
#include "verlauf/record/record.h"
#include "verlauf/record/region_gate.h"
#include "verlauf/record/shares_gate.h"
#include "verlauf/render/elf_report.h"
#include "verlauf/tell/message.h"

namespace murvelin {

namespace fs = std::filesystem;

namespace {

// The regions whose logs lie beside log, STEM.X.groesse.log, in name
// order: none of them another target's own log.
std::vector<std::string> logged_regions(const std::string &log,
                                        const std::set<std::string> &logs)
{
    std::vector<std::string> names;
    for (const log_beside &b : logs_named_beside(log))
        if (region_name_ok(b.name) && logs.count(b.path) == 0)
            names.push_back(b.name);
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

target_spec region_target(const target_spec &t, const std::string &part,
                          std::optional<std::uint64_t> max)
{
    target_spec g;
    g.name = t.name + "." + part;
    g.max = max;
    g.warn = t.warn;
    g.growth = t.growth;
    g.significant = t.significant;
    g.of_region = true;
    g.parent = t.name;
    return g;
}

void add_region_targets(std::vector<target_spec> &targets)
{
    std::set<std::string> logs; // the targets' own logs
    for (const target_spec &t : targets)
        logs.insert(t.log);
    std::vector<target_spec> all;
    for (target_spec &t : targets) {
        all.push_back(t);
        // The static RAM first, with its own budget; then the regions.
        std::vector<std::pair<std::string, std::optional<std::uint64_t>>> parts;
        if (!t.elf.empty())
            parts.emplace_back(ram_region, t.ram_max);
        for (const region &r : t.regions)
            parts.emplace_back(r.name, r.max);
        // The stack's worst case, where it is gated.
        if (!t.stack.calls.empty())
            parts.emplace_back("stapel", t.stack.max);
        // Each budgeted component, as the gate records it.
        for (const auto &[name, max] : t.component_max)
            parts.emplace_back(component_part(name), max);
        // The linker's regions, where its map is at hand: their logs are
        // found as the gate wrote them, each with its length as budget.
        std::vector<memory_region> map;
        bool map_read = kind_of(t.linker_map.c_str()) == file_kind::regular &&
                        read_linker_map(t.linker_map.c_str(), map);
        // A budget of the target file's for one of them holds instead.
        auto budget = [&t](const std::string &name,
                           std::optional<std::uint64_t> length) {
            for (const region &b : t.map_budgets)
                if (same_folded(b.name, name))
                    return b.max;
            return length;
        };
        for (const memory_region &m : map)
            if (region_name_ok(m.name) &&
                std::none_of(parts.begin(), parts.end(), [&m](const auto &p) {
                    return same_folded(p.first, m.name);
                }))
                parts.emplace_back(m.name, budget(m.name, m.length));
        // Without the map (a base checked out without its build), the
        // linker's regions are the logs the gate left beside the target's.
        if (!map_read && (!t.elf.empty() || !t.linker_map.empty()))
            for (const std::string &name : logged_regions(t.log, logs))
                if (std::none_of(parts.begin(), parts.end(),
                                 [&name](const auto &p) {
                                     return same_folded(p.first, name);
                                 }))
                    parts.emplace_back(name, budget(name, std::nullopt));
        for (const auto &[part, max] : parts) {
            std::string log = region_log(t.log, part);
            if (kind_of(log.c_str()) != file_kind::regular)
                continue;
            target_spec g = region_target(t, part, max);
            g.log = log;
            g.log_path = region_log(t.log_path, part);
            g.parent_log = t.log;
            all.push_back(std::move(g));
        }
    }
    targets.swap(all);
}

namespace {

bool same_date(const log_entry &a, const log_entry &b)
{
    return a.year == b.year && a.month == b.month && a.day == b.day &&
           a.hour == b.hour && a.minute == b.minute && a.second == b.second;
}

} // namespace

bool regions_current(const std::vector<target_spec> &targets)
{
    bool all = true;
    for (const target_spec &g : targets) {
        if (!g.of_region)
            continue;
        std::optional<log_entry> own = last_log_entry(g.log);
        std::optional<log_entry> of = last_log_entry(g.parent_log);
        if (!own || (of && same_date(*own, *of)))
            continue;
        // A gate ended between the region's entry and its target's: the
        // target may have none yet.
        if (of)
            say<word::tgt_region_behind>(g.name.c_str(), date_text(*own).text,
                                         g.parent.c_str(), date_text(*of).text);
        else
            say<word::tgt_region_alone>(g.name.c_str(), date_text(*own).text,
                                        g.parent.c_str());
        all = false;
    }
    return all;
}

void mark_image_faults(std::vector<target_spec> &targets)
{
    for (target_spec &t : targets) {
        if (t.of_region || kind_of(t.hex.c_str()) != file_kind::regular)
            continue;
        // Judged against the linker's regions too, where its map is at
        // hand, as the gate judges it.
        std::vector<region> regions = t.regions;
        std::vector<memory_region> map;
        std::string missing;
        if (quietly_read_linker_map(t.linker_map.c_str(), map))
            with_map_regions(t.regions, map, {}, regions, missing);
        image_map m;
        t.image_faulty =
            !map_hex_file(t.hex.c_str(), regions, m) || m.faults_total != 0;
        tell_faults(t.hex.c_str(), m);
    }
}

namespace {

// Whether the log's last entry is bytes.
bool last_is(const std::string &log, std::uint64_t bytes)
{
    std::optional<std::uint64_t> last = last_total(log);
    return last && *last == bytes;
}

// The reserve of each of t's linker regions among targets, as the gate
// counts t's ELF file: none where a figure it would record differs from
// its log's last entry (the file is of another build).
void reserves_of(const target_spec &t, std::vector<target_spec> &targets)
{
    elf_file e;
    std::vector<memory_region> map;
    // Untold: the gate told what it could not read when it counted the
    // build.
    if (!quietly_read_elf_file(t.elf.c_str(), e) ||
        (!t.linker_map.empty() &&
         !quietly_read_linker_map(t.linker_map.c_str(), map)))
        return;
    bool has_hex = !t.hex.empty();
    elf_count c;
    std::string missing;
    if (!count_elf(e, map, t.regions, t.map_budgets, has_hex,
                   t.reserved ? *t.reserved : default_reserved(), c, missing))
        return;
    if (!last_is(region_log(t.log, ram_region), c.m.ram) ||
        (!has_hex && !last_is(t.log, c.m.flash)))
        return;
    std::vector<std::pair<target_spec *, std::uint64_t>> found;
    for (const elf_region_use &u : c.uses) {
        std::string name = t.name + "." + u.r->name;
        for (target_spec &g : targets)
            if (g.of_region && g.name == name) {
                if (!last_is(g.log, u.used))
                    return;
                found.emplace_back(&g, u.reserved);
            }
    }
    for (auto &[g, reserved] : found)
        g->reserve = reserved;
}

} // namespace

void add_reserves(std::vector<target_spec> &targets)
{
    for (std::size_t i = 0; i < targets.size(); ++i)
        if (!targets[i].of_region && !targets[i].elf.empty())
            reserves_of(targets[i], targets);
}

namespace {

void override_targets(const target_overrides &o,
                      std::vector<target_spec> &targets)
{
    for (target_spec &t : targets) {
        // The growth rules hold for a region as for its target: a region
        // that grew past the limit fails its target's comparison.
        if (o.warn)
            t.warn = *o.warn;
        if (o.growth)
            t.growth = o.growth;
        if (o.significant)
            t.significant = *o.significant;
        if (t.of_region) // its region's own budget
            continue;
        if (o.max)
            t.max = o.max;
        for (const auto &m : o.target_max)
            if (m.first == t.name)
                t.max = m.second;
    }
}

bool pick_targets(const char *file, const std::vector<const char *> &named,
                  std::vector<target_spec> &targets)
{
    if (named.empty())
        return true;
    std::vector<target_spec> picked;
    for (const char *n : named) {
        bool found = false;
        for (const target_spec &t : targets)
            found = found || t.name == n;
        if (!found) {
            say<word::tgt_no_such>(file, n);
            return false;
        }
    }
    // A target named is named with its regions: a region over its budget
    // fails the target in every mode.
    for (const target_spec &t : targets)
        for (const char *n : named)
            if (t.name == n || (t.of_region && t.parent == n)) {
                picked.push_back(t);
                break;
            }
    targets.swap(picked);
    return true;
}

} // namespace

namespace {

// "FILE:LINE:COLUMN: what", on standard error after the program's name.
void say_at(const char *file, const text_place &at, const std::string &what)
{
    say<word::tgt_at>(file, static_cast<unsigned>(at.line),
                      static_cast<unsigned>(at.column), what.c_str());
}

// The canonical forms of folders already asked for, by the folder as
// written: a target file names many files of few folders.
struct folder_form {
    fs::path path;
    std::error_code ec;
};
using folder_forms = std::map<fs::path::string_type, folder_form>;

// fs::weakly_canonical(p) of an absolute p, the same path: where p is a
// name in a folder and is not there, its folder's form is taken once a
// folder (a dozen system calls each) and the name appended.
fs::path weakly_canonical_in(const fs::path &p, folder_forms &folders,
                             std::error_code &ec)
{
    fs::path last = p.filename();
    if (last.empty() || last == "." || last == "..")
        return fs::weakly_canonical(p, ec);
    if (fs::status(p, ec).type() != fs::file_type::not_found)
        return fs::weakly_canonical(p, ec); // there, or not to be told
    ec.clear();
    fs::path folder = p.parent_path();
    auto [at, fresh] = folders.try_emplace(folder.native());
    if (fresh)
        at->second.path = fs::weakly_canonical(folder, at->second.ec);
    if (at->second.ec) {
        ec = at->second.ec;
        return {};
    }
    return (at->second.path / last).lexically_normal();
}

// A file's identity for comparing names: the file itself where it exists
// (a folder linked twice, a hard link), else the path with every link of
// its folders resolved.
std::string file_key(const std::string &name, folder_forms &folders)
{
    file_id id = file_identity(name.c_str());
    if (id.known)
        return "=" + std::to_string(id.device) + ":" + std::to_string(id.index);
    std::error_code ec;
    fs::path p = fs::absolute(fs::u8path(name), ec);
    if (!ec)
        p = weakly_canonical_in(p, folders, ec);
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

} // namespace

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
            const std::string &of =
                at[static_cast<std::size_t>(&other - targets.data())].written;
            say_at(file, at[i].name,
                   format<word::tgt_name_of_region>(
                       n.c_str(), other.name.c_str(), of.c_str()));
            return false;
        }
    return true;
}

bool logs_apart(const char *file, const std::vector<target_spec> &targets,
                const std::vector<target_place> &at)
{
    struct taken_file {
        std::string what; // as a message names it
        bool log;         // another log: the path is named after it
    };
    folder_forms folders;
    std::map<std::string, taken_file> taken; // by file_key
    taken.emplace(file_key(file, folders),
                  taken_file{format<word::tgt_file_itself>(file), false});
    for (std::size_t i = 0; i < targets.size(); ++i) {
        const target_spec &t = targets[i];
        const char *table = at[i].written.c_str();
        auto take = [&taken, &folders](const std::string &path,
                                       std::string what) {
            if (!path.empty())
                taken.emplace(file_key(path, folders),
                              taken_file{std::move(what), false});
        };
        take(t.hex, format<word::tgt_hex_of>(table, t.hex.c_str()));
        take(t.elf, format<word::tgt_elf_of>(table, t.elf.c_str()));
        take(t.linker_map,
             format<word::tgt_map_of>(table, t.linker_map.c_str()));
    }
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
        // The stack's and the budgeted components' logs beside it.
        if (!t.stack.calls.empty())
            own.push_back(region_log(t.log, "stapel"));
        for (const auto &c : t.component_max)
            own.push_back(region_log(t.log, component_part(c.first)));
        for (const std::string &l : own) {
            auto [other, unfolded] = folded.emplace(folded_key(l), l);
            const char *table = at[i].written.c_str();
            if (!unfolded && other->second != l) {
                say_at(file, at[i].log,
                       format<word::tgt_case_apart>(table, l.c_str(),
                                                    other->second.c_str()));
                return false;
            }
            auto [was, fresh] = taken.emplace(
                file_key(l, folders),
                taken_file{format<word::tgt_log_of>(table), true});
            if (fresh)
                continue;
            const char *what = was->second.what.c_str();
            say_at(file, at[i].log,
                   was->second.log
                       ? format<word::tgt_writes_to_log>(table, what, l.c_str())
                       : format<word::tgt_writes_to>(table, what));
            return false;
        }
    }
    return true;
}

bool load_targets(const targets_request &r, std::vector<target_spec> &targets)
{
    if (!read_targets(r.file, targets, r.folder, r.speaks))
        return false;
    if (r.region_logs)
        add_region_targets(targets);
    if (!pick_targets(r.file, r.named, targets) ||
        (r.regions_current && !regions_current(targets)))
        return false;
    override_targets(r.overrides, targets);
    if (r.map_images)
        mark_image_faults(targets);
    if (r.reserves)
        add_reserves(targets);
    return true;
}

} // namespace murvelin
