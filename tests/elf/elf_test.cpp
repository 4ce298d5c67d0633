// The ELF reader and what each section counts toward, on a real AVR build
// kept in tests/data/elf (made by make_elf.sh), on the same with its
// headers in big-endian order, on this test's own ELF64 file, and on every
// cut and many damaged copies of them.
#include "crafted_elf.h"
#include "elf/elf_file.h"
#include "elf/elf_memory.h"
#include "elf/linker_map.h"
#include "elf_text.h"
#include "words/words.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

using namespace murvelin;

namespace {

std::string fixture()
{
    return file_text(std::string(MURVELIN_DATA_DEFAULT) +
                     "/elf/avr_memory.elf");
}

bool read_text(const std::string &t, elf_file &e, std::string &why)
{
    return read_elf(source_of(t), e, why);
}

// Reverses the bytes of the n-byte field at at.
void swap_field(std::string &t, std::size_t at, std::size_t n)
{
    // Swapping up to the middle is enough: for 4 bytes it exchanges 0 with 3 and 1 with 2. Applied
    // twice it restores the field, so no field may be listed twice in big_endian().
    for (std::size_t i = 0; i < n / 2; ++i)
        std::swap(t[at + i], t[at + n - 1 - i]);
}

std::uint32_t le32(const std::string &t, std::size_t at)
{
    std::uint32_t v = 0;
    // Starts at the highest byte and shifts it up as the lower ones join. The cast to unsigned
    // char is needed because a negative char would fill the upper bits with ones.
    for (int i = 3; i >= 0; --i)
        v = v << 8 |
            static_cast<unsigned char>(t[at + static_cast<std::size_t>(i)]);
    return v;
}

// An ELF32 file's headers turned from little to big endian, as a big-endian
// toolchain writes them (the contents this reads need no turning).
std::string big_endian(std::string t)
{
    // The table offsets and counts must be read before any swap, since le32() expects
    // little-endian order and the header fields are turned further down. The counts are taken from
    // their low byte alone, which is enough for fewer than 256 entries.
    std::uint32_t phoff = le32(t, 28), shoff = le32(t, 32);
    unsigned phnum = static_cast<unsigned char>(t[44]);
    unsigned shnum = static_cast<unsigned char>(t[48]);
    // Byte 5 of the identification states the byte order, and 2 means big-endian. Single bytes
    // need no turning.
    t[5] = 2;
    // These are the two-byte fields of the ELF32 header, such as the type, the machine and the
    // entry sizes and counts; the next loop turns the four-byte ones, such as the entry point and
    // the table offsets.
    for (unsigned at : {16U, 18U, 40U, 42U, 44U, 46U, 48U, 50U})
        swap_field(t, at, 2);
    for (unsigned at : {20U, 24U, 28U, 32U, 36U})
        swap_field(t, at, 4);
    // An ELF32 section header is ten fields of 4 bytes, a program header eight, so both tables can
    // be turned in steps of 4 without treating fields one by one.
    for (unsigned i = 0; i < shnum; ++i)
        for (std::size_t f = 0; f < 40; f += 4)
            swap_field(t, shoff + 40 * i + f, 4);
    for (unsigned i = 0; i < phnum; ++i)
        for (std::size_t f = 0; f < 32; f += 4)
            swap_field(t, phoff + 32 * i + f, 4);
    return t;
}

std::string shown(const elf_memory &m)
{
    // Writes the totals for flash, RAM and reserved, then for each section
    // name@address<load=size/kind, in decimal. One string holds the whole result, so a single
    // comparison shows any change in it.
    std::string s = std::to_string(m.flash) + " " + std::to_string(m.ram) +
                    " " + std::to_string(m.reserved) + ":";
    for (const placed_section &p : m.sections)
        s += " " + p.section->name + "@" + std::to_string(p.section->address) +
             "<" + std::to_string(p.load) + "=" +
             std::to_string(p.section->size) + "/" + kind_word(p.kind);
    return s;
}

// The run's language for one test, German again after it.
struct speaking {
    // The language is a setting of the whole run. Restoring it in the destructor also covers a
    // test that a failed ASSERT leaves early; other tests here compare German texts and would fail
    // after it.
    explicit speaking(language l) { speak(l); }
    ~speaking() { speak(language::de); }
};

// Flash is 298 bytes of .text and 80 of .data, 378 together; .data is loaded at 298, right behind
// .text. RAM is 80 + 301 + 1 = 382. The 17 bytes of .eeprom count toward neither. AVR tools place
// data memory from 0x800000 and EEPROM from 0x810000, hence the large addresses.
const char avr_memory[] =
    "378 382 0: .data@8388864<298=80/flash+ram .text@0<0=298/flash "
    ".bss@8388944<8388944=301/ram .noinit@8389245<8389245=1/ram "
    ".eeprom@8454144<8454144=17/other";

TEST(elf, an_avr_build_in_either_byte_order)
{
    const std::string le = fixture();
    ASSERT_FALSE(le.empty());
    // Both orders must give the same text, so turning the headers may change nothing but e.big.
    for (const std::string &t : {le, big_endian(le)}) {
        elf_file e;
        std::string why;
        ASSERT_TRUE(read_text(t, e, why)) << why;
        EXPECT_FALSE(e.is64);
        EXPECT_EQ(e.big, t[5] == 2);
        EXPECT_EQ(e.machine, em_avr);
        EXPECT_EQ(shown(memory_of(e, default_reserved())), avr_memory);
    }
}

TEST(elf, a_reservation_and_code_run_from_ram)
{
    // A Cortex-M image as its linker script lays it out.
    elf_file e;
    // 40 is the ELF machine number of ARM.
    e.machine = 40;
    // Appends a section and so fixes its index: the checks on m.sections[4] mean .ramfunc, the
    // fifth one added.
    auto add = [&e](const char *name, std::uint32_t type, std::uint64_t flags,
                    std::uint64_t address, std::uint64_t size) {
        elf_section s;
        s.name = name;
        s.type = type;
        s.flags = flags;
        s.address = address;
        s.size = size;
        e.sections.push_back(s);
    };
    const std::uint64_t ax = shf_alloc, wa = shf_alloc | shf_write;
    add(".isr_vector", 1, ax, 0x08000000, 8);
    add(".text", 1, ax | 4, 0x08000008, 168);
    add(".rodata", 1, ax, 0x080000B0, 32);
    add(".data", 1, wa, 0x20000000, 256);
    add(".ramfunc", 1, ax | 4, 0x20000100, 20);
    add(".ccm", 1, wa, 0x10000000, 512);
    add(".bss", sht_nobits, wa, 0x20000114, 1028);
    add("._user_heap_stack", sht_nobits, wa, 0x20000518, 3072);
    add(".comment", 1, 0, 0, 40);
    // A segment gives the type, file offset, run address, load address, size in the file and size
    // in memory. The second one runs from RAM but is loaded from flash at 0x080000D0, directly
    // behind the first's 208 bytes.
    e.segments = {{pt_load, 0, 0x08000000, 0x08000000, 208, 208},
                  {pt_load, 0, 0x20000000, 0x080000D0, 276, 3864},
                  {pt_load, 0, 0x10000000, 0x080001E4, 512, 512}};
    elf_memory m = memory_of(e, default_reserved());
    // Flash holds what the image carries: 8 + 168 + 32 + 256 + 20 + 512 = 996. RAM is .data,
    // .ramfunc, .ccm and .bss: 256 + 20 + 512 + 1028 = 1816. The 3072 bytes of heap and stack are
    // counted as reserved and are not in the RAM figure.
    EXPECT_EQ(m.flash, 996u);
    EXPECT_EQ(m.ram, 1816u);
    EXPECT_EQ(m.reserved, 3072u);
    EXPECT_EQ(kind_word(m.sections[4].kind), std::string("flash+ram"));
    // The section starts 0x100 into its segment, so it is loaded 0x100 behind the segment's load
    // address: 0x080000D0 + 0x100.
    EXPECT_EQ(m.sections[4].load, 0x080001D0u);
    EXPECT_EQ(m.sections.size(), 8u); // .comment is not allocated
}

TEST(elf, its_own_elf64_file)
{
    // On Linux this path is the running program itself, so the test expects to be built as a
    // 64-bit ELF.
    const std::string t = file_text("/proc/self/exe");
    elf_file e;
    std::string why;
    ASSERT_TRUE(read_text(t, e, why)) << why;
    EXPECT_TRUE(e.is64);
    bool text = false;
    for (const elf_section &s : e.sections)
        text = text || s.name == ".text";
    EXPECT_TRUE(text);
}

// Where each section counts, by its flags, its segment and its region: a
// section's bytes are loaded from flash only where the image holds them,
// and a region's attributes settle only what runs elsewhere than it is
// loaded.
TEST(elf, where_a_section_counts)
{
    const std::uint64_t a = shf_alloc, wa = shf_alloc | shf_write;
    // Both maps have the same ranges and differ in the attributes: with "rx" and "xrw" a region
    // can settle whether it is writable, with empty attributes it says nothing.
    const std::vector<memory_region> rx = {{"FLASH", 0x08000000, 0x10000, "rx"},
                                           {"RAM", 0x20000000, 0x5000, "xrw"}};
    const std::vector<memory_region> bare = {{"flash", 0x08000000, 0x10000, ""},
                                             {"ram", 0x20000000, 0x5000, ""}};
    // .data and what follows it in one segment loaded from 0x08001000, 16
    // bytes of it in the file; code run in place from flash.
    const std::vector<elf_segment> segments = {
        {pt_load, 0, 0x20000000, 0x08001000, 16, 0x400},
        {pt_load, 0, 0x08000000, 0x08000000, 0x100, 0x100}};
    // A null map means that no regions are known. A section whose bytes lie in the segment's file
    // part takes its load address from there; one beyond it keeps its own address, as at
    // 0x20000010, where the 16 file bytes are used up. .init_array and .fini_array carry the write
    // flag but count as flash alone when they stay there, while ordinary written data at a flash
    // address still counts in both.
    const struct {
        const char *what;
        std::uint32_t type;
        std::uint64_t flags, address;
        const std::vector<memory_region> *map;
        std::uint64_t load;
        const char *kind;
    } cases[] = {
        {".data", 1, wa, 0x20000000, nullptr, 0x08001000, "flash+ram"},
        {".bss in .data's segment", sht_nobits, wa, 0x20000010, &rx, 0x20000010,
         "ram"},
        {"bytes past the file size", 1, wa, 0x20000010, nullptr, 0x20000010,
         "flash+ram"},
        {".data, region without attributes", 1, wa, 0x20000000, &bare,
         0x08001000, "flash+ram"},
        {".bss, region without attributes", sht_nobits, wa, 0x20000010, &bare,
         0x20000010, "ram"},
        {"written, in a region not writable", 1, wa, 0x08000010, &rx,
         0x08000010, "flash+ram"},
        {".init_array in flash", sht_init_array, wa, 0x08000020, nullptr,
         0x08000020, "flash"},
        {".fini_array in flash", sht_fini_array, wa, 0x08000020, &rx,
         0x08000020, "flash"},
        {".init_array copied to RAM", sht_init_array, wa, 0x20000000, &rx,
         0x08001000, "flash+ram"},
        {"code copied to RAM", 1, a | 4, 0x20000000, nullptr, 0x08001000,
         "flash+ram"},
        {"code run in place, region without attributes", 1, a | 4, 0x20000000,
         &bare, 0x08001000, "flash+ram"},
        {"code linked for RAM, loaded there", 1, a | 4, 0x20000100, &rx,
         0x20000100, "flash"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        elf_file e;
        e.machine = 40;
        e.segments = segments;
        elf_section s;
        s.name = ".x";
        s.type = c.type;
        s.flags = c.flags;
        s.address = c.address;
        // 8 bytes at the segment's start fit into its 16 file bytes, so those cases are loaded
        // from 0x08001000.
        s.size = 8;
        e.sections.push_back(s);
        elf_memory m = memory_of(e, default_reserved(), c.map);
        ASSERT_EQ(m.sections.size(), 1u);
        EXPECT_EQ(m.sections[0].load, c.load);
        EXPECT_EQ(kind_word(m.sections[0].kind), std::string(c.kind));
    }
}

// Sections and segments past the end of the address space, and sizes
// whose sum wraps, are an error of the file; what ends at the last
// address is none.
TEST(elf, sizes_that_wrap)
{
    // Two sizes of 2^63 add up to 2^64, which is 0 in 64 bits. Each section alone is valid, so the
    // sum has to be checked for itself.
    const std::uint64_t half = std::uint64_t{1} << 63;
    const std::uint64_t a = shf_alloc, wa = shf_alloc | shf_write;
    auto nobits = [](std::uint64_t flags, std::uint64_t address,
                     std::uint64_t size) {
        crafted_section s;
        s.type = sht_nobits;
        s.flags = flags;
        s.address = address;
        s.size = size;
        return s;
    };
    crafted_section code;
    code.flags = a;
    code.address = 0x1000;
    code.bytes = std::string(16, 'c');
    // why is the German text expected, and an empty one means the file must be read. Sections that
    // are not allocated may exceed the sum. Section numbers start at 1, as index 0 is the empty
    // entry, so with code in front the faulty one is number 2. In ELF32 the limit is 2^32:
    // 0xFFFFF000 + 0x1000 just reaches it and is accepted, + 0x2000 is not. For segments both
    // addresses are checked, not just one.
    const struct {
        const char *why;
        bool is64;
        std::vector<crafted_section> sections;
        std::vector<crafted_segment> segments;
    } cases[] = {
        {"Abschnitte zusammen groesser als der Adressraum",
         true,
         {nobits(wa, 0, half), nobits(wa, half, half)},
         {}},
        {"", true, {nobits(wa, half, half)}, {}},
        {"", true, {nobits(0, 0, half), nobits(0, half, half)}, {}},
        {"Abschnitt 1 reicht ueber das Ende des Adressraums",
         true,
         {nobits(wa, 0 - std::uint64_t{16}, 32)},
         {}},
        {"Abschnitt 2 reicht ueber das Ende des Adressraums",
         false,
         {code, nobits(wa, 0xFFFFF000, 0x2000)},
         {}},
        {"", false, {nobits(wa, 0xFFFFF000, 0x1000)}, {}},
        {"Segment 0 reicht ueber das Ende des Adressraums",
         false,
         {code},
         {{0xFFFFFF00, 0xFFFFFF00, 0, 0x200}}},
        {"Segment 0 reicht ueber das Ende des Adressraums",
         false,
         {code},
         {{0x20000000, 0xFFFFFFF8, 0, 0x10}}},
        {"Segment 0: in der Datei groesser als im Speicher",
         false,
         {code},
         {{0x1000, 0x1000, 16, 8}}},
        {"Abschnitt 1 hinter dem Dateiende",
         false,
         {{sht_symtab, 0, 0, "", 0x7FFFFFF0, 0, 16}},
         {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.why);
        elf_file e;
        std::string why;
        bool read =
            read_text(crafted_elf(c.is64, c.sections, c.segments), e, why);
        // Comparing why as well as the result shows that a file that reads leaves no reason
        // behind.
        EXPECT_EQ(why, c.why);
        EXPECT_EQ(read, *c.why == '\0');
    }
}

// Every cut and many damaged copies: an answer or an error that says why,
// never a read beyond the file (the sanitizers watch).
TEST(elf, cut_or_damaged_it_says_why)
{
    const std::string le = fixture();
    for (const std::string &whole : {le, big_endian(le)}) {
        for (std::size_t n = 0; n < whole.size(); ++n) {
            elf_file e;
            std::string why;
            // When a cut still reads, its memory is worked out too, so that the sanitizers also
            // watch the step that uses the headers.
            if (read_text(whole.substr(0, n), e, why)) {
                memory_of(e, default_reserved());
                continue;
            }
            EXPECT_FALSE(why.empty()) << n;
        }
        // The fixed seed gives the same damage on each run, so a failing round can be repeated by
        // its number.
        std::mt19937 rng(11);
        for (int round = 0; round < 3000; ++round) {
            std::string t = whole;
            // Up to four bytes among the first 256 are replaced, which is where the file header
            // lies. The fixture must be at least that long.
            for (int k = 0; k < 4; ++k)
                t[rng() % 256] = static_cast<char>(rng());
            elf_file e;
            std::string why;
            bool read = read_text(t, e, why);
            EXPECT_TRUE(read || !why.empty()) << round;
        }
    }
    elf_file e;
    std::string why;
    EXPECT_FALSE(read_text("MZ\x90", e, why));
    EXPECT_EQ(why, "keine ELF-Datei");
}

// What is wrong with a file, in either language: the same reasons, the
// numbers in their place.
TEST(elf, why_in_either_language)
{
    const std::string whole = fixture();
    // Just the 16 identification bytes are kept, so the wrong class has to be noticed before the
    // rest of the header is missed; otherwise the reason would be a truncated header.
    std::string ident = whole.substr(0, 16);
    ident[4] = 3; // no class
    std::string short_entries = whole;
    // Offset 46 holds the size of a section header entry, 40 in a valid ELF32 file.
    put_le(short_entries, 46, 8, 2); // section headers of 8 bytes
    crafted_section code;
    code.flags = shf_alloc;
    code.address = 0x1000;
    code.bytes = std::string(16, 'c');
    crafted_section huge;
    huge.type = sht_nobits;
    huge.flags = shf_alloc | shf_write;
    huge.size = std::uint64_t{1} << 63;
    crafted_section upper = huge;
    // The second half starts where the first ends, at 2^63, so each fits and only their sum of
    // 2^64 is too large.
    upper.address = huge.size;
    crafted_section wraps = huge;
    wraps.address = 0xFFFFF000;
    // In ELF32, 0xFFFFF000 + 0x2000 ends at 0x100001000, past 2^32.
    wraps.size = 0x2000;
    const struct {
        std::string bytes;
        const char *de, *en;
    } cases[] = {
        {"MZ\x90", "keine ELF-Datei", "not an ELF file"},
        {ident, "unbekannte Klasse, Byte-Reihenfolge oder Version",
         "unknown class, byte order or version"},
        {whole.substr(0, 40), "Dateikopf abgeschnitten",
         "file header truncated"},
        {whole.substr(0, 600), "Abschnittstabelle hinter dem Dateiende",
         "section header table past the end of the file"},
        {short_entries, "Abschnittstabelle: Eintraege zu kurz (8 Bytes)",
         "section header table: entries too short (8 bytes)"},
        {crafted_elf(true, {huge, upper}, {}),
         "Abschnitte zusammen groesser als der Adressraum",
         "sections together larger than the address space"},
        {crafted_elf(false, {code, wraps}, {}),
         "Abschnitt 2 reicht ueber das Ende des Adressraums",
         "section 2 extends past the end of the address space"},
        {crafted_elf(false, {{sht_symtab, 0, 0, "", 0x7FFFFFF0, 0, 16}}, {}),
         "Abschnitt 1 hinter dem Dateiende",
         "section 1 past the end of the file"},
        {crafted_elf(false, {code}, {{0x1000, 0x1000, 16, 8}}),
         "Segment 0: in der Datei groesser als im Speicher",
         "segment 0: larger in the file than in memory"},
        {crafted_elf(false, {code}, {{0xFFFFFF00, 0xFFFFFF00, 0, 0x200}}),
         "Segment 0 reicht ueber das Ende des Adressraums",
         "segment 0 extends past the end of the address space"},
    };
    for (language l : {language::de, language::en}) {
        // The language must be set before the file is read, because the reason is put into words
        // then.
        speaking in(l);
        for (const auto &c : cases) {
            SCOPED_TRACE(c.en);
            elf_file e;
            std::string why;
            EXPECT_FALSE(read_text(c.bytes, e, why));
            EXPECT_EQ(why, l == language::de ? c.de : c.en);
        }
    }
}

// A symbol table whose names cannot be read, in either language.
TEST(elf, why_the_symbols_cannot_be_read)
{
    crafted_section names;
    names.type = 3; // STRTAB
    // The length is given because the zeros belong to the table. The name "main" starts at offset
    // 1; offset 100 lies far outside these 6 bytes.
    names.bytes = std::string("\0main\0", 6);
    crafted_section code;
    code.flags = shf_alloc;
    code.address = 0x1000;
    code.bytes = std::string(16, 'c');
    // Section 1 is the string table, 2 the code and 3 the symbol table. link names the section
    // with the symbol names: 1 is right, while 0 is the empty entry and so no string table.
    auto table = [&](std::uint32_t name_at, std::uint32_t link) {
        crafted_section t;
        t.type = sht_symtab;
        t.link = link;
        t.entsize = 16;
        // The 16 zero bytes are symbol 0, which a symbol table must begin with. The symbol under
        // test is therefore number 1, the number in the expected message, and it lies in section
        // 2.
        t.bytes = std::string(16, '\0') +
                  symbol32(name_at, 0x1000, 4, stt_func, stb_global, 2);
        return crafted_elf(false, {names, code, t}, {});
    };
    const struct {
        std::string bytes;
        const char *de, *en;
    } cases[] = {
        {table(100, 1), "Name des Symbols 1 ausserhalb seiner Namenstabelle",
         "name of symbol 1 outside its string table"},
        {table(1, 0), "Symboltabelle ohne Namenstabelle",
         "symbol table without a string table"},
    };
    for (language l : {language::de, language::en}) {
        speaking in(l);
        for (const auto &c : cases) {
            SCOPED_TRACE(c.en);
            elf_source src = source_of(c.bytes);
            elf_file e;
            std::string why;
            // The file itself must read without error; the bad name shows only when the symbols
            // are read.
            ASSERT_TRUE(read_elf(src, e, why)) << why;
            std::vector<elf_symbol> out;
            bool found = false;
            EXPECT_FALSE(read_symbols(src, e, out, found, why));
            EXPECT_EQ(why, l == language::de ? c.de : c.en);
        }
    }
    // The same table with a name it holds reads.
    const std::string good = table(1, 1);
    elf_source src = source_of(good);
    elf_file e;
    std::string why;
    ASSERT_TRUE(read_elf(src, e, why)) << why;
    std::vector<elf_symbol> out;
    bool found = false;
    ASSERT_TRUE(read_symbols(src, e, out, found, why)) << why;
    // Symbol 0 is not handed out, so main is the only one.
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].name, "main");
}

TEST(elf, the_linkers_memory_configuration)
{
    const std::string map =
        "Archive member included to satisfy reference by file (symbol)\n\n"
        "Memory Configuration\n\n"
        "Name             Origin             Length             Attributes\n"
        "FLASH            0x08000000         0x00010000         xr\n"
        "RAM              0x20000000         0x00005000         xrw\n"
        "XIP              0x90000000         0x00100000         rx !w\n"
        "*default*        0x00000000         0xffffffff\n\n"
        "Linker script and memory map\n";
    std::vector<memory_region> regions;
    std::string why;
    ASSERT_TRUE(read_memory_map(map, regions, why)) << why;
    // The *default* line stands for everything else and is not returned as a region.
    ASSERT_EQ(regions.size(), 3u);
    EXPECT_EQ(regions[1].name, "RAM");
    EXPECT_EQ(regions[1].length, 0x5000u);
    EXPECT_FALSE(writable(regions[0]));
    EXPECT_TRUE(writable(regions[1]));
    // Letters after "!" are attributes the region does not have, so the w in "rx !w" must not make
    // it writable.
    EXPECT_FALSE(writable(regions[2]));
    // Code run in place from the mapped flash is no RAM, by its region.
    elf_file e;
    elf_section xip;
    xip.name = ".xip";
    xip.type = 1;
    xip.flags = shf_alloc;
    xip.address = 0x90000000;
    xip.size = 64;
    e.sections.push_back(xip);
    // The section runs at 0x90000000 but its segment is loaded from 0x08001000. By the addresses
    // alone this looks like a copy into RAM; only the region, which is not writable, shows that it
    // stays in flash.
    e.segments = {{pt_load, 0, 0x90000000, 0x08001000, 64, 64}};
    EXPECT_EQ(kind_word(memory_of(e, {}).sections[0].kind),
              std::string("flash+ram"));
    EXPECT_EQ(kind_word(memory_of(e, {}, &regions).sections[0].kind),
              std::string("flash"));
    // An empty text has no table at all, and the second gives its origin without 0x. Both must be
    // refused with a reason rather than yield an empty or partial list.
    for (const char *bad : {"", "Memory Configuration\n\nName Origin Length\n"
                                "FLASH 8000000 0x100\n"}) {
        EXPECT_FALSE(read_memory_map(bad, regions, why));
        EXPECT_FALSE(why.empty());
    }
}

} // namespace
