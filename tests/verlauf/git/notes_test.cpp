// The lines of a size note on texts in memory: what is a line, which of
// two lines of one target counts, and the note written back.
#include "verlauf/git/notes.h"

#include <gtest/gtest.h>

using namespace murvelin;

namespace {

const std::string a = "fw: 100, Byte, Tue Dec 22 14:30:01 2026";
const std::string b = "fw: 200, Byte, Tue Dec 22 14:30:02 2026";
const std::string boot = "boot: 7, Byte, Tue Dec 22 14:30:01 2026";

TEST(notes, lines_of_a_note)
{
    const struct {
        const char *what;
        std::string note;
        std::string targets;          // of the lines read, in order
        std::vector<std::size_t> bad; // numbers of the lines that are none
    } cases[] = {
        {"one line", a + "\n", "fw", {}},
        {"no line end at the end", a, "fw", {}},
        {"two targets", a + "\n" + boot + "\n", "fw,boot", {}},
        {"empty lines passed over", "\n" + a + "\n\n", "fw", {}},
        {"no colon", "fw 100, Byte, Tue Dec 22 14:30:01 2026\n", "", {1}},
        {"a target git would take as syntax",
         "f~w: 100, Byte, Tue Dec 22 14:30:01 2026\n" + a + "\n",
         "fw",
         {1}},
        {"a target with a leading dash",
         "-fw: 100, Byte, Tue Dec 22 14:30:01 2026\n",
         "",
         {1}},
        {"no entry after the colon", "fw: 100 Byte\n" + boot, "boot", {1}},
        {"a line end inside",
         "fw: 100, Byte,\nTue Dec 22 14:30:01 2026\n",
         "",
         {1, 2}},
        {"a CR is no part of an entry", a + "\r\n", "", {1}},
        {"nothing", "", "", {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        parsed_note p = parse_note(c.note);
        std::string targets;
        for (const note_line &l : p.lines)
            targets += (targets.empty() ? "" : ",") + l.target;
        EXPECT_EQ(targets, c.targets);
        EXPECT_EQ(p.bad, c.bad);
    }
}

TEST(notes, the_later_entry_of_a_target_counts)
{
    const std::vector<note_line> lines =
        parse_note(b + "\n" + boot + "\n" + a + "\n").lines;
    const note_line *fw = line_of(lines, "fw");
    ASSERT_NE(fw, nullptr);
    EXPECT_EQ(fw->read.bytes, 200u); // dated a second later, listed first
    EXPECT_EQ(line_of(lines, "app"), nullptr);
    // Of equal dates, the greater line: every merge decides alike.
    const std::string c = "fw: 300, Byte, Tue Dec 22 14:30:02 2026";
    const std::vector<note_line> tie = parse_note(c + "\n" + b + "\n").lines;
    EXPECT_EQ(line_of(tie, "fw")->read.bytes, 300u);
    EXPECT_EQ(one_line_per_target(lines),
              b.substr(0, 4) + "200, Byte, Tue Dec 22 14:30:02 2026\n" + boot +
                  "\n");
}

TEST(notes, an_entry_replaces_its_targets_line)
{
    const std::vector<note_line> lines =
        parse_note(a + "\n" + boot + "\n").lines;
    EXPECT_EQ(
        with_entries(lines, {{"fw", "5, Byte, Wed Dec 23 09:00:00 2026"}}),
        boot + "\nfw: 5, Byte, Wed Dec 23 09:00:00 2026\n");
    EXPECT_EQ(
        with_entries(lines, {{"app", "9, Byte, Wed Dec 23 09:00:00 2026"}}),
        a + "\n" + boot + "\napp: 9, Byte, Wed Dec 23 09:00:00 2026\n");
    EXPECT_EQ(with_entries({}, {{"fw", "1, Byte, Wed Dec 23 09:00:00 2026"}}),
              "fw: 1, Byte, Wed Dec 23 09:00:00 2026\n");
}

// A size note is stored as git notes add stores its message; the cases
// are git stripspace's answers.
TEST(notes, a_note_cleaned_as_git_cleans_it)
{
    const struct {
        const char *what;
        std::string text, stored;
    } cases[] = {
        {"as it is", a + "\n" + boot + "\n", a + "\n" + boot + "\n"},
        {"the last line ended", a, a + "\n"},
        {"blanks and CR at a line's end", a + " \t\r\n", a + "\n"},
        {"CR line ends", a + "\r\n" + boot + "\r\n", a + "\n" + boot + "\n"},
        {"empty lines at either end gone, between them one",
         "\n\n" + a + "\n\n \n\n" + boot + "\n\n", a + "\n\n" + boot + "\n"},
        {"blanks alone", " \n\t\n", ""},
        {"\\v and \\f are no blanks of git's", "a\vb \f\n", "a\vb \f\n"},
        {"a NUL is kept", std::string("x\0\n", 3), std::string("x\0\n", 3)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(cleaned_note(c.text), c.stored);
    }
}

// The symbols' note: a block per target; in a merge the later build's
// block of each target, the other targets' blocks kept; a listing's empty
// last field kept as it is.
TEST(notes, symbol_blocks_merge_by_their_builds_entries)
{
    const std::string early = "# murvelin-symbole 1\t8, Byte, Tue Dec 22 "
                              "14:30:01 2026\n8\tobject\tram\t.bss\tx\t\n";
    const std::string late = "# murvelin-symbole 1\t9, Byte, Wed Dec 23 "
                             "09:00:00 2026\n9\tobject\tram\t.bss\tx\t\n";
    const std::string a = "ziel: fw\n" + early + "ziel: boot\n" + early;
    const std::string b =
        "ziel: fw\n" + late + "ziel: bad name\n" + late + "ziel: app\n" + late;
    std::vector<listing_block> blocks = parse_symbol_note(b);
    ASSERT_EQ(blocks.size(), 2u); // "bad name" is none
    EXPECT_EQ(blocks[0].target, "fw");
    EXPECT_EQ(blocks[0].text, late);
    EXPECT_EQ(merged_symbol_notes(a, b), "ziel: boot\n" + early + "ziel: fw\n" +
                                             late + "ziel: app\n" + late);
    // The earlier of the two loses, whichever side it is on.
    EXPECT_EQ(merged_symbol_notes(b, a), "ziel: fw\n" + late + "ziel: app\n" +
                                             late + "ziel: boot\n" + early);
    // A block replaced by a new build's, the others as they were.
    EXPECT_EQ(with_blocks(parse_symbol_note(a), {{"boot", late}}),
              "ziel: fw\n" + early + "ziel: boot\n" + late);
}

// A build's fingerprint is a block of its own beside its listing, merged
// by its build's entry as a listing is; a block of neither is none.
TEST(notes, fingerprint_blocks_merge_beside_the_listings)
{
    const std::string listing = "# murvelin-symbole 2\t8, Byte, Tue Dec 22 "
                                "14:30:01 2026\n8\tobject\tram\t.bss\tx\t\t8\n";
    const std::string early = "# murvelin-fingerabdruck 1\t8, Byte, Tue Dec "
                              "22 14:30:01 2026\ncompiler\tGCC: (GNU) 12\n";
    const std::string late = "# murvelin-fingerabdruck 1\t9, Byte, Wed Dec "
                             "23 09:00:00 2026\ncompiler\tGCC: (GNU) 13\n";
    const std::string a =
        "ziel: fw\n" + listing + "ziel: fw.fingerabdruck\n" + early;
    const std::string b = "ziel: fw.fingerabdruck\n" + late +
                          "ziel: other\n# murvelin-etwas 1\t9, Byte, Wed "
                          "Dec 23 09:00:00 2026\n";
    std::vector<listing_block> blocks = parse_symbol_note(b);
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_EQ(blocks[0].target, "fw.fingerabdruck");
    EXPECT_EQ(merged_symbol_notes(a, b),
              "ziel: fw\n" + listing + "ziel: fw.fingerabdruck\n" + late);
}

} // namespace
