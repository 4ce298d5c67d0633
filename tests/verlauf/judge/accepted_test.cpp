// Growth accepted on purpose: the trailers read from commit messages in
// memory, and what an accepted size does to a target's status.
#include "verlauf/judge/accepted.h"
#include "verlauf/judge/compare.h"

#include <gtest/gtest.h>

using namespace murvelin;

namespace {

// One commit's record as git log --format=%H%x00%B%x00 writes it.
std::string record(const std::string &id, const std::string &body)
{
    // The NULs are appended as one-character strings, since a "\0" literal ends at its first
    // character and would add nothing. One NUL ends the id and one the body, so a body may hold
    // line ends of its own.
    return id + std::string(1, '\0') + body + std::string(1, '\0') + "\n";
}

// A key counts only at the start of its line, after blanks at most, and only when whole: the same
// words later in a line or a longer key are passed over without an error. Sizes may be decimal or
// hexadecimal, and K and M are powers of 1024, so +2K is 2048 and +1M is 1048576.
TEST(accepted, trailer_lines)
{
    struct case_ {
        const char *line;
        const char *target; // nullptr: nothing found
        std::uint64_t bytes;
        const char *reason;
    } cases[] = {
        {"Groesse-akzeptiert: fw +2K USB-Stack fuer das neue Board", "fw", 2048,
         "USB-Stack fuer das neue Board"},
        {"Size-accepted: boot +512 new bootloader", "boot", 512,
         "new bootloader"},
        // git matches trailer keys without regard to case.
        {"groesse-AKZEPTIERT: fw +0x100 Tabelle", "fw", 256, "Tabelle"},
        {"  Size-accepted:fw\t+1M  big table \r", "fw", 1048576, "big table"},
        {"fw.ram_statisch: +2K no key", nullptr, 0, nullptr},
        {"Siehe Groesse-akzeptiert: fw +2K nicht am Anfang", nullptr, 0,
         nullptr},
        {"Groesse-akzeptiertx: fw +2K other key", nullptr, 0, nullptr},
    };
    for (const case_ &c : cases) {
        SCOPED_TRACE(c.line);
        trailers t = read_trailers(
            record("c1", std::string("Subject\n\n") + c.line + "\n"));
        EXPECT_TRUE(t.bad.empty());
        if (c.target == nullptr) {
            EXPECT_TRUE(t.accepted.empty());
            // Goes on before the reason is compared: it is nullptr in these cases, and a
            // std::string must not be compared with a null pointer.
            continue;
        }
        ASSERT_EQ(t.accepted.size(), 1U);
        EXPECT_EQ(t.accepted[0].target, c.target);
        EXPECT_EQ(t.accepted[0].bytes, c.bytes);
        EXPECT_EQ(t.accepted[0].reason, c.reason);
        EXPECT_EQ(t.accepted[0].commit, "c1");
    }
}

// The first part that fails is the one named, in the order target, size, reason: "fw" alone lacks
// both size and reason and is reported for its size. A malformed line gives one bad entry and no
// growth.
TEST(accepted, malformed_trailers_are_named)
{
    const std::pair<const char *, word> cases[] = {
        {"Groesse-akzeptiert:", word::accept_no_target},
        {"Groesse-akzeptiert: +2K no target", word::accept_no_target},
        {"Groesse-akzeptiert: fw", word::accept_bad_size},
        {"Groesse-akzeptiert: fw 2K no plus", word::accept_bad_size},
        {"Groesse-akzeptiert: fw + 2K blank after plus", word::accept_bad_size},
        {"Groesse-akzeptiert: fw +0 nothing", word::accept_bad_size},
        {"Groesse-akzeptiert: fw +2X bad unit", word::accept_bad_size},
        {"Groesse-akzeptiert: fw +-1 negative", word::accept_bad_size},
        {"Groesse-akzeptiert: fw +2K", word::accept_no_reason},
        {"Size-accepted: fw +2K  \t ", word::accept_no_reason},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.first);
        trailers t = read_trailers(record("c2", std::string(c.first)));
        EXPECT_TRUE(t.accepted.empty());
        ASSERT_EQ(t.bad.size(), 1U);
        EXPECT_EQ(t.bad[0].commit, "c2");
        // The line is reported without its trailing blanks: "Size-accepted: fw +2K  \t " is
        // expected back as "Size-accepted: fw +2K".
        EXPECT_EQ(t.bad[0].line,
                  std::string(c.first).substr(
                      0, std::string(c.first).find_last_not_of(" \t") + 1));
        EXPECT_EQ(t.bad[0].why, c.second);
    }
}

// Several commits, each its own id; a squash merge's body lists them.
TEST(accepted, several_commits_add_up)
{
    std::string log =
        record("aaa", "A\n\nGroesse-akzeptiert: fw +1K Treiber\n"
                      "Groesse-akzeptiert: boot +16 Anderes Ziel\n") +
        record("bbb", "B\n\n* C\n  Groesse-akzeptiert: fw +100 Tabelle\n"
                      "Groesse-akzeptiert: fw kaputt\n") +
        // A squash merge's body repeats the lines it took: counted once.
        record("ccc", "Squash\n\n* A\n  Groesse-akzeptiert: fw +1K Treiber\n");
    trailers t = read_trailers(log);
    // The fourth entry is the squash commit's repeat: reading keeps it in the list, and the sum
    // and the reasons below leave it out.
    ASSERT_EQ(t.accepted.size(), 4U);
    EXPECT_EQ(t.accepted[0].commit, "aaa");
    EXPECT_EQ(t.accepted[2].commit, "bbb");
    ASSERT_EQ(t.bad.size(), 1U);
    EXPECT_EQ(t.bad[0].commit, "bbb");
    // 1024 from aaa and 100 from bbb; with the repeat in ccc it would be 2148.
    EXPECT_EQ(accepted_for(t.accepted, "fw"), 1124U);
    EXPECT_EQ(accepted_for(t.accepted, "boot"), 16U);
    EXPECT_EQ(accepted_for(t.accepted, "other"), 0U);
    EXPECT_EQ(reasons_for(t.accepted, "fw"), "Treiber; Tabelle");
    // A sum past the type's range is the most there is.
    std::vector<accepted_growth> huge{{"fw", UINT64_MAX - 1, "a", "x"},
                                      {"fw", 5, "b", "y"}};
    // A plain 64-bit sum would wrap to 3 here, turning a huge accepted growth into almost none.
    EXPECT_EQ(accepted_for(huge, "fw"), UINT64_MAX);
    EXPECT_TRUE(read_trailers("").accepted.empty());
}

// The note's line reads back as the growth it was written from.
TEST(accepted, note_line_round_trip)
{
    // The commit is left empty because the written line carries only target, size and reason; the
    // size is written out in bytes, not as 2K.
    accepted_growth a{"fw", 2048, "USB-Stack fuer das Board", ""};
    EXPECT_EQ(accepted_line(a), "fw +2048 USB-Stack fuer das Board");
    accepted_growth back;
    word why = word::accept_no_target;
    ASSERT_TRUE(read_accepted(accepted_line(a), back, why));
    EXPECT_EQ(back.target, a.target);
    EXPECT_EQ(back.bytes, a.bytes);
    EXPECT_EQ(back.reason, a.reason);
}

// The accepted bytes are held against the whole growth, not added to the limit: 151 grows by 51
// and fails with 50 accepted, though 10 + 50 would cover it. Growth within the limit, as 105 is,
// stays ok and does not become accepted.
TEST(accepted, status_of_an_accepted_growth)
{
    using opt = std::optional<std::uint64_t>;
    struct case_ {
        opt after, max;
        std::optional<growth_limit> growth;
        std::uint64_t accepted;
        status want;
    } cases[] = {
        // Base 100, growth limited to 10 bytes.
        {140, {}, growth_limit{false, 10}, 50, status::accepted},
        {150, {}, growth_limit{false, 10}, 50, status::accepted},
        {151, {}, growth_limit{false, 10}, 50, status::growth_exceeded},
        {140, {}, growth_limit{false, 10}, 0, status::growth_exceeded},
        {105, {}, growth_limit{false, 10}, 50, status::ok},
        // Budgets are not raised: over max stays over; near it, a warning.
        {140, 120, growth_limit{false, 10}, 50, status::over_max},
        {140, 150, growth_limit{false, 10}, 50, status::warning},
        {140, 1000, growth_limit{false, 10}, 50, status::accepted},
        // 1 % of 100: 1 byte.
        {140, {}, growth_limit{true, 1000}, 40, status::accepted},
        {141, {}, growth_limit{true, 1000}, 40, status::growth_exceeded},
        // No limit: nothing to accept.
        {140, {}, {}, 50, status::ok},
    };
    for (const case_ &c : cases) {
        SCOPED_TRACE(testing::Message()
                     << *c.after << " max " << c.max.value_or(0) << " accepted "
                     << c.accepted);
        // Only the maximum and the growth limit are set; the warning threshold keeps its default,
        // which 140 of 150, about 93 %, has to reach.
        compare_rules r;
        r.max = c.max;
        r.growth = c.growth;
        target t;
        t.name = "fw";
        t.before = 100;
        t.after = c.after;
        t.accepted = c.accepted;
        // Judging reads the sizes and the accepted bytes from the target and leaves its verdict in
        // state, so all of them are set first.
        judge(t, r);
        EXPECT_EQ(t.state, c.want);
        // Of the statuses in the table only these two fail; a warning and an accepted growth both
        // pass.
        EXPECT_EQ(failed(t.state), c.want == status::growth_exceeded ||
                                       c.want == status::over_max);
    }
    EXPECT_STREQ(status_word(status::accepted), "accepted");
    EXPECT_STREQ(status_text(status::accepted), "ok (akzeptiert)");
}

} // namespace
