// The line tables: on units written byte by byte (each version's header,
// the opcodes, damage of every kind) and on the fixtures of
// tests/data/elf/lines (made by make_lines.sh), whose every function's
// addresses answer as addr2line answers them.
#include "elf/debug_line.h"
#include "elf/elf_file.h"
#include "elf/symbols.h"
#include "elf_text.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

using namespace murvelin;

namespace {

// A unit's bytes, little endian, its length put first by done().
struct unit_bytes {
    // Each method appends to this string and returns the same object, so a whole run of operands
    // can be written as one chained expression. Nothing is checked or aligned: the bytes stand
    // exactly in the order of the calls.
    std::string b;
    unit_bytes &u8(unsigned v)
    {
        // The cast keeps only the low 8 bits, so a larger value is cut without notice.
        b += static_cast<char>(v);
        return *this;
    }
    unit_bytes &le(std::uint64_t v, int n)
    {
        // The lowest byte goes first. The test i < 8 pads with zeros beyond the eighth byte,
        // because shifting a 64-bit value by 64 or more is undefined. The damage case with a
        // 9-byte address depends on it through le(0, 9).
        for (int i = 0; i < n; ++i)
            b += static_cast<char>(i < 8 ? v >> (8 * i) & 0xFF : 0);
        return *this;
    }
    unit_bytes &uleb(std::uint64_t v)
    {
        // The loop body runs before the test, so that 0 still writes one byte. Seven bits go out
        // at a time, lowest first, with the top bit set while more follow: 300 gives 0xAC (0x2C
        // with 0x80), then 0x02.
        do {
            unsigned char c = v & 0x7F;
            v >>= 7;
            b += static_cast<char>(c | (v != 0 ? 0x80 : 0));
        } while (v != 0);
        return *this;
    }
    unit_bytes &sleb(std::int64_t v)
    {
        // The encoding may stop only when what is left is pure sign and bit 6 of the byte just
        // taken shows the same sign, because a reader extends the sign from that bit. So 9 is 0x09
        // and -5 is 0x7B, but 64 needs two bytes, 0xC0 0x00, as 0x40 alone would read as -64. The
        // shift has to be arithmetic for negative values.
        for (;;) {
            unsigned char c = v & 0x7F;
            v >>= 7;
            bool last = (v == 0 && (c & 0x40) == 0) || (v == -1 && (c & 0x40));
            b += static_cast<char>(c | (last ? 0 : 0x80));
            if (last)
                return *this;
        }
    }
    unit_bytes &str(const std::string &s)
    {
        b += s;
        b += '\0';
        return *this;
    }
    unit_bytes &bytes(const std::string &s)
    {
        b += s;
        return *this;
    }
};

// The standard opcodes' operand counts of opcode base 13.
const unsigned char lengths13[] = {0, 1, 1, 1, 1, 0, 0, 0, 1, 0, 0, 1};

// A header of version 2 to 4 naming dirs and files (a file's directory
// index after its name), then the program; the whole unit with its
// length.
std::string unit_v4(unsigned version, const std::vector<std::string> &dirs,
                    const std::vector<std::pair<std::string, unsigned>> &files,
                    const std::string &program, unsigned min_length = 2)
{
    // h collects only what follows the header_length field, so that its size is that field's
    // value. The fields are the minimum instruction length, from version 4 on the maximum
    // operations per instruction, then default_is_stmt, line base -5, line range 14 and opcode
    // base 13. special() computes with the same last three, so they must change together.
    unit_bytes h;
    h.u8(min_length);
    if (version >= 4)
        h.u8(1);
    h.u8(1).u8(static_cast<unsigned char>(-5)).u8(14).u8(13);
    for (unsigned char l : lengths13)
        h.u8(l);
    for (const std::string &d : dirs)
        h.str(d);
    // An empty name ends the directory list, and the zero byte after the loop below ends the file
    // list in the same way. Both are written even when a list is empty, or the reader would take
    // the program's bytes for names.
    h.u8(0);
    // The two zeros after the directory index are the file's modification time and its length,
    // which these versions store with each file.
    for (const auto &[name, dir] : files)
        h.str(name).uleb(dir).uleb(0).uleb(0);
    h.u8(0);
    unit_bytes u;
    u.le(version, 2).le(h.b.size(), 4).bytes(h.b).bytes(program);
    // The unit's length counts the bytes after its own four, so it can only be written once the
    // rest is complete.
    unit_bytes all;
    all.le(u.b.size(), 4).bytes(u.b);
    return all.b;
}

// set_address (4 bytes), and end_sequence.
std::string set_address(std::uint32_t a)
{
    // An extended opcode is a 0, a length and then the opcode itself. The length 5 counts the
    // opcode byte 2 and the four address bytes.
    return unit_bytes().u8(0).uleb(5).u8(2).le(a, 4).b;
}
std::string end_sequence()
{
    // These are exactly three bytes, a number the "open sequence" case relies on when it cuts the
    // end off a program.
    return unit_bytes().u8(0).uleb(1).u8(1).b;
}

// A special opcode of base 13, line base -5, range 14.
std::string special(unsigned address_step, int line_step)
{
    // One byte carries both steps. special(4, 2) is 13 + 7 + 56 = 76; a reader takes off 13, and
    // 63 / 14 = 4 operations and 63 % 14 - 5 = 2 lines come back. The line step must lie in -5 to
    // 8 and the result must not exceed 255, or the byte means something else.
    return unit_bytes()
        .u8(13 + static_cast<unsigned>(line_step + 5) + 14 * address_step)
        .b;
}

// The program of two rows: line 10 at 0x100, line 12 at 0x108, ended at
// 0x110 (minimum instruction length 2).
std::string two_rows()
{
    return set_address(0x100) +
           unit_bytes().u8(3).sleb(9).u8(1).b + // advance_line, copy
           special(4, 2) + unit_bytes().u8(2).uleb(4).b + end_sequence();
}

std::string line_of(const line_table &t, std::uint64_t a)
{
    // Having "-" for no answer lets one string comparison cover a known line, a wrong file and an
    // address without a line.
    std::optional<source_line> s = t.at(a);
    return s ? s->file + ":" + std::to_string(s->line) : "-";
}

TEST(debug_line, rows_cover_their_addresses_in_each_version)
{
    // Version 4 has one header byte more than 2 and 3. A reader that took it for granted in all
    // three would misplace every field after it, and none of the rows below would come out right.
    for (unsigned version : {2u, 3u, 4u}) {
        SCOPED_TRACE(version);
        std::string unit =
            unit_v4(version, {"src", "/abs"},
                    {{"parse.c", 1}, {"main.c", 0}, {"util.c", 2}}, two_rows());
        line_table t({unit, {}, {}});
        EXPECT_EQ(t.units, 1u);
        EXPECT_EQ(t.damaged, 0u);
        EXPECT_EQ(line_of(t, 0xFF), "-");
        EXPECT_EQ(line_of(t, 0x100), "src/parse.c:10");
        EXPECT_EQ(line_of(t, 0x107), "src/parse.c:10");
        EXPECT_EQ(line_of(t, 0x108), "src/parse.c:12");
        EXPECT_EQ(line_of(t, 0x10F), "src/parse.c:12");
        EXPECT_EQ(line_of(t, 0x110), "-");
    }
}

TEST(debug_line, files_directories_and_opcodes)
{
    // set_file to file 2 (directory 0: the name alone), to file 3 (an
    // absolute directory); const_add_pc, fixed_advance_pc, an opcode
    // skipped by its operand count (set_isa), a discriminator.
    std::string program =
        set_address(0x200) + unit_bytes().u8(4).uleb(2).u8(1).b +
        unit_bytes().u8(8).u8(4).uleb(3).u8(12).uleb(300).u8(1).b +
        unit_bytes().u8(0).uleb(2).u8(4).uleb(7).b + // discriminator
        unit_bytes().u8(9).le(0x10, 2).u8(3).sleb(-1).u8(1).b +
        unit_bytes().u8(2).uleb(1).b + end_sequence();
    std::string unit =
        unit_v4(3, {"src", "/abs"},
                {{"parse.c", 1}, {"main.c", 0}, {"util.c", 2}}, program);
    line_table t({unit, {}, {}});
    ASSERT_EQ(t.damaged, 0u);
    // const_add_pc: (255 - 13) / 14 = 17 operations of 2 bytes.
    EXPECT_EQ(line_of(t, 0x200), "main.c:1");
    // From 0x200, const_add_pc moves 17 * 2 = 34 bytes (0x22) to 0x222, so 0x221 is the last
    // address of the first row.
    EXPECT_EQ(line_of(t, 0x221), "main.c:1");
    EXPECT_EQ(line_of(t, 0x222), "/abs/util.c:1");
    // fixed_advance_pc takes its operand in bytes, not in instructions: 0x222 + 0x10 = 0x232.
    // Scaled by the instruction length of 2 it would reach 0x242, and the next check would still
    // find util.c.
    EXPECT_EQ(line_of(t, 0x231), "/abs/util.c:1");
    EXPECT_EQ(line_of(t, 0x232), "-"); // line 0: none
}

// A DWARF 5 unit: directories by path_form, files by their path, directory
// index and MD5 (each in the form given), then the program.
std::string unit_v5(unsigned path_form, const std::vector<std::string> &dirs,
                    unsigned file_path_form,
                    const std::vector<std::pair<std::string, unsigned>> &files,
                    const std::string &program, unsigned dir_form = 0x0f)
{
    unit_bytes h;
    h.u8(2).u8(1).u8(1).u8(static_cast<unsigned char>(-5)).u8(14).u8(13);
    for (unsigned char l : lengths13)
        h.u8(l);
    // Version 5 describes its tables before listing them. Here each directory has one field,
    // content type 1 (the path) in path_form, followed by the count, so no empty name ends the
    // list. The names are appended raw: the caller must have encoded them to suit the form, with
    // cstr() or off4().
    h.u8(1).uleb(1).uleb(path_form).uleb(dirs.size());
    for (const std::string &d : dirs)
        h.bytes(d);
    // Each file has three fields, given as pairs of content type and form: the path (1), the
    // directory index (2) and the MD5 (5) in form 0x1e, which is 16 bytes of data. The loop below
    // must write them in this order and size.
    h.u8(3)
        .uleb(1)
        .uleb(file_path_form)
        .uleb(2)
        .uleb(dir_form)
        .uleb(5)
        .uleb(0x1e);
    h.uleb(files.size());
    for (const auto &[name, dir] : files) {
        h.bytes(name);
        // Form 0x0f is a ULEB128 number. Any other dir_form is written as a single byte, which
        // suits 0x0b, the one other form used here.
        if (dir_form == 0x0f)
            h.uleb(dir);
        else
            h.u8(dir);
        h.bytes(std::string(16, '\x5a'));
    }
    unit_bytes u;
    // Version 5 puts the address size (4) and the segment selector size (0) between the version
    // and header_length, so they are not part of h and not counted in that length.
    u.le(5, 2).u8(4).u8(0).le(h.b.size(), 4).bytes(h.b).bytes(program);
    unit_bytes all;
    all.le(u.b.size(), 4).bytes(u.b);
    return all.b;
}

// Serves form 0x08, where the name stands in the table itself with its terminating zero, and also
// builds the string sections that off4() points into.
std::string cstr(const std::string &s)
{
    return s + std::string(1, '\0');
}
std::string off4(std::uint32_t v)
{
    return unit_bytes().le(v, 4).b;
}

TEST(debug_line, version_5_entries_in_each_form)
{
    // Directory 0 is the compilation's: a relative directory lies below
    // it. Files count from 0 (the register starts at 1).
    std::string program = set_address(0x100) +
                          unit_bytes().u8(4).uleb(0).u8(1).b +
                          unit_bytes().u8(4).uleb(1).u8(2).uleb(1).u8(1).b +
                          unit_bytes().u8(2).uleb(1).b + end_sequence();
    // The offsets given to off4() below are the places of these names: "/build" with its zero
    // takes 7 bytes, so "src" is at 7, "a.c" at 11 and "b.c" at 15. Changing a name moves all that
    // follow it.
    const std::string line_str =
        cstr("/build") + cstr("src") + cstr("a.c") + cstr("b.c");
    const std::string in_line =
        unit_v5(0x08, {cstr("/build"), cstr("src")}, 0x08,
                {{cstr("a.c"), 1}, {cstr("b.c"), 0}}, program);
    const std::string in_line_str =
        unit_v5(0x1f, {off4(0), off4(7)}, 0x1f, {{off4(11), 1}, {off4(15), 0}},
                program, 0x0b);
    const std::string in_str = unit_v5(0x0e, {off4(0), off4(7)}, 0x0e,
                                       {{off4(11), 1}, {off4(15), 0}}, program);
    for (const auto &[what, s] :
         std::vector<std::pair<const char *, line_sections>>{
             {"string", {in_line, {}, {}}},
             {"line_strp", {in_line_str, line_str, {}}},
             {"strp", {in_str, {}, line_str}}}) {
        SCOPED_TRACE(what);
        line_table t(s);
        ASSERT_EQ(t.units, 1u);
        EXPECT_EQ(line_of(t, 0x100), "/build/src/a.c:1");
        EXPECT_EQ(line_of(t, 0x102), "/build/b.c:1");
        EXPECT_EQ(line_of(t, 0x104), "-");
    }
}

TEST(debug_line, damage_ends_that_unit_alone)
{
    const std::string good =
        unit_v4(3, {"src"}, {{"good.c", 1}},
                set_address(0x400) + unit_bytes().u8(1).u8(2).uleb(8).b +
                    end_sequence());
    auto v3 = [](const std::string &program) {
        return unit_v4(3, {"src"}, {{"bad.c", 1}}, program);
    };
    // The header lists one directory, so index 5 refers to nothing.
    std::string bad_dir = unit_v4(3, {"src"}, {{"bad.c", 5}}, two_rows());
    std::string line_range_0 = v3(two_rows());
    // The index skips the unit length (4), the version (2) and header_length (4), then three
    // header bytes, and lands on the line range. Special opcodes are decoded by dividing by it, so
    // 0 has to be refused. The index holds for version 3; in version 4 the extra byte would shift
    // it.
    line_range_0[4 + 2 + 4 + 3] = 0;
    std::string version_6 = v3(two_rows());
    version_6[4] = 6;
    std::string header_past = v3(two_rows());
    header_past[6] = 0x7F; // header_length beyond the unit
    // Each unit keeps a correct length, so the next one can be found. In "line below 0" the
    // register goes 1 - 5 = -4. "address wraps" advances 2^63 - 1 instructions of 2 bytes, which
    // added to 0xFFFFFFF0 exceeds 64 bits. "extended past end" claims 200 bytes where one follows,
    // and "uleb past end" ends on a byte whose top bit promises another.
    struct damage {
        const char *what;
        std::string unit;
    } cases[] = {
        {"open sequence", v3(two_rows().substr(0, two_rows().size() - 3))},
        {"address back",
         v3(set_address(0x100) + unit_bytes().u8(1).b + set_address(0x50) +
            unit_bytes().u8(1).b + end_sequence())},
        {"line below 0",
         v3(set_address(0x100) + unit_bytes().u8(3).sleb(-5).u8(1).b +
            end_sequence())},
        {"line overflows",
         v3(set_address(0x100) +
            unit_bytes().u8(3).sleb(INT64_MAX).u8(3).sleb(3).u8(1).b +
            end_sequence())},
        {"address wraps",
         v3(set_address(0xFFFFFFF0) +
            unit_bytes().u8(1).u8(2).uleb(~0ull >> 1).b + end_sequence())},
        {"extended past end",
         v3(set_address(0x100) + unit_bytes().u8(0).uleb(200).u8(1).b)},
        {"set_address of 9 bytes",
         v3(unit_bytes().u8(0).uleb(10).u8(2).le(0, 9).u8(1).b +
            end_sequence())},
        {"uleb past end",
         v3(set_address(0x100) + unit_bytes().u8(2).u8(0x80).b)},
        {"directory unknown", bad_dir},
        {"line range 0", line_range_0},
        {"version 6", version_6},
        {"header past unit", header_past},
    };
    for (const damage &d : cases) {
        SCOPED_TRACE(d.what);
        std::string all = d.unit + good;
        line_table t({all, {}, {}});
        // The damaged unit comes first and is counted in damaged, not in units. Even rows
        // completed before the damage are dropped: "open sequence" had already made one at 0x100,
        // yet the address has no answer.
        EXPECT_EQ(t.damaged, 1u);
        EXPECT_EQ(t.units, 1u);
        EXPECT_EQ(line_of(t, 0x100), "-");
        EXPECT_EQ(line_of(t, 0x400), "src/good.c:1");
    }
}

TEST(debug_line, what_cannot_be_delimited_ends_the_reading)
{
    const std::string good = unit_v4(3, {}, {{"a.c", 0}}, two_rows());
    // A 64-bit unit, a reserved length, a length past the section, a
    // length cut: nothing after them is read; units before them stay.
    for (const std::string &head :
         {std::string("\xff\xff\xff\xff", 4),
          std::string("\xf0\xff\xff\xff", 4),
          std::string("\x00\x01\x00\x00", 4), std::string("\x10\x00", 2)}) {
        std::string all = good + head + good;
        line_table t({all, {}, {}});
        // The same good unit stands before and after the bad length. A count of 1 shows that the
        // second was not read: without a usable length there is no telling where the next unit
        // starts.
        EXPECT_EQ(t.units, 1u);
        EXPECT_EQ(t.damaged, 1u);
        EXPECT_EQ(line_of(t, 0x100), "a.c:10");
    }
}

TEST(debug_line, sequences_that_disagree_give_no_answer)
{
    // Two units over one address (a function the linker dropped left at
    // 0 beside one placed there): where they disagree, no line.
    const std::string a = unit_v4(3, {}, {{"a.c", 0}}, two_rows());
    const std::string b = unit_v4(3, {}, {{"b.c", 0}}, two_rows());
    // Overlapping alone is no conflict: two identical units agree on file and line, so the address
    // keeps its answer.
    std::string all = a + a;
    EXPECT_EQ(line_of(line_table({all, {}, {}}), 0x100), "a.c:10");
    all = a + b;
    EXPECT_EQ(line_of(line_table({all, {}, {}}), 0x100), "-");
}

TEST(debug_line, every_cut_of_a_real_table_reads_safely)
{
    elf_lines l;
    std::string t =
        file_text(std::string(MURVELIN_DATA_DEFAULT) + "/elf/lines/fw_v2.elf");
    elf_file e;
    std::string why;
    ASSERT_TRUE(read_elf(source_of(t), e, why)) << why;
    ASSERT_TRUE(read_lines(source_of(t), e, l, why)) << why;
    ASSERT_TRUE(l.present);
    // n stops short of the full size, so each proper prefix is tried, starting with the empty one.
    // A cut may lose answers, but an answer it still gives must have the same line as in the whole
    // table.
    for (std::size_t n = 0; n < l.line.size(); ++n) {
        std::string cut = l.line.substr(0, n);
        line_table c({cut, l.line_str, l.str});
        EXPECT_LE(c.units, 2u);
        for (std::uint64_t a = 0x08000000; a < 0x08000100; a += 2)
            if (auto s = c.at(a)) {
                EXPECT_EQ(s->line, l.table.at(a)->line) << n;
            }
    }
}

TEST(debug_line, paths_relative_to_a_folder)
{
    // Empty and "." components drop out, and the folder must match by whole components, so
    // "/work/repository" is not below "/work/repo". ".." is kept as written, not resolved. A path
    // equal to the folder stays whole, and an empty folder only tidies the path, which the
    // comparison with addr2line uses.
    struct {
        const char *path, *folder, *want;
    } cases[] = {
        {"/work/repo/src/a.c", "/work/repo", "src/a.c"},
        {"/work/repo/src/a.c", "/work/repo/", "src/a.c"},
        {"/work/repo//./src/a.c", "/work/repo", "src/a.c"},
        {"/work/repository/a.c", "/work/repo", "/work/repository/a.c"},
        {"/work/repo", "/work/repo", "/work/repo"},
        {"/other/a.c", "/work/repo", "/other/a.c"},
        {"./src/a.c", "/work/repo", "src/a.c"},
        {"../lib/a.c", "/work/repo", "../lib/a.c"},
        {"/work/repo/../x/a.c", "/work/repo", "../x/a.c"},
        {"a.c", "", "a.c"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(relative_to(c.path, c.folder), c.want) << c.path;
}

} // namespace

namespace {

// What addr2line (tool) says of each address: "path:line", the path with
// "." and empty components taken out, "-" where it knows no line.
std::vector<std::string> addr2line(const std::string &tool,
                                   const std::string &elf,
                                   const std::vector<std::uint64_t> &at)
{
    // All addresses go into one call, and the tool prints one line for each in the same order, so
    // the results can be matched by index.
    std::string command = tool + " -e '" + elf + "'";
    for (std::uint64_t a : at)
        command += " 0x" + [&] {
            // 64 bits need at most 16 hex digits and the terminating zero.
            char b[20];
            std::snprintf(b, sizeof b, "%llx",
                          static_cast<unsigned long long>(a));
            return std::string(b);
        }();
    std::vector<std::string> out;
    std::FILE *p = popen((command + " 2>/dev/null").c_str(), "r");
    if (p == nullptr)
        return out;
    char buffer[4096];
    while (std::fgets(buffer, sizeof buffer, p) != nullptr) {
        std::string l(buffer);
        // Cuts the newline and what addr2line may add after a space, such as a discriminator.
        l = l.substr(0, l.find_first_of(" \n"));
        // The last colon is the one before the line number; a path may contain others.
        std::size_t colon = l.rfind(':');
        std::string line = l.substr(colon + 1);
        out.push_back(l.rfind("??", 0) == 0 || line == "?" || line == "0"
                          ? "-"
                          : relative_to(l.substr(0, colon), "") + ":" + line);
    }
    pclose(p);
    return out;
}

bool have(const std::string &tool)
{
    return std::system((tool + " --version >/dev/null 2>&1").c_str()) == 0;
}

TEST(debug_line, every_address_of_every_function_as_addr2line_says)
{
    struct fixture {
        const char *file, *tool;
    } fixtures[] = {
        {"fw_v1.elf", "arm-none-eabi-addr2line"},
        {"fw_v2.elf", "arm-none-eabi-addr2line"},
        {"fw_v2_dwarf4.elf", "arm-none-eabi-addr2line"},
        {"fw_v2_dwarf3.elf", "arm-none-eabi-addr2line"},
        {"fw_v2_dwarf2.elf", "arm-none-eabi-addr2line"},
        {"avr.elf", "avr-addr2line"},
        {"host.elf", "addr2line"},
    };
    int checked = 0;
    for (const fixture &f : fixtures) {
        SCOPED_TRACE(f.file);
        // A missing tool passes over its fixture only; the test is skipped as a whole when no
        // fixture could be compared.
        if (!have(f.tool))
            continue;
        std::string name =
            std::string(MURVELIN_DATA_DEFAULT) + "/elf/lines/" + f.file;
        std::string t = file_text(name);
        elf_file e;
        std::string why;
        std::vector<elf_symbol> table;
        bool found = false;
        elf_lines l;
        // The order matters: read_elf fills e, which the other two readers take, and && stops at
        // the first failure with its reason in why.
        ASSERT_TRUE(read_elf(source_of(t), e, why) &&
                    read_symbols(source_of(t), e, table, found, why) &&
                    read_lines(source_of(t), e, l, why))
            << why;
        std::vector<std::uint64_t> at;
        // On ARM the lowest bit of a function symbol's value marks Thumb code and is not part of
        // the address, so it is cleared for the start.
        for (const elf_symbol &y : table)
            if (y.type == stt_func)
                for (std::uint64_t a = y.value & ~std::uint64_t{1};
                     a < y.value + y.size; ++a)
                    at.push_back(a);
        ASSERT_GT(at.size(), 100u);
        std::vector<std::string> want = addr2line(f.tool, name, at);
        // Comparing by index needs equal counts. This also catches a tool that could not be
        // started, for which addr2line() returns an empty list.
        ASSERT_EQ(want.size(), at.size());
        unsigned known = 0;
        for (std::size_t i = 0; i < at.size(); ++i) {
            std::string mine = line_of(l.table, at[i]);
            if (mine != "-")
                mine = relative_to(mine.substr(0, mine.rfind(':')), "") +
                       mine.substr(mine.rfind(':'));
            EXPECT_EQ(mine, want[i]) << std::hex << at[i];
            known += mine != "-";
        }
        // Two sides that both answer "-" would agree everywhere, so more than half of the
        // addresses must have a real line.
        EXPECT_GT(known, at.size() / 2);
        ++checked;
    }
    if (checked == 0)
        GTEST_SKIP() << "no addr2line";
}

} // namespace
