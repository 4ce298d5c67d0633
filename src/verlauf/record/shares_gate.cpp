/*
 * Attributes a build's bytes to components from its ELF file and linker map, and records the flash
 * of each budgeted component as a target of its own. read_shares gathers symbols, map inputs,
 * compile units and memory, has ld_folder work out where the map's relative paths start, and hands
 * it all to attribute. record_components holds the resulting tree against the budgets, appends
 * through record_total and leaves rows of the kind record_regions makes. It checks the budgets'
 * names before the first append, so an unknown name changes no log.
 */
#include "verlauf/record/shares_gate.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "elf/elf_memory.h"
#include "elf/map_inputs.h"
#include "platform/platform.h"
#include "verlauf/record/elf_build.h"
#include "verlauf/record/record.h"
#include "verlauf/tell/message.h"

namespace murvelin {

namespace {

// The map's inputs, its listing read in blocks of this: a block, a cut
// line and the inputs are all it holds.
constexpr std::size_t map_block = std::size_t{1} << 20;

} // namespace

bool read_map_file(const char *linker_map, std::vector<map_output> &inputs,
                   bool *unlisted)
{
    int err = 0;
    std::FILE *fp = open_to_read(linker_map, "rb", err);
    if (fp == nullptr) {
        say<word::shr_map_file>(linker_map, cause_text(err));
        return false;
    }
    // Anything but a regular file gives a negative size and is told as EISDIR; the block stays
    // empty then and the loop does not start.
    bool ok = regular_size(fp) >= 0;
    err = ok ? 0 : EISDIR;
    map_inputs_reader r(inputs);
    std::vector<char> block(ok ? map_block : 0);
    for (std::uint64_t at = 0; ok;) {
        // Cleared so that an errno left by an earlier call is not told as the cause; a failed read
        // that sets none counts as EIO.
        errno = 0;
        long long got = read_at(fp, block.data(), block.size(), at);
        ok = got >= 0;
        err = ok ? 0 : errno != 0 ? errno : EIO;
        // Besides a failed read, the end of the file and a reader that takes no more stop the loop
        // here. ok is still true for those two, so finish decides about the map.
        if (got <= 0 || !r.take({block.data(), static_cast<std::size_t>(got)}))
            break;
        at += static_cast<std::uint64_t>(got);
    }
    std::fclose(fp);
    if (!ok) {
        say<word::shr_map_file>(linker_map, cause_text(err));
        return false;
    }
    std::string why;
    if (!r.finish(why)) {
        if (unlisted != nullptr)
            *unlisted = true;
        else
            say<word::shr_map_file>(linker_map, why.c_str());
        return false;
    }
    return true;
}

std::string folder_of(const char *path)
{
    // Windows names it with either slash.
    return std::filesystem::u8path(path).parent_path().generic_u8string();
}

namespace {

// The parts of a relative path, "." gone; empty for an absolute one or
// one that climbs ("..").
std::vector<std::string> parts_of(const std::string &path)
{
    // Empty parts are dropped as "." is: "./build//main.o" gives "build" and "main.o".
    std::vector<std::string> out;
    if (path.empty() || path[0] == '/' || (path.size() > 1 && path[1] == ':'))
        return out;
    std::size_t at = 0;
    while (at <= path.size()) {
        std::size_t end = path.find('/', at);
        if (end == std::string::npos)
            end = path.size();
        std::string part = path.substr(at, end - at);
        if (part == "..")
            return {};
        if (!part.empty() && part != ".")
            out.push_back(part);
        at = end + 1;
    }
    return out;
}

} // namespace

std::string ld_folder(const std::string &map_folder,
                      const std::vector<map_output> &inputs)
{
    // parts_of gives nothing for an absolute path, so the leading slash is taken off here and put
    // back at the end.
    bool absolute = !map_folder.empty() && map_folder[0] == '/';
    std::vector<std::string> folder =
        parts_of(absolute ? map_folder.substr(1) : map_folder);
    // The longest tail of the map's folder that begins every relative
    // input's path; none at all leaves the map's folder.
    std::size_t tail = folder.size();
    bool any = false;
    for (const map_output &o : inputs)
        for (const map_input &in : o.inputs) {
            std::string archive;
            std::string member;
            const std::string &file =
                archive_member(in.file, archive, member) ? archive : in.file;
            std::vector<std::string> p = parts_of(file);
            // Fill, and inputs whose path is absolute or climbs, say nothing about where ld ran.
            if (in.fill || p.empty())
                continue;
            any = true;
            // tail only shrinks from input to input. With the map in work/build and the input
            // build/main.o, a tail of 2 fails, as the path needs a file name beyond the folders; a
            // tail of 1 fits, as build matches, and the result is work.
            while (tail > 0) {
                bool begins = p.size() > tail;
                for (std::size_t i = 0; begins && i < tail; ++i)
                    begins = p[i] == folder[folder.size() - tail + i];
                if (begins)
                    break;
                --tail;
            }
            if (tail == 0)
                return map_folder;
        }
    if (!any || tail == 0)
        return map_folder;
    std::string out;
    // Leaves out the matching tail: the map folder build with the input build/main.o leaves
    // nothing, which stands for the current folder.
    for (std::size_t i = 0; i + tail < folder.size(); ++i)
        out.append(out.empty() ? "" : "/").append(folder[i]);
    if (absolute)
        out = "/" + out;
    return out;
}

namespace {

const share_node *component_named(const share_tree &tree,
                                  const std::string &name)
{
    // The pointer leads into tree, so it must not outlive it or a change to its components.
    for (const share_node &c : tree.components)
        if (c.name == name)
            return &c;
    return nullptr;
}

bool opens(const char *name)
{
    int err = 0;
    std::FILE *fp = open_to_read(name, "rb", err);
    if (fp != nullptr)
        std::fclose(fp);
    return fp != nullptr;
}

bool ruled(const share_rules *rules, const std::string &name)
{
    return rules != nullptr &&
           std::any_of(
               rules->components.begin(), rules->components.end(),
               [&name](const share_rule &r) { return r.component == name; });
}

} // namespace

bool read_shares(const char *elf, const char *linker_map,
                 const share_rules *rules, share_tree &tree)
{
    elf_file e;
    symbol_list symbols;
    std::vector<map_output> inputs;
    // No unlisted is passed, so a map without input sections is told and fails here.
    if (!read_elf_symbols(elf, e, symbols) ||
        !read_map_file(linker_map, inputs))
        return false;
    elf_units units;
    if (!read_elf_units(elf, e, units))
        return false;
    elf_memory memory = memory_of(e, default_reserved());
    // Stays empty unless names_lto finds something in the map's inputs; attribute gets the list
    // either way.
    std::vector<declared_at> declared;
    if (names_lto(inputs))
        declared = declarations(units.sections(), units.line);
    tree = attribute({&inputs, &memory, &symbols,
                      ld_folder(folder_of(linker_map), inputs), rules,
                      &units.units, &declared});
    // A mismatch is told but does not fail: the caller gets the tree all the same.
    for (const share_mismatch &m : tree.mismatches)
        say<word::shr_mismatch>(m.section.c_str(), m.difference);
    return true;
}

share_rules working_rules()
{
    // Given an error code, current_path does not throw for a folder it cannot find out; root and
    // here then stay as share_rules sets them.
    std::error_code ec;
    std::string here =
        std::filesystem::current_path(ec).lexically_normal().generic_u8string();
    // Trailing slashes go, but a lone "/" is kept.
    while (here.size() > 1 && here.back() == '/')
        here.pop_back();
    share_rules r;
    if (!ec)
        r.root = r.here = here;
    return r;
}

std::string component_part(const std::string &component)
{
    return "komponente." + component;
}

bool record_components(const component_gate &g, std::time_t start,
                       std::vector<region_row> &rows)
{
    // The rows are built apart and in the budgets' order, so that out[i] belongs to budget i below
    // and an unknown name leaves the caller's rows untouched.
    std::vector<region_row> out;
    for (const auto &[name, max] : *g.budgets) {
        region_row r;
        r.target = g.target + "." + component_part(name);
        r.log = region_log(g.log, component_part(name));
        r.max = max;
        r.before = last_total(r.log);
        out.push_back(r);
    }
    // A file that cannot be opened is told by the ELF file's own gate,
    // once.
    share_tree tree;
    // The rows go out unrecorded here, and judge_regions passes over them, so files that cannot be
    // read put no component over its budget.
    if (!opens(g.elf) || !opens(g.linker_map) ||
        !read_shares(g.elf, g.linker_map, g.rules, tree)) {
        rows.insert(rows.end(), out.begin(), out.end());
        return true;
    }
    // A mistyped name must not pass as a component of no bytes.
    for (const auto &[name, max] : *g.budgets)
        if (component_named(tree, name) == nullptr && !ruled(g.rules, name)) {
            std::string known;
            for (const share_node &c : tree.components)
                known += (known.empty() ? "" : ", ") + c.name;
            say<word::rules_unknown_component>(g.target.c_str(), name.c_str(),
                                               known.c_str());
            return false;
        }
    for (std::size_t i = 0; i < out.size(); ++i) {
        // A component that a rule names but the build does not yield is recorded with 0 bytes. A
        // failed append shows in its row alone; the function still returns true.
        const share_node *c = component_named(tree, (*g.budgets)[i].first);
        out[i].bytes = c != nullptr ? c->bytes.flash : 0;
        recorded rec;
        out[i].recorded =
            record_total(out[i].log.c_str(), out[i].bytes, start, rec);
    }
    rows.insert(rows.end(), out.begin(), out.end());
    return true;
}

} // namespace murvelin
