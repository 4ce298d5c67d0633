// The linker's map read: its regions, its output sections as ld lists them
// (on the real maps of tests/data/elf, each against its own ELF file and
// against the others'), and what a hand-written or damaged map holds.
#include "elf/elf_file.h"
#include "elf/elf_memory.h"
#include "elf/linker_map.h"
#include "elf_text.h"
#include "words/words.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

using namespace murvelin;

namespace {

std::string data(const std::string &name)
{
    return file_text(std::string(MURVELIN_DATA_DEFAULT) + "/elf/" + name);
}

std::vector<map_section> sections_of(const std::string &text,
                                     std::string *format = nullptr)
{
    std::vector<map_section> out;
    std::string f;
    EXPECT_TRUE(read_map_sections(text, out, f));
    if (format != nullptr)
        *format = f;
    return out;
}

const map_section *named(const std::vector<map_section> &all,
                         const std::string &name)
{
    for (const map_section &s : all)
        if (s.name == name)
            return &s;
    return nullptr;
}

// The run's language for one test, German again after it.
struct speaking {
    explicit speaking(language l) { speak(l); }
    ~speaking() { speak(language::de); }
};

const std::string regions_head = "Memory Configuration\n\n"
                                 "Name Origin Length Attributes\n";

TEST(linker_map, output_sections_as_ld_lists_them)
{
    std::string format;
    std::vector<map_section> s = sections_of(data("cm4/fw_v1.map"), &format);
    EXPECT_EQ(format, "elf32-littlearm");
    struct {
        const char *name;
        std::uint64_t address, size, load;
    } want[] = {
        {".isr_vector", 0x08000000, 0x8, 0x08000000},
        {".data", 0x20000000, 0x100, 0x080001d8},
        {".ccm", 0x10000000, 0x200, 0x0800030c},
        // Its name fills the column: the numbers wrap onto the next line.
        {"._user_heap_stack", 0x20000534, 0xc04, 0x20000534},
        {".ARM.attributes", 0, 0x2e, 0},
    };
    for (const auto &w : want) {
        SCOPED_TRACE(w.name);
        const map_section *m = named(s, w.name);
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->address, w.address);
        EXPECT_EQ(m->size, w.size);
        EXPECT_EQ(m->load, w.load);
    }
    // Input sections (indented, ".text.compute") are none; an output
    // section without an address (/DISCARD/, an empty .fuse) neither.
    EXPECT_EQ(named(s, ".text.compute"), nullptr);
    EXPECT_EQ(named(s, "/DISCARD/"), nullptr);
    s = sections_of(data("avr_memory.map"), &format);
    EXPECT_EQ(format, "elf32-avr");
    EXPECT_EQ(named(s, ".fuse"), nullptr);
    ASSERT_NE(named(s, ".data"), nullptr);
    EXPECT_EQ(named(s, ".data")->load, 0x12au);
    ASSERT_NE(named(s, ".note.gnu.avr.deviceinfo"), nullptr);
    EXPECT_EQ(named(s, ".note.gnu.avr.deviceinfo")->size, 0x40u);
}

// Each real map agrees with its own ELF file and with no other: another
// version (other sizes), another part (.data elsewhere), the other byte
// order (the same layout) and another machine.
TEST(linker_map, each_map_agrees_with_its_own_build_alone)
{
    const char *builds[] = {"avr_memory", "map/avr2560",  "cm4/fw_v1",
                            "cm4/fw_v2",  "cm4/fw_v1_be", "map/stray"};
    for (const char *map : builds) {
        std::string format;
        std::vector<map_section> s =
            sections_of(data(std::string(map) + ".map"), &format);
        for (const char *elf : builds) {
            SCOPED_TRACE(std::string(map) + ".map with " + elf + ".elf");
            std::string bytes = data(std::string(elf) + ".elf");
            elf_file e;
            std::string why;
            ASSERT_TRUE(read_elf(source_of(bytes), e, why)) << why;
            elf_memory m = memory_of(e, default_reserved());
            std::string said = map_contradiction(s, format, e, m);
            if (std::string(map) == elf)
                EXPECT_EQ(said, "");
            else
                EXPECT_NE(said, "");
        }
    }
}

TEST(linker_map, what_the_contradiction_says)
{
    // A stripped ELF file keeps the sections of its link.
    std::string format;
    std::vector<map_section> v1 = sections_of(data("cm4/fw_v1.map"), &format);
    auto said = [&](const std::string &elf, const std::string &map_format) {
        std::string bytes = data(elf);
        elf_file e;
        std::string why;
        EXPECT_TRUE(read_elf(source_of(bytes), e, why)) << why;
        elf_memory m = memory_of(e, default_reserved());
        return map_contradiction(v1, map_format, e, m);
    };
    EXPECT_EQ(said("cm4/fw_v1_stripped.elf", format), "");
    EXPECT_EQ(said("cm4/fw_v2.elf", format),
              ".text bei 0x08000008 mit 504 Bytes, laut Linkerkarte bei "
              "0x08000008 mit 432 Bytes");
    EXPECT_EQ(said("cm4/fw_v1_be.elf", format),
              "die Linkerkarte nennt elf32-littlearm, die ELF-Datei ist "
              "ELF32, big endian");
    EXPECT_EQ(said("cm4/fw_v1.elf", "elf64-littleaarch64"),
              "die Linkerkarte nennt elf64-littleaarch64, die ELF-Datei ist "
              "ELF32, little endian");
    // A format that is no ELF one, or none, says nothing of the file.
    EXPECT_EQ(said("cm4/fw_v1_be.elf", "binary"), "");
    EXPECT_EQ(said("cm4/fw_v1_be.elf", ""), "");
}

// Sections built by hand: a name the map holds twice, a load address that
// only counts where the section has bytes, one the map does not name.
TEST(linker_map, sections_matched_by_name_address_and_load)
{
    elf_file e;
    auto add = [&e](const char *name, std::uint32_t type, std::uint64_t at,
                    std::uint64_t size) {
        elf_section s;
        s.name = name;
        s.type = type;
        s.flags = shf_alloc | shf_write;
        s.address = at;
        s.size = size;
        e.sections.push_back(s);
    };
    add(".data", 1, 0x20000000, 16);
    add(".bss", sht_nobits, 0x20000010, 32);
    add(".crc", 1, 0x08000100, 4); // put in after the link
    // .data and .bss in one segment loaded from flash.
    e.segments = {{pt_load, 0, 0x20000000, 0x08000080, 16, 48},
                  {pt_load, 0, 0x08000100, 0x08000100, 4, 4}};
    elf_memory m = memory_of(e, {});
    std::vector<map_section> map = {
        {".data", 0x30000000, 16, 0x30000000}, // a second .data elsewhere
        {".data", 0x20000000, 16, 0x08000080},
        {".bss", 0x20000010, 32, 0x20000010}, // no load of its own
    };
    EXPECT_EQ(map_contradiction(map, "elf32-littlearm", e, m), "");
    map[1].load = 0x08000090;
    EXPECT_EQ(map_contradiction(map, "", e, m),
              ".data bei 0x20000000 mit 16 Bytes, laut Linkerkarte bei "
              "0x30000000 mit 16 Bytes");
    map.erase(map.begin());
    EXPECT_EQ(map_contradiction(map, "", e, m),
              ".data geladen ab 0x08000080, laut Linkerkarte ab 0x08000090");
    EXPECT_EQ(
        map_contradiction({{".other", 0x20000000, 16, 0x20000000}}, "", e, m),
        "kein Abschnitt der ELF-Datei steht in der Linkerkarte");
}

// Why a map cannot be read, and where it contradicts the ELF file, in
// either language.
TEST(linker_map, why_in_either_language)
{
    elf_file e;
    elf_section data;
    data.name = ".data";
    data.type = 1;
    data.flags = shf_alloc | shf_write;
    data.address = 0x20000000;
    data.size = 16;
    e.sections.push_back(data);
    e.segments = {{pt_load, 0, 0x20000000, 0x08000080, 16, 16}};
    elf_memory m = memory_of(e, {});
    const std::vector<map_section> moved = {
        {".data", 0x20000000, 24, 0x08000080}};
    const std::vector<map_section> loaded = {
        {".data", 0x20000000, 16, 0x08000090}};
    const std::vector<map_section> other = {
        {".other", 0x20000000, 16, 0x20000000}};
    auto regions_why = [](const std::string &text) {
        std::vector<memory_region> r;
        std::string why;
        EXPECT_FALSE(read_memory_map(text, r, why));
        return why;
    };
    for (language l : {language::de, language::en}) {
        speaking in(l);
        const bool de = l == language::de;
        const struct {
            std::string said;
            const char *de, *en;
        } cases[] = {
            {regions_why("Linker script and memory map\n"),
             "keine Tabelle \"Memory Configuration\" (eine Map-Datei von "
             "ld?)",
             "no \"Memory Configuration\" table (is it a map file from "
             "ld?)"},
            {regions_why(regions_head + "SRAM2 0x20004000 0x0 rw\n"),
             "keine Region in der Memory Configuration",
             "no region in the Memory Configuration"},
            {regions_why(regions_head + "RAM 0x20000000 0x-1 rw\n"),
             "Zeile 3 der Memory Configuration: keine Region",
             "line 3 of the Memory Configuration: no region"},
            {map_contradiction(moved, "", e, m),
             ".data bei 0x20000000 mit 16 Bytes, laut Linkerkarte bei "
             "0x20000000 mit 24 Bytes",
             ".data at 0x20000000 with 16 bytes, by the linker map at "
             "0x20000000 with 24 bytes"},
            {map_contradiction(loaded, "", e, m),
             ".data geladen ab 0x08000080, laut Linkerkarte ab 0x08000090",
             ".data loaded from 0x08000080, by the linker map from "
             "0x08000090"},
            {map_contradiction(other, "", e, m),
             "kein Abschnitt der ELF-Datei steht in der Linkerkarte",
             "no section of the ELF file is in the linker map"},
            {map_contradiction(moved, "elf32-bigarm", e, m),
             "die Linkerkarte nennt elf32-bigarm, die ELF-Datei ist ELF32, "
             "little endian",
             "the linker map names elf32-bigarm, the ELF file is ELF32, "
             "little endian"},
        };
        for (const auto &c : cases)
            EXPECT_EQ(c.said, de ? c.de : c.en);
    }
}

// What no ld writes, or writes rarely, read without harm: numbers that are
// none, wrapped names that end early, line ends of Windows, a cross
// reference after the listing, an output's name with a blank.
TEST(linker_map, listings_that_are_odd_or_damaged)
{
    const std::string head = "Linker script and memory map\r\n\r\n";
    struct {
        const char *what;
        std::string text;
        std::string want; // name:address:size:load, space-separated
        std::string format;
    } cases[] = {
        {"line ends of Windows",
         head + ".text 0x10 0x20\r\n.data 0x100 0x8 load address 0x30\r\n"
                "OUTPUT(my fw.elf elf32-littlearm)\r\n",
         ".text:16:32:16 .data:256:8:48", "elf32-littlearm"},
        {"numbers that are none",
         head + ".a 0x-1 0x2\n.b 0x1 0x+2\n.c 0x 0x2\n.d 0x1 0xg\n"
                ".e 0x10000000000000000 0x2\n.f 0x1 2\n.g 0x1 0x2 0x3\n"
                ".h 0x1 0x2 load address\n.i 0x1 0x2 load adress 0x3\n",
         "", ""},
        {"a wrapped name and what is not its numbers",
         head + ".long_name\n.next 0x1 0x2\n.wrapped\n    0x3 0x4 load "
                "address 0x5\n.cut\n",
         ".next:1:2:1 .wrapped:3:4:5", ""},
        {"indented rows are input sections",
         head + " .text.a 0x1 0x2 a.o\n .text.b\n       0x3 0x4 b.o\n", "", ""},
        {"the cross reference is no listing",
         head + ".text 0x1 0x2\n\nCross Reference Table\n\n.bogus 0x5 0x6\n",
         ".text:1:2:1", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        std::string format;
        std::vector<map_section> s = sections_of(c.text, &format);
        std::string got;
        for (const map_section &m : s)
            got += (got.empty() ? "" : " ") + m.name + ":" +
                   std::to_string(m.address) + ":" + std::to_string(m.size) +
                   ":" + std::to_string(m.load);
        EXPECT_EQ(got, c.want);
        EXPECT_EQ(format, c.format);
    }
    // No listing: a table of regions alone, or a title within a line.
    std::vector<map_section> s;
    std::string format;
    EXPECT_FALSE(read_map_sections(regions_head + "RAM 0x0 0x10\n", s, format));
    EXPECT_FALSE(read_map_sections("see Linker script and memory map\n.text "
                                   "0x1 0x2\n",
                                   s, format));
    // One line of a megabyte of blanks and one of a megabyte of names:
    // read in one pass.
    EXPECT_TRUE(read_map_sections(head + ".t" + std::string(1 << 20, ' ') +
                                      "0x1 0x2\n" + std::string(1 << 20, 'x') +
                                      "\n",
                                  s, format));
    EXPECT_EQ(s.size(), 1u);
}

TEST(linker_map, regions_of_no_length_and_past_the_end)
{
    std::vector<memory_region> r;
    std::string why;
    // A region of no length holds nothing: left out, the others kept.
    ASSERT_TRUE(read_memory_map(regions_head +
                                    "FLASH 0x08000000 0x4000 xr\n"
                                    "SRAM2 0x20004000 0x00000000 rw\n"
                                    "RAM 0x20000000 0x1000 xrw\n\n",
                                r, why))
        << why;
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0].name, "FLASH");
    EXPECT_EQ(r[1].name, "RAM");
    // The same as ld writes it, in a real map.
    ASSERT_TRUE(read_memory_map(data("map/stray.map"), r, why)) << why;
    EXPECT_EQ(r.size(), 2u);
    struct {
        const char *what;
        std::string rows, why;
    } bad[] = {
        {"no region but one of no length", "SRAM2 0x20004000 0x0 rw\n",
         "keine Region in der Memory Configuration"},
        {"a region past the end of the address space",
         "TOP 0xffffffffffffff00 0x101 rw\n",
         "Zeile 3 der Memory Configuration: keine Region"},
        {"a length with a sign", "RAM 0x20000000 0x-1 rw\n",
         "Zeile 3 der Memory Configuration: keine Region"},
    };
    for (const auto &b : bad) {
        SCOPED_TRACE(b.what);
        EXPECT_FALSE(read_memory_map(regions_head + b.rows, r, why));
        EXPECT_EQ(why, b.why);
    }
    // Up to the last address is a region.
    EXPECT_TRUE(read_memory_map(
        regions_head + "TOP 0xffffffffffffff00 0x100 rw\n", r, why));
}

TEST(linker_map, sections_in_no_region)
{
    std::string bytes = data("map/stray.elf");
    elf_file e;
    std::string why;
    ASSERT_TRUE(read_elf(source_of(bytes), e, why)) << why;
    elf_memory m = memory_of(e, default_reserved());
    std::vector<memory_region> map;
    ASSERT_TRUE(read_memory_map(data("map/stray.map"), map, why)) << why;
    std::vector<unplaced_section> u = unplaced_sections(m, map);
    ASSERT_EQ(u.size(), 1u);
    EXPECT_EQ(u[0].name, ".backup");
    EXPECT_EQ(u[0].address, 0x40024000u);
    EXPECT_EQ(u[0].size, 32u);
    EXPECT_FALSE(u[0].load);
    // Without FLASH, .text lies nowhere and .data's bytes are loaded from
    // nowhere; .bss (no bytes) counts by its run address alone.
    map.erase(map.begin());
    u = unplaced_sections(m, map);
    ASSERT_EQ(u.size(), 3u);
    EXPECT_EQ(u[0].name, ".text");
    EXPECT_EQ(u[1].name, ".data");
    EXPECT_TRUE(u[1].load);
    EXPECT_EQ(u[1].address, 0x08000034u);
    // Regions that overlap: a small one begins within a larger one, and
    // the larger holds what lies past the small one's end.
    map = {{"BIG", 0x08000000, 0x20000000, "rw"},
           {"SMALL", 0x10000000, 0x10, "rw"},
           {"TOP", 0xfffffffffffffff0, 0x10, "rw"}};
    u = unplaced_sections(m, map);
    ASSERT_EQ(u.size(), 1u);
    EXPECT_EQ(u[0].name, ".backup");
}

// The map read in blocks, as the modes read a file: every cut of a line
// reads as the whole text does, and the read ends once nothing that was
// asked for can change.
TEST(linker_map, read_in_blocks_as_far_as_needed)
{
    auto summary = [](const map_reader &r) {
        std::string s = std::to_string(r.regions_ok) + r.why + "|";
        for (const memory_region &m : r.regions)
            s += m.name + ":" + std::to_string(m.origin) + ":" +
                 std::to_string(m.length) + ":" + m.attributes + " ";
        s += "|" + std::to_string(r.listed) + r.format + "|";
        for (const map_section &m : r.sections)
            s += m.name + ":" + std::to_string(m.address) + ":" +
                 std::to_string(m.size) + ":" + std::to_string(m.load) + " ";
        return s;
    };
    for (const char *name : {"cm4/fw_v1.map", "map/avr2560.map",
                             "map/stray.map", "cm4_one/fw.map"}) {
        SCOPED_TRACE(name);
        std::string text = data(name);
        map_reader whole(true);
        whole.take(text);
        whole.finish();
        EXPECT_TRUE(whole.regions_ok);
        EXPECT_TRUE(whole.listed);
        for (std::size_t block :
             {std::size_t{1}, std::size_t{7}, std::size_t{4096}}) {
            map_reader r(true);
            for (std::size_t at = 0; at < text.size(); at += block)
                r.take(std::string_view(text).substr(at, block));
            r.finish();
            EXPECT_EQ(summary(r), summary(whole)) << block;
        }
    }
    // A map that ends anywhere in or after its table of regions (in a
    // row, between CR and LF): in blocks as the whole of what is there.
    std::string head = data("cm4/fw_v1.map").substr(0, 1600);
    std::string crlf;
    for (char c : head)
        crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    for (const std::string *t : {&head, &crlf})
        for (std::size_t end = 0; end <= t->size(); ++end) {
            std::string_view cut = std::string_view(*t).substr(0, end);
            map_reader whole(true);
            whole.take(cut);
            whole.finish();
            map_reader r(true);
            for (std::size_t at = 0; at < end; at += 7)
                r.take(cut.substr(at, 7));
            r.finish();
            ASSERT_EQ(summary(r), summary(whole)) << end;
        }
    // How far each read goes, the rest of the text a file of zeros that
    // would never end a line.
    std::string text = data("cm4/fw_v1.map");
    std::string bytes = data("cm4/fw_v1.elf");
    elf_file e;
    std::string why;
    ASSERT_TRUE(read_elf(source_of(bytes), e, why)) << why;
    elf_memory m = memory_of(e, default_reserved());
    auto read_to = [&](map_reader &r) {
        std::size_t at = 0;
        while (at < text.size() && r.take(text.substr(at, 1)))
            ++at;
        return text.substr(0, at + 1); // with the byte that ended it
    };
    map_reader regions(false);
    std::string read = read_to(regions);
    EXPECT_EQ(read.substr(read.size() - 12), "0xffffffff\n\n");
    EXPECT_EQ(read.find("Linker script"), std::string::npos);
    EXPECT_TRUE(regions.regions_read());
    EXPECT_TRUE(regions.regions_ok);
    EXPECT_EQ(regions.regions.size(), 3u);
    // Checked against its ELF file: up to the output's format, which
    // follows every allocated section.
    map_reader checked(true);
    checked.check_against(m);
    read = read_to(checked);
    EXPECT_EQ(read.substr(read.size() - 34),
              "OUTPUT(fw_v1.elf elf32-littlearm)\n");
    EXPECT_FALSE(checked.take(std::string(1 << 20, '\0')));
    checked.finish();
    EXPECT_EQ(map_contradiction(checked.sections, checked.format, e, m), "");
    // Against another build nothing agrees in full: read to the end.
    std::string other = data("cm4/fw_v2.elf");
    elf_file e2;
    ASSERT_TRUE(read_elf(source_of(other), e2, why)) << why;
    elf_memory m2 = memory_of(e2, default_reserved());
    map_reader against(true);
    against.check_against(m2);
    EXPECT_EQ(read_to(against), text);
}

// Of two tables the first is read, the one at the text's start too (it
// lost to any later one).
TEST(linker_map, the_first_table_of_regions)
{
    std::vector<memory_region> r;
    std::string why;
    ASSERT_TRUE(read_memory_map(regions_head + "RAM 0x0 0x10 rw\n\n" +
                                    regions_head + "ROM 0x0 0x20 rx\n\n",
                                r, why));
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].name, "RAM");
}

} // namespace

namespace {

// The lines map_lines gives for text in blocks of block bytes, each
// "line|" with '*' after a line it gave cut; pass is asked at each start.
template <class Pass>
std::string lines_in_blocks(const std::string &text, std::size_t block,
                            std::size_t longest, bool indented, Pass pass)
{
    map_lines lines(longest);
    std::string got;
    std::string_view l;
    auto put = [&] { got.append(l).append(lines.too_long() ? "*|" : "|"); };
    for (std::size_t at = 0; at < text.size(); at += block) {
        lines.give(std::string_view(text).substr(at, block));
        while (lines.next(l, indented, pass))
            put();
    }
    if (lines.last(l))
        put();
    return got;
}

// The same from the whole text split at each '\n' (a last line without
// one kept), as plainly as it can be done.
template <class Pass>
std::string lines_whole(const std::string &text, std::size_t longest,
                        bool indented, Pass pass)
{
    std::string got;
    std::size_t from = 0;
    while (from < text.size()) {
        std::size_t end = text.find('\n', from);
        std::string l = text.substr(
            from, end == std::string::npos ? std::string::npos : end - from);
        char first = l.empty() ? '\n' : l[0];
        bool passed =
            (indented && (first == ' ' || first == '\t')) || pass(first);
        if (!passed)
            got += l.substr(0, longest) + (l.size() > longest ? "*|" : "|");
        if (end == std::string::npos)
            break;
        from = end + 1;
    }
    return got;
}

} // namespace

// Every cut of the text by a block's end, at every place in a line and
// between two, gives the lines the whole text has: CR kept in its line,
// empty lines, indented lines over the fast search's 32-byte steps, a
// line that ends exactly where a block ends, a last line with no end.
TEST(map_lines, every_block_size_gives_the_whole_texts_lines)
{
    std::string indented_run;
    for (std::size_t n = 0; n < 70; ++n)
        indented_run += std::string(n % 5 == 0 ? "\t" : " ") +
                        std::string(n, 'i') + "\n" +
                        (n % 9 == 0 ? "x" + std::to_string(n) + "\n" : "");
    const std::string texts[] = {
        "",
        "\n",
        "abcdef\n",            // a block of 7 ends right after the '\n'
        "abcdefg\nhijklmn\n",  // ... and right before it
        "a\r\n\r\n\n  b\r\nc", // CRLF, empty lines, no last '\n'
        " only indented\n\t and more",
        indented_run,
        indented_run + " cut at the end, indented",
    };
    auto none = [](char) { return false; };
    auto x_lines = [](char first) { return first == 'x'; };
    auto empty = [](char first) { return first == '\n'; };
    for (const std::string &text : texts)
        for (std::size_t block :
             {std::size_t{1}, std::size_t{2}, std::size_t{7}, std::size_t{33},
              std::size_t{4096}})
            for (bool indented : {false, true}) {
                SCOPED_TRACE(testing::Message() << block << " " << indented
                                                << " '" << text << "'");
                EXPECT_EQ(lines_in_blocks(text, block, 1000, indented, none),
                          lines_whole(text, 1000, indented, none));
                EXPECT_EQ(lines_in_blocks(text, block, 1000, indented, x_lines),
                          lines_whole(text, 1000, indented, x_lines));
                EXPECT_EQ(lines_in_blocks(text, block, 1000, indented, empty),
                          lines_whole(text, 1000, indented, empty));
            }
}

// A line longer than the bound is given cut there, and said to be, in
// one block or over many; a line of the bound's length is whole; a line
// passed by is never kept, however long it is.
TEST(map_lines, a_line_over_the_bound_is_given_cut_and_told)
{
    const std::string text = "12345\n123456789012\n" + std::string(40, 'p') +
                             "\nabc\n" + std::string(30, 'z');
    auto p_lines = [](char first) { return first == 'p'; };
    const std::string want = "12345|12345*|abc|zzzzz*|";
    EXPECT_EQ(lines_whole(text, 5, false, p_lines), want);
    for (std::size_t block :
         {std::size_t{1}, std::size_t{3}, std::size_t{7}, std::size_t{100}})
        EXPECT_EQ(lines_in_blocks(text, block, 5, false, p_lines), want)
            << block;
}
