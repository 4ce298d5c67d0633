// murvelin-verlauf run as a user would: logs in a fresh folder, the exact
// bytes of standard output and standard error, and the exit status.
//
// MURVELIN_VERLAUF_BIN  the program to run (default: the one built beside)
#include "run_program.h"

#include <cstdio>

namespace {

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
        std::string l = env_or("MURVELIN_LAUNCHER", "");
        return (l.empty() ? "" : l + " ") + "'" + program + "'";
    }

    // Output of a helper command (python3, to check JSON and CSV with
    // real parsers), or "" when it cannot run.
    std::string helper(const std::string &command)
    {
        std::string full = "cd '" + dir.string() + "' && " + command;
        std::FILE *p = popen(full.c_str(), "r");
        if (p == nullptr)
            return "";
        std::string out;
        char buf[4096];
        for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;)
            out.append(buf, n);
        pclose(p);
        return out;
    }
};

const std::string e1 = "162, Byte, Tue Dec 22 14:22:44 2026";
const std::string e2 = "174, Byte, Tue Dec 22 14:30:01 2026";
const std::string e3 = "170, Byte, Wed Dec 23 09:05:00 2026";

const std::string csv_head = "line,date,bytes,change\r\n";
const std::string r1 = "1,2026-12-22T14:22:44,162,\r\n";

std::string skipped(const std::string &name, int line)
{
    return "murvelin-verlauf: " + name + ":" + std::to_string(line) +
           ": keine Logzeile\n";
}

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
         skipped("L", 1) + skipped("L", 2) + skipped("L", 3) + skipped("L", 4) +
             skipped("L", 5) + skipped("L", 6) + skipped("L", 7) +
             skipped("L", 8) + skipped("L", 9) + skipped("L", 10) +
             "murvelin-verlauf: L: 3 weitere Zeilen sind keine Logzeilen\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        put("L", c.log);
        run_result r = run({"--csv", "L"});
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, eol(c.err));
        EXPECT_EQ(r.status, 0);
    }
}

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

    put("empty", "");
    r = run({"empty"});
    EXPECT_EQ(r.out, eol("0 Eintraege\n"));
    EXPECT_EQ(r.status, 0);
}

TEST_F(verlauf, limit_check)
{
    put("L", e1 + "\n" + "900, Byte, Tue Dec 22 15:00:00 2026\n");
    const std::string warn =
        "murvelin-verlauf: Warnung: letzter Stand 900 Bytes belegt ";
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
    EXPECT_EQ(run({"-m", "1000", "L"}).err, "");
}

TEST_F(verlauf, usage_errors)
{
    put("L", e1 + "\n");
    const std::string more =
        "\n'murvelin-verlauf --help' zeigt die Optionen.\n";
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
    EXPECT_EQ(r.out.rfind("murvelin-verlauf ", 0), 0u);
    EXPECT_EQ(r.status, 0);
    r = run({"-h"});
    EXPECT_EQ(
        r.out.rfind(eol("Aufruf: murvelin-verlauf [OPTIONEN] LOGDATEI\n"), 0),
        0u);
    EXPECT_EQ(r.status, 0);
}

TEST_F(verlauf, standard_input)
{
    if (launched())
        GTEST_SKIP() << "feeds standard input through the shell";
    put("L", e1 + "\n" + e2 + "\n");
    std::string got =
        helper("'" + program + "' --csv - < L; echo \"status $?\"");
    EXPECT_EQ(got, csv_head + r1 + "2,2026-12-22T14:30:01,174,12\r\n" +
                       "status 0\n");
    got = helper("printf 'x\\n' | '" + program + "' - 2>&1");
    EXPECT_EQ(got, skipped("-", 1) + "0 Eintraege\n");
}

// Machine-readable forms, read back by real parsers.
TEST_F(verlauf, json_and_csv_parse_back)
{
    if (helper("python3 -c 'print(1)'") != "1\n")
        GTEST_SKIP() << "needs python3";
    put("L", e1 + "\n" + e2 + "\n" + e3 + "\n");
    put("we\"ird\\\x01\xff.log", e1 + "\n");
    const std::string json =
        "python3 -c 'import json,sys; d=json.load(sys.stdin); "
        "print(json.dumps(d, sort_keys=True))'";
    std::string prog = shell_program();
    EXPECT_EQ(helper(prog + " --json -m 32K -n 2 L | " + json),
              "{\"entries\": [{\"bytes\": 174, \"change\": 12, \"date\": "
              "\"2026-12-22T14:30:01\", \"line\": 2, \"percent\": 0.5}, "
              "{\"bytes\": 170, \"change\": -4, \"date\": "
              "\"2026-12-23T09:05:00\", \"line\": 3, \"percent\": 0.5}], "
              "\"log\": \"L\", \"max\": 32768, \"summary\": {\"change\": 8, "
              "\"entries\": 3, \"first\": \"2026-12-22T14:22:44\", \"free\": "
              "32598, \"largest\": 174, \"last\": \"2026-12-23T09:05:00\", "
              "\"smallest\": 162}}\n");
    EXPECT_EQ(helper(prog + " --json /dev/null | " + json),
              "{\"entries\": [], \"log\": \"/dev/null\", \"max\": null, "
              "\"summary\": {\"change\": null, \"entries\": 0, \"first\": "
              "null, \"largest\": null, \"last\": null, \"smallest\": "
              "null}}\n");
    // A file name that is no text still gives valid JSON (Windows names
    // are text: Wine cannot even open this one).
    if (!launched()) {
        EXPECT_EQ(helper(prog +
                         " --json we*.log | python3 -c 'import json,sys; "
                         "print(json.load(sys.stdin)[\"log\"])'"),
                  "we\"ird\\\x01\xef\xbf\xbd.log\n");
    }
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
    put("a.hex", ":10000000\n:00000001FF\n");
    put("b.hex", ":10000000\n:0C001000\n");
    std::string murvelin = env_or("MURVELIN_BIN", MURVELIN_BIN_DEFAULT);
    std::string launcher = env_or("MURVELIN_LAUNCHER", "");
    std::string prefix = launcher.empty() ? "" : launcher + " ";
    for (const char *hex : {"a.hex", "b.hex", "a.hex"})
        helper(prefix + "'" + murvelin + "' " + hex + " usage.log >/dev/null");
    std::string log = slurp(dir / "usage.log");
    run_result r = run({"--csv", "usage.log"});
    EXPECT_EQ(r.err, "");
    // Rows as the log has them: same totals, same dates.
    std::vector<std::string> dates;
    for (size_t at = 0; (at = log.find(", Byte, ", at)) != std::string::npos;
         at += 8)
        dates.push_back(log.substr(at + 8, 24));
    ASSERT_EQ(dates.size(), 3u) << log;
    std::string want = csv_head;
    const char *bytes[] = {"16", "28", "16"};
    const char *changes[] = {"", "12", "-12"};
    for (size_t i = 0; i < 3; ++i) {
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
    ASSERT_GT(before.size(), 1000u);
    put("L", e1 + "\n" + e2 + "\n" + e3 + "\n");
    launch how;
    how.file_size = 1000;
    run_result r = run({"--csv", "--svg", "chart.svg", "L"}, how);
    EXPECT_EQ(r.err, "murvelin-verlauf: chart.svg: File too large\n");
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(slurp(dir / "chart.svg"), before);
    EXPECT_EQ(files(), (std::set<std::string>{"L", "chart.svg"}));
}

} // namespace
