// The counting core on in-memory input.
#include "count/count.h"
#include "reference_count.h"
#include "text_util.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

using namespace murvelin;

// Built for AVX2 and AVX-512BW (count_avx2.cpp, count_avx512.cpp), where
// the core has them.
namespace murvelin {
// Used only under MURVELIN_AVX2 and MURVELIN_AVX512, so a build without these macros links without
// the definitions.
scan scan_chunks_avx2(scan s);
scan scan_chunks_avx512(scan s);
} // namespace murvelin

namespace {

// What the tests compare: the sum of the length fields, and the number, from 1, of the token that
// stopped the count. stop_token is 0 when nothing stopped it.
struct counted {
    std::uint64_t total;
    std::uint64_t stop_token;
    bool operator==(const counted &o) const
    {
        return total == o.total && stop_token == o.stop_token;
    }
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// counted.
void PrintTo(const counted &c, std::ostream *os)
{
    *os << "{total " << c.total << ", stop_token " << c.stop_token << "}";
}

// The chunk scan a test counts with: the one a count asks the processor
// for (nullptr), or one named.
struct scan_choice {
    const char *name;
    chunk_scan chunks;
};

// Every chunk scan of this build that this processor runs: where it has
// AVX-512BW, the AVX2 scan is tested too.
std::vector<scan_choice> scans()
{
    // The first entry is there on every processor, so loops over scans() always test something.
    // The others are added only after a check of the processor, since running their instructions
    // without support would end the test program.
    std::vector<scan_choice> all{{"the best", nullptr}};
#ifdef MURVELIN_AVX2
    if (__builtin_cpu_supports("avx2"))
        all.push_back({"AVX2", scan_chunks_avx2});
#endif
#ifdef MURVELIN_AVX512
    if (__builtin_cpu_supports("avx512bw"))
        all.push_back({"AVX-512BW", scan_chunks_avx512});
#endif
    return all;
}

// Feeds text in pieces of the given sizes (cycled), then ends the input.
counted count_pieces(const std::string &text, const std::vector<size_t> &sizes,
                     chunk_scan chunks = nullptr)
{
    count_state s;
    s.chunks = chunks;
    size_t at = 0;
    for (size_t i = 0; at < text.size(); ++i) {
        // The last piece is shortened to what is left. sizes must not be empty, nor all zeros, or
        // at would never reach the end.
        size_t n = std::min(sizes[i % sizes.size()], text.size() - at);
        count_block(s, text.data() + at, n);
        at += n;
    }
    // Needed for a token that the end of the input cuts short: only here is it known that no more
    // characters follow. ":1" has to give {16, 1}.
    count_end(s);
    return {s.total, s.stop_token};
}

counted count_text(const std::string &text, chunk_scan chunks = nullptr)
{
    // One piece larger than the text, so a single count_block call takes it all. Empty text gets
    // no block, only count_end.
    return count_pieces(text, {text.size() + 1}, chunks);
}

// The length fields of these three records add 16, 12 and 0. rec10 is 43 characters and rec0c 41
// before the line end, which the cases below cut off with substr.
const std::string rec10 = ":10010000214601360121470136007EFE09D2190140\n";
const std::string rec0c = ":0C0110002146017E17C20001FF5F160021480119\n";
const std::string eof_rec = ":00000001FF\n";

TEST(hex2dec, every_byte_value)
{
    const std::string digits = "0123456789ABCDEF";
    for (int c = 0; c < 256; ++c) {
        auto at = digits.find(static_cast<char>(c));
        // 100 marks a byte that is no digit. Lower case letters are among them, which is why they
        // stop a count.
        int expected = at == std::string::npos ? 100 : static_cast<int>(at);
        EXPECT_EQ(hex2dec(c), expected) << "byte " << c;
    }
}

TEST(hex2dec, looks_at_low_eight_bits_only)
{
    // 0x141 has the low byte 0x41, 'A', hence 10. The next two arrive sign-extended as negative
    // values, and their low bytes 0xC1 and 0xFF are no digits.
    EXPECT_EQ(hex2dec(0x100 + 'A'), 10);
    EXPECT_EQ(hex2dec(static_cast<char>(0xC1)), 100); // negative char
    EXPECT_EQ(hex2dec(-1), 100);
}

struct count_case {
    const char *what;
    std::string text;
    counted want;
};

// Only the second and third characters of a token are looked at, and the high digit is added
// before the low one is judged. So rec10 followed by ":1a" gives 16 + 16 = 32 with a stop at token
// 2, while ":a0" adds nothing and leaves 16.
std::vector<count_case> count_cases()
{
    // Texts with a NUL give their length, as the string would otherwise end there. Literals are
    // split after an escape where the next digit would become part of it: "\0" before "10", "\x1a"
    // before "0".
    return {
        {"empty", "", {0, 0}},
        {"white space only", " \t\r\n\v\f \n", {0, 0}},
        {"10, 0C and 00", rec10 + rec0c + eof_rec, {28, 0}},
        {"several per line, blank lines, CR LF",
         "\r\n" + rec10.substr(0, 43) + " \t" + rec0c.substr(0, 41) +
             "\r\n\r\n\f\v" + eof_rec.substr(0, 11) + "\r\n",
         {28, 0}},
        {"extended linear address adds 2", ":020000040001F9\n", {2, 0}},
        {"start address adds 4", ":0400000500000000F7\n", {4, 0}},
        {"first character not looked at", "X10 010 ?10", {48, 0}},
        {"largest field", ":FF", {255, 0}},
        {"lower case high digit stops, adds nothing",
         rec10 + ":a0000000\n" + rec10,
         {16, 2}},
        {"lower case low digit stops after the high digit",
         rec10 + ":1a000000\n" + rec10,
         {32, 2}},
        {"one-character token", ":", {0, 1}},
        {"two-character token", ":1", {16, 1}},
        {"two-character token before others", ":1 :10", {16, 1}},
        {"one-character token after records", rec10 + ":\n", {16, 2}},
        {"non-digit in third token", ":10 :10 :1g :10", {48, 3}},
        {"65536 does not wrap", repeat(rec10, 4096), {65536, 0}},
        {"one more after 65536", repeat(rec10, 4096) + ":01", {65537, 0}},
        {"0x1A ends the text", rec10 + "\x1a" + rec10, {16, 0}},
        {"0x1A first", "\x1a" + rec10, {0, 0}},
        {"0x1A inside a token ends it",
         ":10AB\x1a"
         ":10",
         {16, 0}},
        {"0x1A cuts a token to two characters",
         ":1\x1a"
         "0",
         {16, 1}},
        {"0x1A cuts a token to one character",
         ":\x1a"
         "10",
         {0, 1}},
        {"trailing 0x1A after the last record",
         rec10 + eof_rec + "\x1a",
         {16, 0}},
        {"NUL as a digit stops",
         std::string(":\0"
                     "10",
                     4),
         {0, 1}},
        {"NUL inside a token is part of it",
         std::string(":10\0\0:10 :10", 12),
         {32, 0}},
        {"control bytes do not separate tokens", ":10\x01:10\x1b:10", {16, 0}},
        {"bytes above 0x7F", ":\xc1\x30 :10", {0, 1}},
        {"bytes above 0x7F in the body", ":10\xff\x80\xa0 :01", {17, 0}},
    };
}

#ifdef MURVELIN_AVX2
// The processor is asked by cpuid directly: its answer is the compiler's.
TEST(count, takes_the_widest_scan_the_processor_has)
{
    chunk_scan want = scan_chunks_avx2;
#ifdef MURVELIN_AVX512
    if (__builtin_cpu_supports("avx512bw"))
        want = scan_chunks_avx512;
#endif
    // Equality is expected exactly where AVX2 is present. Without it, best_chunk_scan must return
    // something other than want.
    EXPECT_EQ(best_chunk_scan() == want, __builtin_cpu_supports("avx2") != 0);
}
#endif

TEST(count, rules)
{
    for (const scan_choice &scan : scans())
        for (const auto &c : count_cases())
            EXPECT_EQ(count_text(c.text, scan.chunks), c.want)
                << c.what << ", " << scan.name;
}

// The result must not depend on where block boundaries fall.
TEST(count, any_cut_gives_the_same_result)
{
    for (const scan_choice &scan : scans()) {
        for (const auto &c : count_cases()) {
            // Trying every cut takes time that grows with the square of the length, so the 65536
            // cases, of 4096 records each, are left out, bytewise run included.
            if (c.text.size() > 2000)
                continue;
            // The first and last cuts make one of the two blocks empty, so blocks of length 0 are
            // covered too.
            for (size_t cut = 0; cut <= c.text.size(); ++cut) {
                count_state s;
                s.chunks = scan.chunks;
                count_block(s, c.text.data(), cut);
                // Also called when the first block already stopped the count. It must then change
                // nothing.
                count_block(s, c.text.data() + cut, c.text.size() - cut);
                count_end(s);
                EXPECT_EQ((counted{s.total, s.stop_token}), c.want)
                    << c.what << ", cut at " << cut << ", " << scan.name;
            }
            // With one byte per block no token is ever seen whole, so everything known about it
            // has to be carried in count_state.
            EXPECT_EQ(count_pieces(c.text, {1}, scan.chunks), c.want)
                << c.what << ", bytewise";
        }
    }
}

TEST(count, random_pieces_of_a_long_text)
{
    std::mt19937 rng(7); // 32-bit results
    // The stop is put behind all the random tokens, and " :10" after it shows that nothing more is
    // added.
    const std::string text = random_text(rng, 20000, 0) + ":1g :10";
    reference_result ref = reference_count(text);
    const counted want{ref.total, ref.stop_token};
    // Makes sure that the random part holds 20000 tokens and no stop of its own, so that the scans
    // run all the way to ":1g".
    ASSERT_EQ(want.stop_token, 20001u);
    for (const scan_choice &scan : scans()) {
        ASSERT_EQ(count_text(text, scan.chunks), want) << scan.name;
        for (int round = 0; round < 50; ++round)
            ASSERT_EQ(
                count_pieces(text, random_sizes(rng, 16, 97), scan.chunks),
                want)
                << "round " << round << ", " << scan.name;
    }
}

// Every two bytes after a token's first character, read as one word by
// the bulk scan (a head inside a long body's chunks) and by the head rule
// (a text too short for chunks): the plain counter's total and stop.
TEST(count, every_pair_of_length_bytes)
{
    const std::string body(100, '0');
    for (const scan_choice &scan : scans())
        for (int w = 0; w < 65536; ++w) {
            std::string head{':', static_cast<char>(w & 0xFF),
                             static_cast<char>(w >> 8)};
            for (const std::string &text :
                 {":10" + body + " " + head + body + "\n:01\n", head}) {
                reference_result want = reference_count(text);
                counted got = count_text(text, scan.chunks);
                if (got.total != want.total ||
                    got.stop_token != want.stop_token) {
                    ADD_FAILURE()
                        << "bytes " << (w & 0xFF) << " " << (w >> 8) << " in "
                        << text.size() << " bytes, " << scan.name;
                    return;
                }
            }
        }
}

// Long random texts with trouble late and in the bulk scan against the
// plain counter, whole and in random pieces.
TEST(count, agrees_with_a_plain_counter)
{
    // The seed is fixed, so the round in a failure message names the same text on the next run.
    std::mt19937 rng(11);
    for (int round = 0; round < 300; ++round) {
        std::string text = random_text(rng, static_cast<int>(rng() % 400), 50);
        reference_result ref = reference_count(text);
        const counted want{ref.total, ref.stop_token};
        for (const scan_choice &scan : scans()) {
            ASSERT_EQ(count_text(text, scan.chunks), want)
                << "round " << round << ", " << scan.name;
            ASSERT_EQ(
                count_pieces(text, random_sizes(rng, 8, 300), scan.chunks),
                want)
                << "round " << round << ", " << scan.name;
        }
    }
}

TEST(count, finished_counting_ignores_further_blocks)
{
    count_state s;
    // count_block returns true once the count is over, and again for each later block. ":1g"
    // leaves 16 from its high digit and a stop at token 1; the ":10" adds nothing.
    EXPECT_TRUE(count_block(s, ":1g", 3));
    EXPECT_TRUE(count_block(s, ":10", 3));
    count_end(s);
    EXPECT_EQ((counted{s.total, s.stop_token}), (counted{16, 1}));
}

// count_file reads a real stream in blocks: records across block ends, a
// token far longer than a block.
TEST(count, file_longer_than_a_block)
{
    // The records alone are 50000 * 44 = 2200000 bytes. The token after them runs on for 3 MiB and
    // must add its 2 once, however many blocks it spans.
    const temp_file f(repeat(rec10, 50000) + ":02" + std::string(3 << 20, 'E') +
                      "\n" + rec0c + eof_rec);
    ASSERT_NE(f.fp, nullptr);
    count_result r = count_file(f.fp);
    // 800000 from the records, 2 from the long token, 12 from rec0c and 0 from eof_rec: 800014.
    EXPECT_EQ(r.total, 50000u * 16 + 2 + 12);
    EXPECT_EQ(r.stop_token, 0u);
    EXPECT_FALSE(r.read_error);
}

} // namespace
