// The fingerprint's file: written and read back, its escapes, and what
// is no fingerprint.
#include "verlauf/record/build_print.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace murvelin {
namespace {

const std::string entry = "2392, Byte, Sun Jan  3 02:20:00 2027";

TEST(build_print, the_file_reads_back_what_was_written)
{
    fingerprint p{
        {"GCC: (a\tb) 12.2.1", "clang\\version\n14"}, "Release", "3f2a"};
    std::string text = print_text(p, entry);
    EXPECT_EQ(text, "# murvelin-fingerabdruck 1\t" + entry +
                        "\ncompiler\tGCC: (a\\tb) 12.2.1\n"
                        "compiler\tclang\\\\version\\n14\n"
                        "build_type\tRelease\nflags_hash\t3f2a\n");
    fingerprint back;
    std::string of;
    ASSERT_TRUE(read_print(text, back, of));
    EXPECT_EQ(of, entry);
    std::vector<std::string> sorted = p.compilers;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(back.compilers, sorted);
    EXPECT_EQ(back.build_type, "Release");
    EXPECT_EQ(back.flags_hash, "3f2a");
    // A key of a later version is passed over.
    EXPECT_TRUE(print_of_entry(text + "linker\tLLD\n", entry));
    EXPECT_FALSE(print_of_entry(text, "2392, Byte, Mon Jan  4 02:20:00 2027"));
}

TEST(build_print, what_is_no_fingerprint_is_refused)
{
    std::string head = "# murvelin-fingerabdruck 1\t" + entry + "\n";
    for (const std::string &text :
         {std::string(), std::string("# murvelin-symbole 2\t") + entry + "\n",
          "# murvelin-fingerabdruck 2\t" + entry + "\n",
          head + "compiler\tGCC", // cut short
          head + "compiler GCC\n", head + "compiler\tbad \\x escape\n",
          head + "compiler\ta\tb\n"}) {
        fingerprint p;
        std::string of;
        EXPECT_FALSE(read_print(text, p, of)) << text;
    }
    // A header alone knows nothing: no fingerprint to compare.
    EXPECT_FALSE(print_of_entry(head, entry));
}

} // namespace
} // namespace murvelin
