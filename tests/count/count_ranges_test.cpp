// Counting in ranges on threads gives the result of counting front to
// back, to the byte: files with stops, 0x1A and long tokens across every
// range boundary, ranges of a few bytes, one thread to many.
#include "count/count_ranges.h"
#include "platform/platform.h"
#include "reference_count.h"
#include "text_util.h"

#include <gtest/gtest.h>

using namespace murvelin;

namespace {

struct counted_file {
    std::uint64_t total, stop_token, tokens;
    bool operator==(const counted_file &o) const
    {
        return total == o.total && stop_token == o.stop_token &&
               tokens == o.tokens;
    }
};

std::ostream &operator<<(std::ostream &os, const counted_file &c)
{
    return os << "{total " << c.total << ", stop " << c.stop_token
              << ", tokens " << c.tokens << "}";
}

counted_file front_to_back(const temp_file &f)
{
    std::rewind(f.fp);
    count_result r = count_file(f.fp);
    return {r.total, r.stop_token, r.tokens};
}

counted_file in_ranges(const temp_file &f, std::uint64_t size, unsigned threads,
                       unsigned ranges)
{
    std::vector<range_count> results(ranges);
    count_result r =
        count_in_ranges(f.fp, size, threads, ranges, results.data());
    EXPECT_FALSE(r.read_error);
    return {r.total, r.stop_token, r.tokens};
}

// Every cut of a small text: a range boundary before every byte.
TEST(count_ranges, every_boundary_of_the_rules)
{
    const std::string texts[] = {
        ":10000000\n:0C001000\n:00000001FF\n",
        ":10000000\n:1a000000\n:10000000\n", // stop after the high digit
        ":10000000\n:a0\n:10000000\n",       // stop before it
        ":10000000 :\n:10000000\n",          // a one-character token
        ":10000000\x1a:10000000\n",          // 0x1A in a body
        ":10000000\n\x1a:10000000\n",        // 0x1A between
        ":1\x1a",                            // a head cut by 0x1A
        ":10000000\n:1",                     // a head cut by the end
        ":10",                               // one token, no line end
        "\n\n\n:FF" + std::string(300, 'E') + "\n:02\n",
        "",
    };
    for (const std::string &text : texts) {
        temp_file f(text);
        counted_file want = front_to_back(f);
        for (unsigned ranges = 1; ranges <= text.size() + 2; ++ranges)
            for (unsigned threads : {1u, 3u, 8u})
                EXPECT_EQ(in_ranges(f, text.size(), threads, ranges), want)
                    << "text [" << text << "], " << ranges << " ranges, "
                    << threads << " threads";
    }
}

// Long random texts with trouble anywhere, cut into ranges of every size
// from a few bytes to the whole, against the front-to-back count and the
// plain reference counter.
TEST(count_ranges, random_texts_and_ranges)
{
    std::mt19937 rng(23);
    unsigned cores = usable_cores();
    for (int round = 0; round < 60; ++round) {
        auto trouble =
            static_cast<unsigned>(round % 3 == 0 ? 0 : 200 + rng() % 2000);
        std::string text =
            random_text(rng, 200 + static_cast<int>(rng() % 3000), trouble);
        temp_file f(text);
        counted_file want = front_to_back(f);
        reference_result ref = reference_count(text);
        ASSERT_EQ(want.total, ref.total);
        ASSERT_EQ(want.stop_token, ref.stop_token);
        for (unsigned ranges :
             {2u, 7u, 64u, 1000u, static_cast<unsigned>(text.size() / 3 + 1)}) {
            auto threads =
                static_cast<unsigned>(1 + rng() % (cores < 16 ? cores : 16));
            ASSERT_EQ(in_ranges(f, text.size(), threads, ranges), want)
                << "round " << round << ", " << ranges << " ranges, " << threads
                << " threads";
        }
    }
}

TEST(count_ranges, a_large_file_takes_the_threads)
{
    std::mt19937 rng(5);
    std::string text;
    while (text.size() < 3 * range_least + 12345)
        text += random_text(rng, 5000, 0);
    text += ":1g\n" + random_text(rng, 100, 0);
    temp_file f(text);
    counted_file want = front_to_back(f);
    ASSERT_NE(want.stop_token, 0u);
    std::rewind(f.fp);
    count_result r = count_hex(f.fp);
    EXPECT_EQ((counted_file{r.total, r.stop_token, r.tokens}), want);
    for (unsigned threads = 1; threads <= usable_cores() && threads <= 16;
         ++threads)
        EXPECT_EQ(in_ranges(f, text.size(), threads, threads), want)
            << threads << " threads";
}

} // namespace

// Once a range ends the count, the ranges after it read nothing: a file
// whose first record stops the count costs no more than its first block,
// however large it is. One thread takes the ranges in file order, so the
// count of bytes read is exact.
TEST(count_ranges, ranges_after_the_end_read_nothing)
{
    for (const std::string &front :
         {std::string(":1g\n"), std::string("\x1a")}) {
        SCOPED_TRACE(front);
        const temp_file f(front + std::string(8 << 20, '0'));
        std::vector<range_count> results(8);
        count_result r = count_in_ranges(f.fp, (8 << 20) + front.size(), 1, 8,
                                         results.data());
        std::rewind(f.fp);
        count_result want = count_file(f.fp);
        EXPECT_EQ((counted_file{r.total, r.stop_token, r.tokens}),
                  (counted_file{want.total, want.stop_token, want.tokens}));
        EXPECT_LE(results[0].bytes_read, std::uint64_t{64} << 10);
        for (unsigned k = 1; k < 8; ++k)
            EXPECT_EQ(results[k].bytes_read, 0u) << "range " << k;
    }
}
