// Reading a usage log back: one line at a time, and a whole log from memory.
#include "log/log_range.h"
#include "log/log_reader.h"
#include "log/usage_log.h"
#include "text_util.h"
#include "verlauf/history/figures.h"
#include "verlauf/render/text.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>

using namespace murvelin;

namespace {

// Passes data and size rather than a C string, so a NUL inside or after the entry reaches
// read_entry as an ordinary byte; the case of 36 bytes below, 35 of entry and one NUL, depends on
// this.
bool entry(const std::string &line, log_entry &e)
{
    return read_entry(line.data(), line.size(), e);
}

// Covers the edges of the accepted form: the largest 64-bit total, a leap day, the year 0000 and a
// leap second of 60.
TEST(read_entry, accepts_what_murvelin_writes)
{
    struct {
        std::string line;
        std::uint64_t bytes;
        const char *iso;
    } cases[] = {
        {"162, Byte, Tue Dec 22 14:22:44 2026", 162, "2026-12-22T14:22:44"},
        {"0, Byte, Sun Dec  6 09:05:00 2026", 0, "2026-12-06T09:05:00"},
        {"18446744073709551615, Byte, Thu Feb 29 00:00:00 2024",
         18446744073709551615u, "2024-02-29T00:00:00"},
        {"7, Byte, Sat Jan  1 00:00:00 0000", 7, "0000-01-01T00:00:00"},
        {"7, Byte, Mon Jan  1 23:59:60 2024", 7, "2024-01-01T23:59:60"},
        // The weekday is read, not checked against the date.
        {"1, Byte, Mon Dec 22 14:22:44 2026", 1, "2026-12-22T14:22:44"},
    };
    for (const auto &c : cases) {
        // A fresh, zeroed entry for each case, so no field can carry over from the line before.
        // The ASSERT then ends the test on a refused line, as the fields compared below would mean
        // nothing.
        log_entry e{};
        ASSERT_TRUE(entry(c.line, e)) << c.line;
        // put_date hands back the place behind what it wrote and adds no terminator itself; the
        // test writes the NUL there before comparing the buffer as a string.
        char iso[date_text_size];
        *put_date(iso, e, 'T') = '\0';
        EXPECT_EQ(e.bytes, c.bytes) << c.line;
        EXPECT_STREQ(iso, c.iso) << c.line;
    }
}

TEST(read_entry, rejects_everything_else)
{
    const std::string ok = "162, Byte, Tue Dec 22 14:22:44 2026";
    // Most lines differ from the accepted form in one place, so a failure points at one check. The
    // limits lie next to accepted values: second 61 against the 60 taken above, day 0 and day 32,
    // and 29 February in 2025 and in 1900, which is divisible by 100 but not by 400. Day 06 fails
    // because a single digit is padded with a space, not a zero.
    const std::string cases[] = {
        "",
        "hand-written note",
        "18446744073709551616, Byte, Tue Dec 22 14:22:44 2026", // 2^64
        "-1, Byte, Tue Dec 22 14:22:44 2026",
        "0162, Byte, Tue Dec 22 14:22:44 2026", // murvelin writes no zeros
        "00, Byte, Tue Dec 22 14:22:44 2026",
        ", Byte, Tue Dec 22 14:22:44 2026",
        "162, Byte, Tue Dec 22 14:22:44 2026 ",
        " 162, Byte, Tue Dec 22 14:22:44 2026",
        "162, Bytes, Tue Dec 22 14:22:44 2026",
        "162, Byte, Tue Dec 22 14:22:44 26",
        "18, By18, Byte, Tue Dec 22 14:22:44 2026", // glued to a torn entry
        "162, Byte, ????????????????????????",
        "162, Byte, Sun Feb 31 10:00:00 2026",
        "162, Byte, Sun Feb 29 10:00:00 2025",
        "162, Byte, Sun Feb 29 10:00:00 1900",
        "162, Byte, Tue Dec 22 25:00:00 2026",
        "162, Byte, Tue Dec 22 14:60:00 2026",
        "162, Byte, Tue Dec 22 14:22:61 2026",
        "162, Byte, Tue Dec 32 14:22:44 2026",
        "162, Byte, Tue Dec  0 14:22:44 2026",
        "162, Byte, Tue Dec 06 14:22:44 2026",
        "162, Byte, Tue dec 22 14:22:44 2026",
        "162, Byte, Xyz Dec 22 14:22:44 2026",
        "162, Byte, Tue Dec 22 14-22-44 2026",
        std::string("162, Byte, Tue Dec 22 14:22:44 2026\0", 36),
        ok + "\r", // the reader drops the CR of a CR LF, not read_entry
    };
    for (const auto &line : cases) {
        log_entry e{};
        EXPECT_FALSE(entry(line, e)) << line;
    }
}

// Writer and reader share the form: every date the writer makes reads back.
TEST(read_entry, reads_what_date_text_writes)
{
    // date_text writes local time while the check below uses gmtime, so the two agree only with
    // the zone set to UTC. tzset makes the C library take up the changed variable.
    setenv("TZ", "UTC0", 1);
    tzset();
    // The epoch, the leap day 29 February 2000, a date with a one-digit day, the year 0999 with
    // its leading zero, and the last second of 9999, the latest year of four digits.
    for (std::time_t t :
         {std::time_t{0}, std::time_t{951782400}, std::time_t{1796547900},
          std::time_t{-30641760000}, std::time_t{253402300799}}) {
        std::string line = "42, Byte, " + std::string(date_text(t).text);
        log_entry e{};
        ASSERT_TRUE(entry(line, e)) << line;
        // The tm lies in storage the library reuses, so it is read before the next gmtime call. It
        // counts years from 1900 and months from 0: for 951782400 it holds 100 and 1, which must
        // match 2000 and 2 in the entry.
        std::tm *tm = std::gmtime(&t);
        EXPECT_EQ(e.year, tm->tm_year + 1900) << line;
        EXPECT_EQ(e.month, tm->tm_mon + 1) << line;
        EXPECT_EQ(e.day, tm->tm_mday) << line;
        // The time of day is compared as one number of seconds: 09:05:00 gives 9 * 3600 + 5 * 60 =
        // 32700 on both sides.
        EXPECT_EQ(e.hour * 3600 + e.minute * 60 + e.second,
                  tm->tm_hour * 3600 + tm->tm_min * 60 + tm->tm_sec)
            << line;
    }
}

// The totals are kept as one text so that a single comparison checks their values, their number
// and their order.
struct read_back {
    std::string bytes; // totals, one per entry, joined by ","
    std::uint64_t lines, skipped;
};

read_back read_log(const std::string &text)
{
    // The reader works on the file's own stream, so f has to stay in scope until the last
    // next_entry call.
    const temp_file f(text);
    auto r = std::make_unique<log_reader>();
    r->fp = f.fp;
    read_back got{"", 0, 0};
    log_entry e{};
    // Three outcomes matter here: end stops the loop, an entry adds its total, and a skipped line
    // adds nothing but shows up in the reader's counters. An error is reported as a failure and
    // then leaves the loop, which might otherwise not reach the end.
    for (read_outcome o; (o = next_entry(*r, e)) != read_outcome::end;) {
        EXPECT_NE(o, read_outcome::error);
        if (o == read_outcome::error)
            break;
        if (o == read_outcome::entry)
            got.bytes +=
                (got.bytes.empty() ? "" : ",") + std::to_string(e.bytes);
    }
    // Taken after the loop, when the counters cover the whole log. The line count includes the
    // skipped lines.
    got.lines = r->line;
    got.skipped = r->skipped;
    return got;
}

TEST(log_reader, lines_of_every_kind)
{
    const std::string a = "1, Byte, Tue Dec 22 14:22:44 2026";
    const std::string b = "2, Byte, Tue Dec 22 14:23:44 2026";
    // Whether an unended last line counts depends on its length: entry_max + 1 bytes could still
    // be an entry with its CR, so it is neither counted nor skipped, while 90 bytes are too many
    // and give 2 lines with 1 skipped. In the last case the y line takes 65527 bytes with its LF
    // and an entry takes 34, so byte 65536 falls inside the first entry.
    struct {
        const char *what;
        std::string text;
        std::string bytes;
        std::uint64_t lines, skipped;
    } cases[] = {
        {"empty", "", "", 0, 0},
        {"LF", a + "\n" + b + "\n", "1,2", 2, 0},
        {"CR LF", a + "\r\n" + b + "\r\n", "1,2", 2, 0},
        {"no final line end", a + "\n" + b, "1,2", 2, 0},
        // A last line without its line end that is no entry yet: an
        // appending run has not finished it (its LF, its bytes).
        {"a lone CR at the end is no line end yet", a + "\r", "", 0, 0},
        {"a last line still being appended", a + "\n18, By", "1", 1, 0},
        {"an unended line too long for an entry",
         a + "\n" + std::string(90, 'x'), "1", 2, 1},
        {"an unended line as long as an entry and its CR",
         a + "\n" + std::string(entry_max + 1, 'x'), "1", 1, 0},
        {"blank line", a + "\n\n" + b + "\n", "1,2", 3, 1},
        {"note between", a + "\nnote\n" + b + "\n", "1,2", 3, 1},
        {"torn entry and a glued one", "18, By" + a + "\n" + b + "\n", "2", 2,
         1},
        {"NUL bytes", a + "\n" + std::string(40, '\0') + "\n" + b, "1,2", 3, 1},
        {"a line of megabytes between",
         a + "\n" + std::string(3 << 20, 'x') + a + "\n" + b + "\n", "1,2", 3,
         1},
        {"entries across every block end",
         std::string(65536 - 10, 'y') + "\n" + repeat(a + "\n", 3000),
         "1" + repeat(",1", 2999), 3001, 1},
    };
    for (const auto &c : cases) {
        read_back got = read_log(c.text);
        EXPECT_EQ(got.bytes, c.bytes) << c.what;
        EXPECT_EQ(got.lines, c.lines) << c.what;
        EXPECT_EQ(got.skipped, c.skipped) << c.what;
    }
}

// Every line as read: "line:total" for an entry, "line:-" for a line
// that is no entry.
std::string trace_front(const std::string &text)
{
    const temp_file f(text);
    auto r = std::make_unique<log_reader>();
    r->fp = f.fp;
    std::string t;
    log_entry e{};
    for (read_outcome o; (o = next_entry(*r, e)) != read_outcome::end;) {
        // No trace made from ranges reads "error", so a failed read cannot pass as equal in the
        // comparisons below.
        if (o == read_outcome::error)
            return "error";
        t += std::to_string(r->line) + ":" +
             (o == read_outcome::entry ? std::to_string(e.bytes) : "-") + " ";
    }
    return t;
}

// The same, read in ranges of k bytes, each from its own bytes alone.
std::string trace_ranges(const std::string &text, std::uint64_t k)
{
    std::vector<std::string> marks;
    std::uint64_t before = 0;
    range_lines found;
    // The last range is cut off at the end of the text. k must be at least 1, or start would not
    // advance; an empty text has no range and gives an empty trace, as the front reading does.
    for (std::uint64_t start = 0; start < text.size(); start += k) {
        std::uint64_t end = std::min<std::uint64_t>(start + k, text.size());
        // The bytes a range has to see may begin before its start. The pointer passed on is
        // therefore moved to span.from, while start and end remain positions in the whole text.
        range_span span = span_of(start, end, text.size());
        lines_of_range(text.data() + span.from, start, end, text.size(), found);
        // One mark per line of the range, filled from the skipped lines and the entries. A line
        // reported as neither stays empty and shows as "3:", which matches no front trace; a line
        // number of 0 or beyond the count makes at() throw.
        std::vector<std::string> range(found.lines);
        for (std::uint32_t line : found.skipped)
            range.at(line - 1) = "-";
        for (const range_entry &x : found.entries)
            range.at(x.line - 1) = std::to_string(x.e.bytes);
        for (std::uint64_t i = 0; i < found.lines; ++i)
            marks.push_back(std::to_string(before + i + 1) + ":" + range[i]);
        before += found.lines;
    }
    std::string t;
    for (const std::string &m : marks)
        t += m + " ";
    return t;
}

// A log cut into ranges of any size, down to a byte, is read as it is
// read from the front: every line once, by its number, in order.
TEST(log_range, ranges_of_every_size_read_as_the_front_does)
{
    const std::string a = "1, Byte, Tue Dec 22 14:22:44 2026";
    const std::string b = "22, Byte, Tue Dec 22 14:23:44 2026";
    const std::string longest = "18446744073709551615, Byte, Thu Feb 29 "
                                "00:00:00 2024";
    // One digit more on the longest entry gives a total beyond 64 bits, so that line must be
    // skipped although its form is right. The texts are short because each is read again for every
    // range size.
    const std::string texts[] = {
        "",
        "\n",
        "\n\n\n",
        a,
        a + "\n",
        a + "\r\n" + b + "\r\n",
        a + "\n" + b,
        a + "\r",
        a + "\n\n" + b + "\nnote\n",
        longest + "\n" + longest + "\r\n" + longest,
        longest + "0\n" + a + "\n",
        std::string(200, 'x') + "\n" + a + "\n" + std::string(54, 'y') + b,
        a + std::string(40, '\0') + "\n" + b + "\n",
        // Unended last lines about as long as an entry with its CR.
        a + "\n" + std::string(entry_max + 1, 'x'),
        a + "\n" + std::string(entry_max + 2, 'x'),
    };
    // k = 1 makes a range of each byte, so each line end, CR and digit is once the edge of a
    // range; k = size + 1 covers the text with a single range.
    for (const std::string &text : texts)
        for (std::uint64_t k = 1; k <= text.size() + 1; ++k)
            ASSERT_EQ(trace_ranges(text, k), trace_front(text))
                << "ranges of " << k << " bytes of \"" << text << "\"";
    // Random logs: entries of every length, CR LF, notes, blank lines,
    // lines longer than any entry, no final line end.
    std::mt19937 rng(31);
    // Some sizes fit the pieces exactly: 34 is entry a with its LF and 301 the line of z with its
    // LF, so range edges can fall right on line ends; the neighbours 33 and 35 miss them by one
    // byte.
    const std::uint64_t sizes[] = {1,  2,  3,  33, 34,  35,  54,
                                   55, 56, 57, 64, 301, 4096};
    // The last two pieces have no line end and so run into whatever is drawn next: "18, By" before
    // a makes a glued line, and a CR before "\n" makes a line of CR LF.
    const std::string pieces[] = {a + "\n",       b + "\r\n",
                                  longest + "\n", "\n",
                                  "note\n",       std::string(300, 'z') + "\n",
                                  "18, By",       "\r"};
    for (int round = 0; round < 40; ++round) {
        std::string text;
        for (int n = std::uniform_int_distribution<int>(1, 60)(rng); n > 0; --n)
            text += pieces[rng() % std::size(pieces)];
        // The front reading is the reference and does not depend on k, so it is made once per
        // text.
        const std::string want = trace_front(text);
        for (std::uint64_t k : sizes)
            ASSERT_EQ(trace_ranges(text, k), want)
                << "ranges of " << k << " bytes, round " << round;
    }
}

// The last entry found from the end of a file is the last one a reading
// from the front finds, on every kind of log.
TEST(log_reader, last_entry_from_the_end)
{
    const std::string a = "1, Byte, Tue Dec 22 14:22:44 2026";
    const std::string b = "2, Byte, Tue Dec 22 14:23:44 2026";
    // Here last is the total expected from both directions. The long lines of 4095 and 4097 bytes,
    // and the one of 3 MiB, make the search step back over much text before it meets an entry.
    const struct {
        const char *what;
        std::string text;
        const char *last; // total, or "" for none
    } cases[] = {
        {"empty", "", ""},
        {"one line end", "\n", ""},
        {"LF", a + "\n" + b + "\n", "2"},
        {"CR LF", a + "\r\n" + b + "\r\n", "2"},
        {"no final line end", a + "\n" + b, "2"},
        {"a CR without line feed ends no line", a + "\n" + b + "\r", "1"},
        {"notes after the last entry", a + "\n" + b + "\nnote\n\n", "2"},
        {"a torn last entry", a + "\n" + b + "\n18, By", "2"},
        {"a line of megabytes after it",
         a + "\n" + std::string(3 << 20, 'x') + "\n", "1"},
        {"an entry glued to a torn one", b + "\n18, By" + a + "\n", "2"},
        {"entries across many blocks", repeat(a + "\n", 5000) + b, "2"},
        {"a long line just before the end",
         b + "\n" + std::string(4095, 'y') + "\n" + std::string(4097, 'z'),
         "2"},
        {"no entry at all", repeat("nothing\n", 2000), ""},
    };
    for (const auto &c : cases) {
        const temp_file f(c.text);
        log_entry e{};
        int err = 0;
        std::uint64_t passed = 0;
        read_outcome o = last_entry(f.fp, e, err, passed);
        EXPECT_EQ(err, 0) << c.what;
        // With no entry to stop at, the search has gone back over the whole log, so the lines it
        // passed must equal the lines a front reading skips: 2000 for the log of "nothing" lines,
        // 0 for the empty one.
        if (*c.last == '\0') {
            EXPECT_EQ(passed, read_log(c.text).skipped) << c.what;
        }
        EXPECT_EQ(o == read_outcome::entry ? std::to_string(e.bytes) : "",
                  c.last)
            << c.what;
        std::string all = read_log(c.text).bytes;
        // The text after the last comma is the last total: "1,2" gives "2". Without a comma
        // find_last_of returns npos, and npos + 1 wraps to 0, so a single total, or the empty
        // text, is taken whole.
        std::string front = all.substr(all.find_last_of(',') + 1);
        EXPECT_EQ(front, c.last) << c.what << ": the front reading differs";
    }
}

TEST(history, share_and_change)
{
    char text[number_text_size];
    // Percent with one decimal, rounded: 162 of 32768 is 0.494 and gives 0,5. The last case needs
    // more than 64 bits on the way, as 100 times the largest total has 22 digits.
    struct {
        std::uint64_t bytes, max;
        const char *want;
    } shares[] = {
        {162, 32768, "0,5"},
        {14851, 32768, "45,3"},
        {32768, 32768, "100,0"},
        {1, 2000, "0,1"}, // 0.05 rounds up
        {18446744073709551615u, 1, "1844674407370955161500,0"},
    };
    for (const auto &c : shares) {
        *put_share(text, c.bytes, c.max, ',') = '\0';
        EXPECT_STREQ(text, c.want) << c.bytes << " of " << c.max;
    }
    // The last change has a magnitude that fills 64 bits and a sign besides, so a signed 64-bit
    // difference could not hold it.
    struct {
        std::uint64_t from, to;
        const char *want;
    } changes[] = {
        {10, 22, "+12"},
        {22, 18, "-4"},
        {5, 5, "0"},
        {18446744073709551615u, 0, "-18446744073709551615"},
    };
    for (const auto &c : changes) {
        *put_change(text, difference(c.from, c.to), true) = '\0';
        EXPECT_STREQ(text, c.want) << c.from << " to " << c.to;
    }
}

// A summary joined from the summaries of two parts of a log is the summary
// of the whole, wherever the log is cut: first, last, extremes, count and
// the last totals for the trend.
TEST(history, summaries_of_parts_join_into_the_whole)
{
    std::vector<log_entry> log;
    // The totals jump about instead of rising: 0, 919, 838 and so on, with the smallest at i = 0
    // and the largest, 975, at i = 25. The cuts thus put the largest now in the front part, now in
    // the back. Days run from 1 to 28 and start again, so the first entry has day 1 and the last
    // day 22.
    for (std::uint64_t i = 0; i < 50; ++i)
        log.push_back({(i * 7919) % 1000, 2026, 12, 1 + int(i % 28), 0, 0, 0});
    summary whole;
    for (const log_entry &e : log)
        add_to_summary(whole, e);
    // The cut runs from 0 to the size inclusive, so both joins with an empty part are tried: an
    // empty front has to take everything from the back, and an empty back must change nothing.
    for (std::size_t cut = 0; cut <= log.size(); ++cut) {
        summary front;
        summary back;
        for (std::size_t i = 0; i < log.size(); ++i)
            add_to_summary(i < cut ? front : back, log[i]);
        // The later part is added to the earlier one and not the reverse, since first, last and
        // the recent totals depend on the order of the log.
        add_summary(front, back);
        EXPECT_EQ(front.entries, whole.entries) << cut;
        EXPECT_EQ(front.first.day, whole.first.day) << cut;
        EXPECT_EQ(front.last.day, whole.last.day) << cut;
        EXPECT_EQ(front.smallest, whole.smallest) << cut;
        EXPECT_EQ(front.largest, whole.largest) << cut;
        EXPECT_EQ(recent_totals(front), recent_totals(whole)) << cut;
    }
}

} // namespace
