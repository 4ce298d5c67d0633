// The shares kept beside a log, on texts in memory: a tree is read back
// as it was written, names of any bytes included, and a listing cut or
// damaged anywhere is refused with why, never read as other figures.
#include "verlauf/record/shares_listing.h"

#include <gtest/gtest.h>

#include "words/words.h"

using namespace murvelin;

namespace {

// Writes a small share tree to listing text, reads it back, and feeds the reader cut and altered
// copies of that text. sample() and entry are the common source, so the figures in the tree, the
// expected text and the line numbers in the damage cases depend on each other and change together.
// The reasons for a refusal are compared word for word in German, and the language is shared
// state: a test that wants English holds an in_english, whose destructor puts German back for the
// tests that follow.
struct in_english {
    in_english() { speak(language::en); }
    ~in_english() { speak(language::de); }
};

// Nothing is added up here: the caller has to give a parent the sums of its children, because the
// reader refuses a listing whose lines disagree.
share_node node(const char *name, share_level l, std::uint64_t flash,
                std::uint64_t ram, std::vector<share_node> children = {})
{
    return {name, l, {flash, ram}, std::move(children)};
}

// Two components, one of them an archive of two objects with names of
// every kind, one object with its symbols (left out of the listing).
share_tree sample()
{
    share_tree t;
    // The objects' flash 30 + 8 gives the 38 of their archive and of its component, their RAM 4 +
    // 0 the 4. The symbols of ring(1).o add up to its 30 and 4 as well.
    t.components = {
        node("lib ring.a", share_level::component, 38, 4,
             {node("third_party/lib ring.a", share_level::archive, 38, 4,
                   {node("ring(1).o", share_level::object, 30, 4,
                         {node("ring_put", share_level::symbol, 30, 0),
                          node("[ohne Symbol]", share_level::symbol, 0, 4)}),
                    node("odd\tname\\with\nall|*<b>", share_level::object, 8,
                         0)})}),
        node("app", share_level::component, 100, 0,
             {node("app", share_level::archive, 100, 0,
                   {node("main.o", share_level::object, 100, 0)})})};
    t.fill = {6, 0};
    t.unattributed = {2, 0};
    t.lto = {0, 0};
    // Flash is 38 + 100 from the components, 6 fill, 2 unattributed and 0 lto, 146 in all; the 4
    // of RAM come from the first component alone.
    t.total = {146, 4};
    return t;
}

const char entry[] = "146, Byte, Fri Dec 25 17:20:00 2026";

TEST(shares_listing, written_and_read_back)
{
    std::string text = shares_listing_text(sample(), entry);
    // The nesting is not written as such: each row belongs to the nearest row of the level above
    // it, so the order of the rows carries the tree. The last four rows have no name, which leaves
    // two tabs in a row. Tab, newline and backslash inside a name are escaped, as a raw one would
    // split a field or a row.
    EXPECT_EQ(text,
              "# murvelin-anteile 1\t146, Byte, Fri Dec 25 17:20:00 2026\n"
              "component\tlib ring.a\t38\t4\n"
              "archive\tthird_party/lib ring.a\t38\t4\n"
              "object\tring(1).o\t30\t4\n"
              "object\todd\\tname\\\\with\\nall|*<b>\t8\t0\n"
              "component\tapp\t100\t0\n"
              "archive\tapp\t100\t0\n"
              "object\tmain.o\t100\t0\n"
              "fill\t\t6\t0\n"
              "unattributed\t\t2\t0\n"
              "lto\t\t0\t0\n"
              "total\t\t146\t4\n");
    share_tree back;
    std::string read_entry;
    std::string why;
    ASSERT_TRUE(read_shares_listing(text, back, read_entry, why)) << why;
    EXPECT_EQ(read_entry, entry);
    // The same listing again: every name, level and figure kept.
    EXPECT_EQ(shares_listing_text(back, entry), text);
    ASSERT_EQ(back.components.size(), 2u);
    const share_node &odd = back.components[0].children[0].children[1];
    EXPECT_EQ(odd.name, "odd\tname\\with\nall|*<b>");
    EXPECT_EQ(odd.level, share_level::object);
    // ring(1).o went in with two symbols; the listing stops at objects, so it comes back without
    // children.
    EXPECT_TRUE(back.components[0].children[0].children[0].children.empty());
    EXPECT_EQ(back.unattributed.flash, 2u);
    EXPECT_EQ(back.total.ram, 4u);
}

// Cut after any byte but the last: no listing, whatever the cut leaves.
TEST(shares_listing, cut_anywhere_is_refused)
{
    std::string text = shares_listing_text(sample(), entry);
    // A cut right behind a newline leaves nothing but whole, well-formed rows, and then the
    // missing total is what gives it away. The bound is written n + 1 < size() since size() - 1
    // would wrap round on an empty text.
    for (std::size_t n = 0; n + 1 < text.size(); ++n) {
        share_tree t;
        std::string e;
        std::string why;
        EXPECT_FALSE(read_shares_listing(text.substr(0, n), t, e, why))
            << "cut at " << n;
        // The reason differs with the place of the cut, so it is only required that there is one.
        EXPECT_FALSE(why.empty());
    }
}

TEST(shares_listing, damage_is_refused_with_why)
{
    std::string good = shares_listing_text(sample(), entry);
    // Changes the first occurrence of from in a fresh copy of the good listing. from must occur
    // there: otherwise find gives npos and replace throws std::out_of_range.
    auto with = [&](const std::string &from, const std::string &to) {
        std::string s = good;
        s.replace(s.find(from), from.size(), to);
        return s;
    };
    struct {
        const char *what;
        std::string text;
        // A row that cannot be read, or stands where it may not, is named by its line. Rows that
        // read well but disagree get the message on sums: with 31 for 30 the objects give 39, not
        // 38. 18446744073709551615 still reads as a figure and fails only once 38 is added to it,
        // while one more is refused on its own line.
        const char *why;
    } cases[] = {
        {"another format", with("# murvelin-anteile 1", "# murvelin-symbole 2"),
         "keine Anteilsliste"},
        {"a later version", with("anteile 1\t", "anteile 2\t"),
         "keine Anteilsliste"},
        {"an object's figure changed", with("ring(1).o\t30", "ring(1).o\t31"),
         "die Zeilen ergeben ihre Summen nicht"},
        {"the total changed", with("total\t\t146", "total\t\t147"),
         "die Zeilen ergeben ihre Summen nicht"},
        {"a component without its archive",
         with("archive\tapp\t100\t0\nobject\tmain.o\t100\t0\n", ""),
         "die Zeilen ergeben ihre Summen nicht"},
        {"an archive before any component",
         "# murvelin-anteile 1\tE\narchive\ta\t1\t0\n",
         "Zeile 2 ist keine Zeile einer Anteilsliste"},
        {"an unknown level", with("object\tmain.o", "symbol\tmain.o"),
         "Zeile 8 ist keine Zeile einer Anteilsliste"},
        {"a figure that is no number", with("main.o\t100", "main.o\t1e2"),
         "Zeile 8 ist keine Zeile einer Anteilsliste"},
        {"a figure past 64 bits",
         with("main.o\t100", "main.o\t18446744073709551616"),
         "Zeile 8 ist keine Zeile einer Anteilsliste"},
        {"a field too many", with("fill\t\t6\t0", "fill\t\t6\t0\t0"),
         "Zeile 9 ist keine Zeile einer Anteilsliste"},
        {"the buckets out of order",
         with("fill\t\t6\t0\nunattributed\t\t2",
              "unattributed\t\t6\t0\nfill\t\t2"),
         "Zeile 9 ist keine Zeile einer Anteilsliste"},
        {"a component after the buckets",
         with("total\t", "component\tx\t0\t0\ntotal\t"),
         "Zeile 12 ist keine Zeile einer Anteilsliste"},
        {"a line after the total", good + "fill\t\t0\t0\n",
         "Zeile 13 ist keine Zeile einer Anteilsliste"},
        {"no total", with("total\t\t146\t4\n", ""),
         "die Liste endet vor ihrer Summe"},
        {"an escape that is none", with("ring(1).o", "ring\\x.o"),
         "Zeile 4 ist keine Zeile einer Anteilsliste"},
        {"sums that overflow",
         with("component\tapp\t100\t0\narchive\tapp\t100\t0\nobject\tmain.o"
              "\t100\t0\n",
              "component\tapp\t18446744073709551615\t0\narchive\tapp\t"
              "18446744073709551615\t0\nobject\tmain.o\t18446744073709551615"
              "\t0\n"),
         "die Zeilen ergeben ihre Summen nicht"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        share_tree t;
        std::string e;
        std::string why;
        EXPECT_FALSE(read_shares_listing(c.text, t, e, why));
        EXPECT_EQ(why, c.why);
    }
    // Switched only after the loop, whose expected reasons are German.
    in_english en;
    share_tree t;
    std::string e;
    std::string why;
    EXPECT_FALSE(
        read_shares_listing(with("total\t\t146", "total\t\t147"), t, e, why));
    EXPECT_EQ(why, "the lines do not add up to their totals");
}

TEST(shares_listing, beside_the_log)
{
    // The whole ending .groesse.log is replaced, not just .log, and the directory stays.
    EXPECT_EQ(shares_listing_path("build/fw.groesse.log"),
              "build/fw.anteile.tsv");
    EXPECT_EQ(shares_listing_path("fw.log"), "fw.anteile.tsv");
    EXPECT_EQ(shares_block("fw"), "fw@anteile");
}

} // namespace
