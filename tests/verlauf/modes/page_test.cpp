// murvelin-verlauf --html as a user runs it: the page's file is written
// whole or not at all and replaces only a page of its own; its contents
// are checked in a real browser by page_check.py.
#include "verlauf_fixture.h"

namespace {

class page : public verlauf {
  protected:
    void project()
    {
        put("murvelin.toml", "[ziel.fw]\nhex = \"fw.hex\"\nmax = \"1K\"\n");
        put("fw.groesse.log", e1 + "\n" + e2 + "\n" + e3 + "\n");
    }
};

TEST_F(page, written_whole_and_only_over_a_page_of_its_own)
{
    project();
    run_result r = run({"--ziele", "murvelin.toml", "--html", "seite.html"});
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    const std::string made = get("seite.html");
    EXPECT_EQ(made.rfind("<!DOCTYPE html>\n<html lang=\"de\"", 0), 0u);
    EXPECT_NE(made.find("<td>170</td>"), std::string::npos);
    // Again over its own page: replaced.
    EXPECT_EQ(run({"--ziele", "murvelin.toml", "--html", "seite.html"}).status,
              0);
    // Anything else stays as it is.
    put("notes.html", "<p>mine</p>\n");
    r = run({"--ziele", "murvelin.toml", "--html", "notes.html"});
    EXPECT_EQ(r.err, eol("murvelin-verlauf: notes.html: keine Seite von "
                         "murvelin-verlauf, bleibt unveraendert\n"));
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(get("notes.html"), "<p>mine</p>\n");
}

TEST_F(page, cut_by_the_file_size_limit_it_leaves_the_last_one)
{
    if (launched())
        GTEST_SKIP() << "POSIX resource limits";
    project();
    ASSERT_EQ(run({"--ziele", "murvelin.toml", "--html", "seite.html"}).status,
              0);
    const std::string before = get("seite.html");
    // A page longer than any stream buffer: written at once, and cut.
    std::string log;
    for (int i = 0; i < 250; ++i)
        log += std::to_string(100 + i) + e1.substr(3) + "\n";
    put("fw.groesse.log", log);
    launch how;
    how.file_size = 4096;
    run_result r =
        run({"--ziele", "murvelin.toml", "--html", "seite.html"}, how);
    EXPECT_EQ(r.err, "murvelin-verlauf: seite.html: File too large\n");
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(get("seite.html"), before);
    EXPECT_EQ(files(), (std::set<std::string>{"murvelin.toml", "fw.groesse.log",
                                              "seite.html"}));
}

TEST_F(page, what_it_takes)
{
    project();
    const struct {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {{"--html", "s.html", "fw.groesse.log"},
         "murvelin-verlauf: --html braucht --ziele DATEI\n"},
        {{"--ziele", "murvelin.toml", "--html", "s.html", "--csv"},
         "murvelin-verlauf: --csv gilt nicht fuer --html\n"},
        {{"--ziele", "murvelin.toml", "--html", "s.html", "--ziel", "app"},
         "murvelin-verlauf: murvelin.toml: kein Ziel 'app'\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.err);
        run_result r = run(c.args);
        EXPECT_EQ(r.err.substr(0, c.err.size() - 1),
                  eol(c.err).substr(0, c.err.size() - 1));
        EXPECT_EQ(r.status, 2);
        EXPECT_FALSE(fs::exists(dir / "s.html"));
    }
}

} // namespace
