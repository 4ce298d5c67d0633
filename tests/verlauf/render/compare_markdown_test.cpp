// The Markdown a pull request shows, written from a report in memory.
#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include "verlauf/render/compare_report.h"

using namespace murvelin;

namespace {

std::string markdown(const report &r)
{
    std::FILE *out = std::tmpfile();
    write(out, r, output_form::markdown);
    std::rewind(out);
    std::string s;
    char block[4096];
    for (std::size_t n; (n = std::fread(block, 1, sizeof block, out)) > 0;)
        s.append(block, n);
    std::fclose(out);
    return s;
}

} // namespace

// A heading longer than the comment's limit leaves no room for rows: the
// rows are counted as left out, not all written as if the room were
// endless.
TEST(compare_markdown, a_heading_over_the_limit_leaves_no_row)
{
    report r;
    r.base = std::string(3000, 'b');
    r.markdown_limit = 2000;
    for (int i = 0; i < 3; ++i) {
        target t;
        t.name = "fw" + std::to_string(i);
        t.before = 100;
        t.after = 200;
        t.significant = true;
        r.targets.push_back(t);
    }
    r.summary = summarize(r.targets);
    std::string s = markdown(r);
    EXPECT_EQ(s.find("| fw0 |"), std::string::npos) << s;
    EXPECT_NE(s.find("\n3 weitere Ziele mit deutlicher Aenderung"),
              std::string::npos)
        << s;
}
