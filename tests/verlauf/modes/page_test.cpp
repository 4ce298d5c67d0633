// murvelin-verlauf --html as a user runs it: the page's file is written
// whole or not at all and replaces only a page of its own; its contents
// are checked in a real browser by page_check.py.
#include "verlauf_fixture.h"

#include <sched.h>

namespace {

// Fixture for runs of --html. Its tests call project() first, or write a target file of their own,
// then start the program with run() and judge its messages, its status and the files it leaves.
class page : public verlauf {
  protected:
    // One target fw with a budget of 1024 bytes and a log of three entries. The tests below rest
    // on e1 holding 162 bytes and e3 holding 170, which gives a share of 170 / 1024 = 16.6 % and
    // 1024 - 170 = 854 bytes free. The hex file is named but not written, so the sizes come from
    // the log.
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
    // rfind with position 0 can match only at the very start, so this tests a prefix without
    // searching the whole page.
    EXPECT_EQ(made.rfind("<!DOCTYPE html>\n<html lang=\"de\"", 0), 0u);
    EXPECT_NE(made.find("<td>170</td>"), std::string::npos);
    // Again over its own page: replaced.
    EXPECT_EQ(run({"--ziele", "murvelin.toml", "--html", "seite.html"}).status,
              0);
    // Anything else stays as it is.
    put("notes.html", "<p>mine</p>\n");
    // The same call as above with another file name. What differs is the content already there, so
    // the refusal depends on what the file holds, not on its name or on its being there.
    r = run({"--ziele", "murvelin.toml", "--html", "notes.html"});
    EXPECT_EQ(r.err, eol("murvelin-verlauf: notes.html: keine Seite von "
                         "murvelin-verlauf, bleibt unveraendert\n"));
    EXPECT_EQ(r.status, 2);
    // The refusal has to come before the file is opened for writing. An early truncation would
    // show here even with the right message and status.
    EXPECT_EQ(get("notes.html"), "<p>mine</p>\n");
}

TEST_F(page, cut_by_the_file_size_limit_it_leaves_the_last_one)
{
    // The file size limit set below needs a POSIX system, so the test is skipped where the program
    // is started through a launcher.
    if (launched())
        GTEST_SKIP() << "POSIX resource limits";
    project();
    ASSERT_EQ(run({"--ziele", "murvelin.toml", "--html", "seite.html"}).status,
              0);
    // The good page has to exist before the limited run. It is the reference that the failed write
    // must leave untouched.
    const std::string before = get("seite.html");
    // A page longer than any stream buffer: written at once, and cut.
    std::string log;
    // Each line takes e1 with its first three characters, the size, replaced by 100 to 349. These
    // sizes stay below the budget of 1024, so the status 2 further down can come only from the
    // failed write and not from a target over its maximum.
    for (int i = 0; i < 250; ++i)
        log += std::to_string(100 + i) + e1.substr(3) + "\n";
    put("fw.groesse.log", log);
    launch how;
    // The limit goes to this one run through its launch settings. The run before it, which made
    // the reference page, had none.
    how.file_size = 4096;
    run_result r =
        run({"--ziele", "murvelin.toml", "--html", "seite.html"}, how);
    // The reason at the end is the system's own text for a file grown past its limit. The expected
    // text needs no eol() because this test does not run under a launcher.
    EXPECT_EQ(r.err, "murvelin-verlauf: seite.html: File too large\n");
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(get("seite.html"), before);
    // The whole set of files is compared, so a partial or temporary file left behind by the failed
    // write fails the test even when seite.html is intact.
    EXPECT_EQ(files(), (std::set<std::string>{"murvelin.toml", "fw.groesse.log",
                                              "seite.html"}));
}

// Right after a backfill the notes hold the history and the work tree no
// build: the page shows each target's static RAM and regions from the
// notes, each with its chart, budgets from the file where it gives them.
TEST_F(page, from_the_notes_alone_with_ram_and_regions)
{
    if (launched())
        GTEST_SKIP() << "git runs in scripts/git_test.sh under Wine";
    put("murvelin.toml", "[ziel.fw]\nelf = \"build/fw.elf\"\nlinkerkarte = "
                         "\"build/fw.map\"\nmax = \"64K\"\nram_max = \"8K\"\n"
                         "[ziel.fw.bereich.boot]\nvon = 0\nbis = 0xFFF\n"
                         "max = \"4K\"\n");
    // Three commits, the later two empty, each get a note of five log lines. For n = 3 these are
    // 30300 for fw, 4024 for static RAM, 2048 for boot, 30300 for FLASH and 5024 for RAM, which
    // are the sizes expected below. HOME and GIT_CONFIG_NOSYSTEM keep the user's and the system's
    // git settings out, and the exported names give git the identity a commit needs.
    std::string made =
        helper("export GIT_AUTHOR_NAME=ci GIT_AUTHOR_EMAIL=ci@example.org "
               "GIT_COMMITTER_NAME=ci GIT_COMMITTER_EMAIL=ci@example.org "
               "GIT_CONFIG_NOSYSTEM=1 HOME=\"$PWD\" && git init -q && "
               "git add murvelin.toml && for n in 1 2 3; do "
               "git commit -q --allow-empty -m \"build $n\" && "
               "printf 'fw: %d, Byte, Tue Dec 22 14:2%d:44 2026\\n"
               "fw.ram_statisch: %d, Byte, Tue Dec 22 14:2%d:44 2026\\n"
               "fw.boot: %d, Byte, Tue Dec 22 14:2%d:44 2026\\n"
               "fw.FLASH: %d, Byte, Tue Dec 22 14:2%d:44 2026\\n"
               "fw.RAM: %d, Byte, Tue Dec 22 14:2%d:44 2026\\n' "
               "$((30000 + n * 100)) $n $((4000 + n * 8)) $n 2048 $n "
               "$((30000 + n * 100)) $n $((5000 + n * 8)) $n | "
               "git notes --ref=refs/notes/murvelin add -F - HEAD || exit 1; "
               "done && echo made");
    // The word is printed only after the three rounds went through, so a missing git or a failed
    // step skips the test instead of blaming the page. Whatever the shell printed goes into the
    // skip message.
    if (made != "made\n")
        GTEST_SKIP() << "no git to make the repository: " << made;
    run_result r = run(
        {"--ziele", "murvelin.toml", "--html", "seite.html", "--git-verlauf"});
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    const std::string page = get("seite.html");
    // One [ziel.fw] gives five rows: the target, its static RAM, the region boot from the file and
    // the linker's FLASH and RAM. Each size with a budget stays under it (30300 of 64K, 4024 of
    // 8K, 2048 of 4K), hence no failure and no warning.
    EXPECT_NE(page.find("<p>5 Ziele: 0 gescheitert, 0 Warnungen."),
              std::string::npos);
    // The overview: RAM and regions after their target, the file's budgets
    // for RAM and its own region, none for the linker's (no map at hand).
    for (const char *row :
         {"<a href=\"#ziel-2\">fw: RAM (statisch)</a></td><td "
          "data-label=\"Stand\">4024</td><td data-label=\"Maximum\">8 "
          "KiB</td>",
          "<a href=\"#ziel-3\">fw.boot</a></td><td data-label=\"Stand\">2048"
          "</td><td data-label=\"Maximum\">4 KiB</td>",
          "<a href=\"#ziel-4\">fw.FLASH</a></td><td data-label=\"Stand\">"
          "30300</td><td data-label=\"Maximum\">-</td>",
          "<a href=\"#ziel-5\">fw.RAM</a></td><td data-label=\"Stand\">5024"
          "</td><td data-label=\"Maximum\">-</td>"})
        EXPECT_NE(page.find(row), std::string::npos) << row;
    // A chart for each, the regions' below their table, each where its row
    // leads.
    std::size_t charts = 0;
    // The increment of at steps past the match just found. Without it find would return the same
    // place again and the loop would not end.
    for (std::size_t at = 0; (at = page.find("<svg ", at)) != std::string::npos;
         ++at)
        ++charts;
    EXPECT_EQ(charts, 5u);
    for (const char *title :
         {">Programmspeicher: fw</text>", ">fw: RAM (statisch)</text>",
          ">Bereich: fw.boot</text>", ">Bereich: fw.FLASH</text>",
          ">Bereich: fw.RAM</text>",
          "<h1>Speicherbelegung: murvelin.toml</h1>"})
        EXPECT_NE(page.find(title), std::string::npos) << title;
    // Starts at 2 because the overview rows checked above link to ziel-2 up to ziel-5. The id has
    // to sit on the chart's own div, directly before its svg, or the link would lead elsewhere.
    for (int i = 2; i <= 5; ++i)
        EXPECT_NE(page.find("<div class=\"chart\" id=\"ziel-" +
                            std::to_string(i) + "\"><svg "),
                  std::string::npos)
            << i;
}

// The page in each language: its lang attribute, its headings, columns,
// labels and chart texts, and the share with the language's decimal point.
TEST_F(page, in_each_language)
{
    project();
    // The base holds only e1, so the change is 170 - 162 = 8 bytes, the number that data-change
    // carries further down.
    put("base/fw.groesse.log", e1 + "\n");
    const struct {
        const char *language;
        // Pieces of the page that are searched for one by one. Their order in the page is not
        // checked, and a missing piece is printed by itself.
        std::vector<std::string> parts;
    } cases[] = {
        {"de",
         {"<!DOCTYPE html>\n<html lang=\"de\" data-murvelin-verlauf=\"1\">\n",
          "<title>Speicherbelegung: murvelin.toml</title>",
          "<p>1 Ziel: 0 gescheitert, 0 Warnungen. Quelle: Logdateien. "
          "Basis: base.</p>",
          "data-key=\"name\">Ziel</button></th><th>Stand</th><th>Maximum</th>"
          "<th><button type=\"button\" data-key=\"share\">Anteil</button>"
          "</th><th>Frei</th><th><button type=\"button\" data-key=\"change\">"
          "Aenderung</button></th><th class=\"text\">Status</th>",
          "<td data-label=\"Stand\">170</td>",
          "</span></span>16,6 %</td><td data-label=\"Frei\">854</td>",
          ">Programmspeicher: fw</text>",
          ">3 Eintraege, vom 2026-12-22 14:22:44 bis 2026-12-23 09:05:00<",
          ">16,6 %</text>", ">von 1 KiB</text>",
          "<p>3 Eintraege; gegenueber der Basis: 162 &#8594; 170 Bytes, ",
          "<h3>Letzte Builds</h3>",
          "<th>Datum</th><th>Bytes</th><th>Aenderung</th>"}},
        {"en",
         {"<!DOCTYPE html>\n<html lang=\"en\" data-murvelin-verlauf=\"1\">\n",
          "<title>Memory use: murvelin.toml</title>",
          "<p>1 target: 0 failed, 0 warnings. Source: log files. "
          "Base: base.</p>",
          "data-key=\"name\">Target</button></th><th>Size</th><th>Maximum"
          "</th><th><button type=\"button\" data-key=\"share\">Share</button>"
          "</th><th>Free</th><th><button type=\"button\" data-key=\"change\">"
          "Change</button></th><th class=\"text\">Status</th>",
          "<td data-label=\"Size\">170</td>",
          "</span></span>16.6 %</td><td data-label=\"Free\">854</td>",
          ">Program memory: fw</text>",
          ">3 entries, from 2026-12-22 14:22:44 to 2026-12-23 09:05:00<",
          ">16.6 %</text>", ">of 1 KiB</text>",
          "<p>3 entries; against the base: 162 &#8594; 170 bytes, ",
          "<h3>Last builds</h3>",
          "<th>Date</th><th>Bytes</th><th>Change</th>"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.language);
        launch how;
        // Set for each run, so the result does not hang on the language of the system the tests
        // run on.
        how.language = c.language;
        run_result r = run({"--ziele", "murvelin.toml", "--html", "seite.html",
                            "--vergleich", "base"},
                           how);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.status, 0);
        const std::string made = get("seite.html");
        for (const std::string &part : c.parts)
            EXPECT_NE(made.find(part), std::string::npos) << part;
        // What the sorting script reads stays as it is.
        EXPECT_NE(made.find("<tr data-name=\"fw\" data-share=\"16.6\" "
                            "data-change=\"8\">"),
                  std::string::npos);
    }
    // A page of ours in the other language is replaced; another file, in
    // whatever language the run speaks, stays.
    for (const char *language : {"de", "en", "de"}) {
        // The loop above left an English page, so each of the three runs meets a page written in
        // the other language: de over en, en over de, then de over en again.
        launch how;
        how.language = language;
        EXPECT_EQ(run({"--ziele", "murvelin.toml", "--html", "seite.html"}, how)
                      .status,
                  0)
            << language;
        // The doctype line is 15 characters plus its newline, so the html tag must begin at 16.
        // This also proves the page was rewritten and not just accepted.
        EXPECT_EQ(get("seite.html")
                      .find(std::string("<html lang=\"") + language + "\""),
                  16u);
    }
    // This file shares the doctype and the lang attribute with a real page but lacks
    // data-murvelin-verlauf. Looking like a page is not enough to be replaced.
    put("notes.html", "<!DOCTYPE html>\n<html lang=\"en\">\n");
    launch en;
    en.language = "en";
    run_result r =
        run({"--ziele", "murvelin.toml", "--html", "notes.html"}, en);
    EXPECT_NE(r.err.find("notes.html: not a page"), std::string::npos) << r.err;
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(get("notes.html"), "<!DOCTYPE html>\n<html lang=\"en\">\n");
}

// The page mode's own refusals, in English.
TEST_F(page, refused_in_english)
{
    project();
    // The messages are compared in full. The three wrong command lines end with the pointer to
    // --help, while the base folder that does not exist is told without it.
    const struct {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {{"--ziele", "murvelin.toml", "--html", "s.html", "fw.groesse.log"},
         "murvelin-verlauf: --html takes no log file: 'fw.groesse.log'\n"
         "'murvelin-verlauf --help' shows the options.\n"},
        {{"--ziele", "murvelin.toml", "--html", "s.html", "--git-verlauf", "a",
          "b"},
         "murvelin-verlauf: --git-verlauf takes one revision: 'b'\n"
         "'murvelin-verlauf --help' shows the options.\n"},
        {{"--ziele", "murvelin.toml", "--html", "s.html", "--vergleich",
          "git:-x"},
         "murvelin-verlauf: not a valid revision: 'git:-x'\n"
         "'murvelin-verlauf --help' shows the options.\n"},
        {{"--ziele", "murvelin.toml", "--html", "s.html", "--vergleich",
          "nothere"},
         "murvelin-verlauf: nothere: not a directory\n"},
    };
    launch how;
    how.language = "en";
    for (const auto &c : cases) {
        SCOPED_TRACE(c.err);
        run_result r = run(c.args, how);
        EXPECT_EQ(r.err, eol(c.err));
        EXPECT_EQ(r.status, 2);
        // A refused call must leave no page behind. As s.html is never made by an earlier case,
        // finding it here would point to the case just run.
        EXPECT_FALSE(fs::exists(dir / "s.html"));
    }
}

// The same kind of refusal in the default language, for options that do not fit together and for a
// target the file does not have.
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
        // Both sides are cut before the line end of the expected message. Whatever the program
        // prints after that first line, such as a hint to its help, is left open, and the kind of
        // line end does not matter.
        EXPECT_EQ(r.err.substr(0, c.err.size() - 1),
                  eol(c.err).substr(0, c.err.size() - 1));
        EXPECT_EQ(r.status, 2);
        EXPECT_FALSE(fs::exists(dir / "s.html"));
    }
}

} // namespace

namespace {

// The cores the test's own thread (and so a program it starts) may use:
// narrowed to the first of them while it lives, restored after.
class one_core {
  public:
    // Reads the thread's allowed cores into all_, then allows just the lowest numbered one. If
    // either call fails, narrowed_ stays false and the caller has to ask narrowed() before relying
    // on the pinning. The mask is inherited by child processes, which is how it reaches the
    // program under test.
    one_core()
    {
        cpu_set_t only;
        CPU_ZERO(&only);
        if (sched_getaffinity(0, sizeof all_, &all_) != 0)
            return;
        for (int c = 0; c < CPU_SETSIZE; ++c)
            if (CPU_ISSET(c, &all_)) {
                CPU_SET(c, &only);
                narrowed_ = sched_setaffinity(0, sizeof only, &only) == 0;
                return;
            }
    }
    ~one_core()
    {
        // all_ is put back only after a successful narrowing, since it holds nothing usable when
        // reading the mask failed.
        if (narrowed_)
            sched_setaffinity(0, sizeof all_, &all_);
    }
    // A copy would restore the mask a second time, possibly while the first object still counts on
    // it being narrow.
    one_core(const one_core &) = delete;
    one_core &operator=(const one_core &) = delete;
    bool narrowed() const { return narrowed_; }

  private:
    // The mask as it was before, filled by the constructor and needed again by the destructor.
    cpu_set_t all_;
    bool narrowed_ = false;
};

} // namespace

// The targets' work runs on threads: the page, its messages and its status
// are those of one thread, each target's messages in the targets' order,
// with logs that tell something (a line that is no entry, more of them
// than are named, a log that is missing) among many that tell nothing,
// regions beside their targets.
TEST_F(page, many_targets_the_same_on_one_core_and_on_all)
{
    // Bad input gives status 2 even though targets are over their budget in that case too. t10
    // ends at 150 + (42 * 7 + 10) % 40 = 174 bytes with a maximum of 160, and its log has no
    // fault.
    const struct {
        bool faults;
        std::string err;
        int status;
    } cases[] = {
        {true,
         "murvelin-verlauf: t03.groesse.log:2: keine Logzeile\n"
         "murvelin-verlauf: t07.groesse.log: Datei oder Verzeichnis nicht "
         "vorhanden\n"
         "murvelin-verlauf: t11.groesse.log:2: keine Logzeile\n" +
             [] {
                 std::string named;
                 for (int line = 49; line < 58; ++line)
                     named += "murvelin-verlauf: t11.groesse.log:" +
                              std::to_string(line) + ": keine Logzeile\n";
                 return named;
             }() +
             "murvelin-verlauf: t11.groesse.log: 2 weitere Zeilen sind keine "
             "Logzeilen\n"
             "murvelin-verlauf: t15.groesse.log:2: keine Logzeile\n"
             "murvelin-verlauf: t19.groesse.log:2: keine Logzeile\n"
             "murvelin-verlauf: t23.groesse.log:2: keine Logzeile\n",
         2},
        // Clean logs: the targets over their budget decide.
        {false, "", 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.faults ? "faults" : "clean");
        std::string toml;
        for (int i = 0; i < 24; ++i) {
            char name[8];
            std::snprintf(name, sizeof name, "t%02d", i);
            const std::string n = name;
            toml += "[ziel." + n + "]\nhex = \"" + n + ".hex\"\nmax = \"" +
                    (i % 3 == 1 ? "160" : "1K") + "\"\n";
            std::vector<std::string> dates;
            // The logs grow from 3 entries for t00 to 95 for t23, so the targets' work differs in
            // length and threads are likely to finish out of order. The minutes carry over into
            // the hour, so the dates stay valid and rising.
            for (int k = 0; k < 3 + i * 4; ++k) {
                char d[40];
                std::snprintf(d, sizeof d, "Tue Dec 22 %02d:%02d:44 2026",
                              10 + k / 60, k % 60);
                dates.push_back(d);
            }
            std::string log, region;
            for (std::size_t k = 0; k < dates.size(); ++k) {
                log += std::to_string(
                           150 + (k * 7 + static_cast<std::size_t>(i)) % 40) +
                       ", Byte, " + dates[k] + "\n";
                region +=
                    std::to_string(100 + k) + ", Byte, " + dates[k] + "\n";
                if (c.faults && k == 0 && i % 4 == 3)
                    log += "kaputt\n";
            }
            if (c.faults && i == 11)
                for (int k = 0; k < 11; ++k)
                    log += "x\n";
            // Five targets (t00, t05, t10, t15, t20) get a region. Its sizes reach at most 100 +
            // 82 = 182 of 256 bytes, so a region never decides the status.
            if (i % 5 == 0) {
                toml += "[ziel." + n +
                        ".bereich.boot]\nvon = 0\nbis = 0xFF\nmax = \"256\"\n";
                put(n + ".boot.groesse.log", region);
            }
            // In the faulty case t07 gets no log at all, which yields the message about the
            // missing file.
            if (!c.faults || i != 7)
                put(n + ".groesse.log", log);
        }
        put("murvelin.toml", toml);
        run_result all =
            run({"--ziele", "murvelin.toml", "--html", "alle.html"});
        EXPECT_EQ(all.err, eol(c.err));
        EXPECT_EQ(all.status, c.status);
        run_result one;
        {
            // The block ends the pinning before the next case starts, and the destructor also
            // restores the cores when the skip leaves the test early. The run has to start inside
            // it to inherit the narrowed mask.
            one_core pinned;
            if (!pinned.narrowed())
                GTEST_SKIP() << "the cores cannot be narrowed here";
            one = run({"--ziele", "murvelin.toml", "--html", "einer.html"});
        }
        EXPECT_EQ(one.err, all.err);
        EXPECT_EQ(one.status, all.status);
        const std::string page = get("alle.html");
        // Both pages are compared byte for byte, so neither the order in which threads finish nor
        // the name of the output file may show in them.
        EXPECT_EQ(page, get("einer.html"));
        // t23 is the last of 24 targets, and the five regions are numbered along with them: 24 + 5
        // = 29.
        EXPECT_NE(page.find("<a href=\"#ziel-29\">t23</a>"), std::string::npos);
        // Takes away the log that a clean case wrote, so that a faulty case would find it missing
        // whatever the order of the cases. Removing a file that is not there is no error.
        fs::remove(dir / "t07.groesse.log");
    }
}
