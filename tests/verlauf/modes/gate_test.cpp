// murvelin-verlauf --hex: the gate that counts a build into its log and
// judges that total.
#include "verlauf_fixture.h"

#include <sched.h>

#include <chrono>
#include <thread>

namespace {

TEST_F(verlauf, gate_refuses_what_it_cannot_count)
{
    const std::string old = e1 + eol("\n");
    const std::string hexfile = "murvelin-verlauf: HEX-Datei ";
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
        fs::remove(dir / "fw.hex");
        if (!c.hex.empty())
            put("fw.hex", c.hex == " " ? "" : c.hex);
        put("L", old);
        run_result r = run(c.args);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, eol(c.err));
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(get("L"), old); // no entry, and the old one judged never
    }
    EXPECT_EQ(files(), (std::set<std::string>{"L", "dir", "fw.hex"}));
}

// The gate appends to its log and reads it back: a FIFO or a device would
// be waited on (or swallow the entry), so it is refused before counting.
TEST_F(verlauf, gate_needs_a_regular_log)
{
    if (launched())
        GTEST_SKIP() << "no FIFOs under Wine";
    put("fw.hex", hex_of(16));
    ASSERT_EQ(mkfifo((dir / "ff.log").c_str(), 0644), 0);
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
    EXPECT_EQ(log_lines(get("real.log")).size(), 1u);
    // An entry appended to the image would break the next build.
    fs::create_symlink("fw.hex", dir / "fw.log");
    for (const char *log : {"fw.hex", "./fw.hex", "fw.log"}) {
        SCOPED_TRACE(log);
        r = run({"--hex", "fw.hex", log});
        EXPECT_EQ(r.err, std::string("murvelin-verlauf: die LOGDATEI ist die "
                                     "HEX-Datei von --hex: '") +
                             log +
                             "'\n'murvelin-verlauf --help' zeigt die "
                             "Optionen.\n");
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(get("fw.hex"), hex_of(16));
    }
}

// A HEX file written while it is counted (a build still running) gives a
// total of neither version: the gate records nothing, murvelin says so.
// A preloaded shim appends a record at the first positioned read, which a
// file of some MiB counted on two cores or more gets.
TEST_F(verlauf, hex_file_that_changes_while_counted)
{
    if (launched())
        GTEST_SKIP() << "the shim is preloaded into the Linux program";
    cpu_set_t cores;
    ASSERT_EQ(sched_getaffinity(0, sizeof cores, &cores), 0);
    if (CPU_COUNT(&cores) < 2)
        GTEST_SKIP() << "counted front to back on one core, without pread";
    std::string text;
    while (text.size() < (std::size_t{12} << 20))
        text += ":10000000" + std::string(32, 'A') + "\n";
    put("fw.hex", text);
    put("L", "");
    setenv("MURVELIN_GROW_FILE", (dir / "fw.hex").c_str(), 1);
    setenv("LD_PRELOAD", MURVELIN_GROW_SHIM, 1);
    // The shim comes before a sanitizer's runtime, which then still serves.
    setenv("ASAN_OPTIONS", "verify_asan_link_order=0", 1);
    const std::string changed = "HEX-Datei fw.hex hat sich beim Zaehlen "
                                "geaendert\n";
    run_result r = run({"--hex", "fw.hex", "L"});
    EXPECT_EQ(r.err, "murvelin-verlauf: " + changed);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(get("L"), ""); // nothing recorded
    program = env_or("MURVELIN_BIN", MURVELIN_BIN_DEFAULT);
    r = run({"fw.hex"});
    EXPECT_EQ(r.err, "\n" + changed);
    EXPECT_EQ(r.status, 0);
    unsetenv("LD_PRELOAD");
    unsetenv("MURVELIN_GROW_FILE");
    unsetenv("ASAN_OPTIONS");
    // The same file, left alone, counts without a word.
    r = run({"fw.hex"});
    EXPECT_EQ(r.err, "");
}

// A log emptied while it is read from its end (rewritten by another run):
// said so in German, not as an input/output error.
TEST_F(verlauf, a_log_cut_while_read_is_said_so)
{
    if (launched())
        GTEST_SKIP() << "the shim is preloaded into the Linux program";
    put("L", repeat(e1 + "\n", 100));
    put("m.toml", "[ziel.fw]\nhex = \"fw.hex\"\nlog = \"L\"\n");
    setenv("MURVELIN_CUT_FILE", (dir / "L").c_str(), 1);
    setenv("LD_PRELOAD", MURVELIN_GROW_SHIM, 1);
    setenv("ASAN_OPTIONS", "verify_asan_link_order=0", 1);
    run_result r = run({"--ziele", "m.toml"});
    unsetenv("LD_PRELOAD");
    unsetenv("MURVELIN_CUT_FILE");
    unsetenv("ASAN_OPTIONS");
    EXPECT_EQ(r.err, "murvelin-verlauf: L: beim Lesen gekuerzt (neu "
                     "geschrieben?)\n");
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(get("L"), "");
}

TEST_F(verlauf, gate_tells_faults_of_the_disk)
{
    if (launched())
        GTEST_SKIP() << "POSIX resource limits and /proc";
    // A log that the file-size limit lets grow by less than an entry.
    const std::string old = repeat(e1 + "\n", 28) + "x";
    ASSERT_EQ(old.size(), 1009u);
    put("L", old);
    put("fw.hex", hex_of(2000));
    launch how;
    how.file_size = 1024;
    run_result r = run({"--hex", "fw.hex", "--max", "1K", "L"}, how);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "murvelin-verlauf: Logdatei L: File too large\n");
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(get("L"), old);
    // Reading a process's memory at offset 0 fails with EIO.
    r = run({"--hex", "/proc/self/mem", "L"});
    EXPECT_EQ(r.err, "murvelin-verlauf: HEX-Datei /proc/self/mem: "
                     "Lesefehler: Input/output error\n");
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(get("L"), old);
}

// An image filled to exactly 8 KiB, with an address and a start record:
// murvelin adds their length fields (8198), the gate judges the 8192 data
// bytes the image occupies, in digits of either case.
TEST_F(verlauf, gate_judges_the_data_bytes_of_the_image)
{
    std::string image = hex_record_text(4, 0, {0x08, 0x00}, 0, "\n");
    for (unsigned at = 0; at < 8192; at += 128)
        image +=
            hex_record_text(0, at, std::vector<unsigned>(128, 0xA5), 0, "\n");
    image += hex_record_text(5, 0, {0x08, 0x00, 0x01, 0x01}, 0, "\n") +
             ":00000001FF\n";
    std::string lower = image;
    for (char &c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const std::string *text : {&image, &lower}) {
        SCOPED_TRACE(text == &image ? "upper case" : "lower case");
        put("fw.hex", *text);
        fs::remove(dir / "L");
        run_result r = run({"--hex", "fw.hex", "--max", "8K", "L"});
        EXPECT_EQ(r.err, eol("murvelin-verlauf: Warnung: letzter Stand 8192 "
                             "Bytes belegt 100,0 % des Maximums 8192\n"));
        EXPECT_EQ(r.status, 0);
        std::vector<std::string> l = log_lines(get("L"));
        ASSERT_EQ(l.size(), 1u);
        EXPECT_TRUE(fresh_entry(l[0], "8192")) << l[0];
    }
    put("fw.hex", image);
    program = env_or("MURVELIN_BIN", MURVELIN_BIN_DEFAULT);
    EXPECT_EQ(run({"fw.hex"}).out,
              eol("\nKein Dateiname fuer Logdatei angegeben!\n\nDas Hexfile "
                  "belegt 8198 Bytes Programmspeicher\n"));
}

TEST_F(verlauf, gate_judges_the_total_it_counted)
{
    // The log's last entry is over the maximum; this build is not.
    put("L", e1 + eol("\n") + "900" + e1.substr(3) + eol("\n"));
    put("fw.hex", hex_of(16));
    run_result r = run({"--hex", "fw.hex", "--max", "800", "--csv", "L"});
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    std::vector<std::string> l = log_lines(get("L"));
    ASSERT_EQ(l.size(), 3u);
    EXPECT_TRUE(fresh_entry(l[2], "16")) << l[2];
    // The history shows the new entry as its last row.
    EXPECT_EQ(r.out.find("line,date,bytes,change,percent\r\n"
                         "1,2026-12-22T14:22:44,162,,20.3\r\n"
                         "2,2026-12-22T14:22:44,900,738,112.5\r\n3,"),
              0u)
        << r.out;
    EXPECT_NE(r.out.find(",16,-884,2.0\r\n"), std::string::npos) << r.out;

    // Over the maximum: recorded all the same, and status 1.
    put("fw.hex", hex_of(801));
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
        fs::remove(dir / "L");
        run_result r = run({"--hex", "fw.hex", "-m", "10000", "L"});
        EXPECT_EQ(r.err, eol(c.err));
        EXPECT_EQ(r.status, 0);
        // The same rule on a log's last entry.
        put("M", total + e1.substr(3) + "\n");
        r = run({"-m", "10000", "M"});
        EXPECT_EQ(r.err, eol(c.err));
        EXPECT_EQ(r.status, 0);
    }
}

// Builds of two images sharing one log, all at once: each is judged by its
// own total, whatever the others append meanwhile.
TEST_F(verlauf, parallel_gates_each_judge_their_own_build)
{
    put("small.hex", hex_of(100));
    put("large.hex", hex_of(2000));
    std::vector<std::thread> workers;
    std::vector<std::string> failed(25);
    for (size_t w = 0; w < failed.size(); ++w)
        workers.emplace_back([this, w, &failed] {
            for (int i = 0; i < 2; ++i) {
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
                const std::string free =
                    large ? "Frei: nichts, 976 Bytes ueber" : "Frei: 924 von";
                if (r.out.find(own) == std::string::npos ||
                    r.out.find(free) == std::string::npos)
                    failed[w] += "another run's entry shown:\n" + r.out;
            }
        });
    for (auto &t : workers)
        t.join();
    for (const auto &f : failed)
        EXPECT_EQ(f, "");
    std::vector<std::string> l = log_lines(get("L"));
    ASSERT_EQ(l.size(), 50u);
    int large = 0;
    for (const auto &line : l) {
        EXPECT_TRUE(fresh_entry(line, "100") || fresh_entry(line, "2000"))
            << line;
        large += fresh_entry(line, "2000") ? 1 : 0;
    }
    EXPECT_EQ(large, 25);
}

} // namespace

namespace {

// The gate with the build's ELF file: its static RAM and the linker's
// regions recorded beside the log and judged, and only from one build.
TEST_F(verlauf, gate_with_the_elf_file_of_the_build)
{
    fs::path data = env_or("MURVELIN_DATA", MURVELIN_DATA_DEFAULT);
    for (const char *f : {"avr_memory.hex", "avr_memory.elf", "avr_memory.map"})
        put(f, slurp(data / "elf" / f));
    put("other.elf", slurp(data / "elf" / "cm4" / "fw_v1.elf"));
    run_result r =
        run({"--hex", "avr_memory.hex", "--elf", "avr_memory.elf",
             "--linkerkarte", "avr_memory.map", "--ram-max", "256", "fw.log"});
    EXPECT_EQ(r.err, eol("murvelin-verlauf: Fehler: fw.ram_statisch: letzter "
                         "Stand 382 Bytes ueberschreitet das Maximum 256 um "
                         "126 Bytes\n"));
    EXPECT_EQ(r.status, 1);
    expect_one_entry_each({{"fw.log", "378"},
                           {"fw.ram_statisch.log", "382"},
                           {"fw.text.log", "378"},
                           {"fw.data.log", "382"},
                           {"fw.eeprom.log", "17"}});
    EXPECT_TRUE(fs::exists(dir / "fw.symbole.tsv"));
    // Another build's ELF file: nothing recorded.
    r = run({"--hex", "avr_memory.hex", "--elf", "other.elf", "fw.log"});
    EXPECT_EQ(r.err,
              eol("murvelin-verlauf: HEX-Datei avr_memory.hex und "
                  "ELF-Datei other.elf stammen nicht aus demselben "
                  "Build (.isr_vector liegt nicht ganz in der HEX-Datei)\n"));
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(log_lines(get("fw.log")).size(), 1u);
    r = run({"--hex", "avr_memory.hex", "--ram-max", "2K", "fw.log"});
    EXPECT_EQ(r.err, eol("murvelin-verlauf: --linkerkarte und --ram-max gehen "
                         "mit --hex nur mit --elf\n'murvelin-verlauf --help' "
                         "zeigt die Optionen.\n"));
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(log_lines(get("fw.log")).size(), 1u);
}

// The map's regions hold the image beside those of --bereich, and one
// gate's entries are dated apart from another's a moment before: a
// figure beside the log is of the build its date says.
TEST_F(verlauf, gate_with_its_regions_and_the_maps)
{
    fs::path cm4 = fs::path(env_or("MURVELIN_DATA", MURVELIN_DATA_DEFAULT)) /
                   "elf" / "cm4";
    for (const char *f : {"fw_v1.hex", "fw_v1.elf", "fw_v1.map"})
        put(f, slurp(cm4 / f));
    using namespace std::chrono;
    while (duration_cast<milliseconds>(system_clock::now().time_since_epoch())
                   .count() %
               1000 >
           100)
        std::this_thread::sleep_for(milliseconds(5));
    for (int gate = 0; gate < 2; ++gate) {
        run_result r = run({"--hex", "fw_v1.hex", "--elf", "fw_v1.elf",
                            "--linkerkarte", "fw_v1.map", "--bereich",
                            "sram2=0x2001C000-0x2001FFFF", "fw.log"});
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.status, 0);
    }
    auto date = [](const std::string &line) {
        return line.substr(line.find(", Byte, "));
    };
    std::vector<std::string> own = log_lines(get("fw.log"));
    ASSERT_EQ(own.size(), 2u);
    EXPECT_NE(date(own[0]), date(own[1]));
    for (const char *log :
         {"fw.sram2.log", "fw.ram_statisch.log", "fw.RAM.log"}) {
        std::vector<std::string> l = log_lines(get(log));
        ASSERT_EQ(l.size(), 2u) << log;
        EXPECT_EQ(date(l[0]), date(own[0])) << log;
        EXPECT_EQ(date(l[1]), date(own[1])) << log;
    }
}

} // namespace
