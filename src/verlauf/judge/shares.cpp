#include "verlauf/judge/shares.h"

#include <algorithm>
#include <map>
#include <set>
#include <string_view>

namespace murvelin {

namespace {

// The path's parts with "." and ".." resolved, lexically (a map names
// what ld saw, not what the disk holds now); ".." above a relative
// path's start is kept.
std::string resolved(const std::string &path)
{
    bool absolute = !path.empty() && path[0] == '/';
    std::vector<std::string_view> parts;
    std::string_view p = path;
    while (!p.empty()) {
        std::size_t slash = p.find('/');
        std::string_view part = p.substr(0, slash);
        p = slash == std::string_view::npos ? std::string_view{}
                                            : p.substr(slash + 1);
        if (part.empty() || part == ".")
            continue;
        if (part == ".." && !parts.empty() && parts.back() != "..")
            parts.pop_back();
        else if (part != ".." || !absolute)
            parts.push_back(part);
    }
    std::string out = absolute ? "/" : "";
    for (std::size_t i = 0; i < parts.size(); ++i)
        out.append(i == 0 ? "" : "/").append(parts[i]);
    return out.empty() ? "." : out;
}

// Where "lib/gcc/TARGET/VERSION/" begins in path, or npos.
std::size_t compiler_folder(const std::string &path)
{
    for (std::size_t at = path.find("lib/gcc/"); at != std::string::npos;
         at = path.find("lib/gcc/", at + 1)) {
        if (at != 0 && path[at - 1] != '/')
            continue;
        std::size_t target = path.find('/', at + 8);
        std::size_t version =
            target == std::string::npos ? target : path.find('/', target + 1);
        if (version != std::string::npos && version > target + 1 &&
            target > at + 8)
            return at;
    }
    return std::string::npos;
}

void add(share_bytes &b, const share_bytes &more)
{
    b.flash += more.flash;
    b.ram += more.ram;
}

void sort_tree(std::vector<share_node> &nodes)
{
    std::sort(nodes.begin(), nodes.end(), larger);
    for (share_node &n : nodes)
        sort_tree(n.children);
}

// The tree while it is built: a node's children found by name (a map's
// nodes stay where they are while others are added).
struct growing {
    share_bytes bytes;
    std::map<std::string, growing> children;

    growing &at(const std::string &name, const share_bytes &b)
    {
        growing &g = children[name];
        add(g.bytes, b);
        return g;
    }
};

std::vector<share_node> grown(const std::map<std::string, growing> &nodes,
                              share_level level)
{
    std::vector<share_node> out;
    out.reserve(nodes.size());
    for (const auto &[name, g] : nodes)
        out.push_back(
            {name, level, g.bytes,
             level == share_level::symbol
                 ? std::vector<share_node>{}
                 : grown(g.children, static_cast<share_level>(
                                         static_cast<int>(level) + 1))});
    return out;
}

// The component an object belongs to without rules: an archive is its
// own; an object of CMake's (CMakeFiles/T.dir/P.o) belongs to the top
// folder of P, any other to its own folder.
std::string component_of(const std::string &archive, const std::string &file)
{
    if (!archive.empty())
        return archive.substr(archive.rfind('/') + 1);
    std::size_t cm = file.find("CMakeFiles/");
    if (cm != std::string::npos && (cm == 0 || file[cm - 1] == '/')) {
        std::size_t dir = file.find(".dir/", cm);
        if (dir != std::string::npos) {
            std::string p = file.substr(dir + 5);
            std::size_t slash = p.find('/');
            return slash == std::string::npos
                       ? file.substr(cm + 11, dir - cm - 11)
                       : p.substr(0, slash);
        }
    }
    std::size_t slash = file.rfind('/');
    return slash == std::string::npos ? "." : file.substr(0, slash);
}

// "/x", or on Windows "C:/x".
bool absolute_path(const std::string &p)
{
    return (!p.empty() && p[0] == '/') ||
           (p.size() > 2 && p[1] == ':' && (p[2] == '/' || p[2] == '\\'));
}

// The path relative to root (absolute, resolved), or where it lies
// outside it the path as it was: absolute, or relative by "..".
std::string rooted(const std::string &was, const std::string &abs,
                   const std::string &root)
{
    if (abs == root)
        return ".";
    std::string prefix = root == "/" ? "/" : root + "/";
    if (abs.rfind(prefix, 0) == 0)
        return abs.substr(prefix.size());
    if (absolute_path(was))
        return abs;
    // Up from root to the folder both share, then down.
    auto parts = [](std::string_view p) {
        std::vector<std::string_view> out;
        for (std::size_t at = 0; at < p.size();) {
            std::size_t slash = std::min(p.find('/', at), p.size());
            if (slash > at)
                out.push_back(p.substr(at, slash - at));
            at = slash + 1;
        }
        return out;
    };
    std::vector<std::string_view> from = parts(root);
    std::vector<std::string_view> to = parts(abs);
    std::size_t common = 0;
    while (common < from.size() && common < to.size() &&
           from[common] == to[common])
        ++common;
    std::string out;
    for (std::size_t i = common; i < from.size(); ++i)
        out += "../";
    for (std::size_t i = common; i < to.size(); ++i)
        out.append(i == common ? "" : "/").append(to[i]);
    if (common == to.size()) // a folder above the root
        out.pop_back();
    return out;
}

// The part of a CMake object's path that names its source
// ("CMakeFiles/fw.dir/app/main.c.o": "app/main.c"), or "".
std::string cmake_source(const std::string &file)
{
    std::size_t cm = file.find("CMakeFiles/");
    if (cm == std::string::npos || (cm != 0 && file[cm - 1] != '/'))
        return "";
    std::size_t dir = file.find(".dir/", cm);
    if (dir == std::string::npos)
        return "";
    std::string p = file.substr(dir + 5);
    for (const char *ext : {".o", ".obj"}) {
        std::size_t n = std::char_traits<char>::length(ext);
        if (p.size() > n && p.compare(p.size() - n, n, ext) == 0)
            return p.substr(0, p.size() - n);
    }
    return p;
}

bool is_lto(const std::string &file)
{
    std::string_view f = file;
    return f.size() > 9 && f.substr(f.size() - 9) == ".ltrans.o";
}

// Whether an object is the compiled source: "main.o", "main.c.o" or
// "main.obj" of "main.c". What the linker dropped may leave a unit's
// range over another's code; this keeps such a unit from naming it.
bool compiled_from(std::string_view object, std::string_view source)
{
    object.remove_prefix(object.rfind('/') + 1);
    source.remove_prefix(source.rfind('/') + 1);
    for (std::string_view ext : {".o", ".obj"})
        if (object.size() > ext.size() &&
            object.substr(object.size() - ext.size()) == ext) {
            object.remove_suffix(ext.size());
            break;
        }
    std::size_t dot = source.rfind('.');
    return object == source || (dot != std::string_view::npos && dot != 0 &&
                                object == source.substr(0, dot));
}

} // namespace

bool glob_match(std::string_view pattern, std::string_view path)
{
    while (!pattern.empty()) {
        if (pattern.substr(0, 2) == "**") {
            if (pattern.size() == 2)
                return true;
            // "**/": no folder, or any number of them.
            std::string_view rest = pattern.substr(3);
            if (glob_match(rest, path))
                return true;
            for (std::size_t i = 0; i < path.size(); ++i)
                if (path[i] == '/' && glob_match(rest, path.substr(i + 1)))
                    return true;
            return false;
        }
        char p = pattern[0];
        if (p == '*') {
            for (std::size_t k = 0;; ++k) {
                if (glob_match(pattern.substr(1), path.substr(k)))
                    return true;
                if (k == path.size() || path[k] == '/')
                    return false;
            }
        }
        if (path.empty() || (p == '?' ? path[0] == '/' : p != path[0]))
            return false;
        pattern.remove_prefix(1);
        path.remove_prefix(1);
    }
    return path.empty();
}

bool pattern_ok(std::string_view pattern)
{
    if (pattern.empty() || pattern.find('\0') != std::string_view::npos)
        return false;
    // An absolute pattern names a path outside the project.
    if (pattern[0] == '/')
        pattern.remove_prefix(1);
    while (true) {
        std::size_t slash = pattern.find('/');
        std::string_view part = pattern.substr(0, slash);
        if (part.empty() || part == "." || part == ".." ||
            (part.find("**") != std::string_view::npos && part != "**"))
            return false;
        if (slash == std::string_view::npos)
            return true;
        pattern.remove_prefix(slash + 1);
    }
}

std::string ruled_component(const share_rules &rules, const std::string &path)
{
    std::string source = cmake_source(path);
    auto matches = [](const std::string &pattern, const std::string &p) {
        if (p.empty())
            return false;
        if (pattern.find('/') != std::string::npos)
            return glob_match(pattern, p);
        return glob_match(pattern,
                          std::string_view(p).substr(p.rfind('/') + 1));
    };
    for (const share_rule &r : rules.components)
        for (const std::string &pattern : r.patterns)
            if (matches(pattern, path) || matches(pattern, source))
                return r.component;
    return "";
}

std::string shown_path(const std::string &path, const std::string &map_folder,
                       const share_rules *rules)
{
    std::size_t gcc = compiler_folder(path);
    if (gcc != std::string::npos) {
        std::string root = resolved(path.substr(0, gcc));
        std::string whole = resolved(path);
        std::string prefix = root == "/" ? "/" : root + "/";
        if (whole.rfind(prefix, 0) == 0)
            return "<compiler>/" + whole.substr(prefix.size());
    }
    std::string p =
        !path.empty() && path[0] == '/'
            ? resolved(path)
            : resolved(map_folder.empty() ? path : map_folder + "/" + path);
    if (rules == nullptr || rules->root.empty())
        return p;
    std::string abs = absolute_path(p) ? p : resolved(rules->here + "/" + p);
    // The longest prefix of the rules' that holds it, by its name.
    const std::pair<std::string, std::string> *best = nullptr;
    for (const auto &prefix : rules->paths) {
        const std::string &f = prefix.first;
        bool below = abs == f || (abs.rfind(f, 0) == 0 &&
                                  (f == "/" || abs[f.size()] == '/'));
        if (below && (best == nullptr || f.size() > best->first.size()))
            best = &prefix;
    }
    if (best != nullptr)
        return abs == best->first
                   ? best->second
                   : best->second + "/" +
                         abs.substr(best->first.size() +
                                    (best->first == "/" ? 0 : 1));
    return rooted(p, abs, rules->root);
}

bool archive_member(const std::string &file, std::string &archive,
                    std::string &member)
{
    if (file.empty() || file.back() != ')')
        return false;
    for (std::size_t open = file.rfind('('); open != std::string::npos;
         open = open == 0 ? std::string::npos : file.rfind('(', open - 1)) {
        std::string_view before = std::string_view(file).substr(0, open);
        if ((before.size() > 2 && before.substr(before.size() - 2) == ".a") ||
            (before.size() > 4 && before.substr(before.size() - 4) == ".lib")) {
            archive = file.substr(0, open);
            member = file.substr(open + 1, file.size() - open - 2);
            return true;
        }
    }
    return false;
}

bool larger(const share_node &a, const share_node &b)
{
    if (a.bytes.flash != b.bytes.flash)
        return a.bytes.flash > b.bytes.flash;
    if (a.bytes.ram != b.bytes.ram)
        return a.bytes.ram > b.bytes.ram;
    return a.name < b.name;
}

namespace {

std::uint64_t distance(std::uint64_t a, std::uint64_t b)
{
    return a > b ? a - b : b - a;
}

// The nodes of one level of both builds joined by name: each side's
// bytes go into the field side points at.
void join(const std::vector<share_node> &nodes, share_bytes share_change::*side,
          std::vector<share_change> &out)
{
    // Names are unique within a level of one tree: only the nodes there
    // before need finding (and stay where they are, out being reserved).
    out.reserve(out.size() + nodes.size());
    std::map<std::string_view, std::size_t> index;
    for (std::size_t i = 0; i < out.size(); ++i)
        index.emplace(out[i].name, i);
    for (const share_node &n : nodes) {
        auto found = index.find(n.name);
        std::size_t at = found == index.end() ? out.size() : found->second;
        if (at == out.size())
            out.push_back({n.name, n.level, {}, {}, {}});
        out[at].*side = n.bytes;
        join(n.children, side, out[at].children);
    }
}

void sort_changes(std::vector<share_change> &nodes)
{
    std::sort(nodes.begin(), nodes.end(), changed_more);
    for (share_change &c : nodes)
        sort_changes(c.children);
}

share_change bucket(const char *name, const share_bytes &before,
                    const share_bytes &after)
{
    return {name, share_level::component, before, after, {}};
}

} // namespace

bool changed_more(const share_change &a, const share_change &b)
{
    std::uint64_t fa = distance(a.before.flash, a.after.flash);
    std::uint64_t fb = distance(b.before.flash, b.after.flash);
    if (fa != fb)
        return fa > fb;
    std::uint64_t ra = distance(a.before.ram, a.after.ram);
    std::uint64_t rb = distance(b.before.ram, b.after.ram);
    if (ra != rb)
        return ra > rb;
    return larger({a.name, a.level, a.after, {}},
                  {b.name, b.level, b.after, {}});
}

share_changes compare_shares(const share_tree &before, const share_tree &after)
{
    share_changes c;
    join(after.components, &share_change::after, c.components);
    join(before.components, &share_change::before, c.components);
    sort_changes(c.components);
    c.fill = bucket("fill", before.fill, after.fill);
    c.unattributed =
        bucket("unattributed", before.unattributed, after.unattributed);
    c.lto = bucket("lto", before.lto, after.lto);
    c.total = bucket("total", before.total, after.total);
    return c;
}

namespace {

// The top folder of a source as shown, "." for one in the project's own;
// "" for one outside the project.
std::string top_folder(const std::string &source)
{
    if (source.empty() || absolute_path(source) || source[0] == '<' ||
        source == ".." || source.rfind("../", 0) == 0)
        return "";
    std::size_t slash = source.find('/');
    return slash == std::string::npos ? "." : source.substr(0, slash);
}

// The component each object outside any archive takes from its compile
// unit: the top folder of the unit's source as shown, where one unit
// alone covers the object's code, the object is compiled from it, and
// the source lies within the project ("." for one in its top folder);
// of the loaded sections' inputs alone.
// None without units.
std::map<std::string, std::string> unit_components(const share_input &in)
{
    std::map<std::string, const compile_unit *> unit_of;
    std::map<std::string, std::string> out;
    if (in.units == nullptr)
        return out;
    // Only the loaded sections' inputs: those of .debug_* and .comment
    // count from 0, where a unit's range over dropped code may lie.
    std::set<std::string_view> loaded;
    for (const placed_section &p : in.memory->sections)
        loaded.insert(p.section->name);
    for (const map_output &o : *in.map)
        for (const map_input &input : o.inputs) {
            if (loaded.count(o.name) == 0)
                break;
            std::string archive;
            std::string member;
            if (input.fill || input.size == 0 || is_lto(input.file) ||
                archive_member(input.file, archive, member))
                continue;
            const compile_unit *u =
                in.units->covering(input.address, input.address + input.size);
            if (u == nullptr)
                continue;
            auto [at, added] = unit_of.emplace(input.file, u);
            if (!added && at->second != u)
                at->second = nullptr; // two units: neither
        }
    for (const auto &[file, u] : unit_of) {
        if (u == nullptr || u->name.empty() || !compiled_from(file, u->name))
            continue;
        std::string top =
            top_folder(shown_path(u->path(), in.map_folder, in.rules));
        if (!top.empty())
            out[file] = top;
    }
    return out;
}

// An input's component: the first rule's that matches its path as shown,
// else its unit's, else its own.
std::string input_component(const share_input &in,
                            const std::map<std::string, std::string> &units,
                            const std::string &listed, const std::string &file,
                            bool in_archive)
{
    std::string c = in.rules != nullptr ? ruled_component(*in.rules, file) : "";
    if (c.empty() && !in_archive) {
        auto u = units.find(listed);
        if (u != units.end())
            c = u->second;
    }
    return c.empty() ? component_of(in_archive ? file : "", file) : c;
}

// The component of a source as shown: the first rule's that matches it,
// else its top folder within the project, else its own folder.
std::string source_component(const share_input &in, const std::string &source)
{
    std::string c =
        in.rules != nullptr ? ruled_component(*in.rules, source) : "";
    if (c.empty())
        c = top_folder(source);
    return c.empty() ? component_of("", source) : c;
}

// The object's row at file (an archive's path where member is given),
// and those above it, each with n added.
growing &object_row(growing &root, const std::string &file,
                    const std::string &component, const std::string *member,
                    const share_bytes &n)
{
    std::size_t slash = file.rfind('/');
    std::string folder =
        member != nullptr
            ? file
            : file.substr(0, slash == std::string::npos ? 0 : slash);
    std::string object = member != nullptr ? *member : file.substr(slash + 1);
    return root.at(component, n)
        .at(folder.empty() ? "." : folder, n)
        .at(object, n);
}

// The symbols of own (by address) that begin within input, as far as it
// goes: take(symbol, bytes) for each with bytes of its own; the bytes
// they cover, returned.
template <class F>
std::uint64_t each_symbol(const std::vector<const sized_symbol *> &own,
                          const map_input &input, F &&take)
{
    std::uint64_t covered = 0;
    std::uint64_t end = input.address + input.size;
    auto first = std::lower_bound(own.begin(), own.end(), input.address,
                                  [](const sized_symbol *y, std::uint64_t at) {
                                      return y->address < at;
                                  });
    for (auto it = first; it != own.end() && (*it)->address < end; ++it) {
        const sized_symbol &y = **it;
        std::uint64_t n =
            std::min(y.size - std::min(y.size, y.shared), end - y.address);
        n = std::min(n, input.size - covered);
        if (n == 0)
            continue;
        covered += n;
        take(y, n);
    }
    return covered;
}

} // namespace

bool names_lto(const std::vector<map_output> &map)
{
    for (const map_output &o : map)
        for (const map_input &input : o.inputs)
            if (!input.fill && input.size != 0 && is_lto(input.file))
                return true;
    return false;
}

share_tree attribute(const share_input &in)
{
    declared_files declared(in.declared);
    share_tree t;
    std::map<std::string, std::string> from_units = unit_components(in);
    growing root;
    std::map<std::string, const placed_section *> placed;
    for (const placed_section &p : in.memory->sections)
        placed[p.section->name] = &p;
    // The symbols of each section by address, for the inputs they lie in.
    std::map<std::string, std::vector<const sized_symbol *>> symbols;
    if (in.symbols != nullptr)
        for (const sized_symbol &y : in.symbols->symbols)
            symbols[y.section].push_back(&y);
    for (auto &[name, list] : symbols)
        std::sort(list.begin(), list.end(),
                  [](const sized_symbol *a, const sized_symbol *b) {
                      return a->address < b->address;
                  });

    for (const map_output &o : *in.map) {
        auto p = placed.find(o.name);
        if (p == placed.end())
            continue; // not loaded, or of no bytes
        section_kind kind = p->second->kind;
        bool flash =
            kind == section_kind::flash || kind == section_kind::flash_ram;
        bool ram = kind == section_kind::ram ||
                   kind == section_kind::flash_ram ||
                   kind == section_kind::reserved;
        if (!flash && !ram)
            continue;
        auto bytes = [&](std::uint64_t n) {
            return share_bytes{flash ? n : 0, ram ? n : 0};
        };
        std::uint64_t listed = 0;
        const std::vector<const sized_symbol *> &own = symbols[o.name];
        for (const map_input &input : o.inputs) {
            listed += input.size;
            share_bytes b = bytes(input.size);
            if (input.fill) {
                add(t.fill, b);
                continue;
            }
            bool lto = is_lto(input.file);
            std::string archive;
            std::string member;
            bool in_archive =
                !lto && archive_member(input.file, archive, member);
            growing *ob = nullptr;
            if (!lto) {
                std::string file = shown_path(in_archive ? archive : input.file,
                                              in.map_folder, in.rules);
                ob = &object_row(root, file,
                                 input_component(in, from_units, input.file,
                                                 file, in_archive),
                                 in_archive ? &member : nullptr, b);
            }
            std::uint64_t covered = each_symbol(
                own, input, [&](const sized_symbol &y, std::uint64_t n) {
                    const std::string &name =
                        y.shown.empty() ? y.name : y.shown;
                    if (!lto) {
                        ob->at(name, bytes(n));
                        return;
                    }
                    // A partition's symbol goes to the source that
                    // declared it, where that can be told; else it stays
                    // LTO's.
                    const std::string *source = declared.file_of(y.address, n);
                    std::string shown =
                        source == nullptr
                            ? std::string()
                            : shown_path(*source, in.map_folder, in.rules);
                    if (shown.empty() || shown == ".")
                        add(t.lto, bytes(n));
                    else
                        object_row(root, shown, source_component(in, shown),
                                   nullptr, bytes(n))
                            .at(name, bytes(n));
                });
            if (covered < input.size && lto)
                add(t.lto, bytes(input.size - covered));
            else if (covered < input.size)
                ob->at(no_symbol_row, bytes(input.size - covered));
        }
        map_gaps gaps = gaps_of(o);
        add(t.unattributed, bytes(gaps.uncovered));
        for (const auto &r : gaps.ranges)
            t.gaps.push_back({o.name, r});
        std::uint64_t size = p->second->section->size;
        std::int64_t difference = static_cast<std::int64_t>(size) -
                                  static_cast<std::int64_t>(listed) -
                                  static_cast<std::int64_t>(gaps.uncovered);
        if (difference != 0 || gaps.overlaps || o.size != size)
            t.mismatches.push_back({o.name, difference});
        add(t.total, bytes(size));
    }
    t.components = grown(root.children, share_level::component);
    sort_tree(t.components);
    return t;
}

} // namespace murvelin
