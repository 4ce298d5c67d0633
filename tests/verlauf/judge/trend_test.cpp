// The trend of a target's last builds: a robust slope, the builds left to
// its budget, and creep.
#include "verlauf/judge/trend.h"
#include "verlauf/render/compare_report.h"
#include "words/words.h"

#include <gtest/gtest.h>

using namespace murvelin;

namespace {

// Builds n totals including start, so n - 1 steps: step(i) runs for i = 1 to n - 1 and gives the
// change towards total i. An n of 30 with steps of 100 from 10000 ends at 12900. The function
// pointer takes only lambdas without captures.
std::vector<std::uint64_t> series(std::uint64_t start, int n,
                                  std::int64_t (*step)(int))
{
    std::vector<std::uint64_t> v{start};
    // The sum is made signed, so a negative step lowers the total; a step must not take it below
    // zero, as it is stored unsigned again.
    for (int i = 1; i < n; ++i)
        v.push_back(static_cast<std::uint64_t>(
            static_cast<std::int64_t>(v.back()) + step(i)));
    return v;
}

TEST(trend, table)
{
    // Worked numbers: steady growth ends at 12900, so a maximum of 13900 leaves 1000 bytes, or 10
    // builds. Half a byte a build adds 10 bytes in 20 steps: lost in 10000, but a tenth of 100.
    // The saw tooth has more steps of +1 than of -2, so the median of the single steps would be
    // +1, yet the level is expected. A trend is expected from eight totals, but not from seven.
    const struct {
        const char *what;
        std::vector<std::uint64_t> totals;
        std::optional<std::uint64_t> max;
        std::string text;
        bool creeping;
    } cases[] = {
        {"steady growth",
         series(10000, 30, [](int) { return std::int64_t{100}; }), 13900,
         "+100 Bytes je Build, bei diesem Zuwachs voll in etwa 10 Builds",
         false},
        {"shrinking", series(10000, 30, [](int) { return std::int64_t{-8}; }),
         std::nullopt, "schrumpft (-8 Bytes je Build)", false},
        {"one jump, then flat",
         series(10000, 30,
                [](int i) { return std::int64_t{i == 25 ? 4000 : 0}; }),
         32768, "gleichbleibend", false},
        {"noise around a level",
         series(10000, 31,
                [](int i) { return std::int64_t{i % 2 ? 40 : -40}; }),
         32768, "gleichbleibend", false},
        {"many small increases",
         series(10000, 25, [](int) { return std::int64_t{3}; }), std::nullopt,
         "+3 Bytes je Build", true},
        {"half a byte a build: a level",
         series(10000, 21, [](int i) { return std::int64_t{i % 2}; }),
         std::nullopt, "gleichbleibend", false},
        {"a saw tooth",
         series(1200, 30, [](int i) { return std::int64_t{i % 3 ? 1 : -2}; }),
         std::nullopt, "gleichbleibend", false},
        {"half a byte a build on a small total",
         series(100, 21, [](int i) { return std::int64_t{i % 2}; }),
         std::nullopt, "+0,5 Bytes je Build", false},
        {"over the budget already",
         series(40000, 8, [](int) { return std::int64_t{100}; }), 32768,
         "+100 Bytes je Build, schon ueber dem Maximum", true},
        {"one build", {500}, 1000, "-", false},
        {"two steps are no trend", {500, 520, 900}, 1000, "-", false},
        // Five builds once read as shrinking beside a change of +2,7 %.
        {"seven builds are no trend",
         {13400, 13350, 13300, 13250, 13200, 13150, 13560},
         std::nullopt,
         "-",
         false},
    };
    for (const auto &c : cases) {
        // The threshold 500 stands for 0,5 %. It explains the creep column: steps of 100 are 1 %
        // of 10000 and too large to creep, but only 0,25 % of 40000, where seven of them add 700
        // bytes.
        trend t = trend_of(c.totals, c.max, std::nullopt, 500);
        EXPECT_EQ(trend_text(t), c.text) << c.what;
        EXPECT_EQ(t.creeping, c.creeping) << c.what;
    }
}

TEST(trend, creep_is_measured_against_the_base)
{
    std::vector<std::uint64_t> totals =
        series(10000, 21, [](int) { return std::int64_t{3}; });
    // 20 increases of 3 bytes: 60 bytes, above 0,5 % of 10000 (50) ...
    trend t = trend_of(totals, std::nullopt, 10000, 500);
    // The same totals and base serve both thresholds; only the limit moves from 50 to 100 bytes,
    // and the 60 bytes grown lie between.
    EXPECT_TRUE(t.creeping);
    EXPECT_EQ(creep_text(t),
              "schleichend: 20 kleine Zuwaechse, zusammen +60 Bytes");
    // ... and below 1 % of it (100).
    EXPECT_FALSE(trend_of(totals, std::nullopt, 10000, 1000).creeping);
    // The JSON has a decimal point though German is spoken here, and builds_to_full is null
    // because no maximum was given.
    EXPECT_EQ(trend_json(t), "\"trend_per_build\": 3.0, \"builds_to_full\": "
                             "null, \"creep_bytes\": 60, \"creeping\": true");
}

// A trend in English: its words and the decimal point of the language,
// one build and many told apart.
TEST(trend, in_english)
{
    // The destructor switches back to German when the test ends, also after a fatal failure.
    // Without it, tests run later in this process would meet English texts where they expect
    // German ones.
    struct in_english {
        in_english() { speak(language::en); }
        ~in_english() { speak(language::de); }
    } en;
    auto steady = [](int) { return std::int64_t{100}; };
    // The steady series ends at 12900 each time. A maximum of 13000 leaves 100 bytes, one build in
    // the singular; 12900 leaves none and reads as full, not as over the maximum, which needs a
    // total above it.
    const struct {
        const char *what;
        std::vector<std::uint64_t> totals;
        std::optional<std::uint64_t> max;
        std::string text;
    } cases[] = {
        {"many builds to full", series(10000, 30, steady), 13900,
         "+100 bytes per build, full in about 10 builds at this rate"},
        {"one build to full", series(10000, 30, steady), 13000,
         "+100 bytes per build, full in about 1 build at this rate"},
        {"full", series(10000, 30, steady), 12900,
         "+100 bytes per build, full"},
        {"over the budget already", series(40000, 8, steady), 32768,
         "+100 bytes per build, already over the maximum"},
        {"no budget", series(10000, 30, steady), std::nullopt,
         "+100 bytes per build"},
        {"shrinking",
         series(100, 21, [](int i) { return std::int64_t{-(i % 2)}; }),
         std::nullopt, "shrinking (-0.5 bytes per build)"},
        {"a level", series(10000, 30, [](int) { return std::int64_t{0}; }),
         std::nullopt, "steady"},
        {"one build", {500}, 1000, "-"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(trend_text(trend_of(c.totals, c.max, std::nullopt, 500)),
                  c.text)
            << c.what;
    trend t = trend_of(series(10000, 21, [](int) { return std::int64_t{3}; }),
                       std::nullopt, 10000, 500);
    // Creep and JSON are checked on one trend, so the words change with the language while the
    // members keep their form.
    EXPECT_EQ(creep_text(t),
              "creeping: 20 small increases, +60 bytes together");
    // The JSON members are the same in both languages.
    EXPECT_EQ(trend_json(t), "\"trend_per_build\": 3.0, \"builds_to_full\": "
                             "null, \"creep_bytes\": 60, \"creeping\": true");
}

} // namespace
