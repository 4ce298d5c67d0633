// The option rows: each value lands in its field, a count is taken from
// its lowest to its highest and refused beside them, and every mode's
// alias names the bit of its place in the table.
#include "verlauf/cli/command_line.h"

#include <getopt.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "verlauf/cli/modes.h"
#include "verlauf/tell/message.h"

using namespace murvelin;

namespace {

// A command line read afresh (getopt keeps its place between calls), its
// words kept as long as its options point into them.
struct line {
    std::vector<std::string> words;
    options o;
    std::optional<int> end;

    explicit line(std::vector<std::string> args) : words(std::move(args))
    {
        words.insert(words.begin(), "murvelin-verlauf");
        std::vector<char *> argv;
        for (std::string &w : words)
            argv.push_back(w.data());
        argv.push_back(nullptr);
        optind = 0;
        end = read_command_line(static_cast<int>(words.size()), argv.data(), o);
    }
};

TEST(command_line, counts_from_lowest_to_highest)
{
    const struct {
        const char *option;
        const char *low, *high;    // taken
        const char *below, *above; // refused; nullptr: none
        std::uint64_t (*field)(const options &o);
    } cases[] = {
        {"--warn", "0", "100", nullptr, "101",
         [](const options &o) -> std::uint64_t { return o.warn; }},
        {"--frist", "1", "86400", "0", "86401",
         [](const options &o) -> std::uint64_t { return o.deadline; }},
        {"--nachtragen", "1", "1000000", "0", "1000001",
         [](const options &o) { return o.backfill; }},
        {"--parallel", "1", "64", "0", "65",
         [](const options &o) -> std::uint64_t { return o.parallel; }},
        {"--top", "1", "18446744073709551615", "0", "18446744073709551616",
         [](const options &o) { return o.top; }},
        {"--last", "0", "18446744073709551615", nullptr, "18446744073709551616",
         [](const options &o) { return o.last.value_or(99); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.option);
        for (const char *v : {c.low, c.high}) {
            line l({c.option, v});
            EXPECT_EQ(l.end, std::nullopt);
            EXPECT_EQ(std::to_string(c.field(l.o)), v);
            EXPECT_TRUE(option_given(l.o, c.option + 2));
        }
        for (const char *v : {c.below, c.above, "1x", ""}) {
            if (v != nullptr) {
                EXPECT_EQ(line({c.option, v}).end, exit_trouble) << v;
            }
        }
    }
}

TEST(command_line, values_land_in_their_fields)
{
    line l({"--karte", "a.hex", "-m", "fw=1K", "--max", "2K", "--zuwachs", "1%",
            "--signifikant", "0,25", "--ziel", "fw", "--ziel", "boot", "--git",
            "--json", "x.log"});
    ASSERT_EQ(l.end, std::nullopt);
    const options &o = l.o;
    EXPECT_STREQ(o.map_hex, "a.hex");
    EXPECT_EQ(o.max, 2048U);
    ASSERT_EQ(o.target_max.size(), 1U);
    EXPECT_EQ(o.target_max[0].first, "fw");
    EXPECT_EQ(o.target_max[0].second, 1024U);
    ASSERT_TRUE(o.growth);
    EXPECT_TRUE(o.growth->percent);
    EXPECT_EQ(o.growth->value, 1000U);
    EXPECT_EQ(o.significant, 250U);
    ASSERT_EQ(o.named.size(), 2U);
    EXPECT_STREQ(o.named[1], "boot");
    EXPECT_TRUE(o.git);
    EXPECT_EQ(o.form, output_form::json);
    EXPECT_FALSE(option_given(o, "warn"));
    ASSERT_EQ(o.operands.size(), 1U);
    EXPECT_STREQ(git_rev_of(o), "x.log");
    EXPECT_STREQ(git_rev_of(options{}), "HEAD");
    // A second form is refused, the same one twice is not.
    EXPECT_EQ(line({"--csv", "--csv", "a.log"}).end, std::nullopt);
    EXPECT_EQ(line({"--csv", "--markdown", "a.log"}).end, exit_trouble);
}

TEST(command_line, modes_are_named_by_their_place)
{
    constexpr std::array<mode, mode_count> t = mode_table();
    unsigned all = 0;
    for (std::size_t i = 0; i < t.size(); ++i) {
        EXPECT_EQ(t[i].bit, 1U << i) << t[i].alias;
        EXPECT_EQ(modes_of(t[i].alias), t[i].bit) << t[i].alias;
        all |= t[i].bit;
    }
    EXPECT_EQ(modes_of("H G  C"),
              t[mode_count - 1].bit | t[mode_count - 2].bit | t[5].bit);
    EXPECT_EQ(all, (1U << mode_count) - 1);
    // The last picks every command line.
    EXPECT_TRUE(t[mode_count - 1].picks(options{}));
}

} // namespace

// Either name of a row is the row: found by both, the last spelling given
// is the one a message names; one not given speaks the run's language.
TEST(command_line, both_names_are_one_row)
{
    line l({"--growth", "1%", "--zuwachs", "2%", "--targets", "t.toml",
            "--significant", "1"});
    ASSERT_EQ(l.end, std::nullopt);
    EXPECT_EQ(l.o.growth->value, 2000U);
    EXPECT_STREQ(l.o.targets_file, "t.toml");
    for (const char *name : {"zuwachs", "growth", "ziele", "targets",
                             "signifikant", "significant"})
        EXPECT_TRUE(option_given(l.o, name)) << name;
    EXPECT_FALSE(option_given(l.o, "compare"));
    EXPECT_EQ(option_as(l.o, "growth"), "--zuwachs");
    EXPECT_EQ(option_as(l.o, "ziele"), "--targets");
    EXPECT_EQ(option_as(l.o, "vergleich"), "--vergleich");
    EXPECT_EQ(option_as(l.o, "max"), "--max");
    struct english {
        english() { speak(language::en); }
        ~english() { speak(language::de); }
    } in_english;
    EXPECT_EQ(option_as(l.o, "vergleich"), "--compare");
    EXPECT_EQ(option_as(l.o, "max"), "--max");
}

// The language of the line before that of the variable; a value of
// neither language refused by where it stands.
TEST(command_line, language_from_line_or_variable)
{
    const struct {
        std::vector<std::string> args;
        const char *variable;
        std::optional<language> speak;
        std::string refused_by, refused;
    } cases[] = {
        {{"a.log"}, nullptr, std::nullopt, "", ""},
        {{"a.log"}, "en", language::en, "", ""},
        {{"--sprache", "en", "a.log"}, "de", language::en, "", ""},
        {{"--language=de"}, "en", language::de, "", ""},
        {{"--sprache=en", "--language", "de"}, nullptr, language::de, "", ""},
        {{"--", "--sprache", "en"}, nullptr, std::nullopt, "", ""},
        {{"--svg", "--sprache", "en"}, nullptr, std::nullopt, "", ""},
        {{"--sprache", "de"}, "xx", language::de, "", ""},
        {{"a.log"}, "", std::nullopt, "MURVELIN_SPRACHE", ""},
        {{"--language", "english"},
         "en",
         language::en,
         "--language",
         "english"},
        {{"--sprache", "DE"}, nullptr, std::nullopt, "--sprache", "DE"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        std::vector<std::string> words = c.args;
        words.insert(words.begin(), "murvelin-verlauf");
        std::vector<char *> argv;
        for (std::string &w : words)
            argv.push_back(w.data());
        argv.push_back(nullptr);
        language_choice got = choose_language(static_cast<int>(words.size()),
                                              argv.data(), c.variable);
        EXPECT_EQ(got.speak, c.speak);
        EXPECT_EQ(got.refused_by, c.refused_by);
        EXPECT_EQ(got.refused != nullptr ? got.refused : "", c.refused);
        // The line itself is left as it was, in its order.
        for (std::size_t i = 0; i < words.size(); ++i)
            EXPECT_EQ(argv[i], words[i].data());
    }
}
