// The comparison's section on whose bytes grew, written from changes in
// memory: the components that changed with their largest changed
// objects, those past the fifth folded, and under a comment's limit the
// least changed rows left out and counted.
#include "verlauf/render/compare_shares.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "words/words.h"

using namespace murvelin;

namespace {

struct in_english {
    in_english() { speak(language::en); }
    ~in_english() { speak(language::de); }
};

struct object_change {
    const char *archive, *name;
    std::uint64_t before, after;
};

// A component of one flash change, its objects' in archives of its own.
share_change component(const char *name, std::uint64_t before,
                       std::uint64_t after,
                       std::vector<object_change> objects = {})
{
    share_change c{name, share_level::component, {before, 0}, {after, 0}, {}};
    for (const object_change &o : objects) {
        share_change object{
            o.name, share_level::object, {o.before, 0}, {o.after, 0}, {}};
        auto a = std::find_if(
            c.children.begin(), c.children.end(),
            [&](const share_change &x) { return x.name == o.archive; });
        if (a == c.children.end()) {
            c.children.push_back({o.archive, share_level::archive, {}, {}, {}});
            a = c.children.end() - 1;
        }
        a->children.push_back(object);
    }
    return c;
}

// The section as written, and the bytes it says it wrote.
std::string written(const report &r, std::size_t used = 0)
{
    std::FILE *fp = std::tmpfile();
    std::size_t n = markdown_shares(fp, r, used);
    std::rewind(fp);
    std::string s;
    for (int c = std::fgetc(fp); c != EOF; c = std::fgetc(fp))
        s += static_cast<char>(c);
    std::fclose(fp);
    EXPECT_EQ(n, s.size());
    return s;
}

// Seven components that changed and one that did not, in the order of
// the comparison (the largest change first).
report seven()
{
    report r;
    target_shares t;
    t.target = "fw_1";
    t.changes.components = {
        component("lwip", 1000, 1800,
                  {{"liblwip.a", "tcp_out.o", 500, 1000},
                   {"liblwip.a", "tcp_in.o", 300, 500},
                   {"liblwip.a", "udp.o", 100, 160},
                   {"liblwip.a", "ip4.o", 100, 140},
                   {"liblwip.a", "dns.o", 0, 0}}),
        component("app", 500, 100, {{"app", "main.o", 500, 100}}),
        component("libc.a", 50, 90),
        component("drivers", 40, 60, {{"drivers", "uart.o", 40, 60}}),
        component("<b>x|y</b>", 0, 12),
        component("same", 7, 7),
        component("boot", 9, 5),
        component("libm.a", 3, 0),
    };
    r.shares.push_back(t);
    return r;
}

TEST(compare_shares, the_first_five_open_the_rest_folded)
{
    EXPECT_EQ(
        written(seven()),
        "\n#### Wer gewachsen ist: fw\\_1\n\n"
        "| Komponente oder Objekt | Flash vorher | Flash nachher | Flash +/- "
        "| RAM +/- |\n"
        "|:-----|-------:|--------:|----------:|--------:|\n"
        "| **lwip** | 1000 | 1800 | +800 | 0 |\n"
        "| &emsp;liblwip\\.a\\(tcp\\_out\\.o\\) | 500 | 1000 | +500 | 0 |\n"
        "| &emsp;liblwip\\.a\\(tcp\\_in\\.o\\) | 300 | 500 | +200 | 0 |\n"
        "| &emsp;liblwip\\.a\\(udp\\.o\\) | 100 | 160 | +60 | 0 |\n"
        "| **app** | 500 | 100 | -400 | 0 |\n"
        "| &emsp;app\\/main\\.o | 500 | 100 | -400 | 0 |\n"
        "| **libc\\.a** | 50 | 90 | +40 | 0 |\n"
        "| **drivers** | 40 | 60 | +20 | 0 |\n"
        "| &emsp;drivers\\/uart\\.o | 40 | 60 | +20 | 0 |\n"
        "| **&lt;b&gt;x\\|y&lt;\\/b&gt;** | 0 | 12 | +12 | 0 |\n"
        "\n<details><summary>2 weitere Komponenten</summary>\n\n"
        "| Komponente oder Objekt | Flash vorher | Flash nachher | Flash +/- "
        "| RAM +/- |\n"
        "|:-----|-------:|--------:|----------:|--------:|\n"
        "| **boot** | 9 | 5 | -4 | 0 |\n"
        "| **libm\\.a** | 3 | 0 | -3 | 0 |\n"
        "\n</details>\n");
}

// Under the comment's limit the least changed rows go first, an object's
// row before its component's, and the line counts them.
TEST(compare_shares, a_small_limit_leaves_the_least_changed_out)
{
    report r = seven();
    const std::string full = written(r);
    // Room for the heads and the four rows of the largest changes (a
    // section's frame is 1400 bytes for one target).
    const std::string head =
        "\n#### Wer gewachsen ist: fw\\_1\n\n"
        "| Komponente oder Objekt | Flash vorher | Flash nachher | Flash +/- "
        "| RAM +/- |\n"
        "|:-----|-------:|--------:|----------:|--------:|\n";
    const std::string rows =
        "| **lwip** | 1000 | 1800 | +800 | 0 |\n"
        "| &emsp;liblwip\\.a\\(tcp\\_out\\.o\\) | 500 | 1000 | +500 | 0 |\n"
        "| **app** | 500 | 100 | -400 | 0 |\n"
        "| &emsp;app\\/main\\.o | 500 | 100 | -400 | 0 |\n";
    r.markdown_limit = 1400 + 100 + rows.size();
    EXPECT_EQ(written(r, 100),
              head + rows +
                  "\nWer gewachsen ist: 8 Zeilen ausgelassen (zu lang fuer "
                  "den Kommentar); alle in der Zusammenfassung des Jobs.\n");
    // No room at all: every row counted, none shown.
    r.markdown_limit = 1000;
    EXPECT_EQ(written(r, 100),
              "\nWer gewachsen ist: 12 Zeilen ausgelassen (zu lang fuer den "
              "Kommentar); alle in der Zusammenfassung des Jobs.\n");
    // Without a limit, all of it.
    r.markdown_limit = 0;
    EXPECT_EQ(written(r, 1000000), full);
}

TEST(compare_shares, in_english)
{
    in_english en;
    report r;
    target_shares t;
    t.target = "fw";
    t.changes.components = {component("libring.a", 30, 38,
                                      {{"libring.a", "ring.o", 22, 30},
                                       {"libring.a", "ring_count.o", 8, 8}}),
                            component("a", 1, 2),
                            component("b", 1, 2),
                            component("c", 1, 2),
                            component("d", 1, 2),
                            component("e", 1, 2)};
    r.shares.push_back(t);
    EXPECT_EQ(written(r),
              "\n#### Who grew: fw\n\n"
              "| Component or object | Flash before | Flash after | Flash +/- "
              "| RAM +/- |\n"
              "|:-----|-------:|--------:|----------:|--------:|\n"
              "| **libring\\.a** | 30 | 38 | +8 | 0 |\n"
              "| &emsp;libring\\.a\\(ring\\.o\\) | 22 | 30 | +8 | 0 |\n"
              "| **a** | 1 | 2 | +1 | 0 |\n"
              "| **b** | 1 | 2 | +1 | 0 |\n"
              "| **c** | 1 | 2 | +1 | 0 |\n"
              "| **d** | 1 | 2 | +1 | 0 |\n"
              "\n<details><summary>1 more component</summary>\n\n"
              "| Component or object | Flash before | Flash after | Flash +/- "
              "| RAM +/- |\n"
              "|:-----|-------:|--------:|----------:|--------:|\n"
              "| **e** | 1 | 2 | +1 | 0 |\n"
              "\n</details>\n");
    r.markdown_limit = 1000;
    EXPECT_EQ(written(r, 100), "\nWho grew: 7 rows left out (too long for "
                               "the comment); all in the job summary.\n");
}

// Nothing changed, or no shares: no section at all.
TEST(compare_shares, nothing_changed_writes_nothing)
{
    report r;
    EXPECT_EQ(written(r), "");
    target_shares t;
    t.target = "fw";
    t.changes.components = {component("app", 5, 5)};
    r.shares.push_back(t);
    EXPECT_EQ(written(r), "");
}

} // namespace
