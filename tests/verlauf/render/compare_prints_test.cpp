// The notice of builds not alike, on a report in memory: targets with one
// difference share a line (five names, the rest counted), regions follow
// their target unnamed, and Markdown escapes what a name or a compiler
// holds.
#include "verlauf/render/compare_prints.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace murvelin {
namespace {

TEST(compare_prints, targets_alike_share_a_line)
{
    fingerprint gcc{{"GCC: (GNU) 12.2.1"}, "Release", ""};
    fingerprint clang{{"clang version 17.0.6"}, "Release", ""};
    fingerprint debug{{"GCC: (GNU) 12.2.1"}, "Debug", ""};
    report r;
    for (const char *name : {"a", "b", "c", "d", "e_x", "f", "g"}) {
        target t;
        t.name = name;
        t.print_before = gcc;
        t.print_after = clang;
        r.targets.push_back(t);
    }
    r.targets.emplace_back();
    r.targets.back().name = "boot";
    r.targets.back().print_before = gcc;
    r.targets.back().print_after = debug;
    r.targets.emplace_back();
    r.targets.back().name = "boot.ram_statisch";
    r.targets.emplace_back();
    r.targets.back().name = "new"; // only the build has one
    r.targets.back().print_after = clang;
    inherit_prints(r.targets);

    EXPECT_EQ(prints_notice(r, false),
              "a, b, c, d, e_x und 2 weitere: Basis und Stand mit "
              "verschiedenen Compilern gebaut: GCC 12.2.1 / clang 17.0.6\n"
              "boot: Basis und Stand mit verschiedenem Bautyp gebaut: "
              "Release / Debug\n\n");
    EXPECT_EQ(prints_notice(r, true),
              "> :warning: a, b, c, d, e\\_x und 2 weitere: Basis und Stand "
              "mit verschiedenen Compilern gebaut: GCC 12.2.1 / clang "
              "17.0.6\n\n"
              "> :warning: boot: Basis und Stand mit verschiedenem Bautyp "
              "gebaut: Release / Debug\n\n");
    EXPECT_EQ(target_prints_notice(r.targets[7]),
              "; boot: Basis und Stand mit verschiedenem Bautyp gebaut: "
              "Release / Debug");
    EXPECT_EQ(target_prints_notice(r.targets[8]), ""); // a region
    EXPECT_EQ(prints_differ(r.targets[8]), "build_type");
    EXPECT_EQ(prints_differ(r.targets[9]), "");
    EXPECT_TRUE(any_prints_differ(r));
    EXPECT_EQ(prints_notice(report{}, false), "");
}

// A comment holds at most 20 lines of it, the rest counted; the table
// and the whole Markdown hold all.
TEST(compare_prints, a_comment_counts_the_lines_past_twenty)
{
    report r;
    for (int i = 0; i < 25; ++i) {
        target t;
        t.name = "t" + std::to_string(i);
        t.print_before = fingerprint{{}, "", "a" + std::to_string(i)};
        t.print_after = fingerprint{{}, "", "b" + std::to_string(i)};
        r.targets.push_back(t);
    }
    auto lines = [](const std::string &s) {
        return std::count(s.begin(), s.end(), '\n');
    };
    EXPECT_EQ(lines(prints_notice(r, false)), 26); // and the empty line
    EXPECT_EQ(lines(prints_notice(r, true)), 50);
    r.markdown_limit = 60000;
    std::string md = prints_notice(r, true);
    EXPECT_EQ(lines(md), 42);
    const std::string more =
        "> :warning: und 5 weitere Unterschiede der Builds\n\n";
    EXPECT_EQ(md.substr(md.size() - more.size()), more);
    EXPECT_NE(md.find("> :warning: t19: "), std::string::npos);
    EXPECT_EQ(md.find("> :warning: t20: "), std::string::npos);
}

} // namespace
} // namespace murvelin
