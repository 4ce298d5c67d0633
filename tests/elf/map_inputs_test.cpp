// The input sections of real GNU ld maps (tests/data/shares, made by
// make_fw.sh: an application, a third-party archive and newlib; and the
// Cortex-M4 maps of tests/data/elf) and of maps written here to show the
// listing's odd lines: wrapped names, the script's own data, fill, names
// with blanks, a map cut short.
#include "elf/map_inputs.h"

#include <gtest/gtest.h>

#include "elf_text.h"

#include <map>
#include <numeric>

namespace murvelin {
namespace {

std::string data(const std::string &name)
{
    return file_text(std::string(MURVELIN_DATA_DEFAULT) + "/" + name);
}

const map_output *output(const std::vector<map_output> &all,
                         const std::string &name)
{
    for (const map_output &o : all)
        if (o.name == name)
            return &o;
    return nullptr;
}

std::uint64_t sum(const map_output &o)
{
    std::uint64_t n = 0;
    for (const map_input &in : o.inputs)
        n += in.size;
    return n;
}

TEST(map_inputs, every_byte_of_a_real_link_has_its_input)
{
    std::vector<map_output> all;
    std::string why;
    ASSERT_TRUE(read_map_inputs(data("shares/fw.map"), all, why)) << why;
    // The sizes arm-none-eabi-size -A gives for fw.elf.
    for (auto [name, size] :
         std::map<std::string, std::uint64_t>{{".isr_vector", 8},
                                              {".text", 4308},
                                              {".data", 104},
                                              {".bss", 344}}) {
        const map_output *o = output(all, name);
        ASSERT_NE(o, nullptr) << name;
        EXPECT_EQ(o->size, size) << name;
        EXPECT_EQ(sum(*o), size) << name;
        map_gaps g = gaps_of(*o);
        EXPECT_EQ(g.uncovered, 0u) << name;
        EXPECT_FALSE(g.overlaps) << name;
    }
    const map_output &text = *output(all, ".text");
    std::uint64_t fill = 0, ring = 0;
    for (const map_input &in : text.inputs) {
        if (in.fill)
            fill += in.size;
        else if (in.file.rfind("libring.a(", 0) == 0)
            ring += in.size;
    }
    EXPECT_EQ(fill, 0x2u + 0x3cu + 0xcu + 0x3u + 0x1u + 0x3u);
    EXPECT_EQ(ring, 0x8u + 0xeu + 0x8u);
    // A wrapped name keeps its numbers and its file.
    EXPECT_EQ(text.inputs[0].section, ".text.Reset_Handler");
    EXPECT_EQ(text.inputs[0].address, 0x08000040u);
    EXPECT_EQ(text.inputs[0].size, 0x50u);
    EXPECT_EQ(text.inputs[0].file, "obj/startup.o");
    EXPECT_EQ(output(all, ".bss")->inputs.back().file,
              "/usr/lib/gcc/arm-none-eabi/12.2.1/../../../arm-none-eabi/lib/"
              "thumb/v7e-m/nofp/libg_nano.a(lib_a-reent.o)");
    // Sections not loaded are listed too: whoever asks decides.
    EXPECT_NE(output(all, ".debug_info"), nullptr);
}

TEST(map_inputs, the_odd_lines_of_a_listing)
{
    const std::string map =
        "Memory Configuration\n\n"
        "Linker script and memory map\n\n\n"
        ".text           0x00000000       0x3e\n"
        "                0x00000000        0x4 LONG 0x12345678\n"
        "                0x00000004        0x1 BYTE 0x1\n"
        "                0x00000008                        . = ALIGN (0x8)\n"
        " *fill*         0x00000005        0x3 \n"
        " *(.text*)\n"
        " .text          0x00000008        0xe a.o\n"
        "                0x00000008                f\n"
        " .text.a_very_long_function_name\n"
        "                0x00000016        0x8 my lib/lib b.a(x (1).o)\n"
        " FILL mask 0xff\n"
        " *fill*         0x0000001e        0x6 ff\n"
        " .text.empty    0x00000024        0x0 a.o\n"
        "                0x00000024        0x8 QUAD 0x5\n"
        "LOAD a.o\n"
        "OUTPUT(a.elf elf32-littlearm)\n"
        "                0x0000002c        0x4 LONG 0x0\n"
        "\n"
        ".a_long_output_section_name\n"
        "                0x20000000       0x10 load address 0x00000040\n"
        " .data          0x20000000        0x8 a.o\n"
        "\n"
        "Cross Reference Table\n\n"
        "Symbol File\n"
        ".text          0x0        0x99 never.o\n";
    std::vector<map_output> all;
    std::string why;
    ASSERT_TRUE(read_map_inputs(map, all, why)) << why;
    ASSERT_EQ(all.size(), 2u);
    const map_output &t = all[0];
    ASSERT_EQ(t.inputs.size(), 7u);
    EXPECT_TRUE(t.inputs[0].fill && t.inputs[1].fill && t.inputs[2].fill);
    EXPECT_EQ(t.inputs[3].file, "a.o");
    EXPECT_EQ(t.inputs[4].section, ".text.a_very_long_function_name");
    EXPECT_EQ(t.inputs[4].file, "my lib/lib b.a(x (1).o)");
    EXPECT_TRUE(t.inputs[5].fill && t.inputs[6].fill);
    // The LONG after LOAD is outside any section: counted nowhere. What
    // no input covers is a gap of its own.
    map_gaps g = gaps_of(t);
    EXPECT_EQ(g.uncovered, 0x3eu - 0x2cu);
    ASSERT_EQ(g.ranges.size(), 1u);
    EXPECT_EQ(g.ranges[0],
              std::make_pair(std::uint64_t{0x2c}, std::uint64_t{0x3e}));
    EXPECT_FALSE(g.overlaps);
    EXPECT_EQ(all[1].name, ".a_long_output_section_name");
    EXPECT_EQ(all[1].address, 0x20000000u);
    EXPECT_EQ(gaps_of(all[1]).uncovered, 8u);
}

TEST(map_inputs, damaged_listings_are_read_as_far_as_they_go)
{
    std::vector<map_output> all;
    std::string why;
    EXPECT_FALSE(read_map_inputs("Memory Configuration\n", all, why));
    EXPECT_NE(why.find("Linker script and memory map"), std::string::npos);

    // Inputs over their section's end, or over each other, do not add up.
    const std::string over = "Linker script and memory map\n"
                             ".text 0x10 0x8\n"
                             " .a 0x10 0x6 a.o\n"
                             " .b 0x14 0x8 b.o\n"
                             ".huge 0xfffffffffffffff0 0xffffffffffffffff\n"
                             " .c 0xfffffffffffffff8 0xff c.o\n";
    ASSERT_TRUE(read_map_inputs(over, all, why));
    ASSERT_EQ(all.size(), 2u);
    EXPECT_TRUE(gaps_of(all[0]).overlaps);
    map_gaps huge = gaps_of(all[1]);
    EXPECT_TRUE(huge.overlaps);
    EXPECT_EQ(huge.uncovered, 8u);

    // A real map cut at every line: never more bytes than the whole
    // map's, never a read past the text.
    std::string whole = data("shares/fw.map");
    std::vector<map_output> full;
    ASSERT_TRUE(read_map_inputs(whole, full, why));
    std::uint64_t most = std::accumulate(
        full.begin(), full.end(), std::uint64_t{0},
        [](std::uint64_t n, const map_output &o) { return n + sum(o); });
    for (std::size_t cut = whole.find('\n'); cut != std::string::npos;
         cut = whole.find('\n', cut + 1)) {
        for (std::size_t at : {cut, cut + 5}) {
            std::vector<map_output> part;
            if (!read_map_inputs(whole.substr(0, std::min(at, whole.size())),
                                 part, why))
                continue;
            std::uint64_t n = 0;
            for (const map_output &o : part)
                n += sum(o);
            EXPECT_LE(n, most) << at;
        }
    }
}

// Every input as one line, to tell two reads apart.
std::string shown(const std::vector<map_output> &all)
{
    std::string s;
    for (const map_output &o : all) {
        s += o.name + " " + std::to_string(o.address) + " " +
             std::to_string(o.size) + "\n";
        for (const map_input &in : o.inputs)
            s += " " + in.section + "|" + in.file + "|" +
                 std::to_string(in.address) + "|" + std::to_string(in.size) +
                 (in.fill ? " fill\n" : "\n");
    }
    return s;
}

// The map given in blocks as the mode reads a file: the same inputs as
// the whole text at every cut, CRLF lines the same as LF ones.
TEST(map_inputs, read_in_blocks_as_the_whole_text)
{
    for (const char *name : {"shares/fw.map", "shares/fw_v2.map",
                             "elf/cm4/fw_v1.map", "elf/map/avr2560.map"}) {
        SCOPED_TRACE(name);
        std::string text = data(name);
        std::vector<map_output> whole;
        std::string why;
        ASSERT_TRUE(read_map_inputs(text, whole, why)) << why;
        std::string crlf;
        for (char c : text)
            crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
        for (const std::string *t : {&text, &crlf})
            for (std::size_t block :
                 {std::size_t{1}, std::size_t{7}, std::size_t{4096}}) {
                std::vector<map_output> part;
                map_inputs_reader r(part);
                for (std::size_t at = 0; at < t->size(); at += block)
                    r.take(std::string_view(*t).substr(at, block));
                ASSERT_TRUE(r.finish(why)) << block;
                EXPECT_EQ(shown(part), shown(whole)) << block;
            }
    }
}

// A name longer than a block of the mode's (1 MiB), wrapped as ld wraps
// it, is read whole; a line over 4 MiB is told, not read cut.
TEST(map_inputs, long_lines_over_blocks)
{
    const std::string head = "Linker script and memory map\n\n"
                             ".text 0x100 0x10\n";
    const std::string name = ".text." + std::string(3 << 19, 'n');
    const std::string text =
        head + " " + name + "\n                0x100 0x10 big.o\n";
    std::vector<map_output> all;
    map_inputs_reader r(all);
    for (std::size_t at = 0; at < text.size(); at += 1 << 20)
        r.take(std::string_view(text).substr(at, 1 << 20));
    std::string why;
    ASSERT_TRUE(r.finish(why)) << why;
    ASSERT_EQ(all.size(), 1u);
    ASSERT_EQ(all[0].inputs.size(), 1u);
    EXPECT_EQ(all[0].inputs[0].section, name);
    EXPECT_EQ(all[0].inputs[0].file, "big.o");

    // Over the bound: before the listing it is passed by, in it it fails.
    const std::string over(std::size_t{4} << 20 | 1, 'o');
    EXPECT_TRUE(read_map_inputs(over + "\n" + head, all, why));
    for (const std::string &bad :
         {head + " .o " + over + "\n", head + over, head + " " + over}) {
        all.clear();
        why.clear();
        EXPECT_FALSE(read_map_inputs(bad, all, why));
        EXPECT_EQ(why, "eine Zeile ist laenger als 4 MiB (eine Map-Datei von "
                       "ld?)");
    }
}

} // namespace
} // namespace murvelin
