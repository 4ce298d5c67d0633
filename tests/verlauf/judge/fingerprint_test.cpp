// The fingerprint's pure parts: the .comment section's strings, the
// compilers' short names, what two fingerprints differ in, and which
// targets' growth failures that forgives.
#include "verlauf/judge/compare.h"
#include "verlauf/judge/fingerprint.h"

#include <gtest/gtest.h>

namespace murvelin {
namespace {

TEST(fingerprint, comment_strings_are_sorted_each_once_and_ended)
{
    // Lengths are given because the literals hold NUL bytes, at which a string made from the bare
    // literal would end. The first is 7 + 8 + 7 = 22 bytes long.
    const struct {
        std::string bytes;
        bool ok;
        std::vector<std::string> ids;
    } cases[] = {
        {"", true, {}},
        {std::string("GCC: b\0clang a\0GCC: b\0", 22),
         true,
         {"GCC: b", "clang a"}},
        {std::string("\0\0GCC: x\0\0", 10), true, {"GCC: x"}},
        {std::string("GCC: x\0clang", 12), false, {}}, // the last not ended
        {"GCC: x", false, {}},
    };
    for (const auto &c : cases) {
        // The stale entry shows that the list is replaced, not added to. After a failure its
        // content is not checked.
        std::vector<std::string> ids{"left over"};
        EXPECT_EQ(comment_strings(c.bytes.data(), c.bytes.size(), ids), c.ok)
            << c.bytes;
        if (c.ok) {
            EXPECT_EQ(ids, c.ids) << c.bytes;
        }
    }
}

TEST(fingerprint, a_compiler_is_named_shortly_where_its_version_is_read)
{
    // The parentheses after "GCC:" may hold numbers and further parentheses, so the version is the
    // one behind them: 12.2.1, not 12.2.Rel1. An id with no version there is shown whole.
    const std::pair<const char *, const char *> cases[] = {
        {"GCC: (Arm GNU Toolchain 12.2.Rel1 (Build arm-12.24)) 12.2.1 "
         "20221205",
         "GCC 12.2.1"},
        {"GCC: (15:12.2.rel1-1) 12.2.1 20221205", "GCC 12.2.1"},
        {"GCC: (GNU) 5.4.0", "GCC 5.4.0"},
        {"GCC: 13.2.0", "GCC 13.2.0"},
        {"Debian clang version 14.0.6", "clang 14.0.6"},
        {"clang version 17.0.6 (https://github.com/llvm/llvm-project "
         "6009708b4367171ccdbf4b5905cb6a803753fe18)",
         "clang 17.0.6"},
        {"Linker: LLD 17.0.6", "Linker: LLD 17.0.6"},
        {"GCC: (vendor build)", "GCC: (vendor build)"},
    };
    for (const auto &[id, shown] : cases)
        EXPECT_EQ(short_compiler(id), shown) << id;
    // Two different GCC ids shorten to the same "GCC 12.2.1", which is listed once.
    EXPECT_EQ(compilers_text({"Debian clang version 14.0.6",
                              "GCC: (15:12.2.rel1-1) 12.2.1 20221205",
                              "GCC: (other) 12.2.1"},
                             false),
              "clang 14.0.6, GCC 12.2.1");
}

TEST(fingerprint, only_what_both_know_differs)
{
    fingerprint gcc{{"GCC: (GNU) 12.2.1"}, "Release", "aa"};
    fingerprint clang{{"GCC: (GNU) 12.2.1", "clang version 14.0.6"}, "", "bb"};
    print_difference d = differences(gcc, clang);
    EXPECT_TRUE(d.compilers);
    EXPECT_FALSE(d.build_type); // one side does not know it
    EXPECT_TRUE(d.flags);
    EXPECT_FALSE(differences(gcc, gcc).any());
    // An empty fingerprint knows nothing, so no field of it can differ.
    EXPECT_FALSE(differences(gcc, fingerprint{}).any());
}

TEST(fingerprint, growth_between_unlike_builds_warns_and_regions_follow)
{
    fingerprint a{{"GCC: (GNU) 12.2.1"}, "", ""};
    fingerprint b{{"GCC: (GNU) 13.2.0"}, "", ""};
    std::vector<target> all(3);
    all[0].name = "fw";
    all[0].print_before = a;
    all[0].print_after = b;
    all[1].name = "fw.ram_statisch";
    all[2].name = "fwx.ram_statisch"; // another target's region
    // Hands fw's pair of fingerprints to its region. The whole name before the dot has to fit, so
    // "fwx" gets nothing from "fw".
    inherit_prints(all);
    EXPECT_TRUE(all[1].print_of_parent && all[1].print_after);
    EXPECT_FALSE(all[2].print_before || all[2].print_after);

    const struct {
        status state;
        bool unlike;
        status now;
    } cases[] = {
        {status::growth_exceeded, true, status::warning},
        {status::growth_exceeded, false, status::growth_exceeded},
        {status::over_max, true, status::over_max},
        {status::ok, true, status::ok},
    };
    for (const auto &c : cases) {
        // The copy carries the inherited pair, a before and b after; setting the later one to a
        // makes the builds alike. Of the states tried, growth_exceeded alone is lowered, and
        // growth_forgiven must be set in just that case.
        target t = all[1];
        if (!c.unlike)
            t.print_after = a;
        t.state = c.state;
        forgive_growth(t);
        EXPECT_EQ(t.state, c.now) << static_cast<int>(c.state);
        EXPECT_EQ(t.growth_forgiven, c.now != c.state);
    }
    // With no fingerprint for the old side there is no known difference, so the failure stands.
    target one_side;
    one_side.print_after = b;
    one_side.state = status::growth_exceeded;
    forgive_growth(one_side);
    EXPECT_EQ(one_side.state, status::growth_exceeded);
}

} // namespace
} // namespace murvelin
