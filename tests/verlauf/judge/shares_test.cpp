// Whose the bytes are: the real firmware of tests/data/shares (made by
// make_fw.sh) attributed level by level, each level adding up to its
// parent and the whole to the ELF file's sections; the paths as two
// machines show them alike.
#include "verlauf/judge/shares.h"

#include <gtest/gtest.h>

#include <map>

#include "elf_text.h"
#include "verlauf/render/treemap.h"

namespace murvelin {
namespace {

// One firmware, loaded: both file texts and what was read from them. attribute() gets pointers to
// the map, memory and symbols, so a build has to outlive that call. Tests that need compile units
// read them from elf_text again.
struct build {
    std::string elf_text, map_text;
    elf_file e;
    elf_memory memory;
    symbol_list symbols;
    std::vector<map_output> map;
};

// Returns void because ASSERT_TRUE leaves the function it stands in with a plain return. A failure
// ends load() alone: the calling test goes on with a partly filled build, already marked as
// failed.
void load(build &b, const std::string &folder, const std::string &stem = "fw")
{
    std::string data = std::string(MURVELIN_DATA_DEFAULT) + "/" + folder;
    b.elf_text = file_text(data + "/" + stem + ".elf");
    b.map_text = file_text(data + "/" + stem + ".map");
    elf_source src = source_of(b.elf_text);
    std::string why;
    std::vector<elf_symbol> table;
    bool found = false;
    // read_symbols() works on the b.e that read_elf() fills, so the order matters; the && stops at
    // the first failure, and why is printed with it.
    ASSERT_TRUE(read_elf(src, b.e, why) &&
                read_symbols(src, b.e, table, found, why))
        << why;
    b.symbols = list_symbols(b.e, table);
    b.memory = memory_of(b.e, default_reserved());
    ASSERT_TRUE(read_map_inputs(b.map_text, b.map, why)) << why;
}

// Looks at one level only and returns the first node of that name, or nullptr. The pointer goes
// into the vector, so the tree must stay alive and unchanged while it is used.
const share_node *find(const std::vector<share_node> &nodes,
                       const std::string &name)
{
    for (const share_node &n : nodes)
        if (n.name == name)
            return &n;
    return nullptr;
}

// Each node's bytes are its children's, level by level.
void adds_up(const share_node &n)
{
    if (n.children.empty())
        return;
    share_bytes sum;
    for (const share_node &c : n.children) {
        // No level may be skipped: a child is exactly one step below its parent. The casts allow
        // the + 1 and give the test a number to print.
        EXPECT_EQ(static_cast<int>(c.level), static_cast<int>(n.level) + 1);
        sum.flash += c.bytes.flash;
        sum.ram += c.bytes.ram;
        adds_up(c);
    }
    EXPECT_EQ(sum.flash, n.bytes.flash) << n.name;
    EXPECT_EQ(sum.ram, n.bytes.ram) << n.name;
}

TEST(shares, a_real_build_adds_up_at_every_level)
{
    build b;
    load(b, "shares");
    // "build" is the folder the map's relative paths start from, which is why the objects appear
    // below as build/obj/app.
    share_tree t = attribute({&b.map, &b.memory, &b.symbols, "build"});
    // arm-none-eabi-size -A: .isr_vector 8, .text 4308, .data 104 (flash
    // and RAM), .bss 344.
    EXPECT_EQ(t.total.flash, 8u + 4308u + 104u);
    EXPECT_EQ(t.total.ram, 104u + 344u);
    // Bytes outside the components are kept in three sums of their own: fill, unattributed and
    // lto. The total is reached only with all of them.
    share_bytes sum = t.fill;
    sum.flash += t.unattributed.flash + t.lto.flash;
    sum.ram += t.unattributed.ram + t.lto.ram;
    for (const share_node &c : t.components) {
        sum.flash += c.bytes.flash;
        sum.ram += c.bytes.ram;
        adds_up(c);
    }
    EXPECT_EQ(sum.flash, t.total.flash);
    EXPECT_EQ(sum.ram, t.total.ram);
    EXPECT_TRUE(t.mismatches.empty());
    EXPECT_EQ(t.fill.flash, 0x2u + 0x3cu + 0xcu + 0x3u + 0x1u + 0x3u);

    // The archive of the third party: its two objects, their functions.
    const share_node *ring = find(t.components, "libring.a");
    ASSERT_NE(ring, nullptr);
    EXPECT_EQ(ring->bytes.flash, 0x8u + 0xeu + 0x8u);
    EXPECT_EQ(ring->bytes.ram, 0u);
    // The tree goes from component to file, object and symbol. The size is asserted first because
    // the next lines index children[0].
    ASSERT_EQ(ring->children.size(), 1u);
    EXPECT_EQ(ring->children[0].name, "build/libring.a");
    const share_node *put = find(ring->children[0].children, "ring.o");
    ASSERT_NE(put, nullptr);
    EXPECT_NE(find(put->children, "ring_put"), nullptr);
    // Objects outside an archive: their folder, seen from the project.
    const share_node *app = find(t.components, "build/obj/app");
    ASSERT_NE(app, nullptr);
    EXPECT_EQ(app->bytes.flash, 0x78u + 0x15u);
    EXPECT_EQ(app->bytes.ram, 0x4u + 0x40u);
    // newlib, from the compiler's folders, the same on every machine.
    const share_node *libc = find(t.components, "libg_nano.a");
    ASSERT_NE(libc, nullptr);
    EXPECT_EQ(libc->children[0].name,
              "<compiler>/lib/arm-none-eabi/lib/thumb/v7e-m/nofp/"
              "libg_nano.a");
    EXPECT_EQ(libc->bytes.ram, 0x64u + 0x8u + 0x4u); // impure, malloc, errno
}

TEST(shares, paths_as_shown)
{
    // A relative path is joined to the folder, then "." and ".." are resolved; a ".." with nothing
    // left to remove stays in front, so ../../x.o from build gives ../x.o. An absolute path
    // ignores the folder. The compiler's folder has to be recognised from the path as written: in
    // the avr row the four ".." remove 5.4.0, avr, gcc and lib, and with them the lib/gcc that
    // marks it.
    struct {
        const char *path, *folder, *shown;
    } cases[] = {
        {"obj/main.o", "build", "build/obj/main.o"},
        {"./obj/../src/main.o", "", "src/main.o"},
        {"../lib/x.a", "build", "lib/x.a"},
        {"../../x.o", "build", "../x.o"},
        {"/usr/lib/gcc/arm-none-eabi/12.2.1/thumb/libgcc.a", "build",
         "<compiler>/lib/gcc/arm-none-eabi/12.2.1/thumb/libgcc.a"},
        {"/opt/t/lib/gcc/avr/5.4.0/../../../../avr/lib/libc.a", "",
         "<compiler>/avr/lib/libc.a"},
        {"/abs/./x//y.o", "build", "/abs/x/y.o"},
        {"lib/gcc/", "", "lib/gcc"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(shown_path(c.path, c.folder), c.shown) << c.path;

    std::string archive, member;
    // The member runs from the first opening parenthesis to the last closing one, so spaces and
    // parentheses inside it survive. obj/x(1).o does not end in a parenthesis and counts as a
    // plain object.
    EXPECT_TRUE(archive_member("a/lib b.a(x (1).o)", archive, member));
    EXPECT_EQ(archive, "a/lib b.a");
    EXPECT_EQ(member, "x (1).o");
    EXPECT_FALSE(archive_member("obj/x(1).o", archive, member));
    EXPECT_FALSE(archive_member("linker stubs", archive, member));
}

const share_change *find(const std::vector<share_change> &nodes,
                         const std::string &name)
{
    for (const share_change &n : nodes)
        if (n.name == name)
            return &n;
    return nullptr;
}

share_node leaf(const char *name, std::uint64_t flash, std::uint64_t ram = 0)
{
    return {name, share_level::symbol, {flash, ram}, {}};
}

// Each node's bytes on both sides are its children's.
void adds_up(const share_change &n)
{
    if (n.children.empty())
        return;
    // The two sides are added up separately: comparing the differences alone would let an equal
    // error on both sides pass.
    share_bytes before, after;
    for (const share_change &c : n.children) {
        before.flash += c.before.flash;
        before.ram += c.before.ram;
        after.flash += c.after.flash;
        after.ram += c.after.ram;
        adds_up(c);
    }
    EXPECT_EQ(before.flash, n.before.flash) << n.name;
    EXPECT_EQ(before.ram, n.before.ram) << n.name;
    EXPECT_EQ(after.flash, n.after.flash) << n.name;
    EXPECT_EQ(after.ram, n.after.ram) << n.name;
}

TEST(shares, two_trees_joined_by_name_largest_change_first)
{
    // Sums the symbols into their object, so the trees made by hand keep the rule that adds_up()
    // checks on the result.
    auto object = [](const char *name, std::vector<share_node> symbols) {
        share_node o{name, share_level::object, {}, std::move(symbols)};
        for (const share_node &y : o.children) {
            o.bytes.flash += y.bytes.flash;
            o.bytes.ram += y.bytes.ram;
        }
        return o;
    };
    share_tree before, after;
    before.components = {
        object("a.o", {leaf("kept", 10), leaf("gone", 40), leaf("ram", 0, 8)}),
        object("old.o", {leaf("x", 5)})};
    after.components = {
        object("a.o", {leaf("kept", 10), leaf("new", 30), leaf("ram", 0, 4)}),
        object("b.o", {leaf("big", 100)})};
    before.fill = {3, 0};
    after.fill = {1, 0};
    // With the fill, 10 + 40 + 5 + 3 = 58 bytes of flash before and 10 + 30 + 100 + 1 = 141 after.
    before.total = {58, 8};
    after.total = {141, 4};
    share_changes c = compare_shares(before, after);

    // b.o grew by 100, old.o shrank by 5, a.o by 10 (40 gone, 30 new):
    // the size of the change orders them, whatever its sign.
    ASSERT_EQ(c.components.size(), 3u);
    EXPECT_EQ(c.components[0].name, "b.o");
    EXPECT_EQ(c.components[1].name, "a.o");
    EXPECT_EQ(c.components[2].name, "old.o");
    const share_change &a = c.components[1];
    // The changes are 40, 30, 4 and 0 bytes: RAM counts for the order too, and an unchanged symbol
    // is kept, at the end. A symbol missing on one side has 0 bytes there.
    struct {
        const char *name;
        share_bytes before, after;
    } symbols[] = {{"gone", {40, 0}, {0, 0}},
                   {"new", {0, 0}, {30, 0}},
                   {"ram", {0, 8}, {0, 4}},
                   {"kept", {10, 0}, {10, 0}}};
    ASSERT_EQ(a.children.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(a.children[i].name, symbols[i].name);
        EXPECT_EQ(a.children[i].before.flash, symbols[i].before.flash);
        EXPECT_EQ(a.children[i].before.ram, symbols[i].before.ram);
        EXPECT_EQ(a.children[i].after.flash, symbols[i].after.flash);
        EXPECT_EQ(a.children[i].after.ram, symbols[i].after.ram);
    }
    for (const share_change &n : c.components)
        adds_up(n);
    EXPECT_EQ(c.components[2].after.flash, 0u);  // only in the old build
    EXPECT_EQ(c.components[0].before.flash, 0u); // only in the new one
    EXPECT_EQ(c.fill.before.flash, 3u);
    EXPECT_EQ(c.fill.after.flash, 1u);
    EXPECT_EQ(c.total.after.flash, 141u);
}

TEST(shares, a_library_function_that_grew_shows_at_every_level)
{
    build one, two;
    load(one, "shares");
    load(two, "shares", "fw_v2");
    share_changes c = compare_shares(
        attribute({&one.map, &one.memory, &one.symbols, "build"}),
        attribute({&two.map, &two.memory, &two.symbols, "build"}));
    // ring_put of ring_v2.c: 0xe bytes, now 0x16, the alignment's fill
    // after it 8 bytes less; every other row the same.
    std::vector<const share_change *> path;
    const std::vector<share_change> *level = &c.components;
    for (const char *name :
         {"libring.a", "build/libring.a", "ring.o", "ring_put"}) {
        // Has to come before front(), which must not be called on an empty vector. Each round then
        // goes one level down through the first entry.
        ASSERT_FALSE(level->empty());
        EXPECT_EQ(level->front().name, name); // the largest change first
        path.push_back(&level->front());
        level = &level->front().children;
    }
    for (const share_change *n : path) {
        // 0x16 - 0xe = 22 - 14 = 8. The numbers are unsigned, so a node that shrank would wrap to
        // a huge value and fail as well.
        EXPECT_EQ(n->after.flash - n->before.flash, 8u) << n->name;
        EXPECT_EQ(n->after.ram, n->before.ram) << n->name;
    }
    EXPECT_EQ(path[3]->before.flash, 0xeu);
    for (std::size_t i = 1; i < c.components.size(); ++i)
        EXPECT_EQ(c.components[i].after.flash, c.components[i].before.flash)
            << c.components[i].name;
    // The function took its 8 bytes from the padding behind it, so the total stays equal and would
    // not show the growth by itself.
    EXPECT_EQ(c.fill.before.flash - c.fill.after.flash, 8u);
    EXPECT_EQ(c.total.before.flash, c.total.after.flash);
    for (const share_change &n : c.components)
        adds_up(n);
    // path[2] is ring.o; the growth of ring_put must not spill over to the other function there.
    const share_change *init = find(path[2]->children, "ring_init");
    ASSERT_NE(init, nullptr);
    EXPECT_EQ(init->after.flash, init->before.flash);
}

// The treemap of the real build and of lopsided sizes: each rectangle
// inside its parent, siblings apart, areas in proportion to the bytes
// (within a square pixel a rectangle), the whole area the whole flash.
TEST(shares, treemap_cells_nest_in_proportion)
{
    build b;
    load(b, "shares");
    share_tree real = attribute({&b.map, &b.memory, &b.symbols, "build"});
    share_tree lopsided;
    // In 960 x 600 = 576000 square pixels this tree's 105008 bytes get about 5.5 each, so "one" is
    // a sliver beside "big". "none" has no bytes and must not get a cell.
    lopsided.components = {{"big", share_level::component, {100000, 0}, {}},
                           {"one", share_level::component, {1, 0}, {}},
                           {"none", share_level::component, {0, 0}, {}},
                           {"mid", share_level::component, {5000, 0}, {}}};
    lopsided.fill = {7, 0};
    for (const share_tree *t : {&real, &lopsided}) {
        treemap_rect area{10, 30, 960, 600};
        std::vector<treemap_cell> cells =
            treemap_layout(*t, area, {"[f]", "[u]", "[l]"});
        ASSERT_FALSE(cells.empty());
        std::uint64_t flash = t->fill.flash + t->unattributed.flash;
        for (const share_node &c : t->components)
            flash += c.bytes.flash;
        double eps = 1e-6;
        double sum = 0;
        for (std::size_t i = 0; i < cells.size(); ++i) {
            const treemap_cell &c = cells[i];
            EXPECT_NE(c.flash, 0u) << c.name;
            // parent is an index into cells; a negative one marks the top level, whose cells lie
            // directly in the area.
            treemap_rect p = c.parent < 0
                                 ? area
                                 : cells[static_cast<std::size_t>(c.parent)].r;
            std::uint64_t of =
                c.parent < 0 ? flash
                             : cells[static_cast<std::size_t>(c.parent)].flash;
            EXPECT_LT(c.parent, static_cast<int>(i));
            EXPECT_GE(c.r.x, p.x - eps) << c.path;
            EXPECT_GE(c.r.y, p.y - eps) << c.path;
            EXPECT_LE(c.r.x + c.r.w, p.x + p.w + eps) << c.path;
            EXPECT_LE(c.r.y + c.r.h, p.y + p.h + eps) << c.path;
            // Measured against the parent's rectangle as laid out, not the whole area, so each
            // level is judged by itself.
            double want = p.w * p.h * static_cast<double>(c.flash) /
                          static_cast<double>(of);
            EXPECT_NEAR(c.r.w * c.r.h, want, 1.0) << c.path;
            if (c.parent < 0)
                sum += c.r.w * c.r.h;
            for (std::size_t j = i + 1; j < cells.size(); ++j) {
                const treemap_cell &d = cells[j];
                if (d.parent != c.parent)
                    continue;
                // Width and height of the overlap. Siblings sharing an edge give 0 and those apart
                // a negative value; they cover each other only when both exceed eps.
                double w = std::min(c.r.x + c.r.w, d.r.x + d.r.w) -
                           std::max(c.r.x, d.r.x);
                double h = std::min(c.r.y + c.r.h, d.r.y + d.r.h) -
                           std::max(c.r.y, d.r.y);
                EXPECT_FALSE(w > eps && h > eps) << c.path << " / " << d.path;
            }
        }
        EXPECT_NEAR(sum, area.w * area.h, 1.0);
    }
}

TEST(share_rules, globs_and_the_patterns_a_file_may_give)
{
    struct {
        const char *pattern, *path;
        bool match;
    } cases[] = {
        {"third_party/lwip/**", "third_party/lwip/src/core/tcp.o", true},
        {"third_party/lwip/**", "third_party/lwipx/tcp.o", false},
        {"third_party/lwip/**", "other/third_party/lwip/tcp.o", false},
        {"a/**/b.o", "a/b.o", true},
        {"a/**/b.o", "a/x/y/b.o", true},
        {"a/**/b.o", "a/x/yb.o", false},
        {"**/net/*.o", "net/tcp.o", true},
        {"**/net/*.o", "src/net/tcp.o", true},
        {"app/*.o", "app/net/tcp.o", false},
        {"app/*", "app/main.o", true},
        {"lib?.a", "libc.a", true},
        {"lib?.a", "lib/a", false},
        {"*.a", "libring.a", true},
        {"*ring*", "libring.a", true},
        {"**", "any/thing/at/all.o", true},
    };
    for (const auto &c : cases)
        EXPECT_EQ(glob_match(c.pattern, c.path), c.match)
            << c.pattern << " " << c.path;
    // Refused are the empty pattern, empty, "." and ".." parts, a slash at the end, and "**"
    // joined to other characters. A leading slash is fine as long as something follows it.
    for (const char *bad :
         {"", "a//b", "./a", "a/../b", "a/", "lib**.a", "**x/a", "a/.", "/"})
        EXPECT_FALSE(pattern_ok(bad)) << bad;
    for (const char *good : {"a", "**", "a/**/b", "/opt/tc/**", "lib*.a"})
        EXPECT_TRUE(pattern_ok(good)) << good;
}

TEST(share_rules, the_first_rule_wins_and_a_name_matches_in_any_folder)
{
    share_rules r;
    r.components = {{"net", {"app/net/**"}},
                    {"app", {"app/**", "startup.o"}},
                    {"ring", {"libring.a"}}};
    struct {
        const char *path, *component;
    } cases[] = {
        {"app/net/tcp.o", "net"}, // before app's rule
        {"app/main.o", "app"},
        {"boot/startup.o", "app"}, // no "/": the name, in any folder
        {"startup.o", "app"},
        {"lib/app/main.o", ""}, // "/": the whole path from the root
        {"build/deps/libring.a", "ring"},
        // CMake's object path names its source.
        {"build/CMakeFiles/fw.dir/app/main.c.obj", "app"},
        {"build/CMakeFiles/fw.dir/app/net/tcp.c.o", "net"},
        {"drivers/uart.o", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ruled_component(r, c.path), c.component) << c.path;
}

TEST(share_rules, paths_from_the_root_and_folded_prefixes)
{
    share_rules r;
    // A relative path starts at here and is shown from root, so obj/app/main.o gains "build/".
    // Prefixes apply to the absolute path: _deps/ring/libring.a is folded although written
    // relatively. They fit whole folders only, so /opt/tcx is not /opt/tc. Outside the root the
    // shown form follows the given one: ../../other/x.o leads to /home/ci/other and stays
    // relative, /srv/x.o stays absolute.
    r.root = "/home/ci/proj";
    r.here = "/home/ci/proj/build";
    // Unlike the component rules, the order does not decide here: /opt/tc comes first and fits
    // libc.a too, but the longer prefix wins.
    r.paths = {{"/opt/tc", "<toolchain>"},
               {"/opt/tc/arm/lib", "<lib>"},
               {"/home/ci/proj/build/_deps", "<deps>"}};
    struct {
        const char *path, *folder, *shown;
    } cases[] = {
        {"obj/app/main.o", "", "build/obj/app/main.o"},
        {"/home/ci/proj/app/x.o", "", "app/x.o"},
        {"../app/../app/x.o", ".", "app/x.o"},
        {"/opt/tc/arm/lib/libc.a", "", "<lib>/libc.a"}, // the longest
        {"/opt/tc/bin/crt0.o", "", "<toolchain>/bin/crt0.o"},
        {"/opt/tcx/crt0.o", "", "/opt/tcx/crt0.o"},
        {"_deps/ring/libring.a", "", "<deps>/ring/libring.a"},
        {"../../other/x.o", "", "../other/x.o"}, // relative stays so
        {"../..", "", ".."},
        {"/srv/x.o", "", "/srv/x.o"},
        {"/usr/lib/gcc/arm-none-eabi/13/libgcc.a", "",
         "<compiler>/lib/gcc/arm-none-eabi/13/libgcc.a"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(shown_path(c.path, c.folder, &r), c.shown) << c.path;
}

TEST(share_rules, an_archive_member_goes_by_its_archive_path)
{
    build b;
    load(b, "shares");
    share_rules r;
    r.root = r.here = "/p";
    // A member's own name is no path of the map's: ring.o matches nothing.
    r.components = {{"own", {"ring.o", "build/obj/app/**"}},
                    {"third", {"build/*.a"}}};
    share_tree t = attribute({&b.map, &b.memory, &b.symbols, "build", &r});
    const share_node *third = find(t.components, "third");
    const share_node *own = find(t.components, "own");
    ASSERT_NE(third, nullptr);
    ASSERT_NE(own, nullptr);
    // The same 8 + 14 + 8 = 30 bytes as without rules. Had ring.o matched the first rule, its
    // bytes would be added to own's 141, which are those of build/obj/app alone.
    EXPECT_EQ(third->bytes.flash, 30u);
    EXPECT_EQ(own->bytes.flash, 141u);
    ASSERT_EQ(third->children.size(), 1u);
    EXPECT_EQ(third->children[0].name, "build/libring.a");
    EXPECT_EQ(find(t.components, "libring.a"), nullptr);
    EXPECT_NE(find(t.components, "build/obj/drivers"), nullptr);
}

} // namespace
// The compile units name an object's component only where one unit
// alone covers its code and the object is that unit's: an object renamed,
// or two objects' code under one name, keep the objects' own folder.
TEST(shares, a_unit_names_only_the_object_compiled_from_it)
{
    build b;
    load(b, "shares/units", "units");
    elf_units units;
    std::string why;
    ASSERT_TRUE(read_units(source_of(b.elf_text), b.e, units, why)) << why;
    // Gives one line per component with its flash, in the tree's order, so the expected strings
    // check names, sizes and order at once. The map is an argument because the cases below change
    // it; memory, symbols and units stay those of the file.
    auto components = [&](const std::vector<map_output> &map) {
        share_tree t =
            attribute({&map, &b.memory, &b.symbols, "", nullptr, &units.units});
        std::string out;
        for (const share_node &c : t.components)
            out += c.name + " " + std::to_string(c.bytes.flash) + "\n";
        return out;
    };
    EXPECT_EQ(components(b.map), "ui 83\n. 54\nnet 48\n");
    auto renamed = [&](const std::string &from, const std::string &to) {
        std::vector<map_output> map = b.map;
        for (map_output &o : map)
            for (map_input &in : o.inputs)
                if (in.file == from)
                    in.file = to;
        return map;
    };
    // sock.o does not fit the unit its code came from, so the 48 bytes go from net to the object's
    // folder.
    EXPECT_EQ(components(renamed("obj/tcp.o", "obj/sock.o")),
              "ui 83\n. 54\nobj 48\n");
    // One name now covers the code of two units, so both lose their component: 83 + 48 = 131
    // bytes.
    EXPECT_EQ(components(renamed("obj/menu.o", "obj/tcp.o")),
              "obj 131\n. 54\n");
    EXPECT_EQ(components(renamed("obj/main.o", "obj/main.c.o")),
              "ui 83\n. 54\nnet 48\n");
}

// The LTO build's partition: its symbols go to the source that declared
// them where one alone did (the declarations as read, and changed here:
// claimed twice, short of a symbol, a variable elsewhere); a rule names
// a source first, one outside the project keeps its folder; every total
// stays as it was.
TEST(shares, an_lto_partitions_symbols_go_to_their_sources)
{
    build b;
    load(b, "shares", "fw_lto");
    elf_units units;
    std::string why;
    ASSERT_TRUE(read_units(source_of(b.elf_text), b.e, units, why)) << why;
    std::vector<declared_at> read = declarations(units.sections(), units.line);
    share_rules rules;
    rules.components.push_back({"anwendung", {"app/**"}});
    // Besides making the text, each call checks that the totals do not move, however the symbols
    // are spread. libg_nano.a is left out of the text but still counts in the sum.
    auto tree = [&](const std::vector<declared_at> &d, const share_rules *r) {
        share_tree t =
            attribute({&b.map, &b.memory, &b.symbols, "", r, &units.units, &d});
        EXPECT_EQ(t.total.flash, 4292u);
        EXPECT_EQ(t.total.ram, 444u);
        share_bytes sum = t.fill;
        sum.flash += t.unattributed.flash + t.lto.flash;
        sum.ram += t.unattributed.ram + t.lto.ram;
        std::string out;
        for (const share_node &c : t.components) {
            sum.flash += c.bytes.flash;
            sum.ram += c.bytes.ram;
            adds_up(c);
            if (c.name != "libg_nano.a")
                out += c.name + " " + std::to_string(c.bytes.flash) + "/" +
                       std::to_string(c.bytes.ram) + ", ";
        }
        EXPECT_EQ(sum.flash, t.total.flash);
        EXPECT_EQ(sum.ram, t.total.ram);
        return out + "lto " + std::to_string(t.lto.flash) + "/" +
               std::to_string(t.lto.ram);
    };
    auto changed = [&read](std::uint64_t from, const declared_at &to) {
        std::vector<declared_at> d = read;
        for (declared_at &x : d)
            if (x.from == from)
                x = to;
        return d;
    };
    std::vector<declared_at> twice = read;
    // The range is Reset_Handler's, 0xec - 0x40 = 172 bytes. With a second claim neither source
    // gets it: "." falls from 200 to 28 and lto rises from 21 to 193.
    twice.push_back({0x8000040, 0x80000ec, "./drivers/uart.c"});
    std::vector<declared_at> none;
    // Without declarations everything stays in lto: 200 + 21 = 221 bytes of flash and 260 + 64 + 8
    // = 332 of RAM. A function's range must cover its symbol, so ending 12 bytes early, at
    // 0x80000e0, works like the double claim. The variable entries here start and end at the same
    // address; moved by one byte, the entry misses its symbol, and 64 bytes of RAM go to lto.
    struct {
        const char *what;
        std::vector<declared_at> declared;
        const share_rules *rules;
        const char *want;
    } cases[] = {
        {"as read", read, nullptr,
         ". 200/260, app 0/64, drivers 0/8, lto 21/0"},
        {"none", none, nullptr, "lto 221/332"},
        {"Reset_Handler claimed twice", twice, nullptr,
         ". 28/260, app 0/64, drivers 0/8, lto 193/0"},
        {"a function short of its symbol",
         changed(0x8000040, {0x8000040, 0x80000e0, "./startup.c"}), nullptr,
         ". 28/260, app 0/64, drivers 0/8, lto 193/0"},
        {"a variable elsewhere",
         changed(0x20000170, {0x20000171, 0x20000171, "./app/main.c"}), nullptr,
         ". 200/260, drivers 0/8, lto 21/64"},
        {"a source outside the project",
         changed(0x20000170, {0x20000170, 0x20000170, "/opt/x/line.c"}),
         nullptr, ". 200/260, /opt/x 0/64, drivers 0/8, lto 21/0"},
        {"a rule", read, &rules,
         ". 200/260, anwendung 0/64, drivers 0/8, lto 21/0"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(tree(c.declared, c.rules), c.want) << c.what;
}

// The functions and variables that survive LTO belong to the components
// they belong to without it (make_lto.sh builds both alike).
TEST(shares, an_lto_build_names_the_components_of_the_plain_one)
{
    // Each symbol's component, of the build's own.
    auto owners = [](const std::string &stem) {
        build b;
        load(b, "shares", stem);
        elf_units units;
        std::string why;
        // EXPECT, because ASSERT returns without a value and would not compile in a lambda that
        // returns a map.
        EXPECT_TRUE(read_units(source_of(b.elf_text), b.e, units, why));
        std::vector<declared_at> d = declarations(units.sections(), units.line);
        share_tree t = attribute(
            {&b.map, &b.memory, &b.symbols, "", nullptr, &units.units, &d});
        std::map<std::string, std::string> out;
        // One loop for each level: component, file, object, symbol. Rows for bytes without a
        // symbol are skipped, as they share one name and would overwrite each other.
        for (const share_node &c : t.components)
            for (const share_node &f : c.children)
                for (const share_node &o : f.children)
                    for (const share_node &y : o.children)
                        if (y.name != no_symbol_row)
                            out[y.name] = c.name;
        return out;
    };
    std::map<std::string, std::string> lto = owners("fw_lto");
    std::map<std::string, std::string> plain = owners("fw_plain");
    std::string surviving;
    for (const auto &[name, component] : lto) {
        if (component == "libg_nano.a")
            continue;
        surviving += name + " ";
        // For a name the plain build lacks, [] inserts an empty component, which then fails the
        // comparison.
        EXPECT_EQ(plain[name], component) << name;
    }
    // If nothing were attributed, the loop would compare nothing and pass; this list rules that
    // out. The map sorts by name, so its order is fixed.
    EXPECT_EQ(surviving,
              "Reset_Handler _sbrk heap.0 line sent top.1 uart_data vectors ");
    // Fixed answers for three symbols, since two builds wrong in the same way would still agree.
    EXPECT_EQ(plain["line"], "app");
    EXPECT_EQ(plain["sent"], "drivers");
    EXPECT_EQ(plain["_sbrk"], ".");
}

} // namespace murvelin
