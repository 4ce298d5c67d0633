// murvelin run as a user would: the exact bytes of standard output,
// standard error and the log, exit status 0.
//
// MURVELIN_BIN       the program to run (default: the one built beside)
#include "reference_count.h"
#include "run_program.h"
#include "version.h"

#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <pty.h>
#include <regex>
#include <set>
#include <sstream>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

// Kept with plain line feeds, like the other expected texts here. Tests that compare captured
// output convert it with eol, and the terminal test adds the carriage returns itself.
const std::string help_text = "----------------------------------------\n"
                              "*    Murvelin by das Murvelin-Projekt  *\n"
                              "----------------------------------------\n"
                              "\n"
                              "Murvelin ist ein kleines Programm das\n"
                              "beim Entwickeln von Programmen fuer\n"
                              "Controller helfen soll. Der einzige\n"
                              "Einsatzzweck ist das Ausgeben der Bytes\n"
                              "eines Hexfiles und das erstellen einer\n"
                              "Logdatei mit Anzahl der Bytes und Datum\n"
                              "des Eintrags. Die Logdatei hat folgendes\n"
                              "Format:\n\n"
                              "XXXXX, Byte, YYYYYYYYYYYYYYYYYYYYYYYY\n\n"
                              "X ist die effektive Menge an Bytes\n"
                              "Y ist das Datum im Format\n"
                              "Wochentag Monat Kalendertag Uhrzeit Jahr\n\n"
                              "Aufgerufen wird das Programm wie folgt:\n"
                              "murvelin hexfilename logfilename\n\n"
                              "Bei Fragen--> murvelin@example.org\n";

// The run prints this, or log_fails, on standard output ahead of the result line, so expectations
// join them in that order. A run that opened its log prints neither.
const std::string no_log = "\nKein Dateiname fuer Logdatei angegeben!\n";
const std::string log_fails = "\nEs wird keine Logdatei bearbeit/erstellt!\n";

// Takes the count as text, so a case can pass a literal such as "28" and the large-file test a
// converted number.
std::string result(const std::string &n)
{
    return "\nDas Hexfile belegt " + n + " Bytes Programmspeicher\n";
}

// Goes to standard output, while cause() gives the reason for the same failure on standard error.
// A missing HEX file therefore needs both in its expectation, with the name inserted unchanged.
std::string not_found(const std::string &name)
{
    return "\nHEX-Datei " + name + " nicht gefunden\n";
}

// Also the cause expected for an empty name, for the HEX file and the log alike.
const std::string missing = "Datei oder Verzeichnis nicht vorhanden";
const std::string is_dir = "ist ein Verzeichnis";

// The cause of a failed open, on standard error.
std::string cause(const std::string &what, const std::string &name,
                  const std::string &why)
{
    return "\n" + what + " " + name + ": " + why + "\n";
}

// Tokens count from 1 and are split at white space, not only at line ends: in
// ":10000000\n:1a000000\n" the second token stops the count, which gives warning(2).
std::string warning(int token)
{
    return "\nWarnung: Datensatz " + std::to_string(token) +
           " hat kein Laengenfeld aus 0-9/A-F, die Zaehlung endet dort\n";
}

// Three records whose length fields read 10, 0C and 00: 28 bytes.
const std::string blink = ":100000000C9434000C943E000C943E000C943E0082\n"
                          ":0C0010000C943E000C943E000C943E00B8\n"
                          ":00000001FF\n";

class e2e : public program_run {
  protected:
    // The path is set before the base class's SetUp runs, so it is already in place there.
    void SetUp() override
    {
        program = env_or("MURVELIN_BIN", MURVELIN_BIN_DEFAULT);
        program_run::SetUp();
    }
};

// A row is a brace list, so the order of the members is the order of the values in table(). Moving
// a member means rewriting the rows.
struct table_case {
    const char *what;
    std::vector<std::string> args;
    // Written into the test folder before the run. The name may hold folders, as the long path
    // case does.
    std::vector<std::pair<std::string, std::string>> files; // name, bytes
    std::string out, err;
    // Compared as a whole set, so an unexpected log fails the case just as a vanished input does.
    // Folders count as names, but what lies inside them is not listed.
    std::set<std::string> after; // the folder's names after the run
    // The default lets a row end after the set of names. A row with fixtures but no folders still
    // has to write {} here.
    std::vector<std::string> folders = {};
    // The first name is the one in the test folder, the second the stored fixture: srec.hex is
    // filled from srec_cat.hex.
    std::vector<std::pair<std::string, std::string>> fixtures = {}; // name, of
};

// How ctest and a failure name a case.
void PrintTo(const table_case &c, std::ostream *os)
{
    *os << c.what;
}

std::vector<table_case> table()
{
    // 306 characters in all, yet no part is longer than 104, so the path outgrows a 260-character
    // buffer while each single name stays below the usual limit of 255.
    const std::string deep = std::string(100, 'd') + "/" +
                             std::string(100, 'e') + "/" +
                             std::string(100, 'f') + ".hex";
    const std::string top = std::string(100, 'd');
    // Some totals need working out. 257 records of 0xFF give 257 * 255 = 65535, and one more byte
    // makes 65536, which a 16-bit counter would show as 0. In the lower case row the first record
    // gives 16 and the 1 of "1a" still counts as 16 before the "a" stops it, hence 32. In the row
    // with the long missing name the real file is there to create the folders, so that only the
    // last name is missing.
    return {
        {"no argument",
         {},
         {},
         "Kein Dateiname fuer Hexdatei angegeben\n",
         "",
         {}},
        {"? alone", {"?"}, {}, help_text, "", {}},
        {"? before a file name",
         {"?fw.hex"},
         {{"fw.hex", blink}},
         help_text,
         "",
         {"fw.hex"}},
        {"? with a log name opens nothing",
         {"?x", "log.txt"},
         {},
         help_text,
         "",
         {}},
        // A runtime that expanded wildcards would turn "?" into "a".
        {"? beside a one-letter file name",
         {"?"},
         {{"a", blink}},
         help_text,
         "",
         {"a"}},
        {"--help shows the help text",
         {"--help", "log.txt"},
         {},
         help_text,
         "",
         {}},
        {"--version",
         {"--version"},
         {},
         "murvelin " MURVELIN_VERSION "\n",
         "",
         {}},
        {"a file named --help is ./--help",
         {"./--help"},
         {{"--help", blink}},
         no_log + result("28"),
         "",
         {"--help"}},
        {"--helpx is a file name",
         {"--helpx"},
         {},
         not_found("--helpx"),
         cause("HEX-Datei", "--helpx", missing),
         {}},
        {"empty HEX name",
         {""},
         {},
         not_found(""),
         cause("HEX-Datei", "", missing),
         {}},
        {"name with % printed as data",
         {"100%s%n%d.hex"},
         {},
         not_found("100%s%n%d.hex"),
         cause("HEX-Datei", "100%s%n%d.hex", missing),
         {}},
        {"missing HEX file does not create the log",
         {"no.hex", "log.txt"},
         {},
         not_found("no.hex"),
         cause("HEX-Datei", "no.hex", missing),
         {}},
        {"HEX name is a folder",
         {"fw", "log.txt"},
         {},
         not_found("fw"),
         cause("HEX-Datei", "fw", is_dir),
         {"fw"},
         {"fw"}},
        {"one argument",
         {"blink.hex"},
         {{"blink.hex", blink}},
         no_log + result("28"),
         "",
         {"blink.hex"}},
        {"empty HEX file",
         {"e.hex"},
         {{"e.hex", ""}},
         no_log + result("0"),
         "",
         {"e.hex"}},
        {"white space only",
         {"w.hex"},
         {{"w.hex", " \r\n\t\n"}},
         no_log + result("0"),
         "",
         {"w.hex"}},
        {"CR LF line ends and blank lines",
         {"crlf.hex"},
         {{"crlf.hex", "\r\n:10000000\r\n\r\n:0C001000 :00000001FF\r\n"}},
         no_log + result("28"),
         "",
         {"crlf.hex"}},
        {"65536 bytes do not wrap",
         {"big.hex"},
         {{"big.hex", repeat(":FF00000000\n", 257) + ":01000000\n"}},
         no_log + result("65536"),
         "",
         {"big.hex"}},
        {"lower case digit stops the count with a warning",
         {"lc.hex"},
         {{"lc.hex", ":10000000\n:1a000000\n:10000000\n"}},
         no_log + result("32"),
         warning(2),
         {"lc.hex"}},
        {"one-character token stops the count",
         {"one.hex"},
         {{"one.hex", ":10000000\n:\n:10000000\n"}},
         no_log + result("16"),
         warning(2),
         {"one.hex"}},
        {"0x1A ends the text without a warning",
         {"z.hex"},
         {{"z.hex", blink + "\x1a" + blink}},
         no_log + result("28"),
         "",
         {"z.hex"}},
        {"a long path is used whole",
         {deep},
         {{deep, blink}},
         no_log + result("28"),
         "",
         {top}},
        {"a long missing name is printed whole",
         {deep + "x"},
         {{deep, ""}},
         not_found(deep + "x"),
         cause("HEX-Datei", deep + "x", missing),
         {top}},
        {"objcopy, extended and start address records",
         {"objcopy.hex"},
         {},
         no_log + result("518"),
         "",
         {"objcopy.hex"},
         {},
         {{"objcopy.hex", "objcopy.hex"}}},
        {"srec_cat, 32-byte records, CR LF",
         {"srec.hex"},
         {},
         no_log + result("4100"),
         "",
         {"srec.hex"},
         {},
         {{"srec.hex", "srec_cat.hex"}}},
    };
}

// One test of its own per case, named after it: a failure names its case.
class e2e_case : public e2e, public testing::WithParamInterface<table_case> {};

TEST_P(e2e_case, runs_as_the_table_says)
{
    const table_case &c = GetParam();
    // Inputs must be complete before run(), since the listing at the end covers everything in the
    // folder, inputs included.
    for (const auto &f : c.files)
        put(f.first, f.second);
    for (const auto &f : c.folders)
        put_folder(f);
    for (const auto &f : c.fixtures)
        put_fixture(f.first, f.second);
    run_result r = run(c.args);
    // These four checks do not abort, so one failing case shows its output, messages, status and
    // folder together.
    EXPECT_EQ(r.out, eol(c.out));
    EXPECT_EQ(r.err, eol(c.err));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(files(), c.after);
}

// GoogleTest accepts only letters, digits and underscores in a parameter name and insists that
// names are unique. "? alone" becomes "__alone"; two descriptions that differ only in punctuation
// would collide.
std::string case_name(const testing::TestParamInfo<table_case> &info)
{
    std::string name;
    // The cast matters for bytes above 127: isalnum is undefined for a negative char.
    for (const char *p = info.param.what; *p != '\0'; ++p)
        name += std::isalnum(static_cast<unsigned char>(*p)) != 0 ? *p : '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(e2e, e2e_case, testing::ValuesIn(table()), case_name);

TEST_F(e2e, third_argument_changes_nothing)
{
    put("a.hex", blink);
    run_result two = run({"a.hex", "log.txt"});
    // Runs in the same folder as the first call, so it finds log.txt already there and must
    // neither print anything new nor create a file called extra.
    run_result three = run({"a.hex", "log.txt", "extra"});
    EXPECT_EQ(two.out, eol(result("28")));
    EXPECT_EQ(three.out, two.out);
    EXPECT_EQ(three.status, 0);
    EXPECT_EQ(files(), (std::set<std::string>{"a.hex", "log.txt"}));
}

// ---- usage log ----------------------------------------------------------

// "N, Byte, " and the 24-character date text; returns its calendar time.
std::time_t entry_time(const std::string &line, const std::string &total)
{
    // Group 1 is the total and group 2 the whole date. The pattern fixes the column widths, which
    // strptime alone would not, because it skips varying white space. The day may be padded with a
    // blank, as in "Dec  2".
    static const std::regex form("([0-9]+), Byte, "
                                 "((Sun|Mon|Tue|Wed|Thu|Fri|Sat) "
                                 "(Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|"
                                 "Nov|Dec) [ 123][0-9] [0-2][0-9]:[0-5][0-9]:"
                                 "[0-6][0-9] [0-9]{4})");
    std::smatch m;
    // The whole line has to match, and the total is compared as text, so "028" does not pass for
    // "28". Failure is -1, which callers either test for or let fall below their lower time bound.
    if (!std::regex_match(line, m, form) || m[1] != total)
        return -1;
    // Zeroed because strptime sets only the fields it parses.
    std::tm tm{};
    if (strptime(m[2].str().c_str(), "%a %b %e %H:%M:%S %Y", &tm) == nullptr)
        return -1;
    // Reads the date as UTC. The comparisons with std::time further down hold only while the run
    // writes its dates in UTC too.
    return timegm(&tm);
}

// Splits at the platform's line end. Empty text gives no lines, and "a\nb" gives "a" and "b<no
// line end>".
std::vector<std::string> lines(const std::string &text)
{
    const std::string end = eol("\n");
    std::vector<std::string> r;
    size_t at = 0;
    for (size_t nl; (nl = text.find(end, at)) != std::string::npos;
         at = nl + end.size())
        r.push_back(text.substr(at, nl - at));
    // The marker keeps a cut-off entry from passing as a whole one: it counts as a line but can
    // never match the pattern in entry_time.
    if (at != text.size())
        r.push_back(text.substr(at) + "<no line end>");
    return r;
}

TEST_F(e2e, new_log_holds_one_entry_dated_within_the_run)
{
    put("blink.hex", blink);
    // Taken right before and after the run. Both clock readings and the entry have whole seconds,
    // so the bounds below must include equality.
    std::time_t before = std::time(nullptr);
    run_result r = run({"blink.hex", "usage.log"});
    std::time_t after = std::time(nullptr);
    EXPECT_EQ(r.out, eol(result("28")));
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    std::string log = get("usage.log");
    // The sample date serves only for its length: 10 characters for "28, Byte, ", 24 for the date,
    // then the line end. Extra bytes anywhere in the log would show here.
    ASSERT_EQ(log.size(), eol("28, Byte, Tue Dec 22 12:00:00 2026\n").size())
        << log;
    auto l = lines(log);
    ASSERT_EQ(l.size(), 1u);
    std::time_t t = entry_time(l[0], "28");
    EXPECT_GE(t, before) << l[0];
    EXPECT_LE(t, after) << l[0];
}

TEST_F(e2e, existing_log_is_kept_and_entries_follow_its_last_byte)
{
    // The explicit length carries the bytes behind the embedded NUL. Without it the string would
    // end after the first line.
    const std::string old("old\r\n\x00\xff\x1a binary, no line end", 29);
    put("usage.log", old);
    put("blink.hex", blink);
    put("empty.hex", "");
    run({"blink.hex", "usage.log"});
    run_result r = run({"empty.hex", "usage.log"});
    EXPECT_EQ(r.out, eol(result("0")));
    std::string log = get("usage.log");
    // Checked before the cut below, so that substr starts exactly where the old content ended.
    ASSERT_EQ(log.compare(0, old.size(), old), 0);
    // The old content has no line end, and the first entry must still start directly after it. An
    // inserted line break would give three lines instead of two.
    auto l = lines(log.substr(old.size()));
    ASSERT_EQ(l.size(), 2u) << log;
    EXPECT_NE(entry_time(l[0], "28"), -1) << l[0];
    // An empty HEX file is a valid count of 0 and earns an entry like any other.
    EXPECT_NE(entry_time(l[1], "0"), -1) << l[1];
}

TEST_F(e2e, log_that_cannot_be_opened)
{
    put("blink.hex", blink);
    put_folder("adir");
    // A missing folder, a folder in place of the file, and an empty name. In each case the count
    // must still be printed, after the log message.
    const std::pair<std::string, std::string> cases[] = {
        {"nodir/log.txt", missing}, {"adir", is_dir}, {"", missing}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.first);
        run_result r = run({"blink.hex", c.first});
        EXPECT_EQ(r.out, eol(log_fails + result("28")));
        EXPECT_EQ(r.err, eol(cause("Logdatei", c.first, c.second)));
        EXPECT_EQ(r.status, 0);
    }
    // A failed open must not create nodir or leave a file behind.
    EXPECT_EQ(files(), (std::set<std::string>{"adir", "blink.hex"}));
    EXPECT_TRUE(fs::is_empty(dir / "adir"));
}

TEST_F(e2e, failed_log_write_is_reported)
{
    // Past this skip the run is native, so the expectations below do without eol.
    if (launched() || !fs::exists("/dev/full"))
        GTEST_SKIP() << "needs /dev/full (Wine reports its writes as done)";
    put("blink.hex", blink);
    run_result r = run({"blink.hex", "/dev/full"});
    // Opening /dev/full succeeds and only the write fails, so the message about an unusable log
    // must not appear here.
    EXPECT_EQ(r.out, result("28"));
    EXPECT_EQ(r.err, "\nLogdatei /dev/full konnte nicht geschrieben werden!\n");
    EXPECT_EQ(r.status, 0);
}

// ---- a hostile environment ----------------------------------------------

// g.hex counts 18 bytes; b.hex stops at its second record with a warning.
const std::string good = ":10000000AB\n:0200\n";
const std::string bad = ":10000000AB\nbad\n";

// A hostile environment costs no entry and tears none: each case names
// what the run meets, what it must say where it still can, and the log it
// must leave.
TEST_F(e2e, hostile_environment_keeps_the_log_whole)
{
    if (launched())
        GTEST_SKIP() << "POSIX descriptors, signals and resource limits";
    const std::string old = repeat(std::string(50, 'x') + "\n", 20);
    // 20 lines of 51 bytes. The limit of 1024 leaves room for 4 bytes, while an entry takes 35, so
    // a change to this size would change what the limit case tests.
    ASSERT_EQ(old.size(), 1020u);
    launch closed, gone, limited, full;
    closed.std_closed = true;
    gone.reader_gone = true;
    limited.file_size = 1024; // the entry does not fit beyond 1020 bytes
    full.out_full = true;
    struct fault_case {
        const char *what;
        launch how;
        std::string hex, old_log;
        // Holds only what comes before the result line, which the loop adds. An empty string
        // therefore still checks standard output, and nullptr skips the check.
        const char *out; // nullptr where it goes nowhere to be seen
        const char *err;
        // Empty means that the log must end exactly as it began: even the 4 bytes that would fit
        // under the limit count as a torn entry.
        std::vector<std::string> entries; // totals appended to the log
    } cases[] = {
        {"closed standard input and error",
         closed,
         bad,
         "",
         "",
         nullptr,
         {"16"}},
        {"a reader that went away", gone, good, "", nullptr, nullptr, {"18"}},
        {"a reader that went away, with a warning",
         gone,
         bad,
         "",
         nullptr,
         nullptr,
         {"16"}},
        {"the file-size limit",
         limited,
         good,
         old,
         "",
         "\nLogdatei L konnte nicht geschrieben werden!\n",
         {}},
        {"a full standard output",
         full,
         good,
         "",
         nullptr,
         "\nStandardausgabe konnte nicht geschrieben werden!\n",
         {"18"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        put("fw.hex", c.hex);
        // Rewritten for each case, so entries from an earlier case are not counted again.
        put("L", c.old_log);
        run_result r = run({"fw.hex", "L"}, c.how);
        EXPECT_EQ(r.status, 0);
        if (c.out != nullptr) {
            EXPECT_EQ(r.out, c.out + result(c.hex == good ? "18" : "16"));
        }
        if (c.err != nullptr) {
            EXPECT_EQ(r.err, c.err);
        }
        std::string log = get("L");
        ASSERT_EQ(log.compare(0, c.old_log.size(), c.old_log), 0) << log;
        auto l = lines(log.substr(c.old_log.size()));
        ASSERT_EQ(l.size(), c.entries.size()) << log;
        for (size_t i = 0; i < l.size(); ++i)
            EXPECT_NE(entry_time(l[i], c.entries[i]), -1) << l[i];
    }
    // After the entry that did not fit, the next one lands clean.
    put("L", old);
    // Uses the fw.hex left by the last case of the loop. That case has the good text, hence "18"
    // below; ending the table with a case that uses the bad text would break this check.
    run({"fw.hex", "L"});
    auto l = lines(get("L").substr(old.size()));
    ASSERT_EQ(l.size(), 1u);
    EXPECT_NE(entry_time(l[0], "18"), -1) << l[0];
}

// Both streams into one file read in the order the run wrote them.
TEST_F(e2e, messages_keep_their_order_in_one_file)
{
    put("b.hex", bad);
    put_folder("fw");
    launch how;
    // Both streams arrive in out. The expected order puts the warning, from standard error,
    // between two standard output messages, so output held back in a buffer until exit would fail.
    how.merged = true;
    EXPECT_EQ(run({"b.hex"}, how).out, eol(no_log + warning(2) + result("16")));
    EXPECT_EQ(run({"fw", "L"}, how).out,
              eol(not_found("fw") + cause("HEX-Datei", "fw", is_dir)));
}

TEST_F(e2e, unreadable_file_names_its_cause)
{
    if (launched())
        GTEST_SKIP() << "Wine grants what the files deny";
    // Root reads any file: the program then runs as a user who may not.
    launch how;
    how.user = geteuid() == 0 ? 65534 : 0;
    put("secret.hex", good);
    // The log has to exist beforehand, because the run is to fail on its permissions and not
    // simply create it.
    put("ro.log", "");
    fs::permissions(dir / "secret.hex", fs::perms::none);
    // Reading stays allowed for the owner, so it is the missing write permission that makes
    // opening the log fail.
    fs::permissions(dir / "ro.log", fs::perms::owner_read);
    run_result r = run({"secret.hex", "L"}, how);
    EXPECT_EQ(r.out, not_found("secret.hex"));
    EXPECT_EQ(r.err, cause("HEX-Datei", "secret.hex", "Zugriff verweigert"));
    put("g.hex", good);
    r = run({"g.hex", "ro.log"}, how);
    EXPECT_EQ(r.out, log_fails + result("18"));
    EXPECT_EQ(r.err, cause("Logdatei", "ro.log", "Zugriff verweigert"));
    EXPECT_EQ(r.status, 0);
}

// The HEX text arrives through a FIFO some seconds after the start: the
// entry must carry the start, not the moment it was written.
TEST_F(e2e, entry_carries_the_start_time)
{
    if (launched())
        GTEST_SKIP() << "needs a FIFO (under Wine its read does not wait)";
    ASSERT_EQ(mkfifo((dir / "slow.hex").c_str(), 0644), 0);
    std::time_t before = std::time(nullptr);
    // start() returns while the program is still waiting for the FIFO; finish() collects it later
    // and is given the same number.
    pid_t pid = start({"slow.hex", "usage.log"}, 900);
    // Separates the start from the write by about three seconds, well beyond the one second
    // allowed below.
    std::this_thread::sleep_for(std::chrono::seconds(3));
    {
        // Opening a FIFO for writing waits until the reader has it open. The inner block closes it
        // again, which gives the program its end of file; left open, finish() would wait for a run
        // that cannot end.
        std::ofstream fifo(dir / "slow.hex", std::ios::binary);
        fifo << blink;
    }
    run_result r = finish(pid, 900);
    EXPECT_EQ(r.out, result("28"));
    auto l = lines(get("usage.log"));
    ASSERT_EQ(l.size(), 1u);
    std::time_t t = entry_time(l[0], "28");
    EXPECT_GE(t, before);
    // One second of slack covers a clock tick between taking the time and the program's start. An
    // entry stamped at the write would be about three seconds late.
    EXPECT_LE(t, before + 1) << l[0];
}

TEST_F(e2e, parallel_runs_append_whole_lines)
{
    put("blink.hex", blink);
    std::vector<std::thread> workers;
    // Each worker writes only its own element and the vector is never resized, so no lock is
    // needed. The checks wait until the threads are joined.
    std::vector<std::string> failed(20); // what each worker saw go wrong
    for (size_t w = 0; w < failed.size(); ++w)
        workers.emplace_back([this, w, &failed] {
            for (int i = 0; i < 20; ++i) {
                // Called from 20 threads at once, so run() must not keep the state of one run
                // where another can overwrite it.
                run_result r = run({"blink.hex", "usage.log"});
                if (r.status != 0 || r.out != eol(result("28")) ||
                    !r.err.empty())
                    failed[w] += "status " + std::to_string(r.status) +
                                 ", out [" + r.out + "], err [" + r.err + "]\n";
            }
        });
    for (auto &t : workers)
        t.join();
    for (const auto &f : failed)
        EXPECT_EQ(f, "");
    auto l = lines(get("usage.log"));
    // 20 workers with 20 runs each. A lost entry changes the count, and two entries mixed together
    // fail the pattern below.
    ASSERT_EQ(l.size(), 400u);
    for (const auto &line : l)
        ASSERT_NE(entry_time(line, "28"), -1) << line;
}

// ---- HEX input --------------------------------------------------------

TEST_F(e2e, read_error_is_reported)
{
    if (!fs::exists("/proc/self/mem"))
        GTEST_SKIP() << "needs /proc";
    // Reading offset 0 of a process's memory fails with EIO.
    run_result r = run({"/proc/self/mem", "usage.log"});
    EXPECT_EQ(r.out, eol(result("0")));
    EXPECT_EQ(r.err, eol("\nLesefehler in HEX-Datei /proc/self/mem\n"));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(lines(get("usage.log")).size(), 1u);
}

// A file large enough to be counted in ranges on threads gives what the
// plain counter gives, messages and all (under Wine too: Windows threads
// and positioned reads).
TEST_F(e2e, a_large_file_counts_as_front_to_back)
{
    // The fixed seed makes the generator repeat its sequence, so a failure can be reproduced.
    std::mt19937 rng(3);
    std::string text;
    // Adds pieces until the text has at least 12 MiB, so the final size may go slightly over.
    while (text.size() < (12u << 20))
        text += random_text(rng, 4000, 0);
    // The line ends around ":1g" make it a token of its own, so counting stops there at the
    // latest. Whatever was counted in the last quarter must not reach the total.
    const std::string stopped = text.substr(0, text.size() * 3 / 4) +
                                "\n:1g\n" + text.substr(text.size() * 3 / 4);
    // One stretch of 1 MiB without white space, so a token can span a range boundary. The ":FF"
    // behind the 0x1A would add 255 if the end of the text were missed.
    const std::string ended = text + std::string(1 << 20, 'A') + "\x1a:FF";
    for (const std::string &t : {text, stopped, ended}) {
        put("big.hex", t);
        reference_result want = reference_count(t);
        run_result r = run({"big.hex"});
        EXPECT_EQ(r.out, eol(no_log + result(std::to_string(want.total))));
        // A stop_token of 0 stands for no warning, which works because tokens count from 1.
        EXPECT_EQ(r.err, want.stop_token != 0
                             ? eol(warning(static_cast<int>(want.stop_token)))
                             : "");
        EXPECT_EQ(r.status, 0);
    }
}

// ---- help screen --------------------------------------------------------

TEST_F(e2e, help_title_stands_inside_the_rules)
{
    run_result r = run({"--help"});
    std::string shown;
    for (char c : r.out) // the box as the program draws it, on any platform
        if (c != '\r')
            shown += c;
    std::istringstream in(shown);
    std::string rule, title, rule2;
    std::getline(in, rule);
    std::getline(in, title);
    std::getline(in, rule2);
    EXPECT_EQ(rule, std::string(40, '-'));
    EXPECT_EQ(rule2, rule);
    // Width, beginning and last character are checked rather than the full title, so another name
    // in the box must be padded to 40 columns again.
    EXPECT_EQ(title.size(), 40u);
    EXPECT_EQ(title.rfind("*    Murvelin by ", 0), 0u);
    EXPECT_EQ(title.back(), '*');
}

TEST_F(e2e, help_on_a_terminal_clears_it_first)
{
    if (launched())
        GTEST_SKIP() << "needs a pseudo-terminal (Wine puts its own console "
                        "between)";
    std::string shown; // the terminal turns each line end into CR LF
    for (char c : help_text)
        shown += c == '\n' ? std::string("\r\n") : std::string(1, c);
    // "--help" is for a shell user who wants the text, not a clean screen.
    const std::pair<const char *, std::string> cases[] = {
        {"?", "\x1b[H\x1b[2J" + shown}, {"--help", shown}};
    for (const auto &c : cases) {
        int master = -1;
        // The child gets the pseudo-terminal as its standard streams, so the program sees a real
        // terminal instead of a pipe.
        pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            execl(program.c_str(), program.c_str(), c.first,
                  static_cast<char *>(nullptr));
            // Reached only if execl fails. It keeps the child from running on through the
            // remaining tests, and 127 fails the status check in the parent.
            _exit(127);
        }
        std::string got;
        char buf[4096];
        // Reads before waiting, since a child with a full terminal buffer would never exit. On
        // Linux the end shows up as an EIO error rather than 0, and the test for more than 0
        // covers both.
        for (ssize_t n; (n = read(master, buf, sizeof buf)) > 0;)
            got.append(buf, static_cast<size_t>(n));
        close(master);
        int status = 0;
        waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        EXPECT_EQ(got, c.second) << c.first;
    }
}

} // namespace
