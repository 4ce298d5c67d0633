// Whose code the bytes of a build are: every byte of its loaded sections
// attributed, from the linker map's input sections, to a component, an
// archive (or a folder, for an object outside any archive), an object and
// a symbol, or to one of the buckets that are no one's (the linker's
// fill, bytes no input section covers, LTO's partitions). Each level's
// rows add up to its parent; the tree adds up to the sections.
#ifndef MURVELIN_SHARES_H
#define MURVELIN_SHARES_H

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "elf/debug_info.h"
#include "elf/elf_memory.h"
#include "elf/map_inputs.h"
#include "elf/symbols.h"

namespace murvelin {

struct share_bytes {
    std::uint64_t flash = 0, ram = 0;
};

enum class share_level { component, archive, object, symbol };

struct share_node {
    std::string name;
    share_level level = share_level::component;
    share_bytes bytes;
    std::vector<share_node> children; // in the order of larger()
};

// The order of every level: flash, then RAM, the larger first, then by
// name.
bool larger(const share_node &a, const share_node &b);

// A section of the map whose inputs do not add up to it: difference is
// the section's size less what its inputs and gaps hold.
struct share_mismatch {
    std::string section;
    std::int64_t difference = 0;
};

struct share_tree {
    std::vector<share_node> components; // in the order of larger()
    share_bytes fill, unattributed, lto, total;
    // What no input covers: section, from, to.
    std::vector<std::pair<std::string, std::pair<std::uint64_t, std::uint64_t>>>
        gaps;
    std::vector<share_mismatch> mismatches;
};

// The target file's rules: each component with its patterns, in the
// file's order (the first that matches wins); each prefix of a folder
// outside the project with the name it is shown by; and the folders the
// paths are taken from (both absolute, resolved).
struct share_rule {
    std::string component;
    std::vector<std::string> patterns;
};
struct share_rules {
    std::vector<share_rule> components;
    std::vector<std::pair<std::string, std::string>> paths; // prefix, shown
    std::string root; // the project's folder; "" for none (paths as read)
    std::string here; // the working folder, for paths relative to it
};

// Whether the pattern matches the path: "*" and "?" within a folder's
// name, "**" across folders (as a whole part: "a/**/b", "**", "a/**").
bool glob_match(std::string_view pattern, std::string_view path);

// Whether a pattern can match a path as shown: not empty, no NUL, no
// empty, "." or ".." part (paths are resolved), "**" only as a whole part.
bool pattern_ok(std::string_view pattern);

struct share_input {
    const std::vector<map_output> *map = nullptr;
    const elf_memory *memory = nullptr; // which sections are flash, RAM
    const symbol_list *symbols = nullptr;
    // The folder ld ran in (the map's), relative to the folder the paths
    // are shown from, or absolute; "" for the same folder.
    std::string map_folder;
    const share_rules *rules = nullptr; // none: the default components
    // The build's compile units: where no rule names an object outside
    // any archive, the top folder of its unit's source (as shown, within
    // the project) is its component. None: the object's path alone.
    const debug_info *units = nullptr;
    // The functions' and variables' files (declarations()): the bytes of
    // LTO's partitions (*.ltrans.o) go by their symbols to the source
    // that declared each, where one alone did; the rest stays LTO's.
    // None: all of the partitions' bytes are LTO's.
    const std::vector<declared_at> *declared = nullptr;
};

// Whether the map names LTO's partitions, whose bytes need declarations.
bool names_lto(const std::vector<map_output> &map);

// A path as it is shown: taken from the map's folder, "." and ".."
// resolved, the compiler's own folders (the prefix before
// "lib/gcc/TARGET/VERSION/") as "<compiler>".
// With rules, a path of the project relative to its root, one below a
// prefix of theirs by the prefix's name ("<toolchain>/libc.a").
std::string shown_path(const std::string &path, const std::string &map_folder,
                       const share_rules *rules = nullptr);

// The component the rules give a path as shown (an archive member's
// archive's path); "" where none matches. A pattern with "/" matches the
// whole path, one without the last part's name.
std::string ruled_component(const share_rules &rules, const std::string &path);

// "path/libc.a(memcpy.o)" as archive and member; false for a plain file.
bool archive_member(const std::string &file, std::string &archive,
                    std::string &member);

// The bytes of an object no symbol covers, a row among its symbols.
constexpr char no_symbol_row[] = "[ohne Symbol]";

share_tree attribute(const share_input &in);

// Two builds' trees side by side: every node of either, with its bytes in
// each (0 in the build that lacks it), each level in the order of
// changed_more().
struct share_change {
    std::string name;
    share_level level = share_level::component;
    share_bytes before, after;
    std::vector<share_change> children;
};

// The order of a comparison's levels: the larger change of flash, then of
// RAM, first (growth and shrinkage alike), then as larger() orders the new
// build.
bool changed_more(const share_change &a, const share_change &b);

struct share_changes {
    std::vector<share_change> components;
    share_change fill, unattributed, lto, total; // the buckets, no children
};

share_changes compare_shares(const share_tree &before, const share_tree &after);

} // namespace murvelin

#endif
