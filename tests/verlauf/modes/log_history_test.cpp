// murvelin-verlauf LOGDATEI: a log's history in every form, and its chart;
// the command line in either language.
#include "verlauf_fixture.h"

#include <regex>
#include <set>
#include <sstream>

namespace {

// One row of the table below. The what text labels a failure through SCOPED_TRACE. The log is a
// std::string and not a C string, because one case holds NUL bytes that a plain char pointer would
// cut off.
struct log_case {
    const char *what;
    std::string log;
    std::string out, err;
};

// Each case overwrites the same file L and runs the program with --csv. Lines that are no entry
// are told on standard error and still leave the status at 0, so a log with foreign text counts as
// read.
TEST_F(verlauf, reads_every_kind_of_log)
{
    const log_case cases[] = {
        {"LF", e1 + "\n" + e2 + "\n" + e3 + "\n",
         csv_head + r1 + "2,2026-12-22T14:30:01,174,12\r\n" +
             "3,2026-12-23T09:05:00,170,-4\r\n",
         ""},
        {"CR LF, as written on Windows", e1 + "\r\n" + e2 + "\r\n",
         csv_head + r1 + "2,2026-12-22T14:30:01,174,12\r\n", ""},
        {"no final line end", e1 + "\n" + e2,
         csv_head + r1 + "2,2026-12-22T14:30:01,174,12\r\n", ""},
        {"foreign lines keep their numbers",
         "# Board rev B\n" + e1 + "\n\nnote\n" + e2 + "\n",
         csv_head + "2,2026-12-22T14:22:44,162,\r\n" +
             "5,2026-12-22T14:30:01,174,12\r\n",
         skipped("L", 1) + skipped("L", 3) + skipped("L", 4)},
        {"an entry glued to a torn one",
         e1 + "\n18, By" + e2 + "\n" + e3 + "\n",
         csv_head + r1 + "3,2026-12-23T09:05:00,170,8\r\n", skipped("L", 2)},
        {"a date that does not exist",
         e1 + "\n9, Byte, Sat Feb 31 10:00:00 2026\n" +
             "9, Byte, Tue Dec 22 25:00:00 2026\n",
         csv_head + r1, skipped("L", 2) + skipped("L", 3)},
        {"a total beyond 2^64 - 1",
         "18446744073709551615, Byte, Tue Dec 22 14:22:44 2026\n"
         "18446744073709551616, Byte, Tue Dec 22 14:22:44 2026\n",
         csv_head + "1,2026-12-22T14:22:44,18446744073709551615,\r\n",
         skipped("L", 2)},
        {"binary garbage and NUL bytes",
         std::string("\x00\xff\x1a\n", 4) + e1 + "\n",
         csv_head + "2,2026-12-22T14:22:44,162,\r\n", skipped("L", 1)},
        {"empty", "", csv_head, ""},
        {"more than ten foreign lines", repeat("x\n", 13) + e1 + "\n",
         csv_head + "14,2026-12-22T14:22:44,162,\r\n",
         skipped_lines("L", 10) +
             "murvelin-verlauf: L: 3 weitere Zeilen sind keine Logzeilen\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        put("L", c.log);
        run_result r = run({"--csv", "L"});
        // CSV is compared as it stands, since its rows end in CR LF whatever the platform. The
        // messages are text for people and go through eol.
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, eol(c.err));
        EXPECT_EQ(r.status, 0);
    }
}

// The whole output is compared, column widths included, so a changed width or word in the table
// must be changed here too. Without --max there is no share column and no line about free bytes.
TEST_F(verlauf, table_for_people)
{
    put("L", e1 + "\n" + e2 + "\n" + e3 + "\n");
    run_result r = run({"L"});
    EXPECT_EQ(r.out,
              eol(" Zeile  Datum                       Bytes   Aenderung\n"
                  "     1  2026-12-22 14:22:44           162\n"
                  "     2  2026-12-22 14:30:01           174         +12\n"
                  "     3  2026-12-23 09:05:00           170          -4\n"
                  "\n"
                  "3 Eintraege, vom 2026-12-22 14:22:44 bis 2026-12-23 "
                  "09:05:00\n"
                  "Kleinster Stand 162 Bytes, groesster Stand 174 Bytes\n"
                  "Aenderung vom ersten zum letzten Eintrag: +8 Bytes\n"));
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);

    r = run({"--max", "32K", "--last", "1", "L"});
    EXPECT_EQ(r.out,
              eol(" Zeile  Datum                       Bytes   Aenderung    "
                  "Anteil\n"
                  "     3  2026-12-23 09:05:00           170          -4     "
                  "0,5 %\n"
                  "\n"
                  "3 Eintraege, vom 2026-12-22 14:22:44 bis 2026-12-23 "
                  "09:05:00\n"
                  "Kleinster Stand 162 Bytes, groesster Stand 174 Bytes\n"
                  "Aenderung vom ersten zum letzten Eintrag: +8 Bytes\n"
                  "Frei: 32598 von 32768 Bytes\n"));

    // An empty log is no error. It gives the count alone, without a table header and without the
    // lines on sizes and changes, which would have no entry to speak of.
    put("empty", "");
    r = run({"empty"});
    EXPECT_EQ(r.out, eol("0 Eintraege\n"));
    EXPECT_EQ(r.status, 0);
}

// The table in English: its header's words, shares with a decimal point,
// each form of the summary; the rows as they are in German.
TEST_F(verlauf, table_for_people_in_english)
{
    put("L", e1 + "\n" + e2 + "\n" + e3 + "\n");
    put("one", e1 + "\n");
    put("empty", "");
    // Kept without its line end, so that a case can append either the line end or the Share column
    // that --max adds.
    const std::string head = "  Line  Date                        Bytes      "
                             "Change";
    const std::string rows = "     1  2026-12-22 14:22:44           162";
    const std::string summary =
        "3 entries, from 2026-12-22 14:22:44 to 2026-12-23 09:05:00\n"
        "Smallest 162 bytes, largest 174 bytes\n"
        "Change from the first to the last entry: +8 bytes\n";
    // The status defaults to 0, so just the case above its maximum has to give one: 170 of 100
    // bytes is a share of 170.0 %, 70 bytes too many, and status 1. A single entry gets wording of
    // its own, with "1 entry, on" one date and a change of 0 without a sign.
    const struct {
        std::vector<std::string> args;
        std::string out;
        int status = 0;
    } cases[] = {
        {{"L"},
         head + "\n" + rows + "\n" +
             "     2  2026-12-22 14:30:01           174         +12\n"
             "     3  2026-12-23 09:05:00           170          -4\n\n" +
             summary},
        {{"--max", "32K", "--last", "1", "L"},
         head + "     Share\n" +
             "     3  2026-12-23 09:05:00           170          -4     "
             "0.5 %\n\n" +
             summary + "Free: 32598 of 32768 bytes\n"},
        {{"--max", "100", "--last", "1", "L"},
         head + "     Share\n" +
             "     3  2026-12-23 09:05:00           170          -4   "
             "170.0 %\n\n" +
             summary + "Free: none, 70 bytes over the maximum of 100 bytes\n",
         1},
        {{"one"},
         head + "\n" + rows + "\n\n" +
             "1 entry, on 2026-12-22 14:22:44\n"
             "Smallest 162 bytes, largest 162 bytes\n"
             "Change from the first to the last entry: 0 bytes\n"},
        {{"empty"}, "0 entries\n"},
    };
    launch how;
    how.language = "en";
    for (const auto &c : cases) {
        // front and back need at least one argument. A case with an empty argument list would be
        // undefined behaviour here.
        SCOPED_TRACE(c.args.front() + " " + c.args.back());
        run_result r = run(c.args, how);
        EXPECT_EQ(r.out, eol(c.out));
        EXPECT_EQ(r.status, c.status);
    }
}

// What programs read is the same whichever language the run speaks.
TEST_F(verlauf, csv_and_json_alike_in_both_languages)
{
    put("L", e1 + "\n" + e2 + "\n" + e3 + "\n");
    launch en;
    en.language = "en";
    // The element type is spelled out because a range-for over a braced list has to deduce it, and
    // nested braces alone have no type to deduce from.
    for (std::vector<std::string> args :
         {std::vector<std::string>{"--csv", "L"},
          std::vector<std::string>{"--csv", "--max", "1K", "L"},
          std::vector<std::string>{"--json", "--max", "100", "L"},
          std::vector<std::string>{"--json", "--last", "1", "L"}}) {
        SCOPED_TRACE(args[0] + " " + args[1]);
        run_result de = run(args), english = run(args, en);
        // Two empty outputs would also be equal, so the German one has to hold something before
        // the comparison means anything. Standard error is left out, as its words differ by
        // language.
        EXPECT_FALSE(de.out.empty());
        EXPECT_EQ(english.out, de.out);
        EXPECT_EQ(english.status, de.status);
    }
}

// The last entry stands at 900 bytes, and each case moves the maximum or the warning threshold
// around it. Above the maximum the run ends with status 1; a warning alone keeps status 0.
TEST_F(verlauf, limit_check)
{
    put("L", e1 + "\n" + "900, Byte, Tue Dec 22 15:00:00 2026\n");
    const std::string warn =
        "murvelin-verlauf: Warnung: letzter Stand 900 Bytes belegt ";
    // Without -w the threshold is 90 %, and reaching it is enough: 900 of 1000 warns. 0x384 is
    // 900, so the log sits exactly at the maximum, which is still a warning and not an error; one
    // byte less, 899, makes it an error. With 1K = 1024 the share is 87.89 %, so -w 88 stays
    // silent while -w 87 warns and shows the rounded 87,9 %.
    struct {
        std::vector<std::string> args;
        std::string err;
        int status;
    } cases[] = {
        {{"-m", "1001", "L"}, "", 0}, // 89.9 %, below 90
        {{"-m", "1000", "L"}, warn + "90,0 % des Maximums 1000\n", 0},
        {{"-m", "0x384", "L"}, warn + "100,0 % des Maximums 900\n", 0},
        {{"-m", "899", "L"},
         "murvelin-verlauf: Fehler: letzter Stand 900 Bytes ueberschreitet "
         "das Maximum 899 um 1 Bytes\n",
         1},
        {{"-m", "1K", "-w", "88", "L"}, "", 0},
        {{"-m", "1K", "-w", "87", "--json", "L"},
         warn + "87,9 % des Maximums 1024\n",
         0},
        {{"-m", "1M", "L"}, "", 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.args[1]);
        run_result r = run(c.args);
        EXPECT_EQ(r.err, eol(c.err));
        EXPECT_EQ(r.status, c.status);
    }
    // The warning concerns the last entry only.
    put("L", "999, Byte, Tue Dec 22 14:00:00 2026\n" + e1 + "\n");
    // The earlier entry of 999 bytes would be 99.9 % of the maximum and would warn. The last one
    // has 162 bytes, or 16.2 %, so nothing may be told.
    EXPECT_EQ(run({"-m", "1000", "L"}).err, "");
}

// A command line that cannot be used gives status 2, nothing on standard output, and one message
// followed by the pointer to --help. Status 1 stays reserved for a log above its maximum.
TEST_F(verlauf, usage_errors)
{
    put("L", e1 + "\n");
    // Starts with a line end because it is appended to the message and has to close that line
    // first.
    const std::string more =
        "\n'murvelin-verlauf --help' zeigt die Optionen.\n";
    // The size suffix is read by case, so 32k is refused where 32K is taken. An option that needs
    // a value takes the next word whatever it is: in "-n L" the log's name becomes the bad count,
    // so the complaint is about L as a number and not about a missing log. The path ./L is spelled
    // differently from L but names the same file, and is refused as the log itself.
    struct {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {{}, "murvelin-verlauf: keine LOGDATEI angegeben" + more},
        {{"L", "L"},
         "murvelin-verlauf: mehr als eine LOGDATEI angegeben" + more},
        {{"-m", "32k", "L"},
         "murvelin-verlauf: ungueltige Groesse fuer --max: '32k'" + more},
        {{"--max=0", "L"},
         "murvelin-verlauf: ungueltige Groesse fuer --max: '0'" + more},
        {{"-m", "99999999999999999999", "L"},
         "murvelin-verlauf: ungueltige Groesse fuer --max: "
         "'99999999999999999999'" +
             more},
        {{"-w", "80", "L"},
         "murvelin-verlauf: --warn geht nur mit --max" + more},
        {{"-m", "1K", "-w", "101", "L"},
         "murvelin-verlauf: ungueltiger Anteil fuer --warn (0 bis 100): '101'" +
             more},
        {{"--csv", "--json", "L"},
         "murvelin-verlauf: --csv und --json schliessen sich aus" + more},
        {{"--svg", "-", "L"},
         "murvelin-verlauf: --svg braucht einen Dateinamen, nicht: '-'" + more},
        {{"--svg", "./L", "L"},
         "murvelin-verlauf: --svg nennt die LOGDATEI selbst: './L'" + more},
        {{"--bunt", "L"},
         "murvelin-verlauf: unbekannte Option: '--bunt'" + more},
        {{"-n", "L"},
         "murvelin-verlauf: ungueltige Anzahl fuer --last: 'L'" + more},
        {{"L", "-m"},
         "murvelin-verlauf: Option braucht einen Wert: '-m'" + more},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        run_result r = run(c.args);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, eol(c.err));
        EXPECT_EQ(r.status, 2);
    }
    EXPECT_EQ(slurp(dir / "L"), e1 + "\n"); // the log is untouched
    put_folder("dir");
    // A log that cannot be opened also ends with status 2, but its message carries the file's name
    // and the reason and no pointer to --help, since the options were not at fault.
    const std::pair<std::string, std::string> opens[] = {
        {"nix", "Datei oder Verzeichnis nicht vorhanden"},
        {"dir", "ist ein Verzeichnis"}};
    for (const auto &c : opens) {
        run_result r = run({c.first});
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err,
                  eol("murvelin-verlauf: " + c.first + ": " + c.second + "\n"));
        EXPECT_EQ(r.status, 2);
    }
    run_result r = run({"--version"});
    // rfind with position 0 can match only at the very start, so this tests for a prefix and
    // leaves the version number open.
    EXPECT_EQ(r.out.rfind("murvelin-verlauf ", 0), 0u);
    EXPECT_EQ(r.status, 0);
    r = run({"-h"});
    EXPECT_EQ(
        r.out.rfind(eol("Aufruf: murvelin-verlauf [OPTIONEN] LOGDATEI\n"), 0),
        0u);
    EXPECT_EQ(r.status, 0);
}

// The name "-" stands for standard input, and messages then use "-" where a file's name would be.
TEST_F(verlauf, standard_input)
{
    if (launched())
        GTEST_SKIP() << "feeds standard input through the shell";
    put("L", e1 + "\n" + e2 + "\n");
    // helper hands back just the text the shell printed, so the exit status is echoed into that
    // text and checked along with it.
    std::string got =
        helper("'" + program + "' --csv - < L; echo \"status $?\"");
    EXPECT_EQ(got, csv_head + r1 + "2,2026-12-22T14:30:01,174,12\r\n" +
                       "status 0\n");
    // Both streams are joined by 2>&1, so this also fixes their order: the message on the foreign
    // line comes out before the table's count.
    got = helper("printf 'x\\n' | '" + program + "' - 2>&1");
    EXPECT_EQ(got, skipped("-", 1) + "0 Eintraege\n");
}

// Machine-readable forms, read back by real parsers.
TEST_F(verlauf, json_and_csv_parse_back)
{
    // The check needs a working interpreter and not merely a file of that name, so a tiny script
    // is run and its output compared.
    if (helper("python3 -c 'print(1)'") != "1\n")
        GTEST_SKIP() << "needs python3";
    put("L", e1 + "\n" + e2 + "\n" + e3 + "\n");
    // This name holds a quote and a backslash, a control byte 0x01, and the byte 0xff, which is
    // never valid in UTF-8. The JSON writer has to escape the first three and replace the last.
    put("we\"ird\\\x01\xff.log", e1 + "\n");
    // The document is parsed and printed again with sorted keys, so the expected text below
    // depends neither on the order in which the program writes its keys nor on its white space.
    const std::string json =
        "python3 -c 'import json,sys; d=json.load(sys.stdin); "
        "print(json.dumps(d, sort_keys=True))'";
    std::string prog = shell_program();
    EXPECT_EQ(
        helper(prog + " --json -m 32K -n 2 L | " + json),
        "{\"entries\": [{\"bytes\": 174, \"change\": 12, \"date\": "
        "\"2026-12-22T14:30:01\", \"line\": 2, \"percent\": 0.5}, "
        "{\"bytes\": 170, \"change\": -4, \"date\": "
        "\"2026-12-23T09:05:00\", \"line\": 3, \"percent\": 0.5}], "
        "\"log\": \"L\", \"max\": 32768, \"summary\": {\"builds_to_full\": "
        "null, \"change\": 8, \"creep_bytes\": 0, \"creeping\": false, "
        "\"entries\": 3, \"first\": \"2026-12-22T14:22:44\", \"free\": "
        "32598, \"largest\": 174, \"last\": \"2026-12-23T09:05:00\", "
        "\"smallest\": 162, \"trend_per_build\": null}}\n");
    // /dev/null reads as an empty log. Values that need an entry, such as first or largest, are
    // null and not left out, so a reader can rely on the keys. The exception is free, which is
    // present just when a maximum is given.
    EXPECT_EQ(
        helper(prog + " --json /dev/null | " + json),
        "{\"entries\": [], \"log\": \"/dev/null\", \"max\": null, "
        "\"summary\": {\"builds_to_full\": null, \"change\": null, "
        "\"creep_bytes\": 0, \"creeping\": false, \"entries\": 0, \"first\": "
        "null, \"largest\": null, \"last\": null, \"smallest\": "
        "null, \"trend_per_build\": null}}\n");
    // A file name that is no text still gives valid JSON (Windows names
    // are text: Wine cannot even open this one).
    if (!launched()) {
        // The byte 0xff comes back as U+FFFD, in UTF-8 EF BF BD, while the quote, the backslash
        // and 0x01 survive unchanged. The pattern we*.log spares quoting that name for the shell.
        EXPECT_EQ(helper(prog +
                         " --json we*.log | python3 -c 'import json,sys; "
                         "print(json.load(sys.stdin)[\"log\"])'"),
                  "we\"ird\\\x01\xef\xbf\xbd.log\n");
    }
    // With -m the CSV gains a percent column, written with a decimal point although the run speaks
    // German; a comma would split the field. Against 1024 the shares are 162 = 15.8 %, 174 = 17.0
    // % and 170 = 16.6 %.
    EXPECT_EQ(helper(prog + " --csv -m 1K L | python3 -c 'import csv,sys; "
                            "[print(\"|\".join(r)) for r in "
                            "csv.reader(sys.stdin)]'"),
              "line|date|bytes|change|percent\n"
              "1|2026-12-22T14:22:44|162||15.8\n"
              "2|2026-12-22T14:30:01|174|12|17.0\n"
              "3|2026-12-23T09:05:00|170|-4|16.6\n");
}

// A log that murvelin itself wrote reads back whole.
TEST_F(verlauf, reads_what_murvelin_writes)
{
    // In an Intel HEX record the two digits after the colon give the number of data bytes. Here 10
    // is 16 bytes at address 0, and 0C adds 12 bytes at address 0x0010, so the two files count as
    // 16 and 28 bytes. The data itself is left out, so the expected totals rest on the length
    // fields.
    put("a.hex", ":10000000\n:00000001FF\n");
    put("b.hex", ":10000000\n:0C001000\n");
    std::string murvelin = env_or("MURVELIN_BIN", MURVELIN_BIN_DEFAULT);
    std::string launcher = env_or("MURVELIN_LAUNCHER", "");
    std::string prefix = launcher.empty() ? "" : launcher + " ";
    // Three runs append three entries to one log: up from 16 to 28 bytes and back to 16, which
    // gives a change in each direction.
    for (const char *hex : {"a.hex", "b.hex", "a.hex"})
        helper(prefix + "'" + murvelin + "' " + hex + " usage.log >/dev/null");
    std::string log = slurp(dir / "usage.log");
    run_result r = run({"--csv", "usage.log"});
    EXPECT_EQ(r.err, "");
    // Rows as the log has them: same totals, same dates.
    std::vector<std::string> dates;
    // The entries carry the time of the runs, which the test cannot know beforehand, so the dates
    // are taken from the log. The separator is 8 characters long and a date such as "Tue Dec 22
    // 14:22:44 2026" has 24. Stepping on by 8 keeps the next search from finding the same
    // separator again.
    for (size_t at = 0; (at = log.find(", Byte, ", at)) != std::string::npos;
         at += 8)
        dates.push_back(log.substr(at + 8, 24));
    // An assertion and not an expectation, because the loop below indexes dates up to 2 and would
    // read past the end of a shorter vector.
    ASSERT_EQ(dates.size(), 3u) << log;
    std::string want = csv_head;
    const char *bytes[] = {"16", "28", "16"};
    const char *changes[] = {"", "12", "-12"};
    for (size_t i = 0; i < 3; ++i) {
        // Rewrites each logged date in the ISO form of the CSV. The fields go straight from
        // strptime to strftime without passing through a time_t, so no time zone can shift them.
        // %e also accepts a day padded with a blank.
        std::tm tm{};
        ASSERT_NE(strptime(dates[i].c_str(), "%a %b %e %H:%M:%S %Y", &tm),
                  nullptr);
        char iso[32];
        std::strftime(iso, sizeof iso, "%Y-%m-%dT%H:%M:%S", &tm);
        want += std::to_string(i + 1) + "," + iso + "," + bytes[i] + "," +
                changes[i] + "\r\n";
    }
    EXPECT_EQ(r.out, want);
}

// Writes to /dev/full fail with "No space left on device", which stands in for a full disk. Losing
// the output has to give status 2, even though the log itself was read without trouble.
TEST_F(verlauf, failed_output_is_an_error)
{
    if (launched() || !fs::exists("/dev/full"))
        GTEST_SKIP() << "needs /dev/full";
    put("L", e1 + "\n");
    launch how;
    how.out_full = true;
    run_result r = run({"L"}, how);
    EXPECT_EQ(r.err, "murvelin-verlauf: Standardausgabe: No space left on "
                     "device\n");
    EXPECT_EQ(r.status, 2);
    // The same device as the chart's target. The message has to name the chart's path here and not
    // standard output; the reason after it is left open.
    r = run({"--svg", "/dev/full", "L"});
    EXPECT_NE(r.err.find("murvelin-verlauf: /dev/full"), std::string::npos);
    EXPECT_EQ(r.status, 2);
}

// A chart that cannot be written whole leaves the previous one in place.
TEST_F(verlauf, chart_lands_whole_or_not_at_all)
{
    if (launched())
        GTEST_SKIP() << "POSIX resource limits";
    put("L", e1 + "\n" + e2 + "\n");
    ASSERT_EQ(run({"--svg", "chart.svg", "L"}).status, 0);
    const std::string before = slurp(dir / "chart.svg");
    // The limit set below is 1000 bytes. A smaller chart would fit within it and the write would
    // not fail, so the size is checked before the test relies on it.
    ASSERT_GT(before.size(), 1000u);
    // The third entry changes what the new chart would show, so a replaced file could not pass for
    // the old one in the comparison below.
    put("L", e1 + "\n" + e2 + "\n" + e3 + "\n");
    launch how;
    how.file_size = 1000;
    run_result r = run({"--csv", "--svg", "chart.svg", "L"}, how);
    EXPECT_EQ(r.err, "murvelin-verlauf: chart.svg: File too large\n");
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(slurp(dir / "chart.svg"), before);
    // The full listing shows that the failed attempt left no partial or temporary file beside the
    // old chart.
    EXPECT_EQ(files(), (std::set<std::string>{"L", "chart.svg"}));
}

// ---- --hex: count, record and judge in one step ------------------------

// ---- the chart file: only its own name is ever written ----------------

TEST_F(verlauf, chart_never_replaces_another_file)
{
    const std::string log = e1 + "\n" + e2 + "\n";
    put("u.log", log);
    // A copy of the log where a fixed temporary name would have been.
    put("hist.tmp", log);
    // The log being read is itself called hist.tmp. A program that built its temporary name by
    // adding .tmp to the chart's name would overwrite its own input here.
    run_result r = run({"--svg", "hist", "hist.tmp"});
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(get("hist.tmp"), log);
    EXPECT_TRUE(whole_chart(get("hist")));
    // The user's own file of that name.
    put("mine.svg.tmp", "important\n");
    EXPECT_EQ(run({"--svg", "mine.svg", "u.log"}).status, 0);
    EXPECT_EQ(get("mine.svg.tmp"), "important\n");
    EXPECT_TRUE(whole_chart(get("mine.svg")));
    if (!launched()) { // links as POSIX has them
        // The link's target is relative and resolves in the link's own folder, so it leads to
        // u.log. Writing to a fixed c.svg.tmp would go through the link into the log, which is why
        // both the log's bytes and the link itself are checked.
        fs::create_symlink("u.log", dir / "c.svg.tmp");
        EXPECT_EQ(run({"--svg", "c.svg", "u.log"}).status, 0);
        EXPECT_EQ(get("u.log"), log);
        EXPECT_TRUE(fs::is_symlink(dir / "c.svg.tmp"));
        EXPECT_TRUE(whole_chart(get("c.svg")));
    }
    // Nothing else was made, and no temporary file is left.
    std::set<std::string> want{"u.log", "hist.tmp", "hist", "mine.svg.tmp",
                               "mine.svg"};
    if (!launched())
        want.insert({"c.svg.tmp", "c.svg"});
    EXPECT_EQ(files(), want);
}

// The chart must not land on the log, even where the two are given under different names.
// Comparing paths as text would miss both cases here; the files themselves have to be compared.
TEST_F(verlauf, chart_refuses_the_log_by_any_path)
{
    const std::string log = e1 + "\n" + e2 + "\n";
    put("same.log", log);
    const std::string refused =
        "murvelin-verlauf: --svg nennt die LOGDATEI selbst: 'same.log'\n"
        "'murvelin-verlauf --help' zeigt die Optionen.\n";
    // The log comes in as "-" with standard input redirected from same.log, so the command line
    // holds no second path that could be compared with the chart's.
    launch from_log;
    from_log.input = "same.log";
    run_result r = run({"--svg", "same.log", "-"}, from_log);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, eol(refused));
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(get("same.log"), log);
    if (!launched()) {
        // A hard link gives one file two equal names, with nothing in either path to show it. The
        // message names the chart's argument, so the text expected is the same as before.
        fs::create_hard_link(dir / "same.log", dir / "other.log");
        r = run({"--svg", "same.log", "other.log"});
        EXPECT_EQ(r.err, eol(refused));
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(get("same.log"), log);
    }
}

// A file that is not a chart of ours is never replaced by one: a log that
// reaches the program through a pipe has no identity to compare.
TEST_F(verlauf, chart_replaces_only_a_chart)
{
    const std::string log = e1 + "\n" + e2 + "\n";
    put("u.log", log);
    put("notes.svg", "<svg>mine</svg>\n");
    const std::string kept = ": kein Diagramm von murvelin-verlauf, bleibt "
                             "unveraendert\n";
    // In the shell the status of a pipeline is that of its last command, so the echo reports the
    // program and not cat. The joined streams bring the message and the status back in one text.
    std::string piped = helper("cat u.log | " + shell_program() +
                               " --svg u.log - 2>&1; echo status $?");
    // Wine cannot tell a pipe from the file and refuses it as the log.
    if (!launched()) {
        EXPECT_EQ(piped, eol("murvelin-verlauf: u.log" + kept) + "status 2\n");
    }
    EXPECT_NE(piped.find("status 2\n"), std::string::npos) << piped;
    EXPECT_EQ(get("u.log"), log);
    put("fw.hex", ":10000000\n");
    // With --hex a run would also append an entry to u.log. The refusal of the chart has to come
    // before that, or a failed run would still leave its mark in the log.
    run_result r = run({"--hex", "fw.hex", "--svg", "notes.svg", "u.log"});
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, eol("murvelin-verlauf: notes.svg" + kept));
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(get("notes.svg"), "<svg>mine</svg>\n");
    EXPECT_EQ(get("u.log"), log); // nothing recorded either
    // An empty file, and a chart of an earlier run, are replaced.
    put("empty.svg", "");
    // The first run replaces the empty file, the second one the chart that the first has just
    // drawn. Both kinds of target have to pass the check that keeps notes.svg.
    EXPECT_EQ(run({"--svg", "empty.svg", "u.log"}).status, 0);
    EXPECT_TRUE(whole_chart(get("empty.svg")));
    EXPECT_EQ(run({"--svg", "empty.svg", "u.log"}).status, 0);
    EXPECT_TRUE(whole_chart(get("empty.svg")));
}

// Runs drawing one chart at once each leave a whole one; the last wins.
TEST_F(verlauf, concurrent_charts_are_each_whole)
{
    put("u.log", e1 + "\n" + e2 + "\n" + e3 + "\n");
    ASSERT_EQ(run({"--svg", "alone.svg", "u.log"}).status, 0);
    // One undisturbed run gives the reference. Its bytes can be compared with the later charts
    // because the same log yields the same chart, whatever the chart's own file is called.
    const std::string want = get("alone.svg");
    ASSERT_TRUE(whole_chart(want));
    // Removed so that the listing at the end holds just the log and the shared chart.
    fs::remove(dir / "alone.svg");
    std::vector<pid_t> pids;
    std::vector<int> ns;
    for (int i = 0; i < 40; ++i) {
        // Each process gets a number of its own from runs, and the same number goes to finish, so
        // that a process is matched with its own results and not with a neighbour's.
        int n = runs++;
        ns.push_back(n);
        // start returns without waiting, so the forty runs overlap; they are collected only after
        // the last one has been started.
        pids.push_back(start({"--svg", "chart.svg", "u.log"}, n));
    }
    int passed = 0;
    for (size_t i = 0; i < pids.size(); ++i) {
        run_result r = finish(pids[i], ns[i]);
        passed += r.status == 0 && r.err.empty() ? 1 : 0;
    }
    EXPECT_EQ(passed, 40);
    // Equality with the reference is stronger than a check for a whole chart: parts of two writers
    // mixed together would not give these bytes.
    EXPECT_EQ(get("chart.svg"), want);
    EXPECT_EQ(files(), (std::set<std::string>{"u.log", "chart.svg"}));
}

TEST_F(verlauf, chart_names_the_file_system_allows)
{
    if (launched())
        GTEST_SKIP() << "Windows paths end at 260 characters";
    put("u.log", e1 + "\n");
    // 251 letters and ".svg" make 255 bytes, the longest file name that common Linux file systems
    // take. A temporary name made by lengthening the chart's name would exceed that and fail.
    const std::string longest = std::string(251, 'c') + ".svg";
    run_result r = run({"--svg", longest, "u.log"});
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(whole_chart(get(longest)));
    EXPECT_EQ(files(), (std::set<std::string>{"u.log", longest}));

    // A chart one may write in a folder one may not: written through.
    if (geteuid() != 0)
        GTEST_SKIP() << "the folder's rights need a user to deny";
    // The user id that stands for nobody on common Linux systems. The tests below need a process
    // without root's rights, since root is not held back by permission bits.
    const uid_t nobody = 65534;
    // The chart starts as an empty file owned by that user, because an empty file counts as
    // replaceable. Its folder stays with root.
    put("ro/chart.svg", "");
    ASSERT_EQ(chown((dir / "ro/chart.svg").c_str(), nobody, nobody), 0);
    // Others may list and enter the folder but not write to it, so no temporary file can be
    // created beside the chart and renamed over it. Writing into the existing file is the way
    // left.
    fs::permissions(dir / "ro", fs::perms::owner_all | fs::perms::group_read |
                                    fs::perms::group_exec |
                                    fs::perms::others_read |
                                    fs::perms::others_exec);
    // Execute without read lets other users pass through this folder without listing it.
    fs::permissions(cap, fs::perms::owner_all | fs::perms::others_exec);
    fs::permissions(dir, fs::perms::owner_all | fs::perms::others_read |
                             fs::perms::others_exec);
    launch as_nobody;
    as_nobody.user = nobody;
    r = run({"--svg", "ro/chart.svg", "u.log"}, as_nobody);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(whole_chart(get("ro/chart.svg")));
    // Lists the folder once more, to show that writing in place left no second file there.
    std::set<std::string> in_ro;
    for (const auto &f : fs::directory_iterator(dir / "ro"))
        in_ro.insert(f.path().filename().string());
    EXPECT_EQ(in_ro, std::set<std::string>{"chart.svg"});
    // Where even that is refused, the failure is told.
    fs::permissions(dir / "ro/chart.svg", fs::perms::owner_read);
    r = run({"--svg", "ro/chart.svg", "u.log"}, as_nobody);
    EXPECT_EQ(r.err, "murvelin-verlauf: ro/chart.svg: Zugriff verweigert\n");
    EXPECT_EQ(r.status, 2);
}

TEST_F(verlauf, chart_holds_only_what_xml_allows)
{
    if (launched())
        GTEST_SKIP() << "Wine refuses these names";
    // EF BF BE and EF BF BF are U+FFFE and U+FFFF, well-formed UTF-8 that XML 1.0 does not allow;
    // 0x01 is a control character it forbids too, and 0xff is no UTF-8 at all. The literal is
    // split before b and c because these letters are hex digits and would otherwise be read as
    // part of the escape in front of them.
    const std::string name = "a\xEF\xBF\xBE"
                             "b\xEF\xBF\xBF"
                             "c\x01\xff.log";
    put(name, e1 + "\n");
    run_result r = run({"--svg", "c.svg", name});
    EXPECT_EQ(r.status, 0);
    std::string chart = get("c.svg");
    // Each of the four becomes one U+FFFD while the letters between them stay, so the title keeps
    // its shape. The closing tag in the search text ensures that nothing follows the name.
    EXPECT_NE(chart.find("Programmspeicher: a\xEF\xBF\xBD"
                         "b\xEF\xBF\xBD"
                         "c\xEF\xBF\xBD\xEF\xBF\xBD.log</text>"),
              std::string::npos);
    // xmllint is an extra check where it is installed; without it the test rests on the search
    // above. The warnings are joined into the output, so a result of exactly "0" also means that
    // nothing was complained about.
    if (helper("xmllint --version >/dev/null 2>&1 && echo yes") == "yes\n") {
        EXPECT_EQ(helper("xmllint --noout c.svg 2>&1; echo $?"), "0\n");
    }
}

// ---- every output failure is told ------------------------------------

TEST_F(verlauf, output_failures_are_told)
{
    if (launched())
        GTEST_SKIP() << "POSIX descriptors and signals";
    std::string log;
    for (int i = 0; i < 3000; ++i) // more than a pipe holds
        log += e1 + "\n";
    put("u.log", log);
    launch closed;
    closed.out_closed = true;
    run_result r = run({"--csv", "u.log"}, closed);
    EXPECT_EQ(r.err,
              "murvelin-verlauf: Standardausgabe: Bad file descriptor\n");
    EXPECT_EQ(r.status, 2);

    // A reader that went away: without more to do the run ends quietly,
    // killed as cat is; with a chart or a verdict to come, those still come.
    launch gone;
    gone.out_reader_gone = true;
    r = run({"--csv", "u.log"}, gone);
    EXPECT_EQ(r.err, "");
    // A process ended by a signal is reported as 128 plus the signal's number, as a shell does it.
    EXPECT_EQ(r.status, 128 + SIGPIPE);
    // Here the run must outlive the lost output: the chart is still drawn, and the verdict still
    // gives status 1, since 162 bytes are 62 more than 100.
    r = run({"--csv", "--svg", "c.svg", "--max", "100", "u.log"}, gone);
    EXPECT_EQ(r.err, "murvelin-verlauf: Fehler: letzter Stand 162 Bytes "
                     "ueberschreitet das Maximum 100 um 62 Bytes\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(whole_chart(get("c.svg")));
    put("fw.hex", hex_of(16));
    // Recording is also work still to come, so the lost reader must not stop the run before the
    // entry is in the log.
    r = run({"--hex", "fw.hex", "u.log"}, gone);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    // The new entry has the total 16, one digit shorter than the 162 of e1, hence - 1. Its line
    // end adds the other + 1.
    EXPECT_EQ(get("u.log").size(), log.size() + e1.size() - 1 + 1);
}

// JSON and CSV open with a brace or a header that could be written before the first read. Standard
// output has to stay empty when the log cannot be read, so that a program reading it does not get
// the start of a document.
TEST_F(verlauf, unreadable_log_fails_before_any_output)
{
    put_folder("dir");
    for (const char *form : {"--json", "--csv", "-n1"}) {
        SCOPED_TRACE(form);
        run_result r = run({form, "dir"});
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, eol("murvelin-verlauf: dir: ist ein Verzeichnis\n"));
        EXPECT_EQ(r.status, 2);
    }
    if (launched() || !fs::exists("/proc/self/mem"))
        return;
    // This file opens without trouble, but reading it at address 0 fails, as nothing is mapped
    // there. It covers an error that shows up at the read and not at the open.
    run_result r = run({"--json", "/proc/self/mem"});
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "murvelin-verlauf: /proc/self/mem: Input/output error\n");
    EXPECT_EQ(r.status, 2);
}

// --last beyond what is kept in memory: the rows of a second reading are
// the rows of the first.
TEST_F(verlauf, last_rows_of_a_long_log)
{
    std::string log = "note\n";
    const int entries = 70000; // more than are kept in memory
    for (int i = 0; i < entries; ++i)
        log += std::to_string(i % 977) + e1.substr(3) + "\n";
    put("L", log);
    run_result all = run({"--csv", "L"});
    ASSERT_EQ(all.status, 0);
    // Cuts the last rows from a CSV text by walking back over rows + 1 line ends. The first one
    // found closes the text; the last one closes the line before the wanted rows, and at + 2 steps
    // over it. For 1 row that takes two searches. For 70000 rows the walk ends at the header's
    // line end, so the rows must not outnumber those in the text.
    auto tail = [](const std::string &csv, int rows) {
        size_t at = csv.size();
        for (int i = 0; i <= rows; ++i)
            at = csv.rfind("\r\n", at - 1);
        return csv.substr(at + 2);
    };
    // One row, one less than there are, exactly all, and more than there are. The last has to give
    // the whole table and not an error, hence the smaller of n and entries in the text expected.
    for (int n : {1, 69999, 70000, 123456}) {
        SCOPED_TRACE(n);
        std::string want = csv_head + tail(all.out, n < entries ? n : entries);
        run_result r = run({"--csv", "--last", std::to_string(n), "L"});
        EXPECT_EQ(r.out, want);
        EXPECT_EQ(r.err, eol(skipped("L", 1))); // told once, not twice
        // The same rows are wanted when the log comes in on standard input. The messages are not
        // compared here, since they name "-" and not L.
        launch from_stdin;
        from_stdin.input = "L";
        r = run({"--csv", "--last", std::to_string(n), "-"}, from_stdin);
        EXPECT_EQ(r.out, want);
    }
}

// Two long texts alike, or where they first differ: gtest's own diff of
// megabytes would take minutes.
testing::AssertionResult same_text(const std::string &a, const std::string &b)
{
    if (a == b)
        return testing::AssertionSuccess();
    // Stops at the first byte that differs or at the end of the shorter text, so a text that is
    // merely cut short is reported at its own length. It never passes either end, which keeps both
    // substr calls below within range.
    std::size_t at = 0;
    while (at < a.size() && at < b.size() && a[at] == b[at])
        ++at;
    // Shows up to 80 bytes before the difference. Subtracting without the test would wrap around
    // near the start, as the type is unsigned.
    std::size_t from = at > 80 ? at - 80 : 0;
    return testing::AssertionFailure()
           << "first difference at byte " << at << " (sizes " << a.size()
           << " and " << b.size() << "):\n"
           << a.substr(from, 160) << "\n----\n"
           << b.substr(from, 160);
}

// A log of more than a MiB is read in ranges on threads: its rows, the
// lines told as no entry, the summary and the verdict are those of the
// reading front to back that --last needs, byte for byte; its chart, from
// the ranges' points, is the one read from standard input, also where
// standard output fails on the way.
TEST_F(verlauf, a_long_log_read_in_ranges_as_read_through)
{
    std::string log;
    // The totals run from 20000 to 28999 and so have five digits in each entry. Strewn among them
    // are the cases that a cut between ranges could get wrong: foreign lines, entries ending in CR
    // LF, lines of 5000 bytes and empty lines.
    for (int i = 0; i < 40000; ++i) {
        std::string e = std::to_string(20000 + (i * 37) % 9000) + e1.substr(3);
        log += i % 997 == 5    ? "note\n"
               : i % 1499 == 7 ? e + "\r\n"
               : i % 1777 == 9 ? std::string(5000, 'x') + "\n"
               : i % 2003 == 3 ? "\n"
                               : e + "\n";
    }
    log += e2; // no line end at the end
    // Guards the purpose of the test: a log of less than a MiB would not be read in ranges, and
    // both runs would take the same way.
    ASSERT_GT(log.size(), std::size_t{1} << 20);
    put("L", log);
    const std::vector<std::string> forms[] = {
        {}, {"--csv"}, {"--json"}, {"--max", "28K"}};
    for (const std::vector<std::string> &form : forms) {
        SCOPED_TRACE(form.empty() ? "table" : form[0]);
        std::vector<std::string> args = form;
        args.push_back("L");
        run_result ranges = run(args);
        // The number is 2^64 - 1, far more rows than there are, so --last cuts nothing and just
        // forces the reading from front to back. Both runs then have to print the same.
        args.insert(args.begin(), {"--last", "18446744073709551615"});
        run_result through = run(args);
        EXPECT_TRUE(same_text(ranges.out, through.out));
        EXPECT_TRUE(same_text(ranges.err, through.err));
        EXPECT_EQ(ranges.status, through.status);
        // Equal messages could also both be empty; this makes sure that the foreign lines were
        // told at all.
        EXPECT_NE(ranges.err.find("L:6: keine Logzeile"), std::string::npos);
    }
    launch from_stdin;
    from_stdin.input = "L";
    EXPECT_TRUE(same_text(run({"--csv", "-"}, from_stdin).out,
                          run({"--csv", "L"}).out));
    EXPECT_EQ(run({"--svg", "a.svg", "L"}).status, 0);
    EXPECT_EQ(run({"--svg", "b.svg", "-"}, from_stdin).status, 0);
    std::string a = get("a.svg");
    std::string b = get("b.svg");
    const std::string title = "Programmspeicher: ";
    // The charts differ in their title, which shows the log's name: L in one, "-" in the other.
    // The "<" in the search ties the match to the end of the title, and after the exchange the two
    // files have to agree byte for byte.
    std::size_t at = b.find(title + "-<");
    ASSERT_NE(at, std::string::npos);
    b.replace(at + title.size(), 1, "L");
    EXPECT_TRUE(same_text(a, b));
    if (launched() || !fs::exists("/dev/full"))
        return;
    launch full;
    full.out_full = true;
    run_result r = run({"L"}, full);
    const std::string told =
        "murvelin-verlauf: Standardausgabe: No space left on device\n";
    // find gives the first occurrence. When that one ends exactly where the text ends, the message
    // was told a single time and after all the others.
    EXPECT_EQ(r.err.find(told), r.err.size() - told.size()); // once, last
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(run({"--svg", "c.svg", "L"}, full).status, 2);
    // The chart has to be complete and equal to the earlier one although the table could not be
    // written; the lost output still shows in the status 2.
    EXPECT_TRUE(same_text(get("c.svg"), a));
    launch gone;
    gone.out_reader_gone = true;
    r = run({"--csv", "L"}, gone);
    EXPECT_EQ(r.status, 128 + SIGPIPE);
    // With --max a verdict is still to come, so the run does not end by the signal: the last entry
    // has 174 bytes, above 100, which gives status 1.
    r = run({"--csv", "--max", "100", "L"}, gone);
    EXPECT_EQ(r.status, 1);
}

// Line numbers past a million keep the table's columns aligned.
TEST_F(verlauf, table_rows_past_a_million_lines)
{
    put("L", std::string(1000000, '\n') + e1 + "\n" + e2 + "\n");
    run_result r = run({"--last", "2", "L"});
    EXPECT_EQ(r.status, 0);
    const std::string want = eol("  Zeile  Datum                       Bytes  "
                                 " Aenderung\n"
                                 "1000001  2026-12-22 14:22:44           162\n"
                                 "1000002  2026-12-22 14:30:01           174  "
                                 "       +12\n");
    // Compares the table alone; the summary after it is cut off by substr.
    EXPECT_EQ(r.out.substr(0, want.size()), want);
}

// ---- names in any script --------------------------------------------

// Windows passes arguments and opens files by wide names: Cyrillic, Greek
// and CJK names must arrive whole (under Wine too), not as "????".
TEST_F(verlauf, names_in_any_script)
{
    const std::string hex = "\xd1\x84\xd0\xb0\xd0\xb9\xd0\xbb.hex"; // файл
    const std::string log = "\xd0\xbb\xd0\xbe\xd0\xb3.log";         // лог
    const std::string greek =
        "\xce\xbb\xcf\x8c\xce\xb3\xce\xbf\xcf\x82.log";       // λόγος
    const std::string chart = "\xe5\x9b\xbe\xe8\xa1\xa8.svg"; // 图表
    // Two data records of 16 and 12 bytes, one directly behind the other, and the end record: 28
    // bytes in all, the number looked for in the messages and in the log.
    put(hex, hex_record_text(0, 0, std::vector<unsigned>(16, 1), 0, "\n") +
                 hex_record_text(0, 16, std::vector<unsigned>(12, 2), 0, "\n") +
                 ":00000001FF\n");
    // run starts whatever program names. It is pointed at murvelin for the next two runs and has
    // to be set back afterwards, or the later ones would start the wrong program.
    const std::string verlauf_program = program;
    program = env_or("MURVELIN_BIN", MURVELIN_BIN_DEFAULT);
    run_result r = run({hex, log});
    EXPECT_EQ(r.out, eol("\nDas Hexfile belegt 28 Bytes Programmspeicher\n"));
    EXPECT_EQ(r.err, "");
    // The missing file's name has to come back whole in the message, which shows that the argument
    // survived the way in and out.
    r = run({"\xd0\xbd\xd0\xb5\xd1\x82.hex", log}); // нет
    EXPECT_EQ(r.out, eol("\nHEX-Datei \xd0\xbd\xd0\xb5\xd1\x82.hex nicht "
                         "gefunden\n"));
    program = verlauf_program;
    std::vector<std::string> l = log_lines(get(log));
    ASSERT_EQ(l.size(), 1u);
    EXPECT_TRUE(fresh_entry(l[0], "28")) << l[0];

    // The greek log does not exist yet; the run creates it with a single entry.
    r = run({"--hex", hex, greek});
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    l = log_lines(get(greek));
    ASSERT_EQ(l.size(), 1u);
    EXPECT_TRUE(fresh_entry(l[0], "28")) << l[0];

    r = run({"--json", "--svg", chart, log});
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("\"log\": \"" + log + "\""), std::string::npos)
        << r.out;
    EXPECT_NE(get(chart).find("Programmspeicher: " + log + "</text>"),
              std::string::npos);
    r = run({"--csv", greek});
    // The date is that of the run, so the comparison stops after the line number.
    EXPECT_EQ(r.out.rfind(csv_head + "1,", 0), 0u) << r.out;
    r = run({"\xd0\xbd\xd0\xb5\xd1\x82.log"});
    EXPECT_EQ(r.err, eol("murvelin-verlauf: \xd0\xbd\xd0\xb5\xd1\x82.log: "
                         "Datei oder Verzeichnis nicht vorhanden\n"));
    // Also shows that the runs on missing files created none, and that no name was stored in a
    // garbled form.
    EXPECT_EQ(files(), (std::set<std::string>{hex, log, greek, chart}));
}

// ---- each mode takes its own options -------------------------------

// An option that means nothing in the mode picked is refused by name,
// a second mode's option with it: nothing read, nothing written.
TEST_F(verlauf, an_option_the_mode_does_not_take_is_refused)
{
    put("a.hex", hex_of(16));
    put("b.hex", hex_of(20));
    put("a.log", e1 + "\n");
    put("L.log", e1 + "\n" + e2 + "\n");
    put("base/a.log", e1 + "\n");
    const std::set<std::string> before = files();
    // The mode does not follow from the order of the options. --karte gives way to --vergleich,
    // which comes after it, and to --git-verlauf, which comes before it, yet prevails over a --hex
    // given first. The option that loses is the one named in the refusal.
    const struct {
        std::vector<std::string> args;
        const char *err;
    } refused[] = {
        {{"--karte", "a.hex", "--vergleich", "base", "a.log"},
         "--karte gilt nicht fuer --vergleich"},
        {{"--git-verlauf", "--vergleich", "base", "a.log"},
         "--git-verlauf gilt nicht fuer --vergleich"},
        {{"--git-verlauf", "--karte", "a.hex", "a.log"},
         "--karte gilt nicht fuer --git-verlauf"},
        {{"--ziel", "fw", "L.log"},
         "--ziel gilt nicht fuer den Verlauf einer LOGDATEI"},
        {{"--signifikant", "0,5", "L.log"},
         "--signifikant gilt nicht fuer den Verlauf einer LOGDATEI"},
        {{"--hex", "a.hex", "--vollstaendig", "a.log"},
         "--vollstaendig gilt nicht fuer --hex"},
        {{"--karte", "a.hex", "--zuwachs", "5%"},
         "--zuwachs gilt nicht fuer --karte"},
        {{"--karte", "a.hex", "--last", "2"}, "--last gilt nicht fuer --karte"},
        {{"--git-push", "origin", "--git-fetch", "origin"},
         "--git-fetch gilt nicht fuer --git-push"},
        {{"--frist", "5", "L.log"},
         "--frist gilt nicht fuer den Verlauf einer LOGDATEI"},
        {{"--vergleich", "base", "--ziel", "a", "a.log"},
         "--ziel gilt nicht fuer --vergleich"},
        {{"--hex", "a.hex", "--karte", "b.hex", "a.log"},
         "--hex gilt nicht fuer --karte"},
    };
    for (const auto &c : refused) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        run_result r = run(c.args);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, eol(std::string("murvelin-verlauf: ") + c.err +
                             "\n'murvelin-verlauf --help' zeigt die "
                             "Optionen.\n"));
        EXPECT_EQ(r.status, 2);
        // Checked after each run and not once at the end, so a stray file is blamed on the case
        // that made it.
        EXPECT_EQ(files(), before);
    }
    // Each mode with its own options still runs.
    const std::vector<std::string> taken[] = {
        {"--karte", "a.hex", "--json"},
        {"--vergleich", "base", "a.log", "--markdown", "--signifikant", "0,5"},
        {"L.log", "--last", "1"},
        {"--karte", "b.hex", "--gegen", "a.hex", "--vollstaendig"},
        {"--max", "1K", "--warn", "50", "--json", "L.log"},
    };
    for (const auto &args : taken) {
        SCOPED_TRACE(testing::PrintToString(args));
        EXPECT_EQ(run(args).status, 0);
    }
}

// --help names options of the manual page, each of them once in --help;
// the page names their English twins too (option_names below hold
// the whole of both).
TEST_F(verlauf, help_and_manual_name_the_same_options)
{
    std::string help = run({"--help"}).out;
    std::string manual =
        slurp(fs::path(examples()) / ".." / "man" / "murvelin-verlauf.1");
    ASSERT_FALSE(manual.empty());
    // Captures the name without its two dashes. It has to start with a letter, so a bare "--" or a
    // ruled line of dashes is not taken for an option.
    std::regex option("--([a-z][a-z-]*)");
    std::set<std::string> in_help, in_manual;
    for (std::sregex_iterator it(help.begin(), help.end(), option), end;
         it != end; ++it)
        in_help.insert((*it)[1]);
    // The manual writes each - as \-.
    std::string plain = std::regex_replace(manual, std::regex("\\\\-"), "-");
    for (std::sregex_iterator it(plain.begin(), plain.end(), option), end;
         it != end; ++it)
        in_manual.insert((*it)[1]);
    // Compared in one direction, because the manual holds names that the German help does not.
    for (const std::string &name : in_help)
        EXPECT_EQ(in_manual.count(name), 1u) << name;
    // An empty help text would pass the loop above without a single comparison; the lower bound
    // rules that out.
    EXPECT_GT(in_help.size(), 25u);
}

// ---- The command line in two languages: every German long option has an
// English twin that does the same, a refusal names the option as it was
// given, and the run's language is chosen (--sprache, --language, else
// MURVELIN_SPRACHE) before any other option is refused.

// Each German long option and its English twin.
const std::pair<std::string, std::string> twins[] = {
    {"--vergleich", "--compare"},
    {"--zuwachs", "--growth"},
    {"--signifikant", "--significant"},
    {"--vollstaendig", "--complete"},
    {"--ziele", "--targets"},
    {"--ziel", "--target"},
    {"--pruefen", "--check"},
    {"--karte", "--map"},
    {"--bereich", "--region"},
    {"--bereiche", "--regions"},
    {"--gegen", "--against"},
    {"--linkerkarte", "--linker-map"},
    {"--symbole", "--symbols"},
    {"--anteile", "--shares"},
    {"--ebene", "--level"},
    {"--gegen-karte", "--against-map"},
    {"--stapel", "--stack"},
    {"--aufrufe", "--calls"},
    {"--wurzel", "--root"},
    {"--frist", "--deadline"},
    {"--git-verlauf", "--git-history"},
    {"--nachtragen", "--backfill"},
    {"--bau", "--build"},
    {"--sprache", "--language"},
};

// Translates a whole word and nothing less, so --ziel is not mistaken for --ziele. Values, options
// that have no twin and the form --name=value come back unchanged.
std::string english_of(const std::string &arg)
{
    for (const auto &t : twins)
        if (arg == t.first)
            return t.second;
    return arg;
}

// The last line of a refusal in each language. The line end in front closes the message it is
// appended to.
const std::string more_de = "\n'murvelin-verlauf --help' zeigt die Optionen.\n";
const std::string more_en = "\n'murvelin-verlauf --help' shows the options.\n";

// Adds to the base fixture a small set of inputs for the different modes: two logs to compare,
// firmware as HEX and ELF with its linker map, and a target file. Tests that share it can be
// written as mere lists of arguments.
class option_names : public verlauf {
  protected:
    void SetUp() override
    {
        // The base has to be set up first, because the put calls below write into its folder.
        verlauf::SetUp();
        put("a.log", e1 + "\n" + e2 + "\n");
        // Holds just the first entry, so that a comparison of base with the current a.log finds a
        // growth from 162 to 174 bytes.
        put("base/a.log", e1 + "\n");
        put_fixture("a.hex", "elf/avr_memory.hex");
        put_fixture("a.elf", "elf/avr_memory.elf");
        put_fixture("a.map", "elf/avr_memory.map");
        put("b.hex", slurp(fs::path(examples()) / "blink.hex"));
        put("t.toml", "[ziel.a]\nhex = \"a.hex\"\nlog = \"a.log\"\n");
    }

    // Names of long options in a text (the manual's \- read as -).
    static std::set<std::string> names_in(const std::string &text)
    {
        std::string plain = std::regex_replace(text, std::regex("\\\\-"), "-");
        std::regex option("--([a-z][a-z-]*)");
        std::set<std::string> names;
        for (std::sregex_iterator it(plain.begin(), plain.end(), option), end;
             it != end; ++it)
            names.insert((*it)[1]);
        return names;
    }
};

// Each run with the German names and again with the English ones: the same
// bytes out, the same errors, the same status, whichever language speaks.
TEST_F(option_names, english_names_do_what_the_german_ones_do)
{
    // Some of these are meant to be refused, such as --frist 0, --nachtragen 0 and the blank
    // --bau, so the wording of errors is compared as well as the output of runs that succeed.
    const std::vector<std::string> runs[] = {
        {"--vergleich", "base", "a.log", "--zuwachs", "1%", "--signifikant",
         "0,5", "--markdown", "--vollstaendig"},
        {"--vergleich", "base", "a.log", "--zuwachs", "1", "--json"},
        {"--ziele", "t.toml"},
        {"--ziele", "t.toml", "--ziel", "a", "--csv"},
        {"--ziele", "t.toml", "--vergleich", "base"},
        {"--karte", "a.hex", "--bereich", "boot=0-0xFF:64", "--gegen", "b.hex",
         "--vollstaendig"},
        {"--karte", "a.hex", "--bereiche", "avr", "--json"},
        {"--elf", "a.elf", "--linkerkarte", "a.map"},
        {"--symbole", "a.elf", "--gegen", "a.elf", "--top", "3"},
        {"--git-verlauf", "--ziel", "a"},
        {"--nachtragen", "0"},
        {"--frist", "0"},
        {"--bau", " "},
        {"--karte", "a.hex", "--sprache", "de"},
    };
    for (const char *language : {"de", "en"}) {
        launch how;
        how.language = language;
        for (const auto &german : runs) {
            std::vector<std::string> english;
            for (const std::string &a : german)
                english.push_back(english_of(a));
            SCOPED_TRACE(language + (" " + testing::PrintToString(english)));
            run_result d = run(german, how), e = run(english, how);
            EXPECT_EQ(e.out, d.out);
            EXPECT_EQ(e.status, d.status);
            // A refusal names the option as given; else the same words.
            std::string err = d.err;
            // Turns the German run's messages into those expected from the English one by
            // exchanging the names. The \b at the end keeps --ziel from matching inside --ziele,
            // and --bereich inside --bereiche.
            for (const auto &t : twins)
                err = std::regex_replace(err, std::regex(t.first + "\\b"),
                                         t.second);
            EXPECT_EQ(e.err, err);
        }
    }
    EXPECT_EQ(run({"--karte", "a.hex", "--language", "en"}).status, 0);
}

// A refusal names each option as the command line wrote it, the last
// spelling where it was given twice; an option not given is named in the
// language of the run.
TEST_F(option_names, refusals_name_the_option_as_given)
{
    // In "--frist 5 --deadline 6" the message names --deadline, the later spelling. In "--pruefen"
    // under English the option keeps the German name it was given by, while the missing one it
    // asks for appears as --targets, in the language of the run.
    const struct {
        const char *language;
        std::vector<std::string> args;
        std::string err; // after the program's name, before the help line
    } cases[] = {
        {"de",
         {"--growth", "5x", "a.log"},
         "ungueltige Grenze fuer --growth: '5x'"},
        {"de",
         {"--zuwachs", "1%", "--growth", "5x"},
         "ungueltige Grenze fuer --growth: '5x'"},
        {"de",
         {"--deadline", "0"},
         "ungueltige Frist fuer --deadline (1 bis 86400 Sekunden): '0'"},
        {"de",
         {"--backfill", "1000001"},
         "ungueltige Anzahl fuer --backfill (1 bis 1000000 Commits): "
         "'1000001'"},
        {"de", {"--build", " "}, "--build braucht einen Befehl"},
        {"de", {"-m", "5x"}, "ungueltige Groesse fuer --max: '5x'"},
        {"de",
         {"--targets", "t.toml", "--top", "2"},
         "--top gilt nicht fuer --targets"},
        {"de",
         {"--compare", "base", "--ziele", "t.toml", "--last", "1"},
         "--last gilt nicht fuer --compare mit --ziele"},
        {"de",
         {"--map", "a.hex", "--growth", "1%"},
         "--growth gilt nicht fuer --map"},
        {"de",
         {"--frist", "5", "--deadline", "6", "a.log"},
         "--deadline gilt nicht fuer den Verlauf einer LOGDATEI"},
        {"de", {"--check"}, "--check geht nur mit --ziele"},
        {"de",
         {"--map", "a.hex", "--complete"},
         "--complete geht mit --map nur mit --gegen"},
        {"de",
         {"--targets", "t.toml", "--html", "p.html", "--growth", "1%"},
         "--growth geht mit --html nur mit --vergleich"},
        {"en", {"--zuwachs", "5x"}, "invalid limit for --zuwachs: '5x'"},
        {"en", {"--pruefen"}, "--pruefen works only with --targets"},
        {"en", {"--html", "p.html"}, "--html needs --targets FILE"},
        {"en",
         {"--frist", "5", "a.log"},
         "--frist does not apply to the history of a LOGFILE"},
        {"en",
         {"--git-history", "--targets", "t.toml", "--top", "2"},
         "--top does not apply to --git-history with --targets"},
        {"en",
         {"--backfill", "2", "--build", "make", "--last", "2"},
         "--last does not apply to --backfill"},
        {"en", {"--bunt"}, "unknown option: '--bunt'"},
        {"en", {"a.log", "-m"}, "option requires a value: '-m'"},
        {"en",
         {"--csv", "--json", "a.log"},
         "--csv and --json are mutually exclusive"},
        {"en", {"--target", "-x"}, "not a valid target name: '-x'"},
        {"en",
         {"--region", "boot=9-1"},
         "invalid region (NAME=FROM-TO[:MAX] or NAME:MAX; FROM-TO, addresses "
         "decimal or 0x, FROM not above TO): 'boot=9-1'"},
        {"en", {"--regions", "pic"}, "unknown regions (known: avr): 'pic'"},
    };
    // None of these refusals may create a file, though several of the command lines name modes or
    // outputs that would write one.
    const auto before = files();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.language + (" " + testing::PrintToString(c.args)));
        launch how;
        how.language = c.language;
        run_result r = run(c.args, how);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err,
                  eol("murvelin-verlauf: " + c.err +
                      (std::string(c.language) == "de" ? more_de : more_en)));
        EXPECT_EQ(r.status, 2);
    }
    EXPECT_EQ(files(), before);
}

// The command line's language over the variable's, over German; found
// before any other option is looked at, wherever it stands, but not as the
// value of another option or after --.
TEST_F(option_names, the_language_is_chosen_first)
{
    const std::string de = "murvelin-verlauf: unbekannte Option: '--bunt'";
    const std::string en = "murvelin-verlauf: unknown option: '--bunt'";
    // The language is settled in a first pass over the command line, so a --language after the bad
    // option still decides how that option is refused. The pass has to know which options take a
    // value: in "--hex --sprache de" the word --sprache is the file for --hex and chooses nothing.
    // An abbreviation such as --lang=en counts as well. A bad language on the line is refused
    // before --bunt is, in the variable's language or else in German.
    const struct {
        const char *variable;
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {nullptr, {"--bunt"}, de + more_de},
        {"en", {"--bunt"}, en + more_en},
        {"de", {"--bunt", "--language", "en"}, en + more_en},
        {"en", {"--bunt", "--sprache=de"}, de + more_de},
        {nullptr, {"--bunt", "--language=en"}, en + more_en},
        {nullptr,
         {"--sprache", "de", "--bunt", "--language", "en"},
         en + more_en},
        {nullptr, {"--lang=en", "--bunt"}, en + more_en},
        {"en", {"--bunt", "--", "--sprache", "de"}, en + more_en},
        {"en", {"--hex", "--sprache", "de", "--bunt"}, en + more_en},
        // A variable the line overrides is not looked at.
        {"fr", {"--sprache", "en", "--bunt"}, en + more_en},
        // Values of neither language, refused in the language next in line.
        {nullptr,
         {"--sprache", "fr", "--bunt"},
         "murvelin-verlauf: unbekannte Sprache fuer --sprache (de oder en): "
         "'fr'" +
             more_de},
        {"en",
         {"--language=EN"},
         "murvelin-verlauf: unknown language for --language (de or en): 'EN'" +
             more_en},
        {"fr",
         {"--language", ""},
         "murvelin-verlauf: unbekannte Sprache fuer --language (de oder en): "
         "''" +
             more_de},
        {"fr",
         {"a.log"},
         "murvelin-verlauf: unbekannte Sprache fuer MURVELIN_SPRACHE (de oder "
         "en): 'fr'" +
             more_de},
        {"en",
         {"a.log", "--sprache"},
         "murvelin-verlauf: option requires a value: '--sprache'" + more_en},
    };
    for (const auto &c : cases) {
        // variable is null where a case sets none, and building a std::string from a null pointer
        // is undefined, hence the dash.
        SCOPED_TRACE(std::string(c.variable ? c.variable : "-") + " " +
                     testing::PrintToString(c.args));
        launch how;
        how.language = c.variable;
        run_result r = run(c.args, how);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, eol(c.err));
        EXPECT_EQ(r.status, 2);
    }
    // Every mode takes it, and help speaks it.
    EXPECT_EQ(run({"--language", "en", "a.log"}).status, 0);
    EXPECT_EQ(
        run({"--help", "--sprache", "en"})
            .out.rfind(eol("Usage: murvelin-verlauf [OPTIONS] LOGFILE\n"), 0),
        0u);
}

// English --help: the English names first, the German in brackets, the
// columns of the German help kept; German --help names the German ones.
TEST_F(option_names, help_in_either_language)
{
    launch how;
    how.language = "en";
    run_result en = run({"--help"}, how);
    run_result de = run({"--help"});
    ASSERT_EQ(en.status, 0);
    ASSERT_EQ(de.status, 0);
    std::set<std::pair<std::string, std::string>> shown, wanted;
    // Matches an English name followed by its German one in brackets. The captures are stored the
    // other way round, German first, to fit the order of the twins table.
    std::regex pair("(--[a-z-]+) \\[(--[a-z-]+)\\]");
    for (std::sregex_iterator it(en.out.begin(), en.out.end(), pair), end;
         it != end; ++it)
        shown.insert({(*it)[2], (*it)[1]});
    for (const auto &t : twins)
        wanted.insert(t);
    // Comparing whole sets finds a pair missing from the help as well as one that the table does
    // not know.
    EXPECT_EQ(shown, wanted);
    std::set<std::string> in_de = names_in(de.out);
    for (const auto &t : twins) {
        EXPECT_EQ(in_de.count(t.first.substr(2)), 1u) << t.first;
        // The blank after the name matters: without it, searching for --target would also hit
        // --targets.
        EXPECT_EQ(de.out.find(t.second + " "), std::string::npos) << t.second;
    }
    // Each line fits 80 columns; a description continues at the column of
    // its section, as in German.
    std::istringstream lines(en.out);
    // Reads the help line by line. getline leaves the CR of a Windows line end in place, and it
    // has to go before the width is measured.
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        EXPECT_LE(line.size(), 79u) << line;
        std::size_t text = line.find_first_not_of(' ');
        // A line indented by 8 or more that starts with neither a dash nor a bracket is taken for
        // the continuation of a description. For an empty line the search gives npos, which is
        // also above 8, so npos is ruled out before line[text] is read.
        if (text >= 8 && text != std::string::npos && line[text] != '-' &&
            line[text] != '[') {
            EXPECT_TRUE(text == 23 || text == 27 || text == 29) << line;
        }
    }
}

// Each language's --help and its manual page name the same options; the
// German page names the English twins too.
TEST_F(option_names, each_manual_names_the_options_of_its_help)
{
    fs::path man = fs::path(examples()) / ".." / "man";
    std::string de_page = slurp(man / "murvelin-verlauf.1");
    std::string en_page = slurp(man / "en" / "murvelin-verlauf.1");
    ASSERT_FALSE(de_page.empty());
    ASSERT_FALSE(en_page.empty());
    launch how;
    how.language = "en";
    // Holds both languages, since the English help shows each German name in brackets. That is why
    // both manual pages can be held against this one set, and for equality.
    std::set<std::string> en_help = names_in(run({"--help"}, how).out);
    EXPECT_EQ(names_in(en_page), en_help);
    EXPECT_EQ(names_in(de_page), en_help);
    EXPECT_EQ(en_help.count("language"), 1u);
    // The 24 pairs of twins alone make 48 names, so a smaller set would mean that the help was not
    // read properly.
    EXPECT_GT(en_help.size(), 40u);
}

// The counting program has no language option: --sprache is a file name
// to it, as any other word, in either language of the variable.
TEST_F(option_names, murvelin_takes_no_language_option)
{
    program = env_or("MURVELIN_BIN", MURVELIN_BIN_DEFAULT);
    // The reference is a run with another word of the same shape that no one could take for a
    // language option. Exchanging that word in its output has to give the output for --sprache
    // exactly.
    run_result other = run({"--bunt", "en"});
    for (const char *language : {"de", "en"}) {
        launch how;
        how.language = language;
        run_result r = run({"--sprache", "en"}, how);
        EXPECT_EQ(r.out, std::regex_replace(other.out, std::regex("--bunt"),
                                            "--sprache"));
        EXPECT_EQ(r.status, other.status);
        // Makes sure that the word was really taken as a file name and reported as such; two equal
        // outputs alone would not show it.
        EXPECT_NE(r.out.find("HEX-Datei --sprache"), std::string::npos);
    }
}

} // namespace

namespace {

// A fresh set of launch settings with English chosen, for tests that need it inside a single
// expression.
launch in_english()
{
    launch how;
    how.language = "en";
    return how;
}

} // namespace

// The history's verdicts, the lines that are no entry, --last and the
// refusals in English; what a program reads stays as the German run has
// it.
TEST_F(verlauf, the_history_in_english)
{
    const std::string me = "murvelin-verlauf: ";
    const std::string more = "\n'murvelin-verlauf --help' shows the options.\n";
    put("L", e1 + "\n" + "900, Byte, Tue Dec 22 15:00:00 2026\n");
    put("many", repeat("x\n", 13) + e1 + "\n");
    put("eleven", repeat("x\n", 11) + e1 + "\n");
    put("mine.svg", "important\n");
    auto named = [&me](const std::string &log) {
        std::string all;
        for (int line = 1; line <= 10; ++line)
            all += me + log + ":" + std::to_string(line) + ": not a log line\n";
        return all;
    };
    // Of the 13 foreign lines in many, 3 are summed up; of the 11 in eleven just one is, which
    // needs the singular. For --git the target's name is the log's name without .log, so the
    // refusal speaks of bad..name.
    struct {
        std::vector<std::string> args;
        std::string err;
        int status;
    } cases[] = {
        {{"-m", "1000", "L"},
         me + "warning: last size 900 bytes uses 90.0 % of the maximum 1000\n",
         0},
        {{"-m", "1K", "-w", "87", "--json", "L"},
         me + "warning: last size 900 bytes uses 87.9 % of the maximum 1024\n",
         0},
        {{"-m", "899", "--csv", "L"},
         me + "error: last size 900 bytes exceeds the maximum 899 by 1 bytes\n",
         1},
        {{"-m", "1001", "L"}, "", 0},
        {{"--csv", "many"},
         named("many") + me + "many: 3 more lines are not log lines\n",
         0},
        {{"--json", "eleven"},
         named("eleven") + me + "eleven: 1 more line is not a log line\n",
         0},
        {{"--svg", "mine.svg", "L"},
         me + "mine.svg: not a chart of murvelin-verlauf, left unchanged\n",
         2},
        {{}, me + "no LOGFILE given" + more, 2},
        {{"L", "L"}, me + "more than one LOGFILE given" + more, 2},
        {{"-w", "80", "L"}, me + "--warn works only with --max" + more, 2},
        {{"--svg", "./L", "L"},
         me + "--svg names the LOGFILE itself: './L'" + more,
         2},
        {{"--git", "bad..name.log"},
         me + "not a valid name for a target: 'bad..name'" + more,
         2},
        {{"--max", "a=1K", "L"},
         me + "--max TARGET=SIZE works only with --compare: 'a'" + more,
         2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        run_result en = run(c.args, in_english());
        EXPECT_EQ(en.err, eol(c.err));
        EXPECT_EQ(en.status, c.status);
        // JSON and CSV are read by programs: the same bytes in German.
        run_result de = run(c.args);
        EXPECT_EQ(de.status, c.status);
        bool for_programs =
            std::find(c.args.begin(), c.args.end(), "--csv") != c.args.end() ||
            std::find(c.args.begin(), c.args.end(), "--json") != c.args.end();
        // Tables and summaries differ between the languages, so standard output is compared just
        // for the two forms that programs read.
        if (for_programs) {
            EXPECT_EQ(en.out, de.out);
        }
        // Either both languages have something to say or neither has. Where they do, the texts
        // must differ, which catches a message left untranslated.
        EXPECT_EQ(de.err.empty(), c.err.empty());
        if (!c.err.empty()) {
            EXPECT_NE(de.err, en.err) << "told in German alike";
        }
    }
    // Neither the English nor the German run may have replaced the user's own file.
    EXPECT_EQ(get("mine.svg"), "important\n");

    // --last shows the rows of the end, the verdict on the last one.
    put("L", e1 + "\n" + e2 + "\n" + e3 + "\n");
    run_result r = run({"--max", "180", "--last", "1", "L"}, in_english());
    EXPECT_EQ(r.out.find("     2  2026-12-22 14:30:01"), std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("     3  2026-12-23 09:05:00           170          "
                         "-4"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(r.err, eol(me + "warning: last size 170 bytes uses 94.4 % of the "
                              "maximum 180\n"));
    EXPECT_EQ(r.status, 0);
    for (const char *form : {"--csv", "--json"})
        EXPECT_EQ(
            run({form, "--max", "180", "--last", "2", "L"}).out,
            run({form, "--max", "180", "--last", "2", "L"}, in_english()).out)
            << form;
}
