// Whose the bytes are: the real firmware of tests/data/shares (made by
// make_fw.sh) attributed level by level, each level adding up to its
// parent and the whole to the ELF file's sections; the paths as two
// machines show them alike.
#include "verlauf/judge/shares.h"

#include <gtest/gtest.h>

#include "elf_text.h"

namespace murvelin {
namespace {

struct build {
    std::string elf_text, map_text;
    elf_file e;
    elf_memory memory;
    symbol_list symbols;
    std::vector<map_output> map;
};

void load(build &b, const std::string &folder)
{
    std::string data = std::string(MURVELIN_DATA_DEFAULT) + "/" + folder;
    b.elf_text = file_text(data + "/fw.elf");
    b.map_text = file_text(data + "/fw.map");
    elf_source src = source_of(b.elf_text);
    std::string why;
    std::vector<elf_symbol> table;
    bool found = false;
    ASSERT_TRUE(read_elf(src, b.e, why) &&
                read_symbols(src, b.e, table, found, why))
        << why;
    b.symbols = list_symbols(b.e, table);
    b.memory = memory_of(b.e, default_reserved());
    ASSERT_TRUE(read_map_inputs(b.map_text, b.map, why)) << why;
}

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
    share_tree t = attribute({&b.map, &b.memory, &b.symbols, "build"});
    // arm-none-eabi-size -A: .isr_vector 8, .text 4308, .data 104 (flash
    // and RAM), .bss 344.
    EXPECT_EQ(t.total.flash, 8u + 4308u + 104u);
    EXPECT_EQ(t.total.ram, 104u + 344u);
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
    EXPECT_TRUE(archive_member("a/lib b.a(x (1).o)", archive, member));
    EXPECT_EQ(archive, "a/lib b.a");
    EXPECT_EQ(member, "x (1).o");
    EXPECT_FALSE(archive_member("obj/x(1).o", archive, member));
    EXPECT_FALSE(archive_member("linker stubs", archive, member));
}

} // namespace
} // namespace murvelin
