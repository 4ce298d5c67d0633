// The sized symbols and two builds matched, on symbol tables in memory and
// on the Cortex-M4 fixtures of tests/data/elf/cm4 (made by make_cm4.sh)
// and tests/data/elf/cm4_double (libgcc's overlapping double helpers,
// made by make_fw.sh): every cut of a real file is an answer or an error
// that says why.
#include "crafted_elf.h"
#include "elf/elf_file.h"
#include "elf/symbols.h"
#include "elf_text.h"
#include "words/words.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>

using namespace murvelin;

namespace {

// The run's language for one test, German again after it.
struct speaking {
    explicit speaking(language l) { speak(l); }
    ~speaking() { speak(language::de); }
};

std::string cm4(const char *name)
{
    return file_text(std::string(MURVELIN_DATA_DEFAULT) + "/elf/cm4/" + name);
}

std::string cm4_double(const char *name)
{
    return file_text(std::string(MURVELIN_DATA_DEFAULT) + "/elf/cm4_double/" +
                     name);
}

// The file's symbols listed; false with why where it cannot be read.
bool list_of(const std::string &t, symbol_list &l, std::string &why)
{
    elf_source src = source_of(t);
    elf_file e;
    std::vector<elf_symbol> table;
    bool found = false;
    if (!read_elf(src, e, why) || !read_symbols(src, e, table, found, why))
        return false;
    if (!found)
        why = "none";
    l = list_symbols(e, table);
    return found;
}

// A file of three allocated sections for symbols in memory.
elf_file three_sections()
{
    elf_file e;
    e.machine = 40; // ARM: the Thumb bit is cleared
    e.sections.resize(4);
    e.sections[1] = {".text", 1, shf_alloc, 0x1000, 0, 0x100, 0, 0};
    e.sections[2] = {".bss", sht_nobits, shf_alloc | shf_write, 0x2000, 0, 0x40,
                     0,      0};
    e.sections[3] = {".comment", 1, 0, 0, 0, 0x20, 0, 0};
    return e;
}

elf_symbol sym(const char *name, std::uint64_t value, std::uint64_t size,
               unsigned char type, unsigned char bind, std::uint32_t section)
{
    elf_symbol s;
    s.name = name;
    s.value = value;
    s.size = size;
    s.type = type;
    s.bind = bind;
    s.section = section;
    return s;
}

elf_symbol file_sym(const char *name)
{
    return sym(name, 0, 0, stt_file, stb_local, 0);
}

TEST(symbols, names_as_a_developer_reads_them)
{
    const struct {
        const char *name, *base;
    } clones[] = {
        {"foo.constprop.0", "foo"},
        {"foo.isra.12", "foo"},
        {"foo.part.0", "foo"},
        {"foo.cold", "foo"},
        {"foo.part.0.cold", "foo"},
        {"_Z3fooi.lto_priv.0", "_Z3fooi"},
        {"foo.constprop.0.isra.0", "foo"},
        {"at.0", "at.0"},
        {"foo.part", "foo.part"},
        {"cold", "cold"},
        {".part.1", ".part.1"},
    };
    for (const auto &c : clones)
        EXPECT_EQ(clone_base(c.name), c.base) << c.name;
    EXPECT_EQ(demangled("_ZN5motor8drehzahlEi"), "motor::drehzahl(int)");
    EXPECT_EQ(demangled("main"), "main");
    EXPECT_EQ(demangled("_Znot_a_name"), "_Znot_a_name");
    EXPECT_EQ(demangled("_ZSt4cout@@GLIBCXX_3.4"), "std::cout@@GLIBCXX_3.4");
    EXPECT_EQ(demangled("_ZNSt8ios_base4InitC1Ev@GLIBCXX_3.4"),
              "std::ios_base::Init::Init()@GLIBCXX_3.4");
    EXPECT_EQ(demangled("_Znot_a_name@@V1"), "_Znot_a_name@@V1");
    // A name whose demangled form would pass 4 KiB stays mangled: 300
    // parameters of one long type, each a back reference of 3 bytes.
    std::string wide = "_Z1fN10motorblock10controllerE";
    for (int i = 0; i < 300; ++i)
        wide += "S0_";
    EXPECT_EQ(demangled(wide), wide);
    EXPECT_EQ(demangled("_Z1fN10motorblock10controllerES0_"),
              "f(motorblock::controller, motorblock::controller)");
}

TEST(symbols, one_build_adds_up_to_its_sections)
{
    elf_file e = three_sections();
    std::vector<elf_symbol> table = {
        file_sym("a.c"),
        sym("helper", 0x1011, 0x10, stt_func, stb_local, 1),
        file_sym("b.c"),
        sym("helper", 0x1021, 0x20, stt_func, stb_local, 1),
        // Two locals of one file nothing tells apart: added up.
        sym("state", 0x2000, 4, stt_object, stb_local, 2),
        sym("state", 0x2004, 4, stt_object, stb_local, 2),
        // Aliases: the global name is shown, the bytes counted once.
        sym("_reset_alias", 0x1041, 0x30, stt_func, stb_weak, 1),
        sym("Reset_Handler", 0x1041, 0x30, stt_func, stb_global, 1),
        sym("buffer", 0x2010, 0x20, stt_object, stb_global, 2),
        // Neither function nor object, of no size, in no allocated
        // section, in none: left out.
        sym("label", 0x1080, 0, stt_func, stb_global, 1),
        sym("$t", 0x1000, 4, 0, stb_local, 1),
        sym("note", 0, 8, stt_object, stb_global, 3),
        sym("abs", 0, 8, stt_object, stb_global, 0xFFF1),
    };
    symbol_list l = list_symbols(e, table);
    ASSERT_EQ(l.symbols.size(), 5u);
    EXPECT_EQ(l.symbols[0].shown, "Reset_Handler");
    EXPECT_EQ(l.symbols[0].address, 0x1040u); // without the Thumb bit
    EXPECT_EQ(l.symbols[1].shown, "buffer");
    EXPECT_TRUE(l.symbols[1].ram);
    EXPECT_EQ(l.symbols[2].file, "b.c");
    EXPECT_EQ(l.symbols[3].file, "a.c");
    EXPECT_EQ(l.symbols[4].shown, "state");
    EXPECT_EQ(l.symbols[4].size, 8u);
    EXPECT_EQ(l.symbols[4].file, "b.c"); // the file symbol before it
    std::map<std::string, std::uint64_t> sums;
    for (const sized_symbol &s : l.symbols)
        sums[s.section] += s.size;
    for (const section_rest &r : l.unattributed)
        sums[r.section] += r.bytes;
    EXPECT_EQ(sums[".text"], 0x100u);
    EXPECT_EQ(sums[".bss"], 0x40u);
    EXPECT_EQ(sums.count(".comment"), 0u);
}

// Largest first; of one size by the name as shown (past a long common
// start too), then by the name in the table: one order, whatever order
// the table holds them in.
TEST(symbols, one_order_whatever_the_table)
{
    elf_file e = three_sections();
    std::vector<elf_symbol> table = {
        sym("zeta", 0x1001, 8, stt_func, stb_global, 1),
        sym("a_long_common_start_of_names_b", 0x1011, 8, stt_func, stb_global,
            1),
        sym("f()", 0x1021, 8, stt_func, stb_global, 1),
        sym("_Z1fv", 0x1031, 8, stt_func, stb_global, 1),
        sym("a_long_common_start_of_names_a", 0x1041, 8, stt_func, stb_global,
            1),
        sym("big", 0x1051, 16, stt_func, stb_global, 1),
    };
    const std::vector<std::string> want = {"big",
                                           "a_long_common_start_of_names_a",
                                           "a_long_common_start_of_names_b",
                                           "_Z1fv",
                                           "f()",
                                           "zeta"};
    for (int round = 0; round < 2; ++round) {
        symbol_list l = list_symbols(e, table);
        std::vector<std::string> names;
        for (const sized_symbol &y : l.symbols)
            names.push_back(y.name);
        EXPECT_EQ(names, want) << round;
        EXPECT_EQ(l.symbols[3].shown, "f()");
        std::reverse(table.begin(), table.end());
    }
}

// The largest rows alone, made as the whole list's first ones: rows of
// the cut's size told apart by their shown names (a C++ name demangled
// orders otherwise than mangled), a name's rows added up before the cut
// (two of 4 make a row of 8), aliases and overlaps as in the whole list.
TEST(symbols, the_largest_rows_alone_as_the_whole_list_begins)
{
    elf_file e = three_sections();
    const std::vector<elf_symbol> table = {
        sym("zeta", 0x1001, 8, stt_func, stb_global, 1),
        sym("_Z1av", 0x1011, 8, stt_func, stb_global, 1),
        sym("b", 0x1021, 8, stt_func, stb_global, 1),
        sym("_Z1fv", 0x1031, 8, stt_func, stb_global, 1),
        sym("big", 0x1041, 16, stt_func, stb_global, 1),
        sym("inner", 0x1045, 4, stt_func, stb_global, 1),
        sym("big_alias", 0x1041, 16, stt_func, stb_weak, 1),
        file_sym("x.c"),
        sym("state", 0x2000, 4, stt_object, stb_local, 2),
        sym("state", 0x2004, 4, stt_object, stb_local, 2),
        sym("small", 0x2008, 2, stt_object, stb_global, 2),
        sym("tiny", 0x200a, 1, stt_object, stb_global, 2),
    };
    symbol_list whole = list_symbols(e, table);
    ASSERT_EQ(whole.symbols.size(), 9u);
    EXPECT_EQ(whole.left_out, 0u);
    auto row = [](const sized_symbol &s) {
        return s.name + "|" + s.shown + "|" + s.file + "|" + s.section + "|" +
               std::to_string(s.address) + "|" + std::to_string(s.size) + "|" +
               std::to_string(s.shared) + "|" + std::to_string(s.ram) +
               std::to_string(s.loaded);
    };
    for (std::uint64_t top : {1u, 2u, 3u, 4u, 6u, 7u, 8u, 9u, 10u, 100u}) {
        std::vector<elf_symbol> copy = table;
        symbol_list l = list_symbols(e, std::move(copy), top);
        std::size_t n = std::min<std::size_t>(top, whole.symbols.size());
        ASSERT_EQ(l.symbols.size(), n) << top;
        EXPECT_EQ(l.left_out, whole.symbols.size() - n) << top;
        for (std::size_t i = 0; i < n; ++i)
            EXPECT_EQ(row(l.symbols[i]), row(whole.symbols[i]))
                << top << " " << i;
        EXPECT_EQ(l.unattributed.size(), whole.unattributed.size());
    }
    // The order the cut keeps: of size 8, a(), b, f(), state, zeta.
    std::vector<std::string> shown;
    for (const sized_symbol &s : whole.symbols)
        shown.push_back(s.shown);
    EXPECT_EQ(shown,
              (std::vector<std::string>{"big", "a()", "b", "f()", "state",
                                        "zeta", "inner", "small", "tiny"}));
}

TEST(symbols, two_builds_matched_by_name)
{
    elf_file e = three_sections();
    symbol_list before = list_symbols(
        e,
        {file_sym("a.c"), sym("helper", 0x1001, 0x10, stt_func, stb_local, 1),
         file_sym("b.c"), sym("helper", 0x1011, 0x20, stt_func, stb_local, 1),
         file_sym("old_name.c"),
         sym("counter", 0x2000, 4, stt_object, stb_local, 2),
         sym("scale.constprop.0", 0x1041, 0x18, stt_func, stb_local, 1),
         sym("gone", 0x2010, 0x10, stt_object, stb_global, 2)});
    symbol_list after = list_symbols(
        e,
        {file_sym("a.c"), sym("helper", 0x1001, 0x1C, stt_func, stb_local, 1),
         file_sym("b.c"), sym("helper", 0x1021, 0x20, stt_func, stb_local, 1),
         // A renamed file: its one local is the same symbol.
         file_sym("new_name.c"),
         sym("counter", 0x2000, 4, stt_object, stb_local, 2),
         // The clone and its cold part are one function.
         sym("scale", 0x1041, 0x10, stt_func, stb_local, 1),
         sym("scale.cold", 0x1061, 0x4, stt_func, stb_local, 1),
         sym("fresh", 0x2010, 0x8, stt_object, stb_global, 2)});
    symbol_diff d = diff_symbols(before, after);
    ASSERT_EQ(d.changes.size(), 4u);
    EXPECT_EQ(d.changes[0].name, "gone");
    EXPECT_FALSE(d.changes[0].is);
    EXPECT_EQ(d.changes[1].name, "helper (a.c)");
    EXPECT_EQ(d.changes[2].name, "fresh");
    EXPECT_FALSE(d.changes[2].was);
    EXPECT_EQ(d.changes[3].name, "scale");
    EXPECT_EQ(d.changes[3].before, 0x18u);
    EXPECT_EQ(d.changes[3].after, 0x14u);
    EXPECT_EQ(diff_summary(d), "Symbole: 1 hinzu, 1 entfernt, 1 gewachsen, 1 "
                               "geschrumpft; +20 / -20 Bytes, zusammen 0");
    EXPECT_EQ(d.net_ram, -8);
    EXPECT_EQ(d.net_flash, 8);
}

// Every field of a comparison, in its order.
std::string diff_text(const symbol_diff &d)
{
    std::string s = diff_summary(d) + " " + std::to_string(d.net_flash) + " " +
                    std::to_string(d.net_ram) + "\n";
    for (const symbol_change &c : d.changes)
        s += c.name + "|" + c.section + "|" +
             std::to_string(c.kind == symbol_kind::function) +
             std::to_string(c.ram) + std::to_string(c.loaded) + "|" +
             std::to_string(c.before) + "|" + std::to_string(c.after) + "|" +
             std::to_string(c.was) + std::to_string(c.is) + "|" +
             std::to_string(c.counted) + "\n";
    return s;
}

// Rows held by their places compare as the lists do: which of a name's
// rows of one size is its largest (its section the change's) goes by the
// shown names' order, where a demangled name orders otherwise than its
// mangled form; files joined, clones, aliases and overlaps alike.
TEST(symbols, rows_by_places_compare_as_the_lists)
{
    elf_file e = three_sections();
    e.sections.push_back(
        {".data", 1, shf_alloc | shf_write, 0x3000, 0, 0x40, 0, 0});
    const std::vector<elf_symbol> old_table = {
        file_sym("a.c"),
        sym("helper", 0x1001, 0x10, stt_func, stb_local, 1),
        file_sym("b.c"),
        sym("helper", 0x1011, 0x20, stt_func, stb_local, 1),
        sym("_Z1bv", 0x1031, 8, stt_func, stb_global, 1),
        sym("_Z1bv.cold", 0x2000, 8, stt_object, stb_global, 2),
        sym("gone", 0x2010, 0x10, stt_object, stb_global, 2),
        sym("gains", 0x3000, 0x10, stt_object, stb_global, 4)};
    const std::vector<elf_symbol> new_table = {
        file_sym("a.c"), sym("helper", 0x1001, 0x1C, stt_func, stb_local, 1),
        file_sym("c.c"), sym("helper", 0x1021, 0x20, stt_func, stb_local, 1),
        // "b() [clone .cold]" orders after "b()": the .text row is the
        // largest, though "_Z1bv.cold" is before "_Z1bv." as it stands.
        sym("_Z1bv.cold", 0x2000, 0xC, stt_object, stb_global, 2),
        sym("_Z1bv", 0x1031, 0xC, stt_func, stb_global, 1),
        sym("big", 0x1041, 0x30, stt_func, stb_global, 1),
        sym("inner", 0x1051, 0x8, stt_func, stb_global, 1),
        sym("gains", 0x3000, 0x18, stt_object, stb_global, 4)};
    symbol_list before = list_symbols(e, old_table);
    symbol_list after = list_symbols(e, new_table);
    symbol_rows old_rows = symbol_rows_of(e, std::vector(old_table));
    symbol_rows new_rows = symbol_rows_of(e, std::vector(new_table));
    ASSERT_EQ(new_rows.rows.size(), after.symbols.size());
    for (std::size_t i = 0; i < after.symbols.size(); ++i) {
        const symbol_rows::row &r = new_rows.rows[i];
        const sized_symbol &s = after.symbols[i];
        EXPECT_EQ(new_rows.names[r.name], s.name) << i;
        EXPECT_EQ(r.file == 0 ? "" : new_rows.names[r.file - 1], s.file);
        EXPECT_EQ(new_rows.sections[r.section], s.section);
        EXPECT_EQ(r.size, s.size);
        EXPECT_EQ(r.shared, s.shared);
        EXPECT_EQ(r.ram, s.ram);
        EXPECT_EQ(r.loaded, s.loaded);
    }
    const std::string want = diff_text(diff_symbols(before, after));
    EXPECT_NE(want.find("b()|.text|"), std::string::npos) << want;
    EXPECT_EQ(diff_text(diff_symbols(before, new_rows)), want);
    EXPECT_EQ(diff_text(diff_symbols(old_rows, new_rows)), want);
}

// The summary in either language, the total signed where it is not zero.
TEST(symbols, the_summary_in_either_language)
{
    const struct {
        unsigned added, removed, grown, shrunk;
        std::uint64_t up, down;
        const char *de, *en;
    } cases[] = {
        {2, 1, 2, 2, 253, 652,
         "Symbole: 2 hinzu, 1 entfernt, 2 gewachsen, 2 geschrumpft; "
         "+253 / -652 Bytes, zusammen -399",
         "Symbols: 2 added, 1 removed, 2 grown, 2 shrunk; "
         "+253 / -652 bytes, net -399"},
        {1, 0, 0, 0, 16, 0,
         "Symbole: 1 hinzu, 0 entfernt, 0 gewachsen, 0 geschrumpft; "
         "+16 / -0 Bytes, zusammen +16",
         "Symbols: 1 added, 0 removed, 0 grown, 0 shrunk; "
         "+16 / -0 bytes, net +16"},
        {0, 0, 1, 1, 8, 8,
         "Symbole: 0 hinzu, 0 entfernt, 1 gewachsen, 1 geschrumpft; "
         "+8 / -8 Bytes, zusammen 0",
         "Symbols: 0 added, 0 removed, 1 grown, 1 shrunk; "
         "+8 / -8 bytes, net 0"},
    };
    for (language l : {language::de, language::en}) {
        speaking in(l);
        for (const auto &c : cases) {
            symbol_diff d;
            d.added = c.added;
            d.removed = c.removed;
            d.grown = c.grown;
            d.shrunk = c.shrunk;
            d.up = c.up;
            d.down = c.down;
            EXPECT_EQ(diff_summary(d), l == language::de ? c.de : c.en);
        }
    }
}

// Rows that overlap each keep their size, and what adds them up counts a
// range once: the rows' counted bytes and the rest are the section, a
// diff's totals the bytes that changed.
TEST(symbols, overlapping_rows_counted_once)
{
    elf_file e = three_sections();
    const std::vector<elf_symbol> outer = {
        sym("outer", 0x1001, 0x40, stt_func, stb_global, 1),
        // Within outer (as __adddf3 is within __aeabi_dsub), partly within
        // it, and apart.
        sym("inner", 0x1005, 0x3C, stt_func, stb_global, 1),
        sym("partly", 0x1031, 0x20, stt_func, stb_global, 1),
        sym("apart", 0x1081, 0x10, stt_func, stb_global, 1),
    };
    symbol_list l = list_symbols(e, outer);
    std::map<std::string, std::uint64_t> shared;
    std::uint64_t counted = 0;
    for (const sized_symbol &y : l.symbols) {
        shared[y.name] = y.shared;
        counted += y.size - y.shared;
    }
    EXPECT_EQ(
        shared,
        (std::map<std::string, std::uint64_t>{
            {"outer", 0}, {"inner", 0x3C}, {"partly", 0x10}, {"apart", 0}}));
    ASSERT_EQ(l.unattributed.size(), 2u);
    EXPECT_EQ(l.unattributed[0].section, ".text");
    EXPECT_EQ(counted + l.unattributed[0].bytes, 0x100u);
    symbol_diff d = diff_symbols(symbol_list{}, l);
    EXPECT_EQ(d.changes.size(), 4u); // every row shown, as nm shows it
    EXPECT_EQ(d.up, 0x60u);
    EXPECT_EQ(d.net_flash, 0x60);
    // A row of one size that another came to cover: its bytes leave the
    // totals, though its row shows no change.
    symbol_list alone = list_symbols(e, {outer[1]});
    d = diff_symbols(alone, l);
    ASSERT_EQ(d.changes.size(), 3u);
    EXPECT_EQ(d.changes[0].name, "outer");
    EXPECT_EQ(d.changes[0].counted, 0x40);
    EXPECT_EQ(diff_summary(d), "Symbole: 3 hinzu, 0 entfernt, 0 gewachsen, 0 "
                               "geschrumpft; +96 / -60 Bytes, zusammen +36");
    EXPECT_EQ(d.net_flash, 0x60 - 0x3C);
    // A list that does not tell overlaps (an older listing): each row
    // counts whole on both sides, as that list was counted.
    symbol_list untold = alone;
    untold.layout_known = false;
    d = diff_symbols(untold, l);
    EXPECT_EQ(d.net_flash, 0x40 + 0x20 + 0x10);
}

// A real build with libgcc's double helpers (arm-none-eabi-nm -S -n
// fw_v2.elf):
//   080000d0 0000027a T __aeabi_dsub      080000d0 0000027a T __subdf3
//   080000d4 00000276 T __adddf3          080000d4 00000276 T __aeabi_dadd
//   080003d4 0000006a T __aeabi_ul2d      080003d4 0000006a T __floatundidf
//   080003e4 0000005a T __aeabi_l2d       080003e4 0000005a T __floatdidf
// __adddf3 (630 bytes) lies within __aeabi_dsub (634), __floatdidf (90)
// within __aeabi_ul2d (106). size -A: .text 164 and .data 40 in fw_v1,
// .text 1144 and .data 80 in fw_v2, .isr_vector 8 in both; flash grows by
// 1020 bytes, RAM by 40.
TEST(symbols, a_real_build_with_overlapping_helpers)
{
    symbol_list v1, v2;
    std::string why;
    ASSERT_TRUE(list_of(cm4_double("fw_v1.elf"), v1, why)) << why;
    ASSERT_TRUE(list_of(cm4_double("fw_v2.elf"), v2, why)) << why;
    std::map<std::string, std::uint64_t> shared, counted, rest;
    for (const sized_symbol &y : v2.symbols) {
        if (y.shared != 0)
            shared[y.shown] = y.shared;
        counted[y.section] += y.size - y.shared;
        EXPECT_EQ(y.loaded, y.section == ".data") << y.shown;
    }
    EXPECT_EQ(shared, (std::map<std::string, std::uint64_t>{
                          {"__adddf3", 630}, {"__floatdidf", 90}}));
    for (const section_rest &r : v2.unattributed)
        rest[r.section] = r.bytes;
    EXPECT_EQ(counted[".text"] + rest[".text"], 1144u);
    EXPECT_EQ(counted[".data"] + rest[".data"], 80u);
    symbol_diff d = diff_symbols(v1, v2);
    EXPECT_EQ(diff_summary(d), "Symbole: 8 hinzu, 0 entfernt, 4 gewachsen, 0 "
                               "geschrumpft; +1002 / -0 Bytes, zusammen +1002");
    // The flash rows' 962 bytes and .data's 40, with the 18 bytes of .text
    // no symbol covers: the 1020 of size -A.
    EXPECT_EQ(d.net_flash, 1002);
    EXPECT_EQ(d.net_ram, 40);
    EXPECT_EQ(rest[".text"], 18u);
}

// A table of many entries, nearly all of which no list takes (unsized,
// without section, of no allocated one): only what is kept is read, and
// each local after the file it follows.
TEST(symbols, a_huge_table_costs_what_it_keeps)
{
    const std::string names = std::string("\0a.c\0b.c\0reset\0table\0", 21);
    std::string rows(16, '\0'); // the null symbol
    rows += symbol32(1, 0, 0, stt_file, stb_local, 0xFFF1);
    for (int i = 0; i < 20000; ++i)
        rows += symbol32(0, static_cast<std::uint32_t>(i), i % 3 == 0 ? 4 : 0,
                         stt_object, stb_local, i % 2 == 0 ? 0 : 2);
    rows += symbol32(5, 0, 0, stt_file, stb_local, 0xFFF1);
    rows += symbol32(9, 0x1001, 0x20, stt_func, stb_local, 1);
    rows += symbol32(0, 0, 0, stt_file, stb_local, 0xFFF1);
    rows += symbol32(15, 0x1040, 0x10, stt_object, stb_global, 1);
    crafted_section text{1, shf_alloc | 4, 0x1000, std::string(0x80, 'x')};
    crafted_section note{1, 0, 0, std::string(8, 'n')};
    crafted_section symtab{sht_symtab, 0, 0, rows, 0, 4, 16};
    crafted_section strtab{3, 0, 0, names};
    const std::string t = crafted_elf(false, {text, note, symtab, strtab},
                                      {{0x1000, 0x1000, 0x80, 0x80}});
    elf_source src = source_of(t);
    elf_file e;
    std::string why;
    ASSERT_TRUE(read_elf(src, e, why)) << why;
    std::vector<elf_symbol> table;
    bool found = false;
    ASSERT_TRUE(read_symbols(src, e, table, found, why)) << why;
    ASSERT_TRUE(found);
    std::string kept;
    for (const elf_symbol &y : table)
        kept += y.name + " ";
    EXPECT_EQ(kept, "b.c reset  table ");
    symbol_list l = list_symbols(e, table);
    ASSERT_EQ(l.symbols.size(), 2u);
    EXPECT_EQ(l.symbols[0].name + " " + l.symbols[0].file, "reset b.c");
    EXPECT_EQ(l.symbols[1].name + " " + l.symbols[1].file, "table ");
}

TEST(symbols, a_real_build_and_every_cut_of_it)
{
    const std::string v1 = cm4("fw_v1.elf");
    ASSERT_FALSE(v1.empty());
    symbol_list little, big, now;
    std::string why;
    ASSERT_TRUE(list_of(v1, little, why)) << why;
    ASSERT_TRUE(list_of(cm4("fw_v1_be.elf"), big, why)) << why;
    ASSERT_EQ(little.symbols.size(), big.symbols.size());
    for (std::size_t i = 0; i < little.symbols.size(); ++i) {
        EXPECT_EQ(little.symbols[i].name, big.symbols[i].name);
        EXPECT_EQ(little.symbols[i].size, big.symbols[i].size);
    }
    for (std::size_t n = 0; n < v1.size(); ++n) {
        symbol_list l;
        std::string w;
        bool listed = list_of(v1.substr(0, n), l, w);
        EXPECT_TRUE(listed || !w.empty()) << n;
    }
    // A name past its string table: of the first sized function, an
    // error; of the entry after the null one (a section's symbol, which
    // no list takes), none, since that name is never read.
    elf_source src = source_of(v1);
    elf_file e;
    ASSERT_TRUE(read_elf(src, e, why));
    for (const elf_section &s : e.sections)
        if (s.type == sht_symtab) {
            auto at = [&](std::size_t i) { return s.offset + 16 * i; };
            std::size_t sized = 1;
            while ((v1[at(sized) + 12] & 0xF) != stt_func ||
                   v1.compare(at(sized) + 8, 4, std::string(4, '\0')) == 0)
                ++sized;
            std::string bad = v1;
            std::memset(&bad[s.offset + 16 * sized], 0x7F, 4);
            EXPECT_FALSE(list_of(bad, now, why));
            EXPECT_EQ(why, "Name des Symbols " + std::to_string(sized) +
                               " ausserhalb seiner Namenstabelle");
            bad = v1;
            std::memset(&bad[s.offset + 16], 0x7F, 4);
            EXPECT_TRUE(list_of(bad, now, why)) << why;
            EXPECT_EQ(now.symbols.size(), little.symbols.size());
        }
}

} // namespace
