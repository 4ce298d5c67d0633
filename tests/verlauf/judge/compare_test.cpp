// The comparison's rules on figures in memory: target names, the order of
// statuses, growth limits, the significance of a change.
#include "verlauf/judge/compare.h"
#include "verlauf/render/compare_report.h"
#include "words/words.h"

#include <gtest/gtest.h>

using namespace murvelin;

namespace {

TEST(compare, target_names)
{
    // Folders and one known ending are dropped. Just one: "x.groesse.log.log" loses its last
    // ".log" and keeps the rest, and a name with another ending, such as "fw.txt", stays as it is.
    const std::pair<const char *, const char *> cases[] = {
        {"build/fw.groesse.log", "fw"},
        {"fw.log", "fw"},
        {"fw.groesse.log", "fw"},
        {"a/b/boot.log", "boot"},
#ifdef _WIN32
        {"C:\\ci\\app.groesse.log", "app"},
#else
        // Only '/' separates folders here: a backslash is part of a name.
        {"ci\\app.groesse.log", "ci\\app"},
        {"a/b\\c.log", "b\\c"},
#endif
        {"fw.txt", "fw.txt"},
        {".log", ".log"}, // no name would be left
        {"x.groesse.log.log", "x.groesse.log"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(target_name(c.first), c.second) << c.first;
}

using opt = std::optional<std::uint64_t>;

// Builds a target from two sizes and runs judge() on it, which sets the state, max and significant
// that the tests read. An empty before makes a new target, an empty after a removed one. The name
// matters where r.target_max has an entry for it.
target judged(opt before, opt after, const compare_rules &r,
              const char *name = "fw")
{
    target t;
    t.name = name;
    t.before = before;
    t.after = after;
    judge(t, r);
    return t;
}

TEST(compare, statuses_in_their_order)
{
    // Growth may be 100 bytes, and the warning starts at 9000, 90 % of the maximum. 8900 to 9000
    // grows by exactly 100, which is allowed, so that row ends as a warning; 9800 to 10000 grows
    // by 200 and fails although the maximum itself may be reached.
    compare_rules r;
    r.max = 10000;
    r.growth = growth_limit{false, 100};
    struct {
        const char *what;
        opt before, after;
        status want;
    } cases[] = {
        // Over the maximum comes first, even when it also grew too much.
        {"over the maximum and grown", 9000, 10001, status::over_max},
        {"at the maximum, grown too much", 9800, 10000,
         status::growth_exceeded},
        {"grown by the limit exactly", 8900, 9000, status::warning},
        {"at the warning share", 9000, 9000, status::warning},
        {"just below it", 8999, 8999, status::ok},
        {"new and over", std::nullopt, 10001, status::over_max},
        {"new and warned", std::nullopt, 9500, status::warning},
        {"new", std::nullopt, 100, status::new_target},
        {"shrunk", 5000, 100, status::ok},
        {"removed", 5000, std::nullopt, status::removed},
    };
    for (const auto &c : cases)
        EXPECT_EQ(judged(c.before, c.after, r).state, c.want) << c.what;
}

TEST(compare, maxima_per_target)
{
    compare_rules r;
    r.max = 32768;
    // An entry here replaces the general maximum for its name: 5000 bytes exceed boot's 4096, but
    // not the 32768 that app falls back to. No growth limit is set, so the jump from 1 to 5000
    // does not count.
    r.target_max = {{"boot", 4096}};
    EXPECT_EQ(judged(1, 5000, r, "boot").state, status::over_max);
    EXPECT_EQ(*judged(1, 5000, r, "boot").max, 4096u);
    EXPECT_EQ(judged(1, 5000, r, "app").state, status::ok);
    compare_rules none;
    EXPECT_FALSE(judged(1, 5000, none).max.has_value());
    EXPECT_EQ(judged(1, UINT64_MAX, none).state, status::ok);
}

TEST(compare, growth_in_bytes_and_percent)
{
    // No maximum is set in this test, so neither over_max nor a warning can hide the result. The
    // limit itself is still allowed: 512 bytes more pass, 513 fail.
    compare_rules bytes;
    bytes.growth = growth_limit{false, 512};
    EXPECT_EQ(judged(1000, 1512, bytes).state, status::ok);
    EXPECT_EQ(judged(1000, 1513, bytes).state, status::growth_exceeded);
    compare_rules percent;
    // The limit counts in thousandths of a percent of the old size: 1000 on 10000 bytes allows
    // 100. From a base of 0 a single byte is already too much.
    percent.growth = growth_limit{true, 1000}; // 1 %
    EXPECT_EQ(judged(10000, 10100, percent).state, status::ok);
    EXPECT_EQ(judged(10000, 10101, percent).state, status::growth_exceeded);
    EXPECT_EQ(judged(0, 1, percent).state, status::growth_exceeded);
    EXPECT_EQ(judged(10000, 1, percent).state, status::ok);
    compare_rules none_allowed;
    none_allowed.growth = growth_limit{false, 0};
    EXPECT_EQ(judged(5, 5, none_allowed).state, status::ok);
    EXPECT_EQ(judged(5, 6, none_allowed).state, status::growth_exceeded);
}

TEST(compare, significance)
{
    compare_rules r; // 0,5 % of the base by default
    // Half a percent of 10000 is 50 bytes. Unlike the growth limit, reaching the threshold is
    // enough: 49 bytes are not significant, 50 are, up or down.
    EXPECT_FALSE(judged(10000, 10049, r).significant);
    EXPECT_TRUE(judged(10000, 10050, r).significant);
    EXPECT_TRUE(judged(10000, 9950, r).significant);
    EXPECT_FALSE(judged(10000, 10000, r).significant);
    EXPECT_TRUE(judged(0, 1, r).significant);
    EXPECT_TRUE(judged(std::nullopt, 1, r).significant); // new
    EXPECT_TRUE(judged(1, std::nullopt, r).significant); // removed
    r.significant = 0;                                   // any change
    EXPECT_TRUE(judged(10000, 10001, r).significant);
    // An unchanged size also reaches a threshold of 0, yet it must not count as a change.
    EXPECT_FALSE(judged(10000, 10000, r).significant);
    // Totals up to 2^64 - 1 without overflow.
    r.significant = 500;
    // The change is 2^63 bytes; scaled to thousandths of a percent in 64 bits it would wrap.
    EXPECT_TRUE(judged(UINT64_MAX / 2, UINT64_MAX, r).significant);
}

TEST(compare, change_in_percent)
{
    compare_rules r;
    // 116 bytes on 31004 are 0.374 %, rounded to one place. A base of 0 or none has no percentage,
    // so the text is empty.
    EXPECT_EQ(change_percent(judged(31004, 31120, r), ','), "0,4");
    EXPECT_EQ(change_percent(judged(200, 150, r), '.'), "-25.0");
    EXPECT_EQ(change_percent(judged(0, 150, r), '.'), "");
    EXPECT_EQ(change_percent(judged(std::nullopt, 150, r), '.'), "");
}

// The texts for people in English for the length of a test.
struct in_english {
    // The language is a setting outside this object. The destructor goes back to German, not to
    // what was set before, so a second guard inside the first would end the English early, as
    // would the destructor of a copy.
    in_english() { speak(language::en); }
    ~in_english() { speak(language::de); }
    in_english(const in_english &) = delete;
    in_english &operator=(const in_english &) = delete;
};

// Each status for people in the run's language; the word programs read is
// the same in both.
TEST(compare, statuses_in_both_languages)
{
    const struct {
        status s;
        const char *de, *en, *word;
    } cases[] = {
        {status::over_max, "ueber Maximum", "over maximum", "over_max"},
        {status::growth_exceeded, "Zuwachs zu gross", "growth too large",
         "growth_exceeded"},
        {status::image_fault, "Fehler im Abbild", "image faults",
         "image_fault"},
        {status::warning, "Warnung", "warning", "warning"},
        {status::new_target, "neu", "new", "new"},
        {status::ok, "ok", "ok", "ok"},
        {status::removed, "entfernt", "removed", "removed"},
    };
    for (const auto &c : cases) {
        EXPECT_STREQ(status_text(c.s), c.de);
        EXPECT_STREQ(status_word(c.s), c.word);
        // Lives to the end of the loop body, so the next row's German checks run after the switch
        // back.
        in_english en;
        EXPECT_STREQ(status_text(c.s), c.en);
        EXPECT_STREQ(status_word(c.s), c.word);
    }
}

// The figures' texts for people: words and decimal point of the language,
// the same numbers.
TEST(compare, figures_for_people_in_english)
{
    compare_rules r;
    r.max = 32768;
    r.target_max = {{"fw.RAM", 4096}};
    r.growth = growth_limit{true, 500}; // 0,5 %
    // Grows by 100 bytes where 0.5 % of 10000 allows 50.
    target grown = judged(10000, 10100, r, "lib");
    target reserved = judged(1400, 1400, r, "fw.RAM");
    reserved.reserved = 3072;
    // The reserve is set after judged() has run, so the target is judged again: 1400 bytes fit
    // into 4096, but 1400 + 3072 = 4472 do not.
    judge(reserved, r);
    const struct {
        std::string de, en;
        // A function, not a finished string: the loop calls it once in each language, while a text
        // made here would stay German. Lambdas without captures fit the plain pointer, so both
        // targets come in as arguments.
        std::string (*text)(const target &, const target &);
    } cases[] = {
        {"Zuwachs zu gross (hoechstens 0,5 %)",
         "growth too large (at most 0.5 %)",
         [](const target &g, const target &) { return status_for_people(g); }},
        {"ueber Maximum (dazu 3072 reserviert)",
         "over maximum (plus 3072 reserved)",
         [](const target &, const target &v) { return status_for_people(v); }},
        {"+100 (+1,0 %)", "+100 (+1.0 %)",
         [](const target &g, const target &) { return change_for_people(g); }},
        {"Davon Flash: -543 Bytes, RAM: +8 Bytes",
         "Of which flash: -543 bytes, RAM: +8 bytes",
         [](const target &, const target &) {
             return memory_split_text(-543, 8);
         }},
        {"app: RAM (statisch)", "app: RAM (static)",
         [](const target &, const target &) {
             return shown_target("app.ram_statisch");
         }},
        // Not the static RAM's name: as it is in both.
        {"app.ram", "app.ram",
         [](const target &, const target &) {
             return shown_target("app.ram");
         }},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(c.text(grown, reserved), c.de);
        in_english en;
        EXPECT_EQ(c.text(grown, reserved), c.en);
    }
    // One byte and many: German keeps its one form.
    const struct {
        std::uint64_t n;
        const char *de, *en;
    } counts[] = {{0, "0 Bytes", "0 bytes"},
                  {1, "1 Bytes", "1 byte"},
                  {2, "2 Bytes", "2 bytes"},
                  {UINT64_MAX, "18446744073709551615 Bytes",
                   "18446744073709551615 bytes"}};
    for (const auto &c : counts) {
        EXPECT_EQ(byte_count(c.n), c.de);
        in_english en;
        EXPECT_EQ(byte_count(c.n), c.en);
    }
    // Programs' figures keep their point in both languages.
    in_english en;
    // The separator passed in decides, not the language that is set.
    EXPECT_EQ(change_percent(grown, '.'), "1.0");
    EXPECT_EQ(change_percent(grown, ','), "1,0");
}

} // namespace
