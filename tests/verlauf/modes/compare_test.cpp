// murvelin-verlauf --vergleich: every target of a build against its base.
#include "verlauf_fixture.h"

namespace {

// ---- --vergleich: a build against its base, target by target ---------

class vergleich : public verlauf {
  protected:
    // Logs whose last entries are the totals (the others come before).
    void log(const std::string &name, const std::string &totals)
    {
        // The total replaces the first three characters of e1, and the rest of that entry is
        // reused. Each log thus starts with an entry of 1 ended by CR LF and a line that is no
        // entry, so a reader has to cope with both before it reaches the totals a test asked for.
        std::string text = "1" + e1.substr(3) + "\r\nnote\n";
        // Splits at commas, one entry for each total in the order given: "100,31120" writes 100
        // and then 31120, the newest. After the last total, at becomes size + 1 and the loop ends;
        // an empty string adds no entry.
        for (size_t at = 0; at < totals.size();) {
            size_t comma = totals.find(',', at);
            if (comma == std::string::npos)
                comma = totals.size();
            text += totals.substr(at, comma - at) + e1.substr(3) +
                    (windows_logs ? "\r\n" : "\n");
            at = comma + 1;
        }
        put(name, text);
    }

    // Read by log() while it writes, so it must be set before builds() is called; logs already
    // written keep their line ends.
    bool windows_logs = false; // CR LF, as murvelin writes on Windows

    // fw warns, boot stays, app is new, old is gone, img is over its
    // maximum, lib grew by 2 %.
    void builds()
    {
        // The base has old, which this build lacks, and notes.txt, which is no log. The reports
        // expected below name old as removed and do not mention notes, so other files in a base
        // folder must not become targets.
        log("base/fw.groesse.log", "31004");
        log("base/boot.groesse.log", "4096");
        log("base/old.groesse.log", "5000");
        log("base/img.groesse.log", "7000");
        log("base/lib.groesse.log", "10000");
        log("base/notes.txt", "1");
        // Two entries for this build: only the last, 31120, may be compared with the base's 31004.
        // Taking the 100 would show a large shrinkage.
        log("now/fw.groesse.log", "100,31120");
        log("now/boot.groesse.log", "4096");
        log("now/app.groesse.log", "20000");
        log("now/img.groesse.log", "9000");
        log("now/lib.groesse.log", "10200");
    }

    // The order here is the order of the rows in the table, with targets only the base has after
    // them. It is a member so that a test can add its own logs before it calls compare().
    std::vector<std::string> now{"now/fw.groesse.log", "now/boot.groesse.log",
                                 "now/app.groesse.log", "now/img.groesse.log",
                                 "now/lib.groesse.log"};

    // Runs the comparison with a budget of 32K for each target and 8K for img, where the named
    // budget wins over the general one. The options go before the logs, so an option with a value,
    // such as --zuwachs, finds it directly behind.
    run_result compare(std::vector<std::string> options)
    {
        std::vector<std::string> args{"--vergleich", "base",  "--max",
                                      "32K",         "--max", "img=8K"};
        args.insert(args.end(), options.begin(), options.end());
        args.insert(args.end(), now.begin(), now.end());
        return run(args);
    }
};

// Figures to check by hand: fw is 31120 of 32768 bytes, 95,0 %, with 1648 free. img is 9000 of
// 8192, so its free space reads 0 and not a negative number. img also breaks the growth limit of 1
// %, but its status names the maximum, and it counts as one failure beside lib.
TEST_F(vergleich, table_for_people)
{
    builds();
    run_result r = compare({"--zuwachs", "1%"});
    EXPECT_EQ(r.out,
              eol("Ziel        vorher       nachher  Aenderung                 "
                  "Anteil        Frei  Status\n"
                  "fw           31004         31120  +116 (+0,4 %)             "
                  "95,0 %        1648  Warnung\n"
                  "boot          4096          4096  0 (0,0 %)                 "
                  "12,5 %       28672  ok\n"
                  "app              -         20000  -                         "
                  "61,0 %       12768  neu\n"
                  "img           7000          9000  +2000 (+28,6 %)          "
                  "109,9 %           0  ueber Maximum\n"
                  "lib          10000         10200  +200 (+2,0 %)             "
                  "31,1 %       22568  Zuwachs zu gross (hoechstens 1 %)\n"
                  "old           5000             -  -                         "
                  "     -           -  entfernt\n"
                  "\n"
                  "6 Ziele: 2 gescheitert, 1 Warnung, 4 deutlich "
                  "geaendert\n"
                  "Basis: base\n"
                  "Ergebnis: gescheitert\n"));
    // Status 1 means that the comparison was made and a target failed. Errors that prevent a
    // comparison end with 2 instead, see names_bases_and_errors.
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 1);
    // Logs written on Windows give the same report.
    windows_logs = true;
    // The logs are written again under the same names, now with CR LF. A carriage return left in
    // an entry would show up as a difference from the first report.
    builds();
    EXPECT_EQ(compare({"--zuwachs", "1%"}).out, r.out);
    // Without the failing targets' rules: a warning passes.
    now = {"now/fw.groesse.log", "now/boot.groesse.log"};
    // Here img, lib and old are only in the base and count as removed, which is no failure. What
    // remains is the warning for fw, and a warning must leave the exit status at 0 so that it does
    // not stop a build job.
    r = run({"--vergleich", "base", "--max", "32K", "now/fw.groesse.log",
             "now/boot.groesse.log"});
    EXPECT_NE(r.out.find(eol("Ergebnis: mit Warnung\n")), std::string::npos)
        << r.out;
    EXPECT_EQ(r.status, 0);
}

// A target stays in the upper table if its change is significant or its status needs attention. fw
// grew by only 0,4 %, below the default of 0,5 %, but its warning keeps it there; boot and the
// target with the odd name move into the folded part.
TEST_F(vergleich, markdown_keeps_small_changes_out_of_the_way)
{
    builds();
    // Markdown in a name is text (and the name one Windows allows).
    log("base/we_ird[x]name.log", "100");
    log("now/we_ird[x]name.log", "100");
    now.push_back("now/we_ird[x]name.log");
    // No --zuwachs is given, so lib's growth of 2,0 % is no failure and only img fails. lib still
    // counts as deutlich geaendert and keeps its row in the upper table.
    run_result r = compare({"--markdown"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(
        r.out,
        eol("### Programmspeicher: :x: gescheitert\n\n"
            "7 Ziele: 1 gescheitert, 1 Warnung, 4 deutlich geaendert "
            "(Basis: base; Zuwachs unbegrenzt, deutlich ab 0,5 %)\n\n"
            "| Ziel | vorher | nachher | Aenderung | Anteil | Frei | Status | "
            "Trend |\n"
            "|:-----|-------:|--------:|----------:|-------:|-----:|:-------|"
            ":------|\n"
            "| fw | 31004 | 31120 | +116 (+0,4 %) | 95,0 % von 32 KiB | 1648 | "
            ":warning: Warnung | - |\n"
            "| app | - | 20000 | - | 61,0 % von 32 KiB | 12768 | :new: neu | - "
            "|\n"
            "| img | 7000 | 9000 | +2000 (+28,6 %) | 109,9 % von 8 KiB | 0 | "
            ":x: ueber Maximum | - |\n"
            "| lib | 10000 | 10200 | +200 (+2,0 %) | 31,1 % von 32 KiB | 22568 "
            "| ok | - |\n"
            "| old | 5000 | - | - | - | - | entfernt | - |\n"
            "\n<details><summary>2 Ziele ohne deutliche "
            "Aenderung</summary>\n\n"
            "| Ziel | vorher | nachher | Aenderung | Anteil | Frei | Status | "
            "Trend |\n"
            "|:-----|-------:|--------:|----------:|-------:|-----:|:-------|"
            ":------|\n"
            "| boot | 4096 | 4096 | 0 (0,0 %) | 12,5 % von 32 KiB | 28672 | ok "
            "| - |\n"
            "| we\\_ird\\[x\\]name | 100 | 100 | 0 (0,0 %) | 0,3 % von 32 KiB "
            "| "
            "32668 | ok | - |\n"
            "\n</details>\n"));
    // A change too small for a tenth of a percent still reads as one; the
    // rules stand in the header, the program's own text unescaped.
    log("base/big.log", "800000");
    // 16 of 800000 bytes are 0,002 %. Rounded to a tenth this would read 0,0 % and look like no
    // change, so more decimals are expected here. No --max is given, hence the dashes for share
    // and free space.
    log("now/big.log", "800016");
    r = run({"--vergleich", "base", "--zuwachs", "512", "--signifikant",
             "0,001", "--markdown", "now/big.log"});
    EXPECT_NE(r.out.find("| big | 800000 | 800016 | +16 (+0,002 %) | - | - | "
                         "ok |"),
              std::string::npos)
        << r.out;
    // A limit without a percent sign is a number of bytes: 512 allows big to grow by 16. The
    // header has to name the unit, since the same option also takes percentages.
    EXPECT_NE(r.out.find("(Basis: base; Zuwachs hoechstens 512 Bytes, "
                         "deutlich ab 0,001 %)"),
              std::string::npos)
        << r.out;
    // lib's 2 % is no significant change where 2,5 % is asked for.
    r = compare({"--markdown", "--signifikant", "2,5"});
    // The folded targets are now boot, the one with the odd name, and lib. fw is below 2,5 % too
    // but is not counted among them, because of its warning.
    EXPECT_NE(r.out.find("3 Ziele ohne deutliche Aenderung"), std::string::npos)
        << r.out;
}

// The formats are read back by real programs where these are installed, so quoting and syntax are
// tested by a parser and not only by comparing text.
TEST_F(vergleich, junit_csv_and_json_for_programs)
{
    builds();
    // With a limit of 512 bytes lib's growth of 200 passes and img is the only failure. The test
    // count is still 6, as the removed target old has a test case as well.
    run_result r = compare({"--junit", "--zuwachs", "512"});
    EXPECT_EQ(r.status, 1);
    // The report is stored under the name that the xmllint command below uses.
    put("report.xml", r.out);
    std::string schema =
        (fs::path(env_or("MURVELIN_DATA", MURVELIN_DATA_DEFAULT)) / "junit.xsd")
            .string();
    // Without xmllint only the schema check is left out; the text checks below still run. The
    // second command needs 2>&1 because xmllint writes its verdict to standard error.
    if (helper("xmllint --version >/dev/null 2>&1 && echo yes") == "yes\n") {
        EXPECT_EQ(
            helper("xmllint --noout --schema '" + schema + "' report.xml 2>&1"),
            "report.xml validates\n");
    }
    EXPECT_NE(r.out.find("<testsuite name=\"Programmspeicher\" tests=\"6\" "
                         "failures=\"1\" errors=\"0\" skipped=\"0\">"),
              std::string::npos)
        << r.out;
    // 9000 - 8192 = 808 bytes over the maximum. The figures are in the message itself, so a viewer
    // that shows only the message is enough to see by how much.
    EXPECT_NE(r.out.find("<failure type=\"ueber Maximum\" message=\"img: 9000 "
                         "Bytes ueberschreitet das Maximum 8192 um 808 "
                         "Bytes\">"),
              std::string::npos)
        << r.out;
    // Without a working python3 the test ends here, after the JUnit checks; the CSV and JSON parts
    // below need it to parse the output.
    if (helper("python3 -c 'print(1)'") != "1\n")
        return;
    // The command line is put together as one string because the output goes through a shell pipe.
    // It repeats the budgets of compare(), but with a limit of 1 %, so lib fails here. The names
    // are not quoted, which is fine for those in now, as they hold no spaces or special
    // characters.
    std::string prog = shell_program() +
                       " --vergleich base --max 32K --max img=8K --zuwachs 1%";
    for (const auto &n : now)
        prog += " " + n;
    // Numbers have a decimal point and statuses are fixed words, whatever the tables for people
    // say. A missing value is an empty field: app has no before and old has no after, yet old
    // still has its maximum. fw shows that a warning and significant=false can go together.
    EXPECT_EQ(helper(prog + " --csv | python3 -c 'import csv,sys; "
                            "[print(\"|\".join(r)) for r in "
                            "csv.reader(sys.stdin)]'"),
              "target|before|after|change|change_percent|max|percent|"
              "significant|status\n"
              "fw|31004|31120|116|0.4|32768|95.0|false|warning\n"
              "boot|4096|4096|0|0.0|32768|12.5|false|ok\n"
              "app||20000|||32768|61.0|true|new\n"
              "img|7000|9000|2000|28.6|8192|109.9|true|over_max\n"
              "lib|10000|10200|200|2.0|32768|31.1|true|growth_exceeded\n"
              "old|5000||||32768||true|removed\n");
    // The slice picks app and img, the third and fourth target. Missing values are null and not 0,
    // so a program can tell a new target from one that was empty. The trend is null too, since
    // these logs have too few entries, while creep_bytes stays a number.
    EXPECT_EQ(helper(prog + " --json | python3 -c 'import json,sys; "
                            "d=json.load(sys.stdin); print(d[\"version\"], "
                            "d[\"summary\"]); [print(t) for t in "
                            "d[\"targets\"][2:4]]'"),
              "1 {'targets': 6, 'failed': 2, 'warned': 1, 'changed': 4}\n"
              "{'target': 'app', 'before': None, 'after': 20000, 'change': "
              "None, 'change_percent': None, 'max': 32768, 'percent': 61.0, "
              "'free': 12768, 'significant': True, 'status': 'new', "
              "'trend_per_build': None, 'builds_to_full': None, "
              "'creep_bytes': 0, 'creeping': False}\n"
              "{'target': 'img', 'before': 7000, 'after': 9000, 'change': "
              "2000, 'change_percent': 28.6, 'max': 8192, 'percent': 109.9, "
              "'free': 0, 'significant': True, 'status': 'over_max', "
              "'trend_per_build': None, 'builds_to_full': None, "
              "'creep_bytes': 0, 'creeping': False}\n");
}

// Targets only the base has come after this build's, which has no log of
// them: they are judged and shown without reading past this build's.
TEST_F(vergleich, targets_only_the_base_has)
{
    // Three targets in the base against one log of this build: b and c have no counterpart, so an
    // index that runs over the whole result would leave the list of this build's logs.
    log("base/a.log", "1000");
    log("base/b.log", "2000");
    log("base/c.log", "3000");
    log("build/a.log", "1100");
    run_result r = run({"--vergleich", "base", "build/a.log"});
    // a grew by 100 of 1000 bytes, 10,0 %, and both removed targets count as changed, which makes
    // three. Without --zuwachs or --max nothing can fail, so the verdict is in Ordnung.
    EXPECT_EQ(r.out,
              eol("Ziel        vorher       nachher  Aenderung                 "
                  "Anteil        Frei  Status\n"
                  "a             1000          1100  +100 (+10,0 %)            "
                  "     -           -  ok\n"
                  "b             2000             -  -                         "
                  "     -           -  entfernt\n"
                  "c             3000             -  -                         "
                  "     -           -  entfernt\n"
                  "\n"
                  "3 Ziele: 0 gescheitert, 0 Warnungen, 3 deutlich "
                  "geaendert\n"
                  "Basis: base\n"
                  "Ergebnis: in Ordnung\n"));
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
}

// Two kinds of error end with status 2: a wrong command line, which is followed by the hint to
// --help, and a log or base that cannot be used, which is not.
TEST_F(vergleich, names_bases_and_errors)
{
    builds();
    const std::string more =
        "\n'murvelin-verlauf --help' zeigt die Optionen.\n";
    // A log of one target against its base log given directly.
    run_result r = run({"--vergleich", "base/lib.groesse.log", "--zuwachs",
                        "100", "now/lib.groesse.log"});
    // With a log file as base the limit works as with a folder: lib grew by 200 bytes and 100 are
    // allowed.
    EXPECT_NE(r.out.find("Zuwachs zu gross"), std::string::npos) << r.out;
    EXPECT_EQ(r.status, 1);
    // A log of this build without an entry is no removed target: its
    // lines that are no entry are named, and the log.
    put("now/empty.log", "note\n");
    // A file without lines gives only the message about the missing entry. empty.log has one line,
    // so the line is named first and the log after it.
    put("now/nothing.log", "");
    put_folder("now/dir.log");
    // base/fw.log is not among the files written by builds(), so the clash of the two logs has to
    // be found from the names alone: fw.groesse.log and fw.log both stand for the target fw. 1K%
    // mixes a size with a percentage, =1K has no target name, and 0,0001 is finer than the 0,001
    // accepted elsewhere.
    const struct {
        std::vector<std::string> args;
        std::string err;
    } errors[] = {
        {{"--vergleich", "base", "now/fw.groesse.log", "base/fw.log"},
         "murvelin-verlauf: zwei Logdateien fuer ein Ziel: 'base/fw.log'" +
             more},
        {{"--vergleich", "base"},
         "murvelin-verlauf: keine LOGDATEI angegeben" + more},
        {{"--vergleich", "base", "--svg", "c.svg", "now/fw.groesse.log"},
         "murvelin-verlauf: --svg gilt nicht fuer --vergleich" + more},
        {{"--markdown", "now/fw.groesse.log"},
         "murvelin-verlauf: --markdown gilt nicht fuer den Verlauf einer "
         "LOGDATEI" +
             more},
        {{"--vergleich", "base", "--zuwachs", "1K%", "now/fw.groesse.log"},
         "murvelin-verlauf: ungueltige Grenze fuer --zuwachs: '1K%'" + more},
        {{"--vergleich", "base", "--signifikant", "0,0001",
          "now/fw.groesse.log"},
         "murvelin-verlauf: ungueltiger Anteil fuer --signifikant: '0,0001'" +
             more},
        {{"--vergleich", "base", "--max", "=1K", "now/fw.groesse.log"},
         "murvelin-verlauf: ungueltige Groesse fuer --max: '=1K'" + more},
        {{"--vergleich", "nix", "now/fw.groesse.log"},
         "murvelin-verlauf: nix: Datei oder Verzeichnis nicht vorhanden\n"},
        {{"--vergleich", "base", "now/nix.log"},
         "murvelin-verlauf: now/nix.log: Datei oder Verzeichnis nicht "
         "vorhanden\n"},
        {{"--vergleich", "base", "now/dir.log"},
         "murvelin-verlauf: now/dir.log: ist ein Verzeichnis\n"},
        {{"--vergleich", "base", "--zuwachs", "1", "now/empty.log"},
         "murvelin-verlauf: now/empty.log:1: keine Logzeile\n"
         "murvelin-verlauf: now/empty.log: kein Eintrag\n"},
        {{"--vergleich", "base", "now/nothing.log"},
         "murvelin-verlauf: now/nothing.log: kein Eintrag\n"},
    };
    // Standard output must stay empty, so that a script which stores the report does not take half
    // a one for a result.
    for (const auto &c : errors) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        r = run(c.args);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, eol(c.err));
        EXPECT_EQ(r.status, 2);
    }
}

// A comment holds 65 536 characters: a report of many targets keeps the
// largest changes and counts the rest; --vollstaendig has them all.
TEST_F(vergleich, markdown_for_many_targets_fits_a_comment)
{
    // No --zuwachs and no --max are given, so growth of any size is only shown and the status
    // stays 0.
    std::vector<std::string> args{"--vergleich", "base", "--markdown"};
    for (int i = 0; i < 1500; ++i) {
        std::string name = "t" + std::to_string(i) + ".log";
        log("base/" + name, "1000");
        // The totals run from 1100 to 1799, and i = 699 and i = 1399 reach the top. The smallest
        // growth is 100 of 1000 bytes, so each of the 1500 targets is significant and the table
        // cannot be shortened by folding.
        log("now/" + name, std::to_string(1100 + i % 700));
        args.push_back("now/" + name);
    }
    // The only target without a change; it is the 1 ohne in the closing sentence and the single
    // folded target of the full report.
    log("base/small.log", "1000");
    log("now/small.log", "1000");
    args.push_back("now/small.log");
    run_result r = run(args);
    EXPECT_EQ(r.status, 0);
    // The upper limit is the rule. The lower one makes sure that the room is used, since a report
    // cut down to a few rows would also fit.
    EXPECT_LE(r.out.size(), 65536u);
    EXPECT_GT(r.out.size(), 50000u);
    // The largest growth (+799, eight times over) comes first.
    std::size_t first = r.out.find("| t");
    // The heading starts with a capital, so the first "| t" is the first row of a target. Forty
    // characters are enough for the name, both totals and the change.
    ASSERT_NE(first, std::string::npos);
    EXPECT_NE(r.out.substr(first, 40).find("| 1000 | 1799 | +799"),
              std::string::npos)
        << r.out.substr(first, 80);
    // The number in front of this text is not checked, because it depends on how many rows fit.
    EXPECT_NE(r.out.find(" weitere Ziele mit deutlicher Aenderung und 1 ohne; "
                         "alle in der Zusammenfassung des Jobs."),
              std::string::npos);
    // t1499 grew by 199 bytes only (1499 % 700 = 99), so it is far down in the order by size.
    // Finding it shows that the option lifts the cut and not just the size check.
    args.push_back("--vollstaendig");
    r = run(args);
    EXPECT_GT(r.out.size(), 65536u);
    EXPECT_NE(r.out.find("| t1499 | "), std::string::npos);
    EXPECT_NE(r.out.find("1 Ziel ohne deutliche Aenderung"), std::string::npos);
}

// Symbol blocks come last and are the first a comment leaves out: how
// many were left out is said; --vollstaendig has them all.
TEST_F(vergleich, symbol_blocks_left_out_of_a_comment_are_counted)
{
    // The 40 rows of the table fit easily, so it is the symbol blocks that exceed the limit: their
    // names alone hold 40 x 10 x 200 = 80000 letters x.
    std::vector<std::string> args{"--vergleich", "base", "--markdown"};
    const std::string date = e1.substr(3);
    for (int i = 0; i < 40; ++i) {
        std::string name = "t" + std::to_string(i);
        log("base/" + name + ".log", "1000");
        log("now/" + name + ".log", "1100");
        for (const char *build : {"base", "now"}) {
            bool now = std::string(build) == "now";
            // The header repeats the total and the rest of the entry that log() has just written
            // for the same build, so the listing belongs to that entry.
            std::string listing = "# murvelin-symbole 1\t" +
                                  std::string(now ? "1100" : "1000") + date +
                                  "\n";
            // Ten symbols of 100 bytes in the base become 110 to 119 bytes, which adds 10 + 11 +
            // ... + 19 = 145 bytes. The logs differ by 100 only, so the RAM line expected below
            // must come from the rows and not from the totals.
            for (int k = 0; k < 10; ++k)
                listing += std::to_string(now ? 110 + k : 100) +
                           "\tobject\tram\t.bss\tbuffer_" + name + "_" +
                           std::to_string(k) + "_" + std::string(200, 'x') +
                           "\t\n";
            // The listing lies next to the log and has the same target name: t0.log and
            // t0.symbole.tsv.
            put(std::string(build) + "/" + name + ".symbole.tsv", listing);
        }
        args.push_back("now/" + name + ".log");
    }
    run_result r = run(args);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    EXPECT_LE(r.out.size(), 65536u);
    std::size_t shown = 0;
    // Counts the blocks by their summary line. The ++at steps past the start of the last match;
    // without it find would return the same place for ever.
    for (std::size_t at = 0;
         (at = r.out.find("<summary>Was sich geaendert hat: ", at)) !=
         std::string::npos;
         ++at)
        ++shown;
    // Some blocks must be shown and some left out, otherwise the sentence about the missing ones
    // would not be tested. Their number is then taken from the count, so the test does not depend
    // on how many fit.
    EXPECT_GT(shown, 0u);
    EXPECT_LT(shown, 40u);
    EXPECT_NE(r.out.find(eol(
                  "\nWas sich geaendert hat: " + std::to_string(40 - shown) +
                  " Ziele ausgelassen (zu lang fuer den Kommentar); "
                  "alle in der Zusammenfassung des Jobs.\n")),
              std::string::npos)
        << r.out.substr(r.out.size() - 400);
    // Each block with its rows' memory and the change by memory.
    EXPECT_NE(r.out.find(eol("Davon Flash: 0 Bytes, RAM: +145 Bytes\n\n"
                             "| Symbol | Speicher | vorher | nachher | "
                             "Aenderung |\n")),
              std::string::npos);
    // t39 is the last target and would be among the first to go, so its block shows that none was
    // cut. The word ausgelassen must be gone as well.
    args.push_back("--vollstaendig");
    r = run(args);
    EXPECT_NE(r.out.find("<summary>Was sich geaendert hat: t39</summary>"),
              std::string::npos);
    EXPECT_EQ(r.out.find("ausgelassen"), std::string::npos);
}

// OpenMetrics for GitLab's metrics report, read back by a real parser
// (Debian's python3-prometheus-client) where it is installed.
TEST_F(vergleich, openmetrics_for_gitlab)
{
    builds();
    // The quotation mark matters because it has to be escaped in a label value; on the other
    // systems it is tested as text and through the parser.
    const bool quote = !launched(); // a name Windows does not allow
    if (quote) {
        log("base/we\"ird.log", "100");
        log("now/we\"ird.log", "120");
        now.push_back("now/we\"ird.log");
    }
    run_result r = compare({"--openmetrics"});
    EXPECT_EQ(r.status, 1);
    // Stored for the Python script below, which opens it by this name.
    put("metrics.txt", r.out);
    EXPECT_NE(r.out.find("murvelin_bytes{ziel=\"fw\"} 31120\n"),
              std::string::npos);
    // The share is a ratio and not a percentage: 9000 / 8192 = 1.0986, which the table for people
    // shows as 109,9 %.
    EXPECT_NE(r.out.find("murvelin_share_ratio{ziel=\"img\"} 1.0986\n"),
              std::string::npos);
    if (quote) {
        EXPECT_NE(r.out.find("murvelin_bytes{ziel=\"we\\\"ird\"} 120\n"),
                  std::string::npos)
            << r.out;
    }
    // The format demands this end mark, and a parser refuses text without it. The comparison does
    // without eol() on purpose.
    EXPECT_EQ(r.out.substr(r.out.size() - 6), "# EOF\n"); // LF everywhere
    // The full path is used because Debian installs the package for its own interpreter; another
    // python3 found first in PATH might not see it.
    if (!fs::exists("/usr/bin/python3"))
        GTEST_SKIP() << "no Debian python3 for the parser";
    // Prints one line per sample with family, type, label and value. A missing package gives the
    // words "no parser", which skips the test, while an error in the parser ends up in the output
    // through 2>&1 and makes the checks below fail with its text.
    std::string parsed = helper(
        "/usr/bin/python3 -c 'import sys\n"
        "try:\n"
        "    from prometheus_client.openmetrics.parser import "
        "text_string_to_metric_families as parse\n"
        "except ImportError:\n"
        "    print(\"no parser\"); sys.exit()\n"
        "for f in parse(open(\"metrics.txt\").read()):\n"
        "    for s in f.samples:\n"
        "        print(f.name, f.type, s.labels[\"ziel\"], s.value)' 2>&1");
    if (parsed == "no parser\n")
        GTEST_SKIP() << "python3-prometheus-client is not installed";
    // The parser returns floating point values, so Python prints 31120.0; the search therefore
    // stops before the decimal point.
    EXPECT_NE(parsed.find("murvelin_bytes gauge fw 31120"), std::string::npos)
        << parsed;
    EXPECT_NE(parsed.find("murvelin_max_bytes gauge img 8192"),
              std::string::npos)
        << parsed;
    // old has no total in this build but still has its base value, so a removed target does not
    // vanish from the metrics.
    EXPECT_NE(parsed.find("murvelin_base_bytes gauge old 5000"),
              std::string::npos)
        << parsed;
    if (quote) {
        // Read back, the name has its plain quotation mark again, so the escaping is undone by a
        // reader that knows the format.
        EXPECT_NE(parsed.find("murvelin_bytes gauge we\"ird 120"),
                  std::string::npos)
            << parsed;
    }
}

// A reader that went away ends the report, not the verdict.
TEST_F(vergleich, verdict_outlives_its_reader)
{
    if (launched())
        GTEST_SKIP() << "Wine reports a gone reader as EINVAL, not EPIPE";
    builds();
    launch gone;
    // The program's standard output has no reader, so writing to it fails, as when a pager is
    // closed early.
    gone.out_reader_gone = true;
    // lib grew by 200 bytes where 100 are allowed, so the verdict is 1 although the report cannot
    // be delivered. The run after it expects 0 for boot: together they show that the status comes
    // from the judgement and not from the failed write, which must not be reported either.
    run_result r = run({"--vergleich", "base", "--zuwachs", "100", "--markdown",
                        "now/fw.groesse.log", "now/lib.groesse.log"},
                       gone);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 1);
    r = run({"--vergleich", "base", "now/boot.groesse.log"}, gone);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
}

// Only what is a folder or a regular file is read as a base: a FIFO would
// be waited on for ever.
TEST_F(vergleich, base_that_cannot_be_read_through_is_refused)
{
    if (launched())
        GTEST_SKIP() << "no FIFOs under Wine";
    builds();
    // No process opens the other end, so a plain open for reading would block and hang the test
    // instead of failing it.
    ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0644), 0);
    // The second case hides the FIFO inside a folder that is fine itself, under the name of a log
    // that belongs to fw. The check must therefore cover the files in a base as well as the base
    // named on the command line.
    put_folder("fifos");
    ASSERT_EQ(mkfifo((dir / "fifos/fw.groesse.log").c_str(), 0644), 0);
    const struct {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {{"--vergleich", "fifo", "now/fw.groesse.log"},
         "murvelin-verlauf: fifo: weder Verzeichnis noch regulaere Datei\n"},
        {{"--vergleich", "fifos", "now/fw.groesse.log"},
         "murvelin-verlauf: fifos/fw.groesse.log: keine regulaere Datei\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        run_result r = run(c.args);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.status, 2);
    }
}

// What the comparison tells of its logs and bases, in English.
TEST_F(vergleich, logs_and_bases_told_in_english)
{
    builds();
    put("now/nothing.log", "x\n");
    const struct {
        std::vector<std::string> args;
        std::string err;
        // Marks the rows that need a FIFO, so that they alone are left out under Wine and the
        // others still run there.
        bool fifo;
    } cases[] = {
        {{"--vergleich", "base", "now/nothing.log"},
         "murvelin-verlauf: now/nothing.log:1: not a log line\n"
         "murvelin-verlauf: now/nothing.log: no entry\n",
         false},
        {{"--vergleich", "nix", "now/fw.groesse.log"},
         "murvelin-verlauf: nix: No such file or directory\n",
         false},
        {{"--vergleich", "fifo", "now/fw.groesse.log"},
         "murvelin-verlauf: fifo: neither a directory nor a regular file\n",
         true},
        {{"--vergleich", "fifos", "now/fw.groesse.log"},
         "murvelin-verlauf: fifos/fw.groesse.log: not a regular file\n",
         true},
    };
    // The same FIFOs as in the German test; a failure to create them ends the test, since the
    // program would then report a missing file instead.
    if (!launched()) {
        ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0644), 0);
        put_folder("fifos");
        ASSERT_EQ(mkfifo((dir / "fifos/fw.groesse.log").c_str(), 0644), 0);
    }
    launch en;
    // Only the language of the started program changes; the file names and the exit status 2 must
    // be the same as in German.
    en.language = "en";
    for (const auto &c : cases) {
        if (c.fifo && launched())
            continue; // no FIFOs under Wine
        SCOPED_TRACE(testing::PrintToString(c.args));
        run_result r = run(c.args, en);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, eol(c.err));
        EXPECT_EQ(r.status, 2);
    }
}

// A backslash is part of a file name on POSIX systems: the target keeps
// it and meets its base by its whole name.
TEST_F(vergleich, backslash_is_part_of_a_name)
{
    if (launched())
        GTEST_SKIP() << "a separator on Windows";
    // The doubled backslash is one character in the name, v1\fw. If it were taken for a separator,
    // the target would be called fw.
    log("base/v1\\fw.groesse.log", "100");
    log("now/v1\\fw.groesse.log", "300");
    run_result r = run({"--vergleich", "base", "--zuwachs", "10", "--csv",
                        "now/v1\\fw.groesse.log"});
    // The row holds 100 and 300, so the target has found its base under the whole name. The growth
    // of 200 bytes exceeds the limit of 10, hence status 1.
    EXPECT_NE(r.out.find("v1\\fw,100,300,200,"), std::string::npos) << r.out;
    EXPECT_EQ(r.status, 1);
}

} // namespace

namespace {

// Where each target is heading, from its log's last builds: the median
// step and the builds left to its budget, and creep the base hides.
TEST_F(vergleich, markdown_names_each_targets_trend_and_creep)
{
    // Both histories start at the base's 10000. fw ends at 12000 in steps of 1 %, lib at 10060 in
    // steps of 0,03 %.
    std::string steady = "10000", creeping = "10000";
    for (int i = 1; i <= 20; ++i) {
        steady += "," + std::to_string(10000 + 100 * i);
        creeping += "," + std::to_string(10000 + 3 * i);
    }
    log("base/fw.log", "10000");
    // log() puts an entry of 1 in front, so the history also holds a jump of 9999. The expected
    // texts show steps of 100 and of 3 and 20 small increases: one outlier must change neither the
    // slope nor the creep.
    log("now/fw.log", steady);
    log("base/lib.log", "10000");
    log("now/lib.log", creeping);
    run_result r = run({"--vergleich", "base", "--max", "32K", "--markdown",
                        "now/fw.log", "now/lib.log"});
    // 32768 - 12000 = 20768 bytes are left, which at 100 a build makes 207,68 and is rounded up to
    // 208.
    EXPECT_NE(r.out.find("| ok | +100 Bytes je Build, bei diesem Zuwachs voll "
                         "in etwa 208 Builds |"),
              std::string::npos)
        << r.out;
    // 32768 - 10060 = 22708 bytes at 3 a build make 7569,3, shown as 7570: a part of a build
    // counts as a whole one.
    EXPECT_NE(r.out.find("| ok | +3 Bytes je Build, bei diesem Zuwachs voll in "
                         "etwa 7570 Builds |"),
              std::string::npos)
        << r.out;
    // 60 of 10000 bytes are 0,6 %, above the default of 0,5 %, while each step is far below it. fw
    // is not in this list although it grew more, since its single steps are large enough to be
    // noticed.
    EXPECT_NE(r.out.find(eol("Schleichendes Wachstum (kleine Schritte, "
                             "zusammen deutlich):\n\n- lib: schleichend: 20 "
                             "kleine Zuwaechse, zusammen +60 Bytes\n")),
              std::string::npos)
        << r.out;
}

} // namespace

namespace {

// ---- --vergleich in English: the same builds, the same figures --------

class comparison_in_english : public vergleich {
  protected:
    // de is left as it is constructed and gives the German run; only en gets a language, in
    // SetUp().
    launch de, en;

    void SetUp() override
    {
        // This override hides the inherited SetUp(), so it has to be called here, and first, for
        // the fixture to be ready.
        vergleich::SetUp();
        en.language = "en";
    }

    // Passes the same budgets and logs as compare(), so the figures expected in English can be
    // laid beside the German ones; only the way the program is launched differs.
    run_result compare_in(const launch &how, std::vector<std::string> options)
    {
        std::vector<std::string> args{"--vergleich", "base",  "--max",
                                      "32K",         "--max", "img=8K"};
        args.insert(args.end(), options.begin(), options.end());
        args.insert(args.end(), now.begin(), now.end());
        return run(args, how);
    }
};

// The figures are those of the German tests with a decimal point. The columns are set apart from
// the German ones, so a change of a heading or its width has to be made in both expected tables.
TEST_F(comparison_in_english, table_markdown_and_junit_for_people)
{
    builds();
    run_result r = compare_in(en, {"--zuwachs", "1%"});
    EXPECT_EQ(r.out,
              eol("Target        Before         After  Change                 "
                  "    Share        Free  Status\n"
                  "fw             31004         31120  +116 (+0.4 %)          "
                  "   95.0 %        1648  warning\n"
                  "boot            4096          4096  0 (0.0 %)              "
                  "   12.5 %       28672  ok\n"
                  "app                -         20000  -                      "
                  "   61.0 %       12768  new\n"
                  "img             7000          9000  +2000 (+28.6 %)        "
                  "  109.9 %           0  over maximum\n"
                  "lib            10000         10200  +200 (+2.0 %)          "
                  "   31.1 %       22568  growth too large (at most 1 %)\n"
                  "old             5000             -  -                      "
                  "        -           -  removed\n"
                  "\n"
                  "6 targets: 2 failed, 1 warning, 4 changed significantly\n"
                  "Base: base\n"
                  "Result: failed\n"));
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 1);
    // As in German, the targets that only the base has do not fail, and a verdict with warnings
    // still ends with 0.
    r = run({"--vergleich", "base", "--max", "32K", "now/fw.groesse.log",
             "now/boot.groesse.log"},
            en);
    EXPECT_NE(r.out.find(eol("\nResult: passed with warnings\n")),
              std::string::npos)
        << r.out;
    EXPECT_EQ(r.status, 0);
    // With a single log as base no other target can be missing, so there is one target and nothing
    // removed. The base is named by the path as given, and 1 target stands in the singular.
    r = run({"--vergleich", "base/boot.groesse.log", "now/boot.groesse.log"},
            en);
    EXPECT_NE(r.out.find(eol("\n1 target: 0 failed, 0 warnings, 0 changed "
                             "significantly\nBase: base/boot.groesse.log\n"
                             "Result: passed\n")),
              std::string::npos)
        << r.out;

    // The limit of 1 % makes lib fail here, unlike in the German Markdown test, so its row has the
    // cross and the limit. Only boot is left for the folded part.
    r = compare_in(en, {"--zuwachs", "1%", "--markdown"});
    EXPECT_EQ(
        r.out,
        eol("### Program memory: :x: failed\n\n"
            "6 targets: 2 failed, 1 warning, 4 changed significantly "
            "(base: base; growth at most 1 %, significant from 0.5 %)\n\n"
            "| Target | Before | After | Change | Share | Free | Status | "
            "Trend |\n"
            "|:-----|-------:|--------:|----------:|-------:|-----:|:-------|"
            ":------|\n"
            "| fw | 31004 | 31120 | +116 (+0.4 %) | 95.0 % of 32 KiB | 1648 | "
            ":warning: warning | - |\n"
            "| app | - | 20000 | - | 61.0 % of 32 KiB | 12768 | :new: new | - "
            "|\n"
            "| img | 7000 | 9000 | +2000 (+28.6 %) | 109.9 % of 8 KiB | 0 | "
            ":x: over maximum | - |\n"
            "| lib | 10000 | 10200 | +200 (+2.0 %) | 31.1 % of 32 KiB | 22568 "
            "| :x: growth too large (at most 1 %) | - |\n"
            "| old | 5000 | - | - | - | - | removed | - |\n"
            "\n<details><summary>1 target without a significant "
            "change</summary>\n\n"
            "| Target | Before | After | Change | Share | Free | Status | "
            "Trend |\n"
            "|:-----|-------:|--------:|----------:|-------:|-----:|:-------|"
            ":------|\n"
            "| boot | 4096 | 4096 | 0 (0.0 %) | 12.5 % of 32 KiB | 28672 | ok "
            "| - |\n"
            "\n</details>\n"));
    EXPECT_EQ(r.status, 1);
    // Rules in bytes and a finer threshold; nothing significant at all.
    r = run({"--vergleich", "base", "--zuwachs", "512", "--signifikant",
             "0,001", "--markdown", "now/boot.groesse.log"},
            en);
    // The threshold is given with a comma, 0,001, in the English run as well, and comes out with a
    // point: the language changes what is written, not what this option accepts.
    EXPECT_NE(r.out.find(eol("(base: base; growth at most 512 bytes, "
                             "significant from 0.001 %)\n\n")),
              std::string::npos)
        << r.out;
    // With a log as base, boot is the only target and it did not change, so there is no upper
    // table. A sentence takes its place, and the folded part still lists the target.
    r = run({"--vergleich", "base/boot.groesse.log", "--markdown",
             "now/boot.groesse.log"},
            en);
    EXPECT_EQ(r.out, eol("### Program memory: :white_check_mark: passed\n\n"
                         "1 target: 0 failed, 0 warnings, 0 changed "
                         "significantly (base: base/boot.groesse.log; growth "
                         "unlimited, significant from 0.5 %)\n\n"
                         "No significant change.\n\n"
                         "<details><summary>1 target without a significant "
                         "change</summary>\n\n"
                         "| Target | Before | After | Change | Share | Free | "
                         "Status | Trend |\n"
                         "|:-----|-------:|--------:|----------:|-------:|----"
                         "-:|:-------|:------|\n"
                         "| boot | 4096 | 4096 | 0 (0.0 %) | - | - | ok | - "
                         "|\n"
                         "\n</details>\n"));

    // With 1 % both img and lib fail. Each message stands twice, as an attribute and as the text
    // of the element, and the failure type leaves out the limit that the table shows in the
    // status. Missing totals are a dash.
    r = compare_in(en, {"--zuwachs", "1%", "--junit"});
    EXPECT_EQ(r.status, 1);
    // Suite and case names are names, the same in both languages.
    EXPECT_EQ(
        r.out,
        eol("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<testsuite name=\"Programmspeicher\" tests=\"6\" failures=\"2\" "
            "errors=\"0\" skipped=\"0\">\n"
            "  <testcase classname=\"Programmspeicher\" name=\"fw\">\n"
            "    <system-out>before 31004 bytes, after 31120 bytes, change "
            "+116 "
            "(+0.4 %), share 95.0 %, status warning</system-out>\n"
            "  </testcase>\n"
            "  <testcase classname=\"Programmspeicher\" name=\"boot\">\n"
            "    <system-out>before 4096 bytes, after 4096 bytes, change 0 "
            "(0.0 "
            "%), share 12.5 %, status ok</system-out>\n"
            "  </testcase>\n"
            "  <testcase classname=\"Programmspeicher\" name=\"app\">\n"
            "    <system-out>before - bytes, after 20000 bytes, change -, "
            "share "
            "61.0 %, status new</system-out>\n"
            "  </testcase>\n"
            "  <testcase classname=\"Programmspeicher\" name=\"img\">\n"
            "    <failure type=\"over maximum\" message=\"img: 9000 bytes "
            "exceed "
            "the maximum 8192 by 808 bytes\">img: 9000 bytes exceed the "
            "maximum "
            "8192 by 808 bytes</failure>\n"
            "    <system-out>before 7000 bytes, after 9000 bytes, change +2000 "
            "(+28.6 %), share 109.9 %, status over maximum</system-out>\n"
            "  </testcase>\n"
            "  <testcase classname=\"Programmspeicher\" name=\"lib\">\n"
            "    <failure type=\"growth too large\" message=\"lib: grew by 200 "
            "bytes (+2.0 %) against the base, 1 % allowed\">lib: grew by 200 "
            "bytes (+2.0 %) against the base, 1 % allowed</failure>\n"
            "    <system-out>before 10000 bytes, after 10200 bytes, change "
            "+200 "
            "(+2.0 %), share 31.1 %, status growth too large</system-out>\n"
            "  </testcase>\n"
            "  <testcase classname=\"Programmspeicher\" name=\"old\">\n"
            "    <system-out>before 5000 bytes, after - bytes, change -, share "
            "-, "
            "status removed</system-out>\n"
            "  </testcase>\n"
            "</testsuite>\n"));
}

// What programs read is the same whichever language made it: CSV, JSON
// and OpenMetrics (its HELP texts too), byte for byte, and the verdict.
TEST_F(comparison_in_english, forms_for_programs_are_the_same_in_both)
{
    builds();
    // Both runs differ only in the language, so one German word or decimal comma in these formats
    // would break the comparison.
    for (const char *form : {"--csv", "--json", "--openmetrics"}) {
        SCOPED_TRACE(form);
        run_result german = compare_in(de, {"--zuwachs", "1%", form});
        run_result english = compare_in(en, {"--zuwachs", "1%", form});
        EXPECT_EQ(english.out, german.out);
        // Two empty outputs would be equal too; looking for lib makes sure that there was a report
        // to compare.
        EXPECT_NE(german.out.find("lib"), std::string::npos) << german.out;
        EXPECT_EQ(english.err, "");
        EXPECT_EQ(english.status, 1);
        EXPECT_EQ(german.status, 1);
    }
}

// Where each target is heading and the creep, in English words with the
// decimal point.
TEST_F(comparison_in_english, trend_and_creep)
{
    // halves uses whole division, so it grows by one byte in every second build: 100, 100, 101,
    // 101 and so on up to 110.
    std::string steady = "10000", creeping = "10000", halves = "100";
    for (int i = 1; i <= 20; ++i) {
        steady += "," + std::to_string(10000 + 100 * i);
        creeping += "," + std::to_string(10000 + 3 * i);
        halves += "," + std::to_string(100 + i / 2);
    }
    log("base/fw.log", "10000");
    log("now/fw.log", steady);
    log("base/lib.log", "10000");
    log("now/lib.log", creeping);
    log("base/tiny.log", "100");
    log("now/tiny.log", halves);
    run_result r = run({"--vergleich", "base", "--max", "32K", "--markdown",
                        "now/fw.log", "now/lib.log", "now/tiny.log"},
                       en);
    EXPECT_NE(r.out.find("| ok | +100 bytes per build, full in about 208 "
                         "builds at this rate |"),
              std::string::npos)
        << r.out;
    // 32768 - 110 = 32658 bytes are left, and at half a byte a build that takes 65316 builds. A
    // slope cut to whole bytes would be 0 and give no forecast at all.
    EXPECT_NE(r.out.find("| ok | +0.5 bytes per build, full in about 65316 "
                         "builds at this rate |"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find(eol("\nCreeping growth (small steps, significant "
                             "together):\n\n- lib: creeping: 20 small "
                             "increases, +60 bytes together\n")),
              std::string::npos)
        << r.out;
}

// A comment's limit: the rows and symbol blocks left out are counted in
// English, and each block's texts are English.
TEST_F(comparison_in_english, what_a_comment_leaves_out)
{
    // The same 1500 growing targets and one unchanged as in the German test, so the table alone
    // exceeds the limit.
    std::vector<std::string> args{"--vergleich", "base", "--markdown"};
    for (int i = 0; i < 1500; ++i) {
        std::string name = "t" + std::to_string(i) + ".log";
        log("base/" + name, "1000");
        log("now/" + name, std::to_string(1100 + i % 700));
        args.push_back("now/" + name);
    }
    log("base/small.log", "1000");
    log("now/small.log", "1000");
    args.push_back("now/small.log");
    run_result r = run(args, en);
    EXPECT_EQ(r.status, 0);
    EXPECT_LE(r.out.size(), 65536u);
    // Starts after the number, which depends on how many rows fit in this language.
    EXPECT_NE(r.out.find(eol(" more targets with a significant change and 1 "
                             "without; all in the job summary.\n")),
              std::string::npos);

    // Another build and base, of targets with their symbols kept.
    args = {"--vergleich", "base2", "--markdown"};
    const std::string date = e1.substr(3);
    for (int i = 0; i < 40; ++i) {
        std::string name = "s" + std::to_string(i);
        // The folders are new because the base still holds the 1500 logs from above; compared with
        // it, they would turn up as removed targets and fill the comment.
        log("base2/" + name + ".log", "1000");
        log("now2/" + name + ".log", "1100");
        for (const char *build : {"base2", "now2"}) {
            bool now = std::string(build) == "now2";
            std::string listing = "# murvelin-symbole 1\t" +
                                  std::string(now ? "1100" : "1000") + date +
                                  "\n";
            // Symbol 0 is in flash and grows by 10 bytes; the other nine are in RAM and grow by 11
            // to 19, together 135. The split by memory expected below rests on this.
            for (int k = 0; k < 10; ++k)
                listing += std::to_string(now ? 110 + k : 100) + "\tobject\t" +
                           (k == 0 ? "flash\t.rodata" : "ram\t.bss") +
                           "\tbuffer_" + name + "_" + std::to_string(k) + "_" +
                           std::string(200, 'x') + "\t\n";
            put(std::string(build) + "/" + name + ".symbole.tsv", listing);
        }
        args.push_back("now2/" + name + ".log");
    }
    r = run(args, en);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    std::size_t shown = 0;
    // As in the German test, the blocks present are counted and the number left out must be 40
    // less that count.
    for (std::size_t at = 0;
         (at = r.out.find("<summary>What changed: ", at)) != std::string::npos;
         ++at)
        ++shown;
    EXPECT_GT(shown, 0u);
    EXPECT_LT(shown, 40u);
    EXPECT_NE(r.out.find(eol("\nWhat changed: " + std::to_string(40 - shown) +
                             " targets left out (too long for the comment); "
                             "all in the job summary.\n")),
              std::string::npos)
        << r.out.substr(r.out.size() - 400);
    // The sums for the two memories come from the rows, 10 and 135 bytes, and the table of symbols
    // follows directly.
    EXPECT_NE(r.out.find(eol("Of which flash: +10 bytes, RAM: +135 bytes\n\n"
                             "| Symbol | Memory | Before | After | Change |\n"
                             "|:-------|:---------|-------:|--------:|-------"
                             "---:|\n")),
              std::string::npos)
        << r.out.substr(0, 2000);
    // The one flash symbol of a target, from 100 to 110 bytes. The search starts behind the name,
    // which is too long to repeat here.
    EXPECT_NE(r.out.find(eol(" | flash | 100 | 110 | +10 |\n")),
              std::string::npos)
        << r.out.substr(0, 2000);
}

} // namespace
