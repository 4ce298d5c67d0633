// murvelin-verlauf run as a user would: logs in a fresh folder, the exact
// bytes of standard output and standard error, and the exit status.
//
// MURVELIN_VERLAUF_BIN  the program to run (default: the one built beside)
#include "run_program.h"

#include <cstdio>
#include <regex>
#include <sys/inotify.h>
#include <thread>

namespace {

// Fixture for runs of the program under test. The member program decides what run() starts, so a
// test may set it to murvelin itself for a while and use the same helpers for both.
class verlauf : public program_run {
  protected:
    void SetUp() override
    {
        program = env_or("MURVELIN_VERLAUF_BIN", MURVELIN_VERLAUF_BIN_DEFAULT);
        program_run::SetUp();
    }

    // The program as a shell word, with its launcher.
    std::string shell_program()
    {
        // The path stands in single quotes so that blanks in it do not split the word. The
        // launcher is left unquoted, which lets it bring arguments of its own, and an empty one
        // adds no blank.
        std::string l = env_or("MURVELIN_LAUNCHER", "");
        return (l.empty() ? "" : l + " ") + "'" + program + "'";
    }

    // Output of a helper command (python3, to check JSON and CSV with
    // real parsers), or "" when it cannot run.
    std::string helper(const std::string &command)
    {
        // The command starts in the test's folder, so it can use the same relative names as the
        // runs do.
        std::string full = "cd '" + dir.string() + "' && " + command;
        // popen catches standard output alone. A command whose messages matter has to redirect
        // them with 2>&1.
        std::FILE *p = popen(full.c_str(), "r");
        if (p == nullptr)
            return "";
        std::string out;
        char buf[4096];
        // Each piece is appended with its length, so NUL bytes in the output are kept.
        for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;)
            out.append(buf, n);
        // The exit status is not passed on. Callers that need it let the shell print it behind the
        // output, as with echo $?.
        pclose(p);
        return out;
    }
};

// Three entries whose steps are +12 and -4, +8 over all. They carry no line end, so each test
// chooses its own. The total takes exactly three characters: e1.substr(3) is the rest of an entry,
// and "900" + e1.substr(3) is one of 900 bytes with the same date.
const std::string e1 = "162, Byte, Tue Dec 22 14:22:44 2026";
const std::string e2 = "174, Byte, Tue Dec 22 14:30:01 2026";
const std::string e3 = "170, Byte, Wed Dec 23 09:05:00 2026";

// CSV rows end in CR LF on any platform. That is why expected CSV is compared as it stands, while
// tables and messages go through eol().
const std::string csv_head = "line,date,bytes,change\r\n";
const std::string r1 = "1,2026-12-22T14:22:44,162,\r\n";

// The message ends in a plain line feed, so a comparison with standard error that may run under
// the launcher wraps it in eol().
std::string skipped(const std::string &name, int line)
{
    return "murvelin-verlauf: " + name + ":" + std::to_string(line) +
           ": keine Logzeile\n";
}

// The messages for lines 1 to n.
std::string skipped_lines(const std::string &name, int n)
{
    std::string all;
    for (int line = 1; line <= n; ++line)
        all += skipped(name, line);
    return all;
}

// One log and the exact CSV and messages it must give. The status is no field because all these
// logs must end with 0.
struct log_case {
    const char *what;
    std::string log;
    std::string out, err;
};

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
        // CSV shows each accepted entry as one row, so a line wrongly taken or dropped shows at
        // once.
        run_result r = run({"--csv", "L"});
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, eol(c.err));
        // Foreign lines are reported, but they are no failure.
        EXPECT_EQ(r.status, 0);
    }
}

// The table is for reading: decimal comma, a sign on growth and a summary below the rows. Its
// columns are compared blank by blank.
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

    // --last cuts the rows only. The summary still covers all 3 entries, and the change of the one
    // row shown is still taken from the hidden line before it. The share is 170 / 32768 = 0.52 %,
    // shown as 0,5, and 32768 - 170 = 32598 bytes are free.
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

    // A log without entries has neither table head nor smallest and largest total, only the count,
    // and it is no error.
    put("empty", "");
    r = run({"empty"});
    EXPECT_EQ(r.out, eol("0 Eintraege\n"));
    EXPECT_EQ(r.status, 0);
}

// The limit is judged on the last entry: a warning from the given share on, 90 % when --warn is
// absent, and an error with status 1 only above the maximum.
TEST_F(verlauf, limit_check)
{
    put("L", e1 + "\n" + "900, Byte, Tue Dec 22 15:00:00 2026\n");
    const std::string warn =
        "murvelin-verlauf: Warnung: letzter Stand 900 Bytes belegt ";
    // With 900 bytes, a maximum of 1001 gives 89.91 % and no warning, 1000 gives exactly 90 % and
    // warns. 0x384 is 900, so the memory is full but not exceeded, which still is a warning with
    // status 0. A maximum of 899 is exceeded by 1. For 1K the share is 900 / 1024 = 87.89 %, which
    // lies between the two values of -w.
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
        // In each case the second argument is the maximum, which tells the cases apart in a
        // failure.
        SCOPED_TRACE(c.args[1]);
        run_result r = run(c.args);
        EXPECT_EQ(r.err, eol(c.err));
        EXPECT_EQ(r.status, c.status);
    }
    // The warning concerns the last entry only.
    put("L", "999, Byte, Tue Dec 22 14:00:00 2026\n" + e1 + "\n");
    // The earlier 999 would be 99.9 % of the maximum and warn. The last entry of 162 is 16.2 % and
    // must stay silent.
    EXPECT_EQ(run({"-m", "1000", "L"}).err, "");
}

// A wrong command line gives status 2, nothing on standard output and a pointer to --help. A log
// that cannot be opened gives status 2 as well, but without the pointer.
TEST_F(verlauf, usage_errors)
{
    // The log exists and is valid, so the message of a case can only come from its options.
    put("L", e1 + "\n");
    const std::string more =
        "\n'murvelin-verlauf --help' zeigt die Optionen.\n";
    // Size suffixes are capital letters, so "32k" is refused, and 0 is no maximum. Twenty nines do
    // not fit into 64 bits. "./L" shows that the log is recognised under another spelling of its
    // path. In "-n L" the option takes L as its value, so the complaint is about the count and not
    // about an absent log.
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
        // PrintToString shows the whole argument list, since no single argument identifies a case
        // here.
        SCOPED_TRACE(testing::PrintToString(c.args));
        run_result r = run(c.args);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, eol(c.err));
        EXPECT_EQ(r.status, 2);
    }
    EXPECT_EQ(slurp(dir / "L"), e1 + "\n"); // the log is untouched
    put_folder("dir");
    // These texts are the program's own German ones, where other system errors in these tests show
    // the system's English wording.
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
    // rfind with position 0 looks at the start only, so this is a test for a prefix and the
    // version itself stays open.
    EXPECT_EQ(r.out.rfind("murvelin-verlauf ", 0), 0u);
    EXPECT_EQ(r.status, 0);
    r = run({"-h"});
    EXPECT_EQ(
        r.out.rfind(eol("Aufruf: murvelin-verlauf [OPTIONEN] LOGDATEI\n"), 0),
        0u);
    EXPECT_EQ(r.status, 0);
}

// The name "-" reads the log from standard input, once from a redirected file and once from a
// pipe.
TEST_F(verlauf, standard_input)
{
    if (launched())
        GTEST_SKIP() << "feeds standard input through the shell";
    put("L", e1 + "\n" + e2 + "\n");
    // The shell prints the status behind the output, which puts both into the one string that
    // helper returns.
    std::string got =
        helper("'" + program + "' --csv - < L; echo \"status $?\"");
    EXPECT_EQ(got, csv_head + r1 + "2,2026-12-22T14:30:01,174,12\r\n" +
                       "status 0\n");
    // With 2>&1 both streams share a pipe, so the order counts too: the complaint about the line
    // comes before the summary. Standard input is named "-" in it.
    got = helper("printf 'x\\n' | '" + program + "' - 2>&1");
    EXPECT_EQ(got, skipped("-", 1) + "0 Eintraege\n");
}

// Machine-readable forms, read back by real parsers.
TEST_F(verlauf, json_and_csv_parse_back)
{
    // helper gives "" when python3 cannot be started, so any answer but "1" means there is no
    // parser to check with.
    if (helper("python3 -c 'print(1)'") != "1\n")
        GTEST_SKIP() << "needs python3";
    put("L", e1 + "\n" + e2 + "\n" + e3 + "\n");
    // A name with a quote, a backslash, a control character and a byte that is not UTF-8: each
    // would break a JSON string if it were copied raw.
    put("we\"ird\\\x01\xff.log", e1 + "\n");
    // Loading and dumping with sorted keys makes the comparison independent of the order and
    // spacing the program writes. Text that is not valid JSON ends the script with an error and
    // leaves its output empty.
    const std::string json =
        "python3 -c 'import json,sys; d=json.load(sys.stdin); "
        "print(json.dumps(d, sort_keys=True))'";
    std::string prog = shell_program();
    // As in the table, -n 2 limits the entries while the summary counts 3. The percentages have
    // one decimal: 174 and 170 of 32768 are 0.53 and 0.52, both written as 0.5.
    EXPECT_EQ(helper(prog + " --json -m 32K -n 2 L | " + json),
              "{\"entries\": [{\"bytes\": 174, \"change\": 12, \"date\": "
              "\"2026-12-22T14:30:01\", \"line\": 2, \"percent\": 0.5}, "
              "{\"bytes\": 170, \"change\": -4, \"date\": "
              "\"2026-12-23T09:05:00\", \"line\": 3, \"percent\": 0.5}], "
              "\"log\": \"L\", \"max\": 32768, \"summary\": {\"change\": 8, "
              "\"entries\": 3, \"first\": \"2026-12-22T14:22:44\", \"free\": "
              "32598, \"largest\": 174, \"last\": \"2026-12-23T09:05:00\", "
              "\"smallest\": 162}}\n");
    // Without entries and without a maximum the values are null, so a reader finds the same keys.
    // Only "free" is left out, as it has a meaning only with a maximum.
    EXPECT_EQ(helper(prog + " --json /dev/null | " + json),
              "{\"entries\": [], \"log\": \"/dev/null\", \"max\": null, "
              "\"summary\": {\"change\": null, \"entries\": 0, \"first\": "
              "null, \"largest\": null, \"last\": null, \"smallest\": "
              "null}}\n");
    // A file name that is no text still gives valid JSON (Windows names
    // are text: Wine cannot even open this one).
    if (!launched()) {
        // The shell pattern finds the file without its name having to be quoted. After parsing,
        // the control character is itself again, while 0xff has become U+FFFD, since JSON text
        // cannot carry the raw byte.
        EXPECT_EQ(helper(prog +
                         " --json we*.log | python3 -c 'import json,sys; "
                         "print(json.load(sys.stdin)[\"log\"])'"),
                  "we\"ird\\\x01\xef\xbf\xbd.log\n");
    }
    // --max adds the percent column. It has a decimal point, unlike the table's comma, which would
    // need quoting here. The shares of 1024 are 15.82, 16.99 and 16.60, rounded to one decimal.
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
    // A record's length field is the two hex digits after the colon: 10 is 16 bytes, and the end
    // record has 00. So a.hex counts 16, and b.hex counts 16 + 12 = 28.
    put("a.hex", ":10000000\n:00000001FF\n");
    put("b.hex", ":10000000\n:0C001000\n");
    std::string murvelin = env_or("MURVELIN_BIN", MURVELIN_BIN_DEFAULT);
    std::string launcher = env_or("MURVELIN_LAUNCHER", "");
    std::string prefix = launcher.empty() ? "" : launcher + " ";
    // Three runs append to one log, giving 16, 28 and 16, so the change is once positive and once
    // negative.
    for (const char *hex : {"a.hex", "b.hex", "a.hex"})
        helper(prefix + "'" + murvelin + "' " + hex + " usage.log >/dev/null");
    std::string log = slurp(dir / "usage.log");
    run_result r = run({"--csv", "usage.log"});
    EXPECT_EQ(r.err, "");
    // Rows as the log has them: same totals, same dates.
    std::vector<std::string> dates;
    // The marker ", Byte, " is 8 characters long, which is both the way to the date behind it and
    // the step past the marker. The date itself has 24 characters. The dates are taken from the
    // log, since the clock that set them cannot be foretold.
    for (size_t at = 0; (at = log.find(", Byte, ", at)) != std::string::npos;
         at += 8)
        dates.push_back(log.substr(at + 8, 24));
    // Checked before the loop below, which reads three dates by index.
    ASSERT_EQ(dates.size(), 3u) << log;
    std::string want = csv_head;
    const char *bytes[] = {"16", "28", "16"};
    const char *changes[] = {"", "12", "-12"};
    for (size_t i = 0; i < 3; ++i) {
        // Zeroed first, because strptime sets only the fields its format names.
        std::tm tm{};
        // %e takes a day of one digit padded with a blank, as the log writes it.
        ASSERT_NE(strptime(dates[i].c_str(), "%a %b %e %H:%M:%S %Y", &tm),
                  nullptr);
        char iso[32];
        std::strftime(iso, sizeof iso, "%Y-%m-%dT%H:%M:%S", &tm);
        // The rows count from 1 because the log was new and each run wrote one line.
        want += std::to_string(i + 1) + "," + iso + "," + bytes[i] + "," +
                changes[i] + "\r\n";
    }
    EXPECT_EQ(r.out, want);
}

// Each write to /dev/full fails with "no space left". Output this short may sit in a buffer until
// the end, so the failure may show only when the buffer is flushed, and it must still reach the
// status.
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
    // Only the path is looked for in the message, not the reason given for it.
    r = run({"--svg", "/dev/full", "L"});
    EXPECT_NE(r.err.find("murvelin-verlauf: /dev/full"), std::string::npos);
    EXPECT_EQ(r.status, 2);
}

// A chart that cannot be written whole leaves the previous one in place.
TEST_F(verlauf, chart_lands_whole_or_not_at_all)
{
    // The limit on file size is set on the process itself, which a launcher would not pass on in a
    // known way.
    if (launched())
        GTEST_SKIP() << "POSIX resource limits";
    put("L", e1 + "\n" + e2 + "\n");
    ASSERT_EQ(run({"--svg", "chart.svg", "L"}).status, 0);
    const std::string before = slurp(dir / "chart.svg");
    // The chart has to be larger than the limit of 1000 bytes below, or the second run would
    // succeed and prove nothing.
    ASSERT_GT(before.size(), 1000u);
    put("L", e1 + "\n" + e2 + "\n" + e3 + "\n");
    launch how;
    // No file may grow past 1000 bytes. The CSV of three rows stays well below that, so the chart
    // is the only output that fails.
    how.file_size = 1000;
    run_result r = run({"--csv", "--svg", "chart.svg", "L"}, how);
    EXPECT_EQ(r.err, "murvelin-verlauf: chart.svg: File too large\n");
    // Status 2 also shows that the run ended by itself, not by the signal that a write past the
    // limit raises by default.
    EXPECT_EQ(r.status, 2);
    // The log has one entry more than at the first run, so a replaced chart would differ.
    EXPECT_EQ(slurp(dir / "chart.svg"), before);
    // The half-written file must be gone as well, not just kept away from the chart's name.
    EXPECT_EQ(files(), (std::set<std::string>{"L", "chart.svg"}));
}

// ---- --hex: count, record and judge in one step ------------------------

// A HEX text whose length fields add up to total.
std::string hex_of(unsigned total)
{
    // One length field holds at most 255, so the total is spread over records. hex_of(2000) gives
    // seven of FF, 7 * 255 = 1785, and one of D7 for the remaining 215. The records have no data
    // behind their fields, which is enough because the programs count by length field.
    std::string text;
    // What is left after the loop is below 255 and fits into two hex digits. A multiple of 255
    // leaves 0, which gives a harmless record of length 00.
    for (; total >= 255; total -= 255)
        text += ":FF000000\n";
    static const char digits[] = "0123456789ABCDEF";
    // The end record has length 00 and adds nothing to the total.
    text += std::string(":") + digits[total / 16] + digits[total % 16] +
            "000000\n:00000001FF\n";
    return text;
}

// Whether line is an entry of total, dated by the clock ("now").
bool fresh_entry(const std::string &line, const std::string &total)
{
    // The date is held to its form alone, with the day padded by a blank. The pattern is static,
    // so it is compiled once for all the calls.
    static const std::regex entry(
        "([0-9]+), Byte, (Sun|Mon|Tue|Wed|Thu|Fri|Sat) [A-Z][a-z]{2} [ 1-3]"
        "[0-9] [0-2][0-9]:[0-5][0-9]:[0-6][0-9] [0-9]{4}");
    std::smatch m;
    // regex_match has to cover the whole line, so an entry with anything before or behind it, such
    // as two entries run together, does not pass. The total is compared as text.
    return std::regex_match(line, m, entry) && m[1] == total;
}

// Splits a log at the platform's line end. A last line without one is returned with a mark, so
// "a\nb" gives "a" and "b<no line end>", and an entry cut short cannot pass for a whole one.
std::vector<std::string> log_lines(const std::string &log)
{
    std::vector<std::string> l;
    // Under the launcher a lone line feed is no line end here, so a log written with mixed ends
    // does not split as expected and the test fails.
    std::string end = eol("\n");
    for (size_t at = 0, next; at < log.size(); at = next + end.size()) {
        next = log.find(end, at);
        if (next == std::string::npos) {
            l.push_back(log.substr(at) + "<no line end>");
            break;
        }
        l.push_back(log.substr(at, next - at));
    }
    return l;
}

// With --hex the program counts first and appends afterwards. Each input here stops it before the
// entry, so the log must keep its bytes and no verdict on an older entry may appear.
TEST_F(verlauf, gate_refuses_what_it_cannot_count)
{
    const std::string old = e1 + eol("\n");
    const std::string hexfile = "murvelin-verlauf: HEX-Datei ";
    // In the field hex, "" means no file and a single blank an empty file. The messages number the
    // records, not the bytes. Two cases need a closer look: the byte 0x1a ends the text, so the
    // record behind it is not counted, and ":1" at the end has only half a length field. The ELF
    // text is split in two literals because its E would otherwise be read as part of the hex
    // escape.
    struct {
        const char *what;
        std::string hex; // the file fw.hex, or none
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {"no HEX file",
         "",
         {"--hex", "fw.hex", "L"},
         hexfile + "fw.hex: Datei oder Verzeichnis nicht vorhanden\n"},
        {"a folder",
         "",
         {"--hex", "dir", "L"},
         hexfile + "dir: ist ein Verzeichnis\n"},
        {"an ELF file",
         "\x7f"
         "ELF\x02\x01\x01",
         {"--hex", "fw.hex", "L"},
         hexfile + "fw.hex: Datensatz 1 hat kein Laengenfeld, keine "
                   "Intel-HEX-Datei?\n"},
        {"a record without a length field",
         ":10000000\n:0C001000\n:1g\n",
         {"--hex", "fw.hex", "-m", "1M", "L"},
         hexfile + "fw.hex: Datensatz 3 hat kein Laengenfeld, keine "
                   "Intel-HEX-Datei?\n"},
        {"a record cut short by the end",
         ":10000000\n:1",
         {"--hex", "fw.hex", "L"},
         hexfile + "fw.hex: Datensatz 2 hat kein Laengenfeld, keine "
                   "Intel-HEX-Datei?\n"},
        {"an empty file",
         " ",
         {"--hex", "fw.hex", "L"},
         hexfile + "fw.hex: kein Datensatz\n"},
        {"white space only",
         " \r\n\t\n",
         {"--hex", "fw.hex", "L"},
         hexfile + "fw.hex: kein Datensatz\n"},
        {"the text ends at once",
         "\x1a:10000000\n",
         {"--hex", "fw.hex", "L"},
         hexfile + "fw.hex: kein Datensatz\n"},
        {"a log in a missing folder",
         ":10000000\n",
         {"--hex", "fw.hex", "nix/L"},
         "murvelin-verlauf: Logdatei nix/L: Datei oder Verzeichnis nicht "
         "vorhanden\n"},
        {"a log that is a folder",
         ":10000000\n",
         {"--hex", "fw.hex", "dir"},
         "murvelin-verlauf: Logdatei dir: ist ein Verzeichnis\n"},
        {"standard input as log",
         ":10000000\n",
         {"--hex", "fw.hex", "-"},
         "murvelin-verlauf: --hex braucht eine LOGDATEI, nicht: '-'\n"
         "'murvelin-verlauf --help' zeigt die Optionen.\n"},
    };
    put_folder("dir");
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // The file of the case before would otherwise serve a case that wants none.
        fs::remove(dir / "fw.hex");
        if (!c.hex.empty())
            put("fw.hex", c.hex == " " ? "" : c.hex);
        // The log is written anew for each case, so a change made by one cannot be blamed on the
        // next.
        put("L", old);
        run_result r = run(c.args);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, eol(c.err));
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(get("L"), old); // no entry, and the old one judged never
    }
    // The last case leaves its fw.hex. No log and no folder has been made under the name "nix".
    EXPECT_EQ(files(), (std::set<std::string>{"L", "dir", "fw.hex"}));
}

// The gate appends to its log and reads it back: a FIFO or a device would
// be waited on (or swallow the entry), so it is refused before counting.
TEST_F(verlauf, gate_needs_a_regular_log)
{
    if (launched())
        GTEST_SKIP() << "no FIFOs under Wine";
    put("fw.hex", ":10000000\n");
    // The FIFO has no other end, so a program that opened it for reading would hang, and the test
    // with it.
    ASSERT_EQ(mkfifo((dir / "ff.log").c_str(), 0644), 0);
    // The link is judged by what it points to, so a FIFO behind a link is refused as well, under
    // the name the user gave.
    fs::create_symlink("ff.log", dir / "link.log");
    for (const char *log : {"ff.log", "link.log", "/dev/null"}) {
        SCOPED_TRACE(log);
        run_result r = run({"--hex", "fw.hex", log});
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, std::string("murvelin-verlauf: Logdatei ") + log +
                             ": keine regulaere Datei\n");
        EXPECT_EQ(r.status, 2);
    }
    // A link to a regular file is that file.
    put("real.log", "");
    fs::create_symlink("real.log", dir / "to_real.log");
    run_result r = run({"--hex", "fw.hex", "to_real.log"});
    EXPECT_EQ(r.status, 0);
    // The entry is looked for under the real name: had the link been replaced by a new file,
    // real.log would still be empty.
    EXPECT_EQ(log_lines(get("real.log")).size(), 1u);
}

// A HEX file written while it is counted (a build still running) gives a
// total of neither version: the gate records nothing, murvelin says so.
// The file grows the moment the program first reads it (inotify), and
// again until the run ends; a run that still saw no change is tried again.
TEST_F(verlauf, hex_file_that_changes_while_counted)
{
    if (launched())
        GTEST_SKIP() << "inotify watches the Linux program";
    std::string text;
    // At least 64 MiB in lines of 42 bytes, so that counting takes long enough for the test to
    // write in between.
    while (text.size() < (std::size_t{64} << 20))
        text += ":10000000" + std::string(32, 'A') + "\n";
    const std::string bin = env_or("MURVELIN_BIN", MURVELIN_BIN_DEFAULT);
    // Starts one run on a fresh file, changes the file while it is read and returns the output. It
    // fills in only the two streams, so the status of its result means nothing.
    auto changing_run = [&](const std::vector<std::string> &args) {
        put("fw.hex", text);
        // Close-on-exec keeps the watch out of the program started below.
        int watch = inotify_init1(IN_CLOEXEC);
        EXPECT_GE(watch, 0);
        // The watch must stand before the program starts, or its first read could pass unseen and
        // the read below would wait for an event that does not come.
        inotify_add_watch(watch, (dir / "fw.hex").c_str(), IN_ACCESS);
        // The run's number names the files its output is caught in, which are read under the same
        // number at the end.
        int n = runs++;
        pid_t pid = start(args, n);
        char event[4096];
        // Blocks until the program has read from the file for the first time, which is the proof
        // that counting has begun.
        EXPECT_GT(read(watch, event, sizeof event), 0);
        close(watch);
        int fd = open((dir / "fw.hex").c_str(), O_WRONLY | O_APPEND);
        // WNOHANG returns 0 as long as the program runs, so the file grows by one record per turn
        // until the turn that finds it ended and reaps it.
        while (waitpid(pid, nullptr, WNOHANG) == 0)
            EXPECT_EQ(write(fd, ":10000000\n", 10), 10);
        close(fd);
        // The run is reaped above: its files are read as finish would.
        run_result r;
        r.out = slurp(cap / ("out" + std::to_string(n)));
        r.err = slurp(cap / ("err" + std::to_string(n)));
        return r;
    };
    const std::string changed = "HEX-Datei fw.hex hat sich beim Zaehlen "
                                "geaendert\n";
    bool told = false;
    // Whether a run sees the change depends on timing. Up to three tries are made, and one that
    // tells is enough.
    for (int attempt = 0; attempt < 3 && !told; ++attempt) {
        put("L", "");
        run_result r = changing_run({"--hex", "fw.hex", "L"});
        // The whole of standard error must be this one message. A run that told of the change is
        // then also held to have recorded nothing.
        told = r.err == "murvelin-verlauf: " + changed;
        if (told) {
            EXPECT_EQ(r.out, "");
            EXPECT_EQ(get("L"), ""); // nothing recorded
        }
    }
    EXPECT_TRUE(told);
    // The second half runs murvelin through the same steps. It gets no log, and its message has an
    // empty line before it instead of the program's name.
    program = bin;
    told = false;
    for (int attempt = 0; attempt < 3 && !told; ++attempt)
        told = changing_run({"fw.hex"}).err == "\n" + changed;
    EXPECT_TRUE(told);
}

TEST_F(verlauf, gate_tells_faults_of_the_disk)
{
    if (launched())
        GTEST_SKIP() << "POSIX resource limits and /proc";
    // A log that the file-size limit lets grow by less than an entry.
    const std::string old = repeat(e1 + "\n", 28) + "x";
    // An entry of 35 characters and its line end, 28 times, and the "x": 28 * 36 + 1 = 1009.
    ASSERT_EQ(old.size(), 1009u);
    put("L", old);
    put("fw.hex", hex_of(2000));
    launch how;
    // The limit leaves 1024 - 1009 = 15 bytes, less than half of the new entry, so the append
    // starts and then fails.
    how.file_size = 1024;
    run_result r = run({"--hex", "fw.hex", "--max", "1K", "L"}, how);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "murvelin-verlauf: Logdatei L: File too large\n");
    // The total of 2000 is also over the maximum of 1K. Status 2 and not 1 shows that a failed
    // record ends the run before any verdict.
    EXPECT_EQ(r.status, 2);
    // The 15 bytes that did fit must have been taken back, or the torn piece would spoil the next
    // entry.
    EXPECT_EQ(get("L"), old);
    // Reading a process's memory at offset 0 fails with EIO.
    r = run({"--hex", "/proc/self/mem", "L"});
    EXPECT_EQ(r.err, "murvelin-verlauf: HEX-Datei /proc/self/mem: "
                     "Lesefehler: Input/output error\n");
    EXPECT_EQ(r.status, 2);
    // Counting failed, so this log too stays as it was.
    EXPECT_EQ(get("L"), old);
}

TEST_F(verlauf, gate_judges_the_total_it_counted)
{
    // The log's last entry is over the maximum; this build is not.
    put("L", e1 + eol("\n") + "900" + e1.substr(3) + eol("\n"));
    // 16 bytes is far below the 800 allowed, while the 900 in the log is over it. Status 0 can
    // only come from the total just counted.
    put("fw.hex", hex_of(16));
    run_result r = run({"--hex", "fw.hex", "--max", "800", "--csv", "L"});
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    std::vector<std::string> l = log_lines(get("L"));
    ASSERT_EQ(l.size(), 3u);
    // The new entry stands behind the two old ones, dated by the clock.
    EXPECT_TRUE(fresh_entry(l[2], "16")) << l[2];
    // The history shows the new entry as its last row.
    EXPECT_EQ(r.out.find("line,date,bytes,change,percent\r\n"
                         "1,2026-12-22T14:22:44,162,,20.3\r\n"
                         "2,2026-12-22T14:22:44,900,738,112.5\r\n3,"),
              0u)
        << r.out;
    // The row's start holds a date the test does not know, so only its end is compared: 16 - 900 =
    // -884 and 16 / 800 = 2.0 %. In the first row 162 / 800 is exactly 20.25 % and appears as
    // 20.3, so a half is rounded up.
    EXPECT_NE(r.out.find(",16,-884,2.0\r\n"), std::string::npos) << r.out;

    // Over the maximum: recorded all the same, and status 1.
    put("fw.hex", hex_of(801));
    // With 801 bytes the maximum is passed by one. The verdict comes after the append, so the log
    // grows to four lines although the run fails.
    r = run({"--hex", "fw.hex", "--max", "800", "L"});
    EXPECT_EQ(r.err, eol("murvelin-verlauf: Fehler: letzter Stand 801 Bytes "
                         "ueberschreitet das Maximum 800 um 1 Bytes\n"));
    EXPECT_EQ(r.status, 1);
    l = log_lines(get("L"));
    ASSERT_EQ(l.size(), 4u);
    EXPECT_TRUE(fresh_entry(l[3], "801")) << l[3];
    EXPECT_NE(r.out.find("Frei: nichts, 1 Bytes ueber dem Maximum von 800 "
                         "Bytes"),
              std::string::npos)
        << r.out;
}

// The warning compares the bytes themselves with the share, not the rounded percentage it prints.
// Both ways to a verdict are tested, a fresh count and the last entry of a log.
TEST_F(verlauf, warning_starts_exactly_at_its_share)
{
    const std::string warn = "murvelin-verlauf: Warnung: letzter Stand ";
    struct {
        unsigned total;
        std::string err;
    } cases[] = {
        {8995, ""}, // 89.95 %: its share reads 90,0, but it is below 90 %
        {8999, ""},
        {9000, warn + "9000 Bytes belegt 90,0 % des Maximums 10000\n"},
        {10000, warn + "10000 Bytes belegt 100,0 % des Maximums 10000\n"},
    };
    for (const auto &c : cases) {
        std::string total = std::to_string(c.total);
        SCOPED_TRACE(total);
        put("fw.hex", hex_of(c.total));
        // Without a log the run creates one, so the entry judged is the only one in it.
        fs::remove(dir / "L");
        run_result r = run({"--hex", "fw.hex", "-m", "10000", "L"});
        EXPECT_EQ(r.err, eol(c.err));
        EXPECT_EQ(r.status, 0);
        // The same rule on a log's last entry.
        put("M", total + e1.substr(3) + "\n");
        // The log M holds the same total as an entry with a fixed date, and must give the very
        // same message without any HEX file.
        r = run({"-m", "10000", "M"});
        EXPECT_EQ(r.err, eol(c.err));
        EXPECT_EQ(r.status, 0);
    }
}

// Builds of two images sharing one log, all at once: each is judged by its
// own total, whatever the others append meanwhile.
TEST_F(verlauf, parallel_gates_each_judge_their_own_build)
{
    // 100 bytes fit into the maximum of 1K and 2000 do not, so a run that judged another's entry
    // would end with the wrong status.
    put("small.hex", hex_of(100));
    put("large.hex", hex_of(2000));
    std::vector<std::thread> workers;
    // One string per worker. Each thread writes only to its own, so no lock is needed, and the
    // main thread reads them after the join.
    std::vector<std::string> failed(25);
    for (size_t w = 0; w < failed.size(); ++w)
        workers.emplace_back([this, w, &failed] {
            for (int i = 0; i < 2; ++i) {
                // The two runs of a worker differ in parity, so each worker builds one small and
                // one large image, and neighbours start with different ones.
                bool large = (w + static_cast<size_t>(i)) % 2 == 1;
                run_result r = run({"--hex", large ? "large.hex" : "small.hex",
                                    "--max", "1K", "--last", "1", "L"});
                if (r.status != (large ? 1 : 0))
                    failed[w] += (large ? "large: status " : "small: status ") +
                                 std::to_string(r.status) + ", err [" + r.err +
                                 "]\n";
                // The history shown ends with this run's own entry: its
                // row, the free bytes and the verdict speak of one build.
                const std::string own =
                    large ? eol("  195,3 %\n") : eol("    9,8 %\n");
                // 2000 - 1024 = 976 bytes too many, or 1024 - 100 = 924 left. The shares searched
                // for are 195.3 % and 9.77 %, shown as 9,8.
                const std::string free =
                    large ? "Frei: nichts, 976 Bytes ueber" : "Frei: 924 von";
                // --last 1 shows one row. If the program simply showed the log's end, that row
                // could belong to a run that appended in the meantime.
                if (r.out.find(own) == std::string::npos ||
                    r.out.find(free) == std::string::npos)
                    failed[w] += "another run's entry shown:\n" + r.out;
            }
        });
    // All threads must be joined before failed is read, and before it goes out of scope.
    for (auto &t : workers)
        t.join();
    for (const auto &f : failed)
        EXPECT_EQ(f, "");
    std::vector<std::string> l = log_lines(get("L"));
    // 25 workers with two runs each. Fewer lines would mean that one append had overwritten
    // another.
    ASSERT_EQ(l.size(), 50u);
    int large = 0;
    for (const auto &line : l) {
        // An entry torn or mixed with another's would not match the pattern.
        EXPECT_TRUE(fresh_entry(line, "100") || fresh_entry(line, "2000"))
            << line;
        large += fresh_entry(line, "2000") ? 1 : 0;
    }
    // One large build per worker, so the entries also have the right totals and not only the right
    // number.
    EXPECT_EQ(large, 25);
}

// ---- the chart file: only its own name is ever written ----------------

// Whether text is a whole chart (xmllint checks it in the chart test).
bool whole_chart(const std::string &text)
{
    // Head, size and end are checked in this order. The size comes before the comparison of the
    // last 7 characters, since size() - 7 would wrap around on a shorter text. A chart cut off
    // anywhere lacks the closing tag.
    return text.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<svg ", 0) ==
               0 &&
           text.size() > 1000 &&
           text.compare(text.size() - 7, 7, "</svg>\n") == 0;
}

TEST_F(verlauf, chart_never_replaces_another_file)
{
    // Each part puts a file the user cares about under the chart's name with ".tmp" added. A
    // program that wrote its draft there would destroy it.
    const std::string log = e1 + "\n" + e2 + "\n";
    put("u.log", log);
    // A copy of the log where a fixed temporary name would have been.
    put("hist.tmp", log);
    // Here the log itself has that name, so a draft under it would overwrite the very file being
    // read.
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
        // The link points to the log. A draft written under its name would go through the link
        // into u.log, and renaming the draft would take the link away. Both are checked.
        fs::create_symlink("u.log", dir / "c.svg.tmp");
        EXPECT_EQ(run({"--svg", "c.svg", "u.log"}).status, 0);
        EXPECT_EQ(get("u.log"), log);
        EXPECT_TRUE(fs::is_symlink(dir / "c.svg.tmp"));
        EXPECT_TRUE(whole_chart(get("c.svg")));
    }
    // Nothing else was made, and no temporary file is left.
    std::set<std::string> want{"u.log", "hist.tmp", "hist", "mine.svg.tmp",
                               "mine.svg"};
    // The two names exist only where the part with links has run.
    if (!launched())
        want.insert({"c.svg.tmp", "c.svg"});
    EXPECT_EQ(files(), want);
}

TEST_F(verlauf, chart_refuses_the_log_by_any_path)
{
    const std::string log = e1 + "\n" + e2 + "\n";
    put("same.log", log);
    const std::string refused =
        "murvelin-verlauf: --svg nennt die LOGDATEI selbst: 'same.log'\n"
        "'murvelin-verlauf --help' zeigt die Optionen.\n";
    launch from_log;
    // The log arrives as standard input, opened from the file the chart would replace. The names
    // "-" and "same.log" have nothing in common, so only the identity of the open file can reveal
    // it.
    from_log.input = "same.log";
    run_result r = run({"--svg", "same.log", "-"}, from_log);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, eol(refused));
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(get("same.log"), log);
    if (!launched()) {
        // A hard link gives one file two equal names, so comparing paths, even resolved ones,
        // would not find that they are the same.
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
    // An SVG, but not one this program drew. The ending of a name or a tag of that kind is not
    // enough to let it be replaced.
    put("notes.svg", "<svg>mine</svg>\n");
    const std::string kept = ": kein Diagramm von murvelin-verlauf, bleibt "
                             "unveraendert\n";
    // Through cat the program sees a pipe and cannot know that u.log feeds it. The status printed
    // is that of the last command in the pipe, which is the program.
    std::string piped = helper("cat u.log | " + shell_program() +
                               " --svg u.log - 2>&1; echo status $?");
    // Wine cannot tell a pipe from the file and refuses it as the log.
    if (!launched()) {
        EXPECT_EQ(piped, eol("murvelin-verlauf: u.log" + kept) + "status 2\n");
    }
    // This holds under the launcher too, where the wording differs but the refusal must not.
    EXPECT_NE(piped.find("status 2\n"), std::string::npos) << piped;
    EXPECT_EQ(get("u.log"), log);
    put("fw.hex", ":10000000\n");
    // The refusal has to come before the append. Otherwise the run would fail and yet leave an
    // entry, and a second try would add another.
    run_result r = run({"--hex", "fw.hex", "--svg", "notes.svg", "u.log"});
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, eol("murvelin-verlauf: notes.svg" + kept));
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(get("notes.svg"), "<svg>mine</svg>\n");
    EXPECT_EQ(get("u.log"), log); // nothing recorded either
    // An empty file, and a chart of an earlier run, are replaced.
    put("empty.svg", "");
    // An empty file has nothing to lose. After this run it holds a chart, which the next run
    // accepts as one of its own.
    EXPECT_EQ(run({"--svg", "empty.svg", "u.log"}).status, 0);
    EXPECT_TRUE(whole_chart(get("empty.svg")));
    EXPECT_EQ(run({"--svg", "empty.svg", "u.log"}).status, 0);
    EXPECT_TRUE(whole_chart(get("empty.svg")));
}

// Runs drawing one chart at once each leave a whole one; the last wins.
TEST_F(verlauf, concurrent_charts_are_each_whole)
{
    put("u.log", e1 + "\n" + e2 + "\n" + e3 + "\n");
    // A run without rivals gives the reference. The chart depends on the log alone, so whichever
    // of the later runs comes last must leave these same bytes.
    ASSERT_EQ(run({"--svg", "alone.svg", "u.log"}).status, 0);
    const std::string want = get("alone.svg");
    ASSERT_TRUE(whole_chart(want));
    fs::remove(dir / "alone.svg");
    // start does not wait, so all 40 runs are under way before the first finish. Number and
    // process are kept at the same index to be matched again.
    std::vector<pid_t> pids;
    std::vector<int> ns;
    for (int i = 0; i < 40; ++i) {
        int n = runs++;
        ns.push_back(n);
        pids.push_back(start({"--svg", "chart.svg", "u.log"}, n));
    }
    int passed = 0;
    for (size_t i = 0; i < pids.size(); ++i) {
        run_result r = finish(pids[i], ns[i]);
        // Losing the race is no failure: a run whose chart is replaced at once by another's still
        // ends with 0 and no message.
        passed += r.status == 0 && r.err.empty() ? 1 : 0;
    }
    EXPECT_EQ(passed, 40);
    EXPECT_EQ(get("chart.svg"), want);
    // A draft left by one of the 40 would appear here, as would one that two runs had shared.
    EXPECT_EQ(files(), (std::set<std::string>{"u.log", "chart.svg"}));
}

TEST_F(verlauf, chart_names_the_file_system_allows)
{
    if (launched())
        GTEST_SKIP() << "Windows paths end at 260 characters";
    put("u.log", e1 + "\n");
    // 251 + 4 = 255 bytes, the longest name common Linux file systems take. A draft named after
    // the chart with something added would be too long to create.
    const std::string longest = std::string(251, 'c') + ".svg";
    run_result r = run({"--svg", longest, "u.log"});
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(whole_chart(get(longest)));
    EXPECT_EQ(files(), (std::set<std::string>{"u.log", longest}));

    // A chart one may write in a folder one may not: written through.
    if (geteuid() != 0)
        GTEST_SKIP() << "the folder's rights need a user to deny";
    // The user is given by number. The test needs root to hand the file to this user and to start
    // the program as that user.
    const uid_t nobody = 65534;
    put("ro/chart.svg", "");
    // The chart belongs to the user who runs the program. The folder does not, so that user may
    // write the file but can create or rename nothing beside it.
    ASSERT_EQ(chown((dir / "ro/chart.svg").c_str(), nobody, nobody), 0);
    fs::permissions(dir / "ro", fs::perms::owner_all | fs::perms::group_read |
                                    fs::perms::group_exec |
                                    fs::perms::others_read |
                                    fs::perms::others_exec);
    // The other user must also get through the folders above: the one that catches the output and,
    // on the next line, the test's own. Without these rights the run would fail for a reason that
    // is not tested.
    fs::permissions(cap, fs::perms::owner_all | fs::perms::others_exec);
    fs::permissions(dir, fs::perms::owner_all | fs::perms::others_read |
                             fs::perms::others_exec);
    launch as_nobody;
    as_nobody.user = nobody;
    r = run({"--svg", "ro/chart.svg", "u.log"}, as_nobody);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(whole_chart(get("ro/chart.svg")));
    // Neither a draft nor a renamed copy may be in the folder.
    std::set<std::string> in_ro;
    for (const auto &f : fs::directory_iterator(dir / "ro"))
        in_ro.insert(f.path().filename().string());
    EXPECT_EQ(in_ro, std::set<std::string>{"chart.svg"});
    // Where even that is refused, the failure is told.
    fs::permissions(dir / "ro/chart.svg", fs::perms::owner_read);
    // The file is now read-only even for its owner, so both ways are closed, a new file in the
    // folder and writing into the old one.
    r = run({"--svg", "ro/chart.svg", "u.log"}, as_nobody);
    EXPECT_EQ(r.err, "murvelin-verlauf: ro/chart.svg: Zugriff verweigert\n");
    EXPECT_EQ(r.status, 2);
}

TEST_F(verlauf, chart_holds_only_what_xml_allows)
{
    if (launched())
        GTEST_SKIP() << "Wine refuses these names";
    // U+FFFE and U+FFFF are well-formed UTF-8 but no XML characters, 0x01 is a control character
    // XML 1.0 forbids, and 0xff is no UTF-8 at all. The literals are split because b and c would
    // be read as further hex digits.
    const std::string name = "a\xEF\xBF\xBE"
                             "b\xEF\xBF\xBF"
                             "c\x01\xff.log";
    put(name, e1 + "\n");
    run_result r = run({"--svg", "c.svg", name});
    EXPECT_EQ(r.status, 0);
    std::string chart = get("c.svg");
    // Each of the four becomes one U+FFFD, and the letters between them stay, so the name can
    // still be recognised.
    EXPECT_NE(chart.find("Programmspeicher: a\xEF\xBF\xBD"
                         "b\xEF\xBF\xBD"
                         "c\xEF\xBF\xBD\xEF\xBF\xBD.log</text>"),
              std::string::npos);
    // The check by a real parser is extra: without xmllint the comparison above stands alone.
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
    // 3000 rows of CSV are more than 90,000 bytes, so the program is still writing when it learns
    // that nobody reads. A short output might fit and go unnoticed.
    for (int i = 0; i < 3000; ++i) // more than a pipe holds
        log += e1 + "\n";
    put("u.log", log);
    launch closed;
    closed.out_closed = true;
    // Standard output is closed before the program starts, so the first write fails with a bad
    // descriptor. That is reported like any other failed output.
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
    // 128 plus the signal's number is the shell's way to tell of a death by signal. Here the
    // default action of SIGPIPE has ended the run.
    EXPECT_EQ(r.status, 128 + SIGPIPE);
    r = run({"--csv", "--svg", "c.svg", "--max", "100", "u.log"}, gone);
    EXPECT_EQ(r.err, "murvelin-verlauf: Fehler: letzter Stand 162 Bytes "
                     "ueberschreitet das Maximum 100 um 62 Bytes\n");
    // The verdict's own status wins over the lost output: 162 - 100 = 62 bytes too many gives 1,
    // and the chart is drawn whole.
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(whole_chart(get("c.svg")));
    put("fw.hex", hex_of(16));
    r = run({"--hex", "fw.hex", "u.log"}, gone);
    EXPECT_EQ(r.err, "");
    // With --hex the entry is the purpose of the run. It has been written, so a reader that left
    // does not turn the run into a failure.
    EXPECT_EQ(r.status, 0);
    // The log grows by one entry: "16" is one character shorter than the "162" of e1, and one line
    // end is added.
    EXPECT_EQ(get("u.log").size(), log.size() + e1.size() - 1 + 1);
}

TEST_F(verlauf, unreadable_log_fails_before_any_output)
{
    put_folder("dir");
    // Each form would begin with something of its own, a brace, a head row or a table head. None
    // of it may appear, since a program reading the output would take it for the start of a valid
    // answer.
    for (const char *form : {"--json", "--csv", "-n1"}) {
        SCOPED_TRACE(form);
        run_result r = run({form, "dir"});
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, eol("murvelin-verlauf: dir: ist ein Verzeichnis\n"));
        EXPECT_EQ(r.status, 2);
    }
    // The part above has been checked and counts, so the test ends here without being marked as
    // skipped.
    if (launched() || !fs::exists("/proc/self/mem"))
        return;
    // This file opens without complaint and fails only at the first read. The error must still be
    // found before the JSON begins.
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
    // The totals run from 0 to 976 and start again, so neighbouring rows differ in total as well
    // as in line number and a shifted row would be noticed.
    for (int i = 0; i < entries; ++i)
        log += std::to_string(i % 977) + e1.substr(3) + "\n";
    put("L", log);
    // The full output is the reference: --last must give its end, byte for byte, with line numbers
    // and changes as in the whole.
    run_result all = run({"--csv", "L"});
    ASSERT_EQ(all.status, 0);
    // Returns the last rows of a CSV text. It steps back over rows + 1 line ends, as the first one
    // found is the last row's own, and cuts behind the one reached. With 1 row it passes the final
    // end and stops behind the end of the row before. It needs at least rows + 1 lines in the
    // text.
    auto tail = [](const std::string &csv, int rows) {
        size_t at = csv.size();
        for (int i = 0; i <= rows; ++i)
            at = csv.rfind("\r\n", at - 1);
        return csv.substr(at + 2);
    };
    // One row, all but the first, all of them, and more than there are. The last must give all
    // rows and is cut to the number of entries, since tail cannot go back further than the head.
    for (int n : {1, 69999, 70000, 123456}) {
        SCOPED_TRACE(n);
        std::string want = csv_head + tail(all.out, n < entries ? n : entries);
        run_result r = run({"--csv", "--last", std::to_string(n), "L"});
        EXPECT_EQ(r.out, want);
        EXPECT_EQ(r.err, eol(skipped("L", 1))); // told once, not twice
        launch from_stdin;
        from_stdin.input = "L";
        // Standard input gets the same treatment. Only the rows are compared, since the message
        // names the input "-" there.
        r = run({"--csv", "--last", std::to_string(n), "-"}, from_stdin);
        EXPECT_EQ(r.out, want);
    }
}

// Line numbers past a million keep the table's columns aligned.
TEST_F(verlauf, table_rows_past_a_million_lines)
{
    // A million empty lines push the entries to 1000001 and 1000002. Each is a foreign line, but
    // the messages are not looked at here.
    put("L", std::string(1000000, '\n') + e1 + "\n" + e2 + "\n");
    run_result r = run({"--last", "2", "L"});
    EXPECT_EQ(r.status, 0);
    // The head is one blank wider than in the usual table, so the column has grown to seven digits
    // for all rows together.
    const std::string want = eol("  Zeile  Datum                       Bytes  "
                                 " Aenderung\n"
                                 "1000001  2026-12-22 14:22:44           162\n"
                                 "1000002  2026-12-22 14:30:01           174  "
                                 "       +12\n");
    // The summary follows the rows and is left out of the comparison.
    EXPECT_EQ(r.out.substr(0, want.size()), want);
}

// ---- names in any script --------------------------------------------

// Windows passes arguments and opens files by wide names: Cyrillic, Greek
// and CJK names must arrive whole (under Wine too), not as "????".
TEST_F(verlauf, names_in_any_script)
{
    // The names are spelled out as UTF-8 bytes, so they do not depend on the character set the
    // test is compiled for.
    const std::string hex = "\xd1\x84\xd0\xb0\xd0\xb9\xd0\xbb.hex"; // файл
    const std::string log = "\xd0\xbb\xd0\xbe\xd0\xb3.log";         // лог
    const std::string greek =
        "\xce\xbb\xcf\x8c\xce\xb3\xce\xbf\xcf\x82.log";       // λόγος
    const std::string chart = "\xe5\x9b\xbe\xe8\xa1\xa8.svg"; // 图表
    put(hex, ":10000000\n:0C001000\n");
    // Kept so that it can be put back: the next two runs start murvelin, and the rest of the test
    // needs the program it began with.
    const std::string verlauf_program = program;
    program = env_or("MURVELIN_BIN", MURVELIN_BIN_DEFAULT);
    run_result r = run({hex, log});
    // 0x10 + 0x0C is 16 + 12 = 28 bytes.
    EXPECT_EQ(r.out, eol("\nDas Hexfile belegt 28 Bytes Programmspeicher\n"));
    EXPECT_EQ(r.err, "");
    r = run({"\xd0\xbd\xd0\xb5\xd1\x82.hex", log}); // нет
    // murvelin tells of the absent file on standard output, and the name in the message has to be
    // whole as well.
    EXPECT_EQ(r.out, eol("\nHEX-Datei \xd0\xbd\xd0\xb5\xd1\x82.hex nicht "
                         "gefunden\n"));
    program = verlauf_program;
    std::vector<std::string> l = log_lines(get(log));
    // One line: the run without a HEX file has added nothing to the log.
    ASSERT_EQ(l.size(), 1u);
    EXPECT_TRUE(fresh_entry(l[0], "28")) << l[0];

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
    // The entry's date comes from the clock, so only the head and the line number are compared.
    EXPECT_EQ(r.out.rfind(csv_head + "1,", 0), 0u) << r.out;
    r = run({"\xd0\xbd\xd0\xb5\xd1\x82.log"});
    EXPECT_EQ(r.err, eol("murvelin-verlauf: \xd0\xbd\xd0\xb5\xd1\x82.log: "
                         "Datei oder Verzeichnis nicht vorhanden\n"));
    // A name garbled on its way to the file system would appear here as an additional file.
    EXPECT_EQ(files(), (std::set<std::string>{hex, log, greek, chart}));
}

// ---- --vergleich: a build against its base, target by target ---------

class vergleich : public verlauf {
  protected:
    // Logs whose last entries are the totals (the others come before).
    void log(const std::string &name, const std::string &totals)
    {
        // A log starts with an entry of 1 byte and a foreign line, so a comparison that took the
        // first entry, or stopped at a foreign line, would give wrong totals. log(name,
        // "100,31120") writes 1, "note", 100 and 31120, of which only 31120 counts.
        std::string text = "1" + e1.substr(3) + "\r\nnote\n";
        // Cuts the totals at the commas. The last one has none behind it and ends with the text.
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

    bool windows_logs = false; // CR LF, as murvelin writes on Windows

    // fw warns, boot stays, app is new, old is gone, img is over its
    // maximum, lib grew by 2 %.
    void builds()
    {
        // A target is called after its log without folder and ending, so base/fw.groesse.log and
        // now/fw.groesse.log meet as fw.
        log("base/fw.groesse.log", "31004");
        log("base/boot.groesse.log", "4096");
        log("base/old.groesse.log", "5000");
        log("base/img.groesse.log", "7000");
        log("base/lib.groesse.log", "10000");
        // It holds valid entries, but its name does not end in .log. No target "notes" may be
        // reported as removed.
        log("base/notes.txt", "1");
        // The 100 before the last entry must not be taken for this build's total.
        log("now/fw.groesse.log", "100,31120");
        log("now/boot.groesse.log", "4096");
        log("now/app.groesse.log", "20000");
        log("now/img.groesse.log", "9000");
        log("now/lib.groesse.log", "10200");
    }

    // The logs compare() passes on, in the order of the report. Targets found only in the base
    // follow behind them. A test may add to the list.
    std::vector<std::string> now{"now/fw.groesse.log", "now/boot.groesse.log",
                                 "now/app.groesse.log", "now/img.groesse.log",
                                 "now/lib.groesse.log"};

    run_result compare(std::vector<std::string> options)
    {
        // --max is given twice: without a name it holds for all targets, with "img=" for that one
        // alone, which gets 8192 instead of 32768.
        std::vector<std::string> args{"--vergleich", "base",  "--max",
                                      "32K",         "--max", "img=8K"};
        args.insert(args.end(), options.begin(), options.end());
        args.insert(args.end(), now.begin(), now.end());
        return run(args);
    }
};

TEST_F(vergleich, table_for_people)
{
    builds();
    // A limit of 1 % on growth fails lib with its 2 %, while fw grows by 116 / 31004 = 0.37 % and
    // only warns because it fills 95 %. img breaks both rules and is reported for the maximum. So
    // 2 fail, 1 warns, and app, img, lib and old count as clearly changed.
    run_result r = compare({"--zuwachs", "1%"});
    EXPECT_EQ(r.out, eol("Ziel        vorher       nachher  Aenderung       "
                         "          Anteil  Status\n"
                         "fw           31004         31120  +116 (+0,4 %)   "
                         "          95,0 %  Warnung\n"
                         "boot          4096          4096  0 (0,0 %)       "
                         "          12,5 %  ok\n"
                         "app              -         20000  -               "
                         "          61,0 %  neu\n"
                         "img           7000          9000  +2000 (+28,6 %) "
                         "         109,9 %  ueber Maximum\n"
                         "lib          10000         10200  +200 (+2,0 %)   "
                         "          31,1 %  Zuwachs zu gross\n"
                         "old           5000             -  -               "
                         "               -  entfernt\n"
                         "\n"
                         "6 Ziele: 2 gescheitert, 1 Warnung, 4 deutlich "
                         "geaendert\n"
                         "Basis: base\n"
                         "Ergebnis: gescheitert\n"));
    EXPECT_EQ(r.err, "");
    // One failed target is enough to fail the whole comparison.
    EXPECT_EQ(r.status, 1);
    // Logs written on Windows give the same report.
    windows_logs = true;
    // Writes the same logs again, this time with CR LF behind the entries. A CR left on a line
    // would make it no entry.
    builds();
    EXPECT_EQ(compare({"--zuwachs", "1%"}).out, r.out);
    // Without the failing targets' rules: a warning passes.
    now = {"now/fw.groesse.log", "now/boot.groesse.log"};
    r = run({"--vergleich", "base", "--max", "32K", "now/fw.groesse.log",
             "now/boot.groesse.log"});
    // fw fills 95 % of the maximum and boot is unchanged, so the result is a warning, which does
    // not affect the status.
    EXPECT_NE(r.out.find(eol("Ergebnis: mit Warnung\n")), std::string::npos)
        << r.out;
    EXPECT_EQ(r.status, 0);
}

TEST_F(vergleich, markdown_keeps_small_changes_out_of_the_way)
{
    builds();
    // Markdown in a name is text (and the name one Windows allows).
    log("base/we_ird[x]name.log", "100");
    log("now/we_ird[x]name.log", "100");
    now.push_back("now/we_ird[x]name.log");
    // No limit on growth this time, so lib passes and only img fails.
    run_result r = compare({"--markdown"});
    EXPECT_EQ(r.status, 1);
    // Rows to look at come first: those clearly changed and those with a warning, such as fw with
    // its small change. The rest is folded away, boot and the new name. The characters that
    // Markdown would read as markup are escaped in the name. The share of 100 in 32768 is 0.31 %,
    // shown as 0,3.
    EXPECT_EQ(
        r.out,
        eol("### Programmspeicher: :x: gescheitert\n\n"
            "7 Ziele: 1 gescheitert, 1 Warnung, 4 deutlich geaendert "
            "(Basis: base)\n\n"
            "| Ziel | vorher | nachher | Aenderung | Anteil | Status |\n"
            "|:-----|-------:|--------:|----------:|-------:|:-------|\n"
            "| fw | 31004 | 31120 | +116 (+0,4 %) | 95,0 % | :warning: "
            "Warnung |\n"
            "| app | - | 20000 | - | 61,0 % | :new: neu |\n"
            "| img | 7000 | 9000 | +2000 (+28,6 %) | 109,9 % | :x: ueber "
            "Maximum |\n"
            "| lib | 10000 | 10200 | +200 (+2,0 %) | 31,1 % | ok |\n"
            "| old | 5000 | - | - | - | entfernt |\n"
            "\n<details><summary>2 Ziele ohne deutliche "
            "Aenderung</summary>\n\n"
            "| Ziel | vorher | nachher | Aenderung | Anteil | Status |\n"
            "|:-----|-------:|--------:|----------:|-------:|:-------|\n"
            "| boot | 4096 | 4096 | 0 (0,0 %) | 12,5 % | ok |\n"
            "| we\\_ird\\[x\\]name | 100 | 100 | 0 (0,0 %) | 0,3 % | ok |\n"
            "\n</details>\n"));
    // lib's 2 % is no significant change where 2,5 % is asked for.
    r = compare({"--markdown", "--signifikant", "2,5"});
    // With 2,5 % as the mark, lib's 2,0 % joins the two unchanged targets, which makes three.
    EXPECT_NE(r.out.find("3 Ziele ohne deutliche Aenderung"), std::string::npos)
        << r.out;
}

TEST_F(vergleich, junit_csv_and_json_for_programs)
{
    builds();
    // Here the limit is in bytes, not in percent: 512 lets lib's +200 pass, so img is the one
    // failure.
    run_result r = compare({"--junit", "--zuwachs", "512"});
    EXPECT_EQ(r.status, 1);
    put("report.xml", r.out);
    std::string schema =
        (fs::path(env_or("MURVELIN_DATA", MURVELIN_DATA_DEFAULT)) / "junit.xsd")
            .string();
    // The schema check needs xmllint. The two comparisons below hold without it.
    if (helper("xmllint --version >/dev/null 2>&1 && echo yes") == "yes\n") {
        EXPECT_EQ(
            helper("xmllint --noout --schema '" + schema + "' report.xml 2>&1"),
            "report.xml validates\n");
    }
    // The removed target counts as a test too, which makes 6. A warning is no failure in this
    // form.
    EXPECT_NE(r.out.find("<testsuite name=\"Programmspeicher\" tests=\"6\" "
                         "failures=\"1\" errors=\"0\" skipped=\"0\">"),
              std::string::npos)
        << r.out;
    // img's own maximum is named, not the general one: 9000 - 8192 = 808.
    EXPECT_NE(r.out.find("<failure type=\"ueber Maximum\" message=\"img: 9000 "
                         "Bytes ueberschreitet das Maximum 8192 um 808 "
                         "Bytes\">"),
              std::string::npos)
        << r.out;
    if (helper("python3 -c 'print(1)'") != "1\n")
        return;
    // The same comparison with a limit of 1 %, so lib fails here. The log names hold no blanks and
    // can stand in the shell command unquoted.
    std::string prog = shell_program() +
                       " --vergleich base --max 32K --max img=8K --zuwachs 1%";
    for (const auto &n : now)
        prog += " " + n;
    // Values that do not exist are empty fields, not 0: a new target has no total before and no
    // change, a removed one none after. The status words are English and fixed here, unlike the
    // German ones of the reports for people.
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
    // The slice takes app and img, one with nulls and one that fails. None and True are Python's
    // way to print JSON's null and true. The version is checked along with the summary.
    EXPECT_EQ(helper(prog + " --json | python3 -c 'import json,sys; "
                            "d=json.load(sys.stdin); print(d[\"version\"], "
                            "d[\"summary\"]); [print(t) for t in "
                            "d[\"targets\"][2:4]]'"),
              "1 {'targets': 6, 'failed': 2, 'warned': 1, 'changed': 4}\n"
              "{'target': 'app', 'before': None, 'after': 20000, 'change': "
              "None, 'change_percent': None, 'max': 32768, 'percent': 61.0, "
              "'significant': True, 'status': 'new'}\n"
              "{'target': 'img', 'before': 7000, 'after': 9000, 'change': "
              "2000, 'change_percent': 28.6, 'max': 8192, 'percent': 109.9, "
              "'significant': True, 'status': 'over_max'}\n");
}

TEST_F(vergleich, names_bases_and_errors)
{
    builds();
    const std::string more =
        "\n'murvelin-verlauf --help' zeigt die Optionen.\n";
    // A log of one target against its base log given directly.
    run_result r = run({"--vergleich", "base/lib.groesse.log", "--zuwachs",
                        "100", "now/lib.groesse.log"});
    // The base is a single log instead of a folder. The growth of 10200 - 10000 = 200 is over the
    // limit of 100.
    EXPECT_NE(r.out.find("Zuwachs zu gross"), std::string::npos) << r.out;
    EXPECT_EQ(r.status, 1);
    // A log of this build without an entry is no removed target: its
    // lines that are no entry are named, and the log.
    put("now/empty.log", "note\n");
    put("now/nothing.log", "");
    put_folder("now/dir.log");
    // A wrong command line ends with the pointer to --help, a log that cannot be used does not.
    // The first case shows how names meet: ".log" and ".groesse.log" are both cut off, so the two
    // logs claim the target fw. A limit may be a size or a share, and "1K%" is neither. "=1K" has
    // no target before the sign.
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
         "murvelin-verlauf: --hex, --svg und --last gehen nicht mit "
         "--vergleich" +
             more},
        {{"--markdown", "now/fw.groesse.log"},
         "murvelin-verlauf: --markdown, --junit, --zuwachs und --signifikant "
         "gehen nur mit --vergleich" +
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
    for (const auto &c : errors) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        r = run(c.args);
        // Nothing of a report may come out, not even its head, when one of the logs cannot be
        // used.
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, eol(c.err));
        EXPECT_EQ(r.status, 2);
    }
}

// A reader that went away ends the report, not the verdict.
TEST_F(vergleich, verdict_outlives_its_reader)
{
    if (launched())
        GTEST_SKIP() << "Wine reports a gone reader as EINVAL, not EPIPE";
    // The comparison differs here from a plain listing, which a reader that left ends by signal:
    // its status is the verdict that a build waits for.
    builds();
    launch gone;
    gone.out_reader_gone = true;
    run_result r = run({"--vergleich", "base", "--zuwachs", "100", "--markdown",
                        "now/fw.groesse.log", "now/lib.groesse.log"},
                       gone);
    EXPECT_EQ(r.err, "");
    // fw grew by 116 and lib by 200, both over the limit of 100, so the status is 1 although
    // nobody read why.
    EXPECT_EQ(r.status, 1);
    r = run({"--vergleich", "base", "now/boot.groesse.log"}, gone);
    EXPECT_EQ(r.err, "");
    // Nothing changed in boot, so the lost report does not count as a failure either.
    EXPECT_EQ(r.status, 0);
}

// Only what is a folder or a regular file is read as a base: a FIFO would
// be waited on for ever.
TEST_F(vergleich, base_that_cannot_be_read_through_is_refused)
{
    if (launched())
        GTEST_SKIP() << "no FIFOs under Wine";
    builds();
    // First the base itself is a FIFO, then a log inside a base folder is one. Nobody writes to
    // either, so opening it for reading would block.
    ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0644), 0);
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
        // The test is skipped under the launcher, so the line ends need no eol().
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.status, 2);
    }
}

// A backslash is part of a file name on POSIX systems: the target keeps
// it and meets its base by its whole name.
TEST_F(vergleich, backslash_is_part_of_a_name)
{
    if (launched())
        GTEST_SKIP() << "a separator on Windows";
    // The doubled backslash is one character in the name. The target is "v1\fw".
    log("base/v1\\fw.groesse.log", "100");
    log("now/v1\\fw.groesse.log", "300");
    run_result r = run({"--vergleich", "base", "--zuwachs", "10", "--csv",
                        "now/v1\\fw.groesse.log"});
    // Cut at the backslash, both names would become "fw". The row has the whole name and both
    // totals, so base and build have met, and the growth of 200 is over the limit of 10.
    EXPECT_NE(r.out.find("v1\\fw,100,300,200,"), std::string::npos) << r.out;
    EXPECT_EQ(r.status, 1);
}

// Windows starts a program found in the current folder before PATH: a
// git.exe planted at a repository's top must never run. Wine's PATH has no
// git, so that is said.
TEST_F(verlauf, git_is_found_on_the_path_alone)
{
    if (!launched())
        GTEST_SKIP() << "POSIX looks up programs on PATH only";
    // The planted program goes by the name the lookup would try, in the folder the runs start in.
    // If it ran, the file checked for below would exist.
    fs::copy_file(fs::path(program).parent_path() / "plant_git.exe",
                  dir / "git.exe");
    // Two options that need git, so more than one way to its start is covered.
    for (const std::vector<std::string> &args :
         {std::vector<std::string>{"--git-fetch", "origin"},
          std::vector<std::string>{"--git-verlauf"}}) {
        SCOPED_TRACE(testing::PrintToString(args));
        run_result r = run(args);
        EXPECT_FALSE(fs::exists(dir / "planted-git-ran"));
        // The message shows that git was looked for and not found, which a run that stopped
        // earlier for another reason would not say.
        EXPECT_NE(r.err.find("git fehlt"), std::string::npos) << r.err;
        EXPECT_EQ(r.status, 2);
    }
}

// ---- git notes, where no repository is (tests/git_test.sh has the rest)

TEST_F(verlauf, git_needs_a_work_tree)
{
    // The temporary folder lies in no repository (or git is missing, as
    // under Wine): said, status 2, nothing on standard output.
    setenv("GIT_CEILING_DIRECTORIES", fs::temp_directory_path().c_str(), 1);
    // The ceiling set above stops git from searching the folders over the temporary one, where a
    // repository might happen to lie.
    for (const std::vector<std::string> &args :
         {std::vector<std::string>{"--git-push", "origin"},
          std::vector<std::string>{"--git-fetch", "origin"}}) {
        run_result r = run(args);
        EXPECT_EQ(r.out, "");
        // Only the start of the message is compared, as the reason differs between git without a
        // repository and no git at all.
        EXPECT_EQ(r.err.rfind("murvelin-verlauf: ", 0), 0u) << r.err;
        EXPECT_EQ(r.status, 2);
    }
    put("fw.hex", hex_of(16));
    run_result r = run({"--hex", "fw.hex", "--git", "--csv", "L"});
    // With --git the entry would also go into a note. The message says that nothing was entered
    // there, and the status is 2.
    EXPECT_NE(r.err.find(", nichts eingetragen"), std::string::npos) << r.err;
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(log_lines(get("L")).size(), 1u); // the log has it all the same
    const std::string more =
        "\n'murvelin-verlauf --help' zeigt die Optionen.\n";
    r = run({"--git-push", "--upload-pack=touch x"});
    // A name that begins with a dash would be read by git as an option, and this one names a
    // command to run. It is refused as a wrong command line.
    EXPECT_EQ(r.err, eol("murvelin-verlauf: kein gueltiger Name fuer ein "
                         "Git-Remote: '--upload-pack=touch x'" +
                         more));
    EXPECT_EQ(r.status, 2);
    // No file "x" exists, so the command in that name was not run.
    EXPECT_EQ(files(), (std::set<std::string>{"fw.hex", "L"}));
}

} // namespace
