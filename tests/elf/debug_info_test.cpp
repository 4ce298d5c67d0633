// The compile units: on units written byte by byte (every form a unit's
// entry can hold, each way to give its ranges, damage) and on real
// builds, whose units' names and ranges are those pyelftools reads.
#include "elf/debug_info.h"
#include "elf/elf_file.h"
#include "elf_text.h"

#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <string>
#include <vector>

using namespace murvelin;

namespace {

struct bytes {
    std::string b;
    bytes &u8(unsigned v)
    {
        b += static_cast<char>(v);
        return *this;
    }
    bytes &le(std::uint64_t v, int n)
    {
        for (int i = 0; i < n; ++i)
            b += static_cast<char>(i < 8 ? v >> (8 * i) & 0xFF : 0);
        return *this;
    }
    bytes &uleb(std::uint64_t v)
    {
        do {
            unsigned char c = v & 0x7F;
            v >>= 7;
            b += static_cast<char>(c | (v != 0 ? 0x80 : 0));
        } while (v != 0);
        return *this;
    }
    bytes &str(const std::string &s)
    {
        b += s;
        b += '\0';
        return *this;
    }
    bytes &raw(const std::string &s)
    {
        b += s;
        return *this;
    }
};

// A unit of version v (address size 4) whose one entry (a compile unit,
// abbreviation 1 at abbrev offset 0) holds body; the whole with its
// length.
std::string unit(unsigned v, const std::string &body, unsigned code = 1)
{
    bytes u;
    u.le(v, 2);
    if (v >= 5)
        u.u8(1).u8(4).le(0, 4);
    else
        u.le(0, 4).u8(4);
    u.uleb(code).raw(body);
    bytes all;
    all.le(u.b.size(), 4).raw(u.b);
    return all.b;
}

// Abbreviation 1, a compile unit with the attribute-form pairs given.
std::string abbrev(const std::vector<std::pair<unsigned, unsigned>> &attrs,
                   std::int64_t implicit = 0)
{
    bytes a;
    a.uleb(1).uleb(0x11).u8(0);
    for (const auto &[at, form] : attrs) {
        a.uleb(at).uleb(form);
        if (form == 0x21)
            a.u8(static_cast<unsigned>(implicit) & 0x7F);
    }
    a.u8(0).u8(0).u8(0);
    return a.b;
}

// The sections of info and abbrev (and str), the others empty.
info_sections of(std::string_view info, std::string_view abbrev,
                 std::string_view str = {}, std::string_view line_str = {})
{
    info_sections s;
    s.info = info;
    s.abbrev = abbrev;
    s.str = str;
    s.line_str = line_str;
    return s;
}

// Each unit: its name and ranges ("a-b" in hex), a line each.
std::string listing(const debug_info &d)
{
    std::string out;
    for (const compile_unit &u : d.units) {
        out += std::string(u.name);
        for (const auto &[a, b] : u.ranges) {
            char r[48];
            std::snprintf(r, sizeof r, " %" PRIx64 "-%" PRIx64, a, b);
            out += r;
        }
        out += "\n";
    }
    return out;
}

// The name attribute (form string) after one of form f of bytes v, then
// low pc 0x100 and a length of 0x20: a form skipped by a wrong size
// spoils the name or the range.
struct form_case {
    unsigned form;
    std::string value;
};

} // namespace

TEST(debug_info, every_form_is_skipped_by_its_size)
{
    auto uleb = [](std::uint64_t v) { return bytes().uleb(v).b; };
    const form_case cases[] = {
        {0x01, bytes().le(7, 4).b},           // addr
        {0x03, bytes().le(2, 2).raw("xy").b}, // block2
        {0x04, bytes().le(1, 4).raw("x").b},  // block4
        {0x05, bytes().le(1, 2).b},           // data2
        {0x06, bytes().le(1, 4).b},           // data4
        {0x07, bytes().le(1, 8).b},           // data8
        {0x08, bytes().str("other").b},       // string
        {0x09, uleb(3) + "abc"},              // block
        {0x0a, bytes().u8(2).raw("ab").b},    // block1
        {0x0b, "x"},                          // data1
        {0x0c, "x"},                          // flag
        {0x0d, "\x80\x7f"},                   // sdata
        {0x0e, bytes().le(0, 4).b},           // strp
        {0x0f, uleb(300)},                    // udata
        {0x10, bytes().le(0, 4).b},           // ref_addr
        {0x11, "x"},
        {0x12, "xy"},
        {0x13, "wxyz"},
        {0x14, "12345678"},
        {0x15, uleb(1000)},         // ref_udata
        {0x16, uleb(0x0b) + "x"},   // indirect to data1
        {0x17, bytes().le(0, 4).b}, // sec_offset
        {0x18, uleb(2) + "ab"},     // exprloc
        {0x19, ""},                 // flag_present
        {0x1a, uleb(5)},
        {0x1b, uleb(5)}, // strx, addrx
        {0x1c, "1234"},
        {0x1d, "1234"},               // ref_sup4, strp_sup
        {0x1e, std::string(16, 'x')}, // data16
        {0x1f, bytes().le(0, 4).b},   // line_strp
        {0x20, "12345678"},           // ref_sig8
        {0x21, ""},                   // implicit_const
        {0x22, uleb(1)},
        {0x23, uleb(1)},    // loclistx, rnglistx
        {0x24, "12345678"}, // ref_sup8
        {0x25, "1"},
        {0x26, "12"},
        {0x27, "123"},
        {0x28, "1234"},
        {0x29, "1"},
        {0x2a, "12"},
        {0x2b, "123"},
        {0x2c, "1234"},
        {0x1f01, uleb(1)},
        {0x1f02, uleb(1)}, // GNU index forms
        {0x1f20, "1234"},
        {0x1f21, "1234"}, // GNU alternate file
    };
    for (unsigned v : {2U, 4U, 5U}) {
        for (const form_case &c : cases) {
            SCOPED_TRACE(std::to_string(v) + " form " + std::to_string(c.form));
            std::string ab = abbrev(
                {{0x3b, c.form}, {0x03, 0x08}, {0x11, 0x01}, {0x12, 0x06}}, 5);
            std::string info = unit(
                v,
                c.value + bytes().str("app/main.c").le(0x100, 4).le(0x20, 4).b);
            debug_info d(of(info, ab));
            EXPECT_EQ(listing(d), "app/main.c 100-120\n");
            EXPECT_EQ(d.damaged, 0U);
        }
    }
}

TEST(debug_info, names_and_ranges_in_each_way_they_are_given)
{
    bytes str;
    str.str("").str("/work/fw").str("drivers/uart.c");
    std::string line_str = bytes().str("lib/x.c").b;
    // Version 4: names in .debug_str, ranges in .debug_ranges from the
    // unit's low pc, with a base selected midway.
    std::string ranges = bytes()
                             .le(0x10, 4)
                             .le(0x20, 4)
                             .le(0xFFFFFFFF, 4)
                             .le(0x5000, 4)
                             .le(0, 4)
                             .le(8, 4)
                             .le(4, 4)
                             .le(4, 4) // empty: left out
                             .le(0, 4)
                             .le(0, 4)
                             .b;
    std::string ab4 =
        abbrev({{0x03, 0x0e}, {0x1b, 0x0e}, {0x11, 0x01}, {0x55, 0x17}});
    std::string info4 =
        unit(4, bytes().le(10, 4).le(1, 4).le(0x1000, 4).le(0, 4).b);
    info_sections s4 = of(info4, ab4, str.b);
    s4.ranges = ranges;
    debug_info d4(s4);
    EXPECT_EQ(listing(d4), "drivers/uart.c 1010-1020 5000-5008\n");
    EXPECT_EQ(d4.units.at(0).path(), "/work/fw/drivers/uart.c");

    // Version 5: .debug_rnglists by offset and by index, addresses by
    // index into .debug_addr, names by line_strp and strx.
    std::string addr = bytes().le(0, 8).le(0x2000, 4).le(0x3000, 4).b;
    std::string offsets = bytes().le(0, 8).le(0, 4).b; // strx 0: name 0
    std::string rng = bytes()
                          .le(0, 12) // the table's header
                          .le(4, 4)  // offset 0 of the index
                          .u8(3)
                          .uleb(0)
                          .uleb(0x10) // startx_length
                          .u8(1)
                          .uleb(1) // base_addressx
                          .u8(4)
                          .uleb(2)
                          .uleb(6) // offset_pair
                          .u8(6)
                          .le(0x40, 4)
                          .le(0x44, 4) // start_end
                          .u8(7)
                          .le(0x50, 4)
                          .uleb(2) // start_length
                          .u8(5)
                          .le(0x60, 4) // base_address
                          .u8(4)
                          .uleb(0)
                          .uleb(1)
                          .u8(0)
                          .b;
    std::string ab5 = abbrev({{0x03, 0x1f},
                              {0x1b, 0x25},
                              {0x72, 0x17},
                              {0x73, 0x17},
                              {0x74, 0x17},
                              {0x55, 0x23}});
    std::string info5 =
        unit(5, bytes().le(0, 4).u8(0).le(8, 4).le(8, 4).le(12, 4).uleb(0).b);
    info_sections s5 = of(info5, ab5, std::string_view("a.c\0", 4), line_str);
    s5.str_offsets = offsets;
    s5.addr = addr;
    s5.rnglists = rng;
    debug_info d5(s5);
    EXPECT_EQ(listing(d5), "lib/x.c 40-44 50-52 60-61 2000-2010 3002-3006\n");
    EXPECT_EQ(d5.units.at(0).folder, "a.c");

    // No ranges in the unit: .debug_aranges gives them (tuples aligned
    // to twice the address size from the set's start).
    std::string ab2 = abbrev({{0x03, 0x08}});
    std::string info2 =
        unit(2, bytes().str("x.c").b) + unit(2, bytes().str("y.c").b);
    std::string ar = bytes()
                         .le(28, 4)
                         .le(2, 2)
                         .le(info2.size() / 2, 4)
                         .u8(4)
                         .u8(0)
                         .le(0, 4) // to 16
                         .le(0x700, 4)
                         .le(0x10, 4)
                         .le(0, 4)
                         .le(0, 4)
                         .b;
    info_sections s2 = of(info2, ab2);
    s2.aranges = ar;
    EXPECT_EQ(listing(debug_info(s2)), "x.c\ny.c 700-710\n");
}

TEST(debug_info, damage_ends_that_unit_alone)
{
    std::string ab = abbrev({{0x03, 0x08}, {0x11, 0x01}, {0x12, 0x06}});
    std::string good = unit(4, bytes().str("b.c").le(0x10, 4).le(4, 4).b);
    struct damage {
        const char *what;
        std::string unit;
    } cases[] = {
        {"no such abbreviation", unit(4, "", 9)},
        {"a name past the unit", unit(4, "abc")},
        {"the version", unit(6, bytes().str("a.c").le(0, 8).b)},
        {"an address size of 3", bytes().le(7, 4).le(4, 2).le(0, 4).u8(3).b},
    };
    for (const damage &c : cases) {
        SCOPED_TRACE(c.what);
        std::string info = c.unit + good;
        debug_info d(of(info, ab));
        EXPECT_EQ(listing(d), "b.c 10-14\n");
    }
    // An unknown form, an indirect one that is indirect again: the
    // entry cannot be delimited.
    for (const auto &[form, value] :
         std::vector<std::pair<unsigned, std::string>>{{0x2d, "x"},
                                                       {0x16, "\x16\x0b"
                                                              "x"}}) {
        std::string bad = abbrev({{0x3b, form}, {0x03, 0x08}});
        std::string info = unit(4, value + bytes().str("a.c").b);
        debug_info d(of(info, bad));
        EXPECT_EQ(d.units.size(), 0U);
        EXPECT_EQ(d.damaged, 1U);
    }
    // A string or a range list that points past its section.
    std::string strp = abbrev({{0x03, 0x0e}});
    std::string u1 = unit(4, bytes().le(50, 4).b);
    debug_info d1(of(u1, strp, std::string_view("a.c\0", 4)));
    EXPECT_EQ(d1.damaged, 1U);
    std::string rl = abbrev({{0x03, 0x08}, {0x55, 0x17}});
    std::string info = unit(4, bytes().str("a.c").le(0, 4).b);
    info_sections s = of(info, rl);
    std::string cut = bytes().le(0x10, 4).le(0x20, 4).le(0, 4).b; // no end
    s.ranges = cut;
    debug_info d2(s);
    EXPECT_EQ(d2.units.size(), 0U);
    EXPECT_EQ(d2.damaged, 1U);
    // A length past the section ends the reading.
    std::string past = good + bytes().le(100, 4).le(4, 2).b;
    debug_info d3(of(past, ab));
    EXPECT_EQ(listing(d3), "b.c 10-14\n");
    EXPECT_EQ(d3.damaged, 1U);
}

TEST(debug_info, a_unit_covers_only_what_no_other_claims)
{
    std::string ab = abbrev({{0x03, 0x08}, {0x11, 0x01}, {0x12, 0x06}});
    std::string info = unit(4, bytes().str("a.c").le(0x100, 4).le(0x40, 4).b) +
                       unit(4, bytes().str("b.c").le(0x140, 4).le(0x10, 4).b) +
                       unit(4, bytes().str("c.c").le(0x0, 4).le(0x8, 4).b) +
                       unit(4, bytes().str("d.c").le(0x0, 4).le(0x4, 4).b);
    debug_info d(of(info, ab));
    auto name = [&d](std::uint64_t from, std::uint64_t to) {
        const compile_unit *u = d.covering(from, to);
        return u == nullptr ? std::string("-") : std::string(u->name);
    };
    EXPECT_EQ(name(0x100, 0x140), "a.c");
    EXPECT_EQ(name(0x13c, 0x140), "a.c");
    EXPECT_EQ(name(0x140, 0x150), "b.c");
    EXPECT_EQ(name(0x13c, 0x144), "-"); // across two units
    EXPECT_EQ(name(0x148, 0x158), "-"); // past the unit's end
    EXPECT_EQ(name(0x0, 0x4), "-");     // claimed twice
    EXPECT_EQ(name(0x4, 0x8), "c.c");
    EXPECT_EQ(name(0x100, 0x100), "-");
}

namespace {

struct real_build {
    std::string text;
    elf_file e;
    elf_units u;
};

void load(const std::string &name, real_build &b)
{
    b.text = file_text(std::string(MURVELIN_DATA_DEFAULT) + "/" + name);
    std::string why;
    ASSERT_TRUE(read_elf(source_of(b.text), b.e, why)) << why;
    ASSERT_TRUE(read_units(source_of(b.text), b.e, b.u, why)) << why;
    ASSERT_TRUE(b.u.present);
}

info_sections sections_of(const elf_units &u)
{
    info_sections s = of(u.info, u.abbrev, u.str, u.line_str);
    s.ranges = u.ranges;
    s.rnglists = u.rnglists;
    s.aranges = u.aranges;
    return s;
}

} // namespace

// As pyelftools reads them (its range lists, low and high pc; ranges
// merged where they touch).
TEST(debug_info, real_builds_units_as_pyelftools_reads_them)
{
    struct want {
        const char *file, *units;
    } builds[] = {
        {"elf/lines/fw_v1.elf", R"(
src/main.c 8000008-8000034
src/parse.c 8000034-8000084
)"},
        {"elf/lines/fw_v2_dwarf4.elf", R"(
src/main.c 8000008-8000034
src/parse.c 8000034-80000e8
)"},
        {"elf/lines/fw_v2_dwarf2.elf", R"(
src/main.c 8000008-8000034
src/parse.c 8000034-80000e8
)"},
        {"elf/lines/avr.elf", R"(

src/main.c 10c-14e
src/parse.c 90-10c
)"},
        {"elf/lines/host.elf", R"(
src/main.c 401000-401030
src/parse.c 401030-401086
)"},
        {"shares/fw.elf", R"(
startup.c 0-4 8000040-80000a0
app/main.c 0-c 80000a0-8000118
drivers/uart.c 8000118-8000144
third_party/ring/ring.c 8000144-800015a
third_party/ring/ring_count.c 800015a-8000162
../../../../../../../../../newlib/libc/machine/arm/memcpy-armv7m.S 8000164-8000298
../../../../../../../../newlib/libc/string/memset.c 8000298-800033a
../../../../../../../../newlib/libc/stdio/snprintf.c 800033c-8000444
../../../../../../../../../newlib/libc/machine/arm/strlen-armv7.S 8000480-800055c
../../../../../../../../newlib/libc/reent/impure.c
../../../../../../../../newlib/libc/stdio/nano-vfprintf.c 800055c-8000944
../../../../../../../../newlib/libc/stdio/nano-vfprintf_i.c 8000944-8000d14
../../../../../../../../../newlib/libc/machine/arm/memchr.S 8000d20-8000dbe
../../../../../../../../newlib/libc/string/memmove.c 8000dc0-8000ebe
../../../../../../../../newlib/libc/stdlib/nano-mallocr.c 8000ec0-8000f7c
../../../../../../../../newlib/libc/stdlib/nano-mallocr.c 8000f7c-8001030
../../../../../../../../newlib/libc/stdlib/nano-mallocr.c 8001030-800107e
../../../../../../../../newlib/libc/reent/sbrkr.c 8001080-80010a4
../../../../../../../../newlib/libc/stdlib/mlock.c 80010a4-80010aa
../../../../../../../../newlib/libc/stdlib/nano-mallocr.c 80010ac-80010be
../../../../../../../../newlib/libc/reent/reent.c 0-114
)"},
    };
    for (const want &w : builds) {
        SCOPED_TRACE(w.file);
        real_build b;
        load(w.file, b);
        EXPECT_EQ("\n" + listing(b.u.units), w.units);
        EXPECT_EQ(b.u.units.damaged, 0U);
    }
    real_build fw;
    load("shares/fw.elf", fw);
    const compile_unit *ring = fw.u.units.covering(0x8000144, 0x800015a);
    ASSERT_NE(ring, nullptr);
    EXPECT_EQ(ring->name, "third_party/ring/ring.c");
    // What the linker dropped lies at 0 in three units: none of them.
    EXPECT_EQ(fw.u.units.covering(0, 4), nullptr);
}

TEST(debug_info, every_cut_of_a_real_unit_list_reads_safely)
{
    real_build b;
    load("shares/fw.elf", b);
    const debug_info &whole = b.u.units;
    for (std::size_t n = 0; n < b.u.info.size(); n += 3) {
        std::string cut = b.u.info.substr(0, n);
        info_sections s = sections_of(b.u);
        s.info = cut;
        debug_info c(s);
        ASSERT_LE(c.units.size(), whole.units.size());
        // A unit read from a cut is the whole file's, or none.
        for (std::size_t i = 0; i < c.units.size(); ++i) {
            EXPECT_EQ(c.units[i].name, whole.units[i].name) << n;
            EXPECT_EQ(c.units[i].ranges, whole.units[i].ranges) << n;
        }
    }
    for (std::size_t n = 0; n < b.u.rnglists.size(); ++n) {
        std::string cut = b.u.rnglists.substr(0, n);
        info_sections s = sections_of(b.u);
        s.rnglists = cut;
        debug_info c(s);
        std::size_t j = 0;
        for (const compile_unit &u : c.units) {
            while (whole.units[j].offset != u.offset)
                ++j;
            EXPECT_EQ(u.ranges, whole.units[j].ranges) << n;
        }
    }
}

namespace {

// Each declaration: "from-to file", a line each.
std::string declared(const std::vector<declared_at> &all)
{
    std::string out;
    for (const declared_at &d : all) {
        char r[48];
        std::snprintf(r, sizeof r, "%" PRIx64 "-%" PRIx64 " ", d.from, d.to);
        out += r + d.file + "\n";
    }
    return out;
}

} // namespace

TEST(debug_info, declarations_follow_origins_to_their_definitions)
{
    // A line table of version 2 naming a.c and b.h, no program.
    bytes head;
    head.u8(1).u8(1).u8(0xfb).u8(14).u8(1); // min, stmt, base, range, opcodes
    head.u8(0);                             // no directories
    head.str("a.c").uleb(0).uleb(0).uleb(0);
    head.str("b.h").uleb(0).uleb(0).uleb(0).u8(0);
    bytes table;
    table.le(2, 2).le(head.b.size(), 4).raw(head.b);
    std::string line = bytes().le(table.b.size(), 4).raw(table.b).b;

    // 1 the unit (children), 2 a function with its file, 3 one by its
    // origin, 4 a declaration, 5 a function by its specification, 6 a
    // variable with its file and address.
    bytes ab;
    ab.uleb(1).uleb(0x11).u8(1).uleb(0x03).uleb(0x08).uleb(0x10).uleb(0x06);
    ab.uleb(0).uleb(0);
    ab.uleb(2).uleb(0x2e).u8(0).uleb(0x3a).uleb(0x0b).uleb(0x11).uleb(0x01);
    ab.uleb(0x12).uleb(0x06).uleb(0).uleb(0);
    ab.uleb(3).uleb(0x2e).u8(0).uleb(0x31).uleb(0x13).uleb(0x11).uleb(0x01);
    ab.uleb(0x12).uleb(0x06).uleb(0).uleb(0);
    ab.uleb(4).uleb(0x2e).u8(0).uleb(0x3a).uleb(0x0b).uleb(0x3c).uleb(0x19);
    ab.uleb(0).uleb(0);
    ab.uleb(5).uleb(0x2e).u8(0).uleb(0x47).uleb(0x13).uleb(0x11).uleb(0x01);
    ab.uleb(0x12).uleb(0x06).uleb(0).uleb(0);
    ab.uleb(6).uleb(0x34).u8(0).uleb(0x3a).uleb(0x0b).uleb(0x02).uleb(0x18);
    ab.uleb(0).uleb(0).u8(0);

    // Entries after the unit's own, at offsets from the unit's start (its
    // header and code take 12 bytes).
    bytes body;
    body.str("all.c").le(0, 4);
    auto at = [&body] { return 12 + body.b.size(); };
    std::size_t decl = at();
    body.uleb(4).u8(2); // a declaration in b.h
    std::size_t def = at();
    body.uleb(2).u8(1).le(0x100, 4).le(0x10, 4);         // in a.c
    body.uleb(3).le(def, 4).le(0x200, 4).le(0x8, 4);     // its origin: a.c
    body.uleb(3).le(decl, 4).le(0x300, 4).le(0x8, 4);    // a declaration
    body.uleb(5).le(decl, 4).le(0x400, 4).le(0x8, 4);    // specified: b.h
    body.uleb(3).le(def + 1, 4).le(0x500, 4).le(0x8, 4); // mid-entry
    std::size_t self = at();
    body.uleb(3).le(self, 4).le(0x600, 4).le(0x8, 4);      // its own origin
    body.uleb(2).u8(9).le(0x700, 4).le(0x8, 4);            // no file 9
    body.uleb(6).u8(1).uleb(5).u8(0x03).le(0x20000000, 4); // a variable
    body.uleb(6).u8(1).uleb(3).u8(0x50).u8(0x9f).u8(0);    // no address
    body.u8(0);
    std::string info = unit(4, body.b);
    info_sections s = of(info, ab.b);
    EXPECT_EQ(declared(declarations(s, line)), "100-110 a.c\n"
                                               "200-208 a.c\n"
                                               "400-408 b.h\n"
                                               "20000000-20000000 a.c\n");
    // A unit cut anywhere, a line table cut anywhere: what is read is
    // the whole's, never another file.
    std::string whole = declared(declarations(s, line));
    for (std::size_t n = 0; n < info.size(); ++n) {
        std::string cut = info.substr(0, n);
        info_sections c = of(cut, ab.b);
        EXPECT_EQ(declared(declarations(c, line)), "") << n;
    }
    for (std::size_t n = 0; n < line.size(); ++n)
        EXPECT_EQ(declared(declarations(s, line.substr(0, n))), "") << n;
}

// The LTO build: the partition's functions and variables refer to their
// entries in the sources' units; GCC inlined main into Reset_Handler.
TEST(debug_info, an_lto_partitions_declarations_name_their_sources)
{
    real_build b;
    load("shares/fw_lto.elf", b);
    std::string got = declared(declarations(b.u.sections(), b.u.line));
    for (const char *want :
         {"8000040-80000ec ./startup.c\n", "80000ec-80000fc ./startup.c\n",
          "8000000-8000000 ./startup.c\n", "20000068-20000068 ./startup.c\n",
          "20000000-20000000 ./startup.c\n", "20000170-20000170 ./app/main.c\n",
          "20000168-20000168 ./drivers/uart.c\n",
          "2000016c-2000016c ./drivers/uart.c\n"})
        EXPECT_NE(got.find(want), std::string::npos) << want << got;
    EXPECT_EQ(got.find("main.c\n8000040"), std::string::npos);
}
