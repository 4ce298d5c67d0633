// Counting in ranges on threads gives the result of counting front to
// back, to the byte: files with stops, 0x1A and long tokens across every
// range boundary, ranges of a few bytes, one thread to many; read into a
// block and scanned where the text lies alike. A file cut short while it
// is counted over its map gives a total, never a signal.
#include "count/count_ranges.h"
#include "platform/platform.h"
#include "reference_count.h"
#include "text_util.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <sched.h>
#include <thread>
#include <unistd.h>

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

// Counted in ranges, read into the block; where text is given, scanned
// in it too, which must give the same.
counted_file in_ranges(const temp_file &f, std::uint64_t size, unsigned threads,
                       unsigned ranges, const std::string *text = nullptr)
{
    std::vector<range_count> results(ranges);
    count_result r =
        count_in_ranges(f.fp, size, threads, ranges, results.data());
    EXPECT_FALSE(r.read_error);
    counted_file got{r.total, r.stop_token, r.tokens};
    if (text != nullptr) {
        bool gone = true;
        r = count_in_ranges(f.fp, size, threads, ranges, results.data(),
                            text->data(), &gone);
        EXPECT_FALSE(gone);
        EXPECT_EQ((counted_file{r.total, r.stop_token, r.tokens}), got)
            << "scanned in place";
    }
    return got;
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
                EXPECT_EQ(in_ranges(f, text.size(), threads, ranges, &text),
                          want)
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
            ASSERT_EQ(in_ranges(f, text.size(), threads, ranges, &text), want)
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
        EXPECT_EQ(in_ranges(f, text.size(), threads, threads, &text), want)
            << threads << " threads";
}

struct mapped_ranges {
    std::FILE *fp;
    std::uint64_t size;
    bool gone;
    counted_file got;
};

void count_mapped_ranges(const char *data, void *arg)
{
    auto *m = static_cast<mapped_ranges *>(arg);
    std::vector<range_count> results(8);
    count_result r =
        count_in_ranges(m->fp, m->size, 3, 8, results.data(), data, &m->gone);
    m->got = {r.total, r.stop_token, r.tokens};
}

// The HEX files of the tests counted over their map as they are read.
TEST(count_ranges, the_test_files_over_their_map)
{
    for (const char *name : {"objcopy.hex", "srec_cat.hex"}) {
        SCOPED_TRACE(name);
        std::string path = std::string(MURVELIN_DATA_DEFAULT) + "/" + name;
        std::FILE *fp = std::fopen(path.c_str(), "rb");
        ASSERT_NE(fp, nullptr);
        std::int64_t size = regular_size(fp);
        ASSERT_GT(size, 0);
        count_result want = count_file(fp);
        mapped_ranges m{fp, static_cast<std::uint64_t>(size), true, {}};
        ASSERT_TRUE(
            with_mapped_file(fp, m.size, false, count_mapped_ranges, &m));
        EXPECT_FALSE(m.gone);
        EXPECT_EQ(m.got,
                  (counted_file{want.total, want.stop_token, want.tokens}));
        std::fclose(fp);
    }
}

struct cut_map {
    const temp_file *f;
    std::uint64_t size, cut;
    unsigned threads, ranges;
    bool gone;
    counted_file got;
};

// The file cut short after it was mapped, then counted over the map.
void count_cut(const char *data, void *arg)
{
    auto *c = static_cast<cut_map *>(arg);
    if (ftruncate(fileno(c->f->fp), static_cast<off_t>(c->cut)) != 0)
        std::abort();
    std::vector<range_count> results(c->ranges);
    count_result r = count_in_ranges(c->f->fp, c->size, c->threads, c->ranges,
                                     results.data(), data, &c->gone);
    c->got = {r.total, r.stop_token, r.tokens};
}

// A page of the map cut off the file is no signal: the count says it is
// gone, wherever the cut falls (on a page boundary, inside a page, at the
// start) and however many threads meet it. Inside the file's last page no
// page is gone: its bytes past the cut read as zeros, which count_hex
// tells by the size.
TEST(count_ranges, a_page_cut_off_the_map_is_told)
{
    std::mt19937 rng(9);
    std::string text;
    while (text.size() < (std::size_t{3} << 20))
        text += random_text(rng, 1000, 0);
    const std::uint64_t size = text.size();
    const std::uint64_t page =
        static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE));
    struct {
        std::uint64_t cut;
        bool gone;
    } cases[] = {
        {0, true},
        {page, true},
        {(std::uint64_t{1} << 20) + 100, true},
        {size - page - 1, true},
        {size - 1, false},
    };
    for (const auto &c : cases)
        for (unsigned threads : {1u, 4u}) {
            temp_file f(text);
            cut_map m{&f, size, c.cut, threads, 4 * threads, false, {}};
            ASSERT_TRUE(with_mapped_file(f.fp, size, false, count_cut, &m));
            EXPECT_EQ(m.gone, c.gone)
                << "cut at " << c.cut << ", " << threads << " threads";
        }
}

// The calling thread held to n of the cores it may use while this lives:
// count_hex takes as many threads as there are, and below eight reads a
// file whose map comes a page a fault instead.
struct on_cores {
    cpu_set_t was;
    explicit on_cores(unsigned n)
    {
        CPU_ZERO(&was);
        if (sched_getaffinity(0, sizeof was, &was) != 0)
            return;
        cpu_set_t some;
        CPU_ZERO(&some);
        for (int c = 0, k = 0; c < CPU_SETSIZE && k < static_cast<int>(n); ++c)
            if (CPU_ISSET(c, &was)) {
                CPU_SET(c, &some);
                ++k;
            }
        sched_setaffinity(0, sizeof some, &some);
    }
    on_cores(const on_cores &) = delete;
    on_cores &operator=(const on_cores &) = delete;
    ~on_cores() { sched_setaffinity(0, sizeof was, &was); }
};

// A file over 8 MiB written at once and one written a page at a time
// (which the page cache may hold page by page: then read below eight
// threads, else mapped), on one core, two and all: the count of the reads
// front to back, a stop late in it included.
TEST(count_ranges, a_large_file_counts_alike_however_it_lies)
{
    std::mt19937 rng(23);
    std::string text;
    while (text.size() < (std::size_t{12} << 20))
        text += random_text(rng, 5000, 0);
    text += ":10 :1g :10\n" + random_text(rng, 100, 0);
    temp_file at_once(text);
    temp_file by_pages("");
    const std::size_t page = 4096;
    for (std::size_t at = 0; at < text.size(); at += page) {
        std::size_t n = std::min(page, text.size() - at);
        ASSERT_EQ(pwrite(fileno(by_pages.fp), text.data() + at, n,
                         static_cast<off_t>(at)),
                  static_cast<ssize_t>(n));
    }
    const counted_file want = front_to_back(at_once);
    ASSERT_NE(want.stop_token, 0u);
    for (const temp_file *f : {&at_once, &by_pages})
        for (unsigned cores : {1u, 2u, usable_cores()}) {
            on_cores held(cores);
            std::rewind(f->fp);
            count_result r = count_hex(f->fp);
            EXPECT_FALSE(r.read_error || r.changed);
            EXPECT_EQ((counted_file{r.total, r.stop_token, r.tokens}), want)
                << (f == &at_once ? "at once, " : "by pages, ") << cores
                << " cores";
        }
}

// count_hex of a file another thread cuts short at any moment of the
// count, over the map or read (on one core, a file the page cache holds
// page by page): a total, never a signal; a total of the whole file or one
// it says changed; after a cut found by the map, the total of the reads of
// what is left.
TEST(count_ranges, a_file_cut_while_counted_gives_a_total)
{
    std::mt19937 rng(17);
    std::string text;
    while (text.size() < (std::size_t{16} << 20))
        text += random_text(rng, 5000, 0);
    temp_file f(text);
    const counted_file whole = front_to_back(f);
    for (int round = 0; round < 24; ++round) {
        SCOPED_TRACE(round);
        ASSERT_EQ(ftruncate(fileno(f.fp), 0), 0);
        ASSERT_EQ(pwrite(fileno(f.fp), text.data(), text.size(), 0),
                  static_cast<ssize_t>(text.size()));
        auto cut = static_cast<off_t>(rng() % text.size());
        std::atomic<bool> started{false};
        std::thread cutter([&] {
            while (!started.load())
                std::this_thread::yield();
            std::this_thread::sleep_for(std::chrono::microseconds(round * 150));
            if (ftruncate(fileno(f.fp), cut) != 0)
                std::abort();
        });
        std::rewind(f.fp);
        count_result r{};
        {
            on_cores held(round % 2 == 0 ? usable_cores() : 1);
            started.store(true);
            r = count_hex(f.fp);
        }
        cutter.join();
        counted_file got{r.total, r.stop_token, r.tokens};
        EXPECT_FALSE(r.read_error);
        if (!r.changed) {
            EXPECT_EQ(got, whole);
        }
        EXPECT_LE(r.total, whole.total);
    }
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
