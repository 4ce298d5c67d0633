// The symbols' listing kept beside a log, on texts in memory: what is
// written is read back whole, any bytes in a name included, a listing of
// the first version is still read, and what is no listing says why.
#include "verlauf/record/symbol_listing.h"

#include <gtest/gtest.h>

#include "words/words.h"

using namespace murvelin;

namespace {

// The run in English while it lives, German again after.
struct in_english {
    in_english() { speak(language::en); }
    ~in_english() { speak(language::de); }
};

TEST(listing, written_and_read_back)
{
    symbol_list l;
    sized_symbol a;
    a.name = "_ZN5motor8drehzahlEi";
    a.shown = "motor::drehzahl(int)";
    a.section = ".text";
    a.size = 28;
    sized_symbol b;
    b.name = "odd\tname\\with\nall";
    b.shown = b.name;
    b.section = ".data";
    b.file = "a b.c";
    b.size = 4;
    b.kind = symbol_kind::object;
    b.ram = true;
    b.loaded = true;
    sized_symbol c = a; // an alias within a
    c.name = c.shown = "inner";
    c.size = 20;
    c.shared = 20;
    sized_symbol d = b; // RAM alone
    d.name = d.shown = "buffer";
    d.loaded = false;
    l.symbols = {a, b, c, d};
    l.unattributed = {{".text", 6}};
    std::string text = listing_text(l, "744, Byte, Fri Dec 25 17:22:54 2026");
    EXPECT_EQ(text,
              "# murvelin-symbole 2\t744, Byte, Fri Dec 25 17:22:54 2026\n"
              "28\tfunction\tflash\t.text\t_ZN5motor8drehzahlEi\t\t28\n"
              "4\tobject\tflash+ram\t.data\todd\\tname\\\\with\\nall\ta "
              "b.c\t4\n"
              "20\tfunction\tflash\t.text\tinner\t\t0\n"
              "4\tobject\tram\t.data\tbuffer\ta b.c\t4\n"
              "6\trest\t-\t.text\t\t\t6\n");
    symbol_list back;
    std::string entry;
    std::string why;
    ASSERT_TRUE(read_listing(text, back, entry, why)) << why;
    EXPECT_EQ(entry, "744, Byte, Fri Dec 25 17:22:54 2026");
    ASSERT_EQ(back.symbols.size(), 4u);
    EXPECT_TRUE(back.layout_known);
    EXPECT_EQ(back.symbols[0].shown, "motor::drehzahl(int)");
    EXPECT_EQ(back.symbols[1].name, b.name);
    EXPECT_EQ(back.symbols[1].file, "a b.c");
    EXPECT_TRUE(back.symbols[1].ram);
    EXPECT_TRUE(back.symbols[1].loaded);
    EXPECT_EQ(back.symbols[1].kind, symbol_kind::object);
    EXPECT_EQ(back.symbols[2].shared, 20u);
    EXPECT_EQ(back.symbols[0].shared, 0u);
    EXPECT_TRUE(back.symbols[3].ram);
    EXPECT_FALSE(back.symbols[3].loaded);
    ASSERT_EQ(back.unattributed.size(), 1u);
    EXPECT_EQ(back.unattributed[0].bytes, 6u);
    // The first version, as gates wrote it before: RAM or flash alone, each
    // row counted whole, the layout not known.
    ASSERT_TRUE(read_listing("# murvelin-symbole 1\t16, Byte, x\n"
                             "8\tobject\tram\t.data\tgains\t\n"
                             "4\tfunction\tflash\t.text\tmain\t\n"
                             "2\trest\t-\t.text\t\t\n",
                             back, entry, why))
        << why;
    EXPECT_EQ(entry, "16, Byte, x");
    EXPECT_FALSE(back.layout_known);
    ASSERT_EQ(back.symbols.size(), 2u);
    EXPECT_TRUE(back.symbols[0].ram);
    EXPECT_FALSE(back.symbols[0].loaded);
    EXPECT_FALSE(back.symbols[1].ram);
    ASSERT_EQ(back.unattributed.size(), 1u);
    EXPECT_EQ(back.unattributed[0].bytes, 2u);
    EXPECT_EQ(listing_path("build/fw.groesse.log"), "build/fw.symbole.tsv");
    EXPECT_EQ(listing_path("fw.log"), "fw.symbole.tsv");
}

TEST(listing, what_is_none_says_why)
{
    const std::string head = "# murvelin-symbole 1\t16, Byte, x\n";
    const struct {
        std::string text, why;
    } cases[] = {
        {"", "keine Symbolliste"},
        {"16, Byte, Tue Dec 22 14:22:44 2026\n", "keine Symbolliste"},
        {"# murvelin-symbole 3\tx\n", "Symbolliste einer anderen Version"},
        // The second version's rows: seven fields, a known memory, counted
        // bytes no more than the size.
        {"# murvelin-symbole 2\tx\n12\tfunction\tflash\t.text\tmain\t\n",
         "Zeile 2 ist keine Zeile einer Symbolliste"},
        {"# murvelin-symbole 2\tx\n12\tfunction\tflash\t.text\tmain\t\t13\n",
         "Zeile 2 ist keine Zeile einer Symbolliste"},
        {"# murvelin-symbole 2\tx\n12\tfunction\trom\t.text\tmain\t\t12\n",
         "Zeile 2 ist keine Zeile einer Symbolliste"},
        {"# murvelin-symbole 2\tx\n12\tfunction\tflash\t.text\tmain\t\t\n",
         "Zeile 2 ist keine Zeile einer Symbolliste"},
        {head + "12\tfunction\tflash\t.text\tmain\t\n8\tobject",
         "Zeile 3 ohne Ende"},
        {head + "12\tfunction\tflash\t.text\tmain\n",
         "Zeile 2 ist keine Zeile einer Symbolliste"},
        {head + "x\tfunction\tflash\t.text\tmain\t\n",
         "Zeile 2 ist keine Zeile einer Symbolliste"},
        {head + "1\tlabel\tflash\t.text\tmain\t\n",
         "Zeile 2 ist keine Zeile einer Symbolliste"},
        {head + "1\tobject\tram\t.bss\tbad\\q\t\n",
         "Zeile 2 ist keine Zeile einer Symbolliste"},
    };
    for (const auto &c : cases) {
        symbol_list l;
        std::string entry;
        std::string why;
        EXPECT_FALSE(read_listing(c.text, l, entry, why)) << c.text;
        EXPECT_EQ(why, c.why) << c.text;
    }
}

// Each kind of why in English: its line number kept where it has one.
TEST(listing, why_in_english)
{
    in_english english;
    const std::string head = "# murvelin-symbole 2\t16, Byte, x\n";
    const struct {
        std::string text, why;
    } cases[] = {
        {"", "no symbol listing"},
        {"# murvelin-symbole 3\tx\n", "symbol listing of another version"},
        {head + "12\tfunction\tflash\t.text\tmain\t\t12\n8\tobject",
         "line 3 has no end"},
        {head + "12\tfunction\trom\t.text\tmain\t\t12\n",
         "line 2 is not a line of a symbol listing"},
    };
    for (const auto &c : cases) {
        symbol_list l;
        std::string entry;
        std::string why;
        EXPECT_FALSE(read_listing(c.text, l, entry, why)) << c.text;
        EXPECT_EQ(why, c.why) << c.text;
    }
}

} // namespace
