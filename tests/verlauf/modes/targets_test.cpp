// murvelin-verlauf --ziele: the targets described once in a TOML file and
// read by every mode.
#include "verlauf_fixture.h"

#include <sys/stat.h>

#include <chrono>

namespace {

// Drives the murvelin-verlauf program with target files written into a test folder and compares
// its output, error text, exit status and the logs it leaves. SetUp probes for TOML support and
// skips the test if it is not built in; avr_build, cm4_build and sdcc then lay out images, maps
// and a target file. A typical test gates a build with --pruefen, which appends entries to the
// logs, and then lets the overview, the comparison or the HTML page read those logs, so the gate
// has to come first. The expected rows follow from the byte counts and budgets that the test
// wrote.
class ziele : public verlauf {
  protected:
    void SetUp() override
    {
        // The base fixture comes first: put and run below need what it prepares.
        verlauf::SetUp();
        // An empty target file is enough for the probe. A program with TOML support refuses it for
        // having no targets, one without it says "nicht enthalten". Only that text is looked at,
        // so the exit status of the probe does not matter.
        put("probe.toml", "");
        run_result r = run({"--ziele", "probe.toml"});
        if (r.err.find("nicht enthalten") != std::string::npos)
            GTEST_SKIP() << "built without toml++";
        // The probe must not stay behind: several tests compare files() with the exact set of
        // names they put there themselves, such as a.hex and f.toml, and one more file would fail
        // them.
        fs::remove(dir / "probe.toml");
    }

    // The AVR build of tests/data/elf: its HEX file, ELF file and map.
    void avr_build()
    {
        // The environment variable takes precedence over the default given at build time, so the
        // same test program can run against data in another place.
        fs::path data = env_or("MURVELIN_DATA", MURVELIN_DATA_DEFAULT);
        for (const char *f :
             {"avr_memory.hex", "avr_memory.elf", "avr_memory.map"})
            put(std::string("build/") + f, slurp(data / "elf" / f));
    }

    // The Cortex-M4 build of tests/data/elf/cm4: HEX, ELF and map files.
    void cm4_build()
    {
        // The same lookup as in avr_build, one folder deeper. The data's file names are kept,
        // since log names are derived from them: fw_v1.hex leads to fw_v1.groesse.log.
        fs::path cm4 =
            fs::path(env_or("MURVELIN_DATA", MURVELIN_DATA_DEFAULT)) / "elf" /
            "cm4";
        // Calling this again after build/ was removed gives a folder with images but without logs.
        // Tests use that to see a first entry, with "-" as its change, a second time.
        for (const char *f : {"fw_v1.hex", "fw_v1.elf", "fw_v1.map"})
            put(std::string("build/") + f, slurp(cm4 / f));
    }

    // Two SDCC examples that both write build/main.hex, in two folders.
    void sdcc(unsigned blinky, unsigned uart)
    {
        // The arguments are the byte counts of the two images, so the tests can work out shares
        // from them: sdcc(100, 300) gives 100 of 1024 and 300 of 2048.
        put("blinky/build/main.hex", hex_of(blinky));
        put("uart/build/main.hex", hex_of(uart));
        // Each call writes the target file anew, so anything a test appended to it is gone and has
        // to be appended again. The table of uart stands last on purpose for those tests: a bare
        // key added at the end of the text belongs to uart, while a further target needs its own
        // header.
        put("murvelin.toml", "# the examples\n"
                             "[ziel.blinky]\n"
                             "hex = \"blinky/build/main.hex\"\n"
                             "max = \"1K\"\n"
                             "\n"
                             "[ziel.uart]\n"
                             "hex = \"uart/build/main.hex\"\n"
                             "max = 2048\n"
                             "warn = 50\n");
    }
};

// "a.a.a": a key of that many parts.
std::string dotted_key(unsigned parts)
{
    // The first part stands before the loop, so the text has no leading dot. Its length is 2 *
    // parts - 1: 300000 parts make 599999 characters, which stays below the 1 MiB at which a
    // target file is refused for its size, so that the depth is what gets reported.
    std::string key = "a";
    for (unsigned i = 1; i < parts; ++i)
        key += ".a";
    return key;
}

// The head for names of at most six letters. The first column is as wide as the longest of its
// head and the names, and "Bytes" ends 14 places after that width: at 20 for "blinky", at 18 for
// "fw" and at 29 for "fw.ram_statisch". A test with other names therefore needs a head of its own.
const std::string head = "Ziel           Bytes   Aenderung    Anteil  Status\n";

// Four gates over the same two targets. The logs grow from gate to gate, so the changes expected
// in a later step depend on the entries written by the earlier ones, and the steps cannot be
// reordered.
TEST_F(ziele, every_target_gated_by_its_own_budget)
{
    sdcc(100, 300);
    // 100 of 1024 bytes are 9,77 %, shown as 9,8, and 300 of 2048 are 14,65 %, shown as 14,6.
    // Neither log has an earlier entry, hence the "-" for the change.
    run_result r = run({"--ziele", "murvelin.toml", "--pruefen"});
    EXPECT_EQ(r.out,
              eol(head + "blinky           100           -     9,8 %  ok\n"
                         "uart             300           -    14,6 %  ok\n"));
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    // A target's name is its table's key: the two logs lie beside their
    // HEX files, both main.groesse.log.
    ASSERT_EQ(log_lines(get("blinky/build/main.groesse.log")).size(), 1u);
    // The log of uart must hold its own 300. As both HEX files are called main.hex, a log placed
    // without its folder would mix the two targets.
    EXPECT_TRUE(
        fresh_entry(log_lines(get("uart/build/main.groesse.log"))[0], "300"));
    // The same size against two budgets: 1100 of 1024 is 107,4 % and over the maximum, while 1100
    // of 2048 is 53,7 %, past uart's warn = 50 but within its maximum. The changes +1000 and +800
    // are measured against the entries of the first gate.
    sdcc(1100, 1100);
    r = run({"--ziele", "murvelin.toml", "--pruefen"});
    EXPECT_EQ(r.out,
              eol(head +
                  "blinky          1100       +1000   107,4 %  ueber "
                  "Maximum\n"
                  "uart            1100        +800    53,7 %  Warnung\n"));
    // The verdicts go to standard error in the order of the file, and the table on standard output
    // stays free of them. The excess is 1100 - 1024 = 76 bytes.
    EXPECT_EQ(r.err, eol("murvelin-verlauf: Fehler: blinky: letzter Stand 1100 "
                         "Bytes ueberschreitet das Maximum 1024 um 76 Bytes\n"
                         "murvelin-verlauf: Warnung: uart: letzter Stand 1100 "
                         "Bytes belegt 53,7 % des Maximums 2048\n"));
    // One target over its maximum makes the whole run 1. The last step of this test shows that a
    // warning on its own leaves it at 0.
    EXPECT_EQ(r.status, 1);
    // Only the named target; the command line's budget over the file's.
    r = run({"--ziele", "murvelin.toml", "--pruefen", "--ziel", "blinky",
             "--max", "blinky=2K"});
    EXPECT_EQ(r.out, eol(head + "blinky          1100           0    53,7 %  "
                                "ok\n"));
    EXPECT_EQ(r.status, 0);
    // Three gates counted blinky and two counted uart: a target left out by --ziel gets no entry,
    // so its next change is still measured from its own last gate.
    EXPECT_EQ(log_lines(get("blinky/build/main.groesse.log")).size(), 3u);
    EXPECT_EQ(log_lines(get("uart/build/main.groesse.log")).size(), 2u);
    // Without a name before it, --max holds for the targets at large, and so does --warn. 1100 of
    // 4096 bytes are 26,9 %, past the 20 given here, although blinky has no limit for warnings in
    // the file.
    r = run({"--ziele", "murvelin.toml", "--pruefen", "--max", "4K", "--warn",
             "20"});
    EXPECT_NE(r.out.find("blinky          1100           0    26,9 %  Warnung"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(r.status, 0);
}

// The failing target stands second in the file, the good one first. The good one keeps its row and
// its entry, the other gets a row of dashes and no log, and the run ends with 2 rather than with
// the 1 of an exceeded budget.
TEST_F(ziele, a_target_that_cannot_be_counted_leaves_the_others_done)
{
    sdcc(100, 300);
    // The literal is split because a hex escape takes as many hex digits as follow: in one piece,
    // the E of ELF would become part of the escape.
    put("uart/build/main.hex", "\x7f"
                               "ELF");
    run_result r = run({"--ziele", "murvelin.toml", "--pruefen"});
    EXPECT_EQ(r.out,
              eol(head + "blinky           100           -     9,8 %  ok\n"
                         "uart               -           -         -  "
                         "Fehler\n"));
    // Named as the system writes paths: joined to the file's folder.
    const std::string hex =
        launched() ? "uart\\build\\main.hex" : "uart/build/main.hex";
    EXPECT_EQ(r.err, eol("murvelin-verlauf: HEX-Datei " + hex +
                         ": Datensatz 1 hat kein Laengenfeld, keine "
                         "Intel-HEX-Datei?\n"));
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(log_lines(get("blinky/build/main.groesse.log")).size(), 1u);
    // No log may appear for the uncounted target. An entry here would serve as the previous size
    // at its next gate.
    EXPECT_FALSE(fs::exists(dir / "uart/build/main.groesse.log"));
}

// Refusals of a target file, one per case, with the position in the file. The column is that of
// the value when the value is wrong and that of the key or table when the key itself, or the table
// as a whole, is refused.
TEST_F(ziele, every_error_names_its_line_and_column)
{
    const std::string app = "[ziel.app]\nhex = \"a.hex\"\n";
    // Columns count from 1. "max = 0" is refused at 7, where the value starts, and "mx = 3" at 1,
    // where the key starts. For the deep key, the bracket is column 1 and the dot after part n is
    // column 2n + 1, so the dot that opens part 33 is at 65. For the arrays, "x = " takes four
    // columns and bracket n stands at 4 + n, so bracket 33 is at 37.
    const struct {
        const char *what;
        // err leaves out the program's name and the line end, which the loop adds for the
        // comparison. It starts with the file's name, so the loop has to write the text to f.toml.
        std::string file, err;
    } cases[] = {
        {"an unknown key", app + "mx = 3\n",
         "f.toml:3:1: unbekannter Schluessel 'mx' in [ziel.app] (bekannt: "
         "hex, elf, linkerkarte, log, max, ram_max, warn, zuwachs, "
         "signifikant, reserviert, bereiche, bereich, stapel_max, "
         "aufrufe, stapel_unsicher, stapel, komponenten, bautyp, "
         "flaggen_hash)"},
        {"a preset that is none", app + "bereiche = \"arm\"\n",
         "f.toml:3:12: unbekannte bereiche in [ziel.app] (bekannt: avr)"},
        {"a region without bis", app + "[ziel.app.bereich.boot]\nvon = 0\n",
         "f.toml:3:1: [ziel.app].bereich.boot: von und bis zusammen, von "
         "nicht ueber bis"},
        {"a budget for a region of no preset",
         app + "[ziel.app.bereich.flash]\nmax = \"1K\"\n",
         "f.toml:3:1: [ziel.app].bereich.flash hat kein von und bis, und "
         "bereiche kennt ihn nicht"},
        {"an address that is none",
         app + "[ziel.app.bereich.boot]\nvon = \"0x7G00\"\nbis = 1\n",
         "f.toml:4:7: ungueltiger Wert fuer von in [ziel.app].bereich.boot "
         "(von und bis: Adressen wie 0x7000; max: Bytes wie 4K)"},
        {"a region's log that is another target's",
         app + "[ziel.app.bereich.b]\nvon = 0\nbis = 1\n[ziel.b]\nhex = "
               "\"b.hex\"\nlog = \"a.b.groesse.log\"\n",
         "f.toml:8:7: [ziel.b] schreibt in dieselbe Logdatei wie [ziel.app]: "
         "a.b.groesse.log"},
        {"a size that is none", app + "max = \"32KB\"\n",
         "f.toml:3:7: ungueltige Groesse fuer max in [ziel.app]: '32KB' "
         "(Bytes: 32768, 0x8000, 32K oder 1M)"},
        {"a size of zero", app + "max = 0\n",
         "f.toml:3:7: ungueltige Groesse fuer max in [ziel.app]: '0' (Bytes: "
         "32768, 0x8000, 32K oder 1M)"},
        {"a share above 100", app + "warn = 101\n",
         "f.toml:3:8: ungueltiger Anteil fuer warn in [ziel.app]: '101' (0 "
         "bis 100)"},
        {"a growth that is none", app + "zuwachs = \"1K%\"\n",
         "f.toml:3:11: ungueltige Grenze fuer zuwachs in [ziel.app]: '1K%' "
         "(Bytes wie 512 oder 1K, oder Prozent wie 1%)"},
        {"four decimals", app + "signifikant = 0.0001\n",
         "f.toml:3:15: ungueltiger Anteil fuer signifikant in [ziel.app]: '?' "
         "(Prozent mit hoechstens drei Nachkommastellen, wie 0,5)"},
        {"a path that is no text", "[ziel.app]\nhex = 5\n",
         "f.toml:2:7: hex in [ziel.app] muss ein Pfad sein (Text)"},
        {"no hex and no elf", "[ziel.app]\nmax = \"1K\"\n",
         "f.toml:1:1: [ziel.app] hat weder hex noch elf"},
        {"a map without its ELF file", app + "linkerkarte = \"a.map\"\n",
         "f.toml:1:1: [ziel.app]: linkerkarte geht nur mit elf"},
        // Both are of the ELF file's static RAM, as the map is.
        {"a RAM budget without its ELF file", app + "ram_max = \"2K\"\n",
         "f.toml:3:11: [ziel.app]: ram_max geht nur mit elf"},
        {"reservations without the ELF file",
         app + "reserviert = [\".heap\"]\n",
         "f.toml:3:14: [ziel.app]: reserviert geht nur mit elf"},
        // The build's fingerprint is the ELF file's.
        {"a build type without the ELF file", app + "bautyp = \"Release\"\n",
         "f.toml:3:10: [ziel.app]: bautyp geht nur mit elf"},
        {"a flags' hash that is no line",
         "[ziel.app]\nelf = \"a.elf\"\nflaggen_hash = \"a\\nb\"\n",
         "f.toml:3:16: ungueltiger Wert fuer flaggen_hash in [ziel.app]: "
         "'a\nb' (ein Text ohne Steuerzeichen, hoechstens 200 Zeichen)"},
        {"a build type that is no text",
         "[ziel.app]\nelf = \"a.elf\"\nbautyp = 3\n",
         "f.toml:3:10: ungueltiger Wert fuer bautyp in [ziel.app]: '3' (ein "
         "Text ohne Steuerzeichen, hoechstens 200 Zeichen)"},
        // Its log would be the static RAM's.
        {"a region named as the static RAM",
         app + "[ziel.app.bereich.RAM_statisch]\nvon = 0\nbis = 1\n",
         "f.toml:3:1: [ziel.app].bereich.RAM_statisch: ram_statisch steht "
         "fuer das statische RAM, kein Name fuer einen Bereich"},
        {"a region of the map without a budget",
         "[ziel.app]\nelf = \"a.elf\"\nlinkerkarte = \"a.map\"\n"
         "[ziel.app.bereich.RAM]\n",
         "f.toml:4:1: [ziel.app].bereich.RAM hat weder von und bis noch max"},
        {"reservations that are no list", app + "reserviert = \".heap\"\n",
         "f.toml:3:14: reserviert in [ziel.app] muss eine Liste von "
         "Abschnittsnamen sein, wie [\".heap\", \".stack\"]"},
        {"a RAM budget that is none", app + "ram_max = \"2KB\"\n",
         "f.toml:3:11: ungueltige Groesse fuer ram_max in [ziel.app]: '2KB' "
         "(Bytes: 32768, 0x8000, 32K oder 1M)"},
        // One file where a file system folds case (Windows, macOS).
        {"two logs apart only in case",
         app + "[ziel.b]\nhex = \"b.hex\"\nlog = \"A.groesse.log\"\n",
         "f.toml:5:7: [ziel.b] schreibt in A.groesse.log, das sich von "
         "a.groesse.log nur in Gross- und Kleinschreibung unterscheidet"},
        {"a log that is an ELF file",
         app + "[ziel.b]\nelf = \"b.elf\"\nlog = \"b.elf\"\n",
         "f.toml:5:7: [ziel.b] schreibt in die ELF-Datei von [ziel.b]: "
         "b.elf"},
        {"two targets, one log",
         app + "[ziel.b]\nhex = \"b.hex\"\nlog = \"a.groesse.log\"\n",
         "f.toml:5:7: [ziel.b] schreibt in dieselbe Logdatei wie [ziel.app]: "
         "a.groesse.log"},
        // An entry appended to an image or to this file would spoil it.
        {"a log that is a HEX file",
         app + "[ziel.b]\nhex = \"b.hex\"\nlog = "
               "\"./a.hex\"\n",
         "f.toml:5:7: [ziel.b] schreibt in die HEX-Datei von [ziel.app]: "
         "a.hex"},
        {"a log that is its own HEX file", app + "log = \"a.hex\"\n",
         "f.toml:3:7: [ziel.app] schreibt in die HEX-Datei von [ziel.app]: "
         "a.hex"},
        {"a log that is the target file", app + "log = \"f.toml\"\n",
         "f.toml:3:7: [ziel.app] schreibt in die Zieldatei f.toml"},
        {"a path with a NUL", app + "log = \"a\\u0000.hex\"\n",
         "f.toml:3:7: log in [ziel.app]: ein Pfad ohne NUL-Zeichen"},
        // "app.boot" is the region boot of app in logs, notes and reports.
        {"a target named as another's region",
         app + "[ziel.app.bereich.boot]\nvon = 0\nbis = 1\n[ziel.\"App.boot\"]"
               "\nhex = \"a.hex\"\nlog = \"b.log\"\n",
         "f.toml:6:7: kein gueltiger Name fuer ein Ziel: 'App.boot' (app.NAME "
         "steht fuer die Bereiche von [ziel.app])"},
        // The parser descends once per part: 300 000 parts ended it on the
        // stack.
        {"a key of 300 000 parts", "[" + dotted_key(300000) + "]\n",
         "f.toml:1:65: zu tief geschachtelt: mehr als 32 Teile eines "
         "Schluessels oder Klammern ineinander"},
        {"arrays 40 deep", "x = " + std::string(40, '[') + std::string(40, ']'),
         "f.toml:1:37: zu tief geschachtelt: mehr als 32 Teile eines "
         "Schluessels oder Klammern ineinander"},
        {"a name a note line cannot hold", "[ziel.\"a:b\"]\nhex = \"a.hex\"\n",
         "f.toml:1:7: kein gueltiger Name fuer ein Ziel: 'a:b' (Buchstaben, "
         "Ziffern und . _ / - @ +)"},
        {"a key beside the targets", "name = \"fw\"\n" + app,
         "f.toml:1:1: unbekannter Schluessel 'name' (bekannt: ziel)"},
        {"a syntax error", "[ziel.app\n",
         "f.toml:1:10: kein gueltiges TOML: Error while parsing table header: "
         "expected ']', saw '\\n'"},
        {"no target", "# nothing yet\n",
         "f.toml: keine Ziele: nur Kommentare ([ziel.NAME] mit hex)"},
        {"an empty file", "",
         "f.toml: keine Ziele: die Datei ist leer "
         "([ziel.NAME] mit hex)"},
        {"a bare table of targets", "\n[ziel]\n",
         "f.toml:2:1: keine Ziele in [ziel] ([ziel.NAME] mit hex)"},
    };
    // The HEX file of app exists and can be counted, so a refusal cannot come from it. The b.hex,
    // a.elf and a.map that some cases name are not created: their errors have to be found from the
    // target file alone.
    put("a.hex", hex_of(16));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        put("f.toml", c.file);
        run_result r = run({"--ziele", "f.toml", "--pruefen"});
        // Not even the head of the table is printed, because the file is refused before a target
        // is gated.
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, eol("murvelin-verlauf: " + c.err + "\n"));
        EXPECT_EQ(r.status, 2);
        // The directory holds just the two files put there. A valid [ziel.app] ahead of the
        // refused line must not have been counted and logged by then.
        EXPECT_EQ(files(), (std::set<std::string>{"a.hex", "f.toml"}));
    }
    // Errors that have no position: a file that does not exist, and below a name given on the
    // command line that the file, though valid, does not hold.
    run_result r = run({"--ziele", "nix.toml", "--pruefen"});
    EXPECT_EQ(r.err, eol("murvelin-verlauf: nix.toml: Datei oder Verzeichnis "
                         "nicht vorhanden\n"));
    EXPECT_EQ(r.status, 2);
    put("f.toml", app);
    r = run({"--ziele", "f.toml", "--pruefen", "--ziel", "boot"});
    EXPECT_EQ(r.err, eol("murvelin-verlauf: f.toml: kein Ziel 'boot'\n"));
    EXPECT_EQ(r.status, 2);
    // A wrong combination of options is followed by the pointer to --help. The refusals of a
    // target file above come without it, since the options were right there.
    r = run({"--pruefen", "L"});
    EXPECT_EQ(r.err, eol("murvelin-verlauf: --pruefen geht nur mit --ziele\n"
                         "'murvelin-verlauf --help' zeigt die Optionen.\n"));
    EXPECT_EQ(r.status, 2);
}

// What a target file leads to: the gate's and the comparison's output and
// status, and every file they wrote with its entries' totals.
struct file_result {
    // The texts are kept whole, error output included, so that a table, a verdict or a note that
    // differs between two spellings of a file shows up as a difference.
    std::string gate_out, gate_err, compare_out, compare_err;
    // -1 marks a status not filled in yet; the tests here expect 0, 1 or 2 from the program.
    int gate_status = -1, compare_status = -1;
    std::vector<std::string> written; // "PATH: TOTAL TOTAL ..."

    // The list of written files is compared in its order, so whoever fills it has to sort it
    // first. EXPECT_EQ uses this operator.
    bool operator==(const file_result &o) const
    {
        return gate_out == o.gate_out && gate_err == o.gate_err &&
               compare_out == o.compare_out && compare_err == o.compare_err &&
               gate_status == o.gate_status &&
               compare_status == o.compare_status && written == o.written;
    }
};

// GoogleTest prints both sides of a failed comparison through this operator. Each status stands
// ahead of its own output, so that the two runs can be told apart in the message.
std::ostream &operator<<(std::ostream &s, const file_result &r)
{
    s << r.gate_status << "\n"
      << r.gate_out << r.gate_err << r.compare_status << "\n"
      << r.compare_out << r.compare_err;
    for (const std::string &w : r.written)
        s << w << "\n";
    return s;
}

// Each case writes one target file in two spellings and expects the same result from both, down to
// the files written. The names of targets, regions and logs are equal in a pair, since they appear
// in the output; just the keys differ.
TEST_F(ziele, english_keys_read_as_the_german_ones)
{
    const struct {
        const char *what;
        std::string de, en;
    } cases[] = {
        {"budgets, limits and a log of its own",
         "[ziel.app]\nhex = \"build/a.hex\"\nlog = \"a.log\"\nmax = \"1K\"\n"
         "warn = 20\nzuwachs = \"10%\"\nsignifikant = \"0,5\"\n",
         "[target.app]\nhex = \"build/a.hex\"\nlog = \"a.log\"\nmax = \"1K\"\n"
         "warn = 20\ngrowth = \"10%\"\nsignificant = \"0,5\"\n"},
        {"a preset and regions of its own",
         "[ziel.app]\nhex = \"build/a.hex\"\nlog = \"a.log\"\n"
         "bereiche = \"avr\"\n[ziel.app.bereich.boot]\nvon = 0x100\n"
         "bis = 0x1FF\nmax = 100\n[ziel.app.bereich.flash]\nmax = \"2K\"\n",
         "[target.app]\nhex = \"build/a.hex\"\nlog = \"a.log\"\n"
         "regions = \"avr\"\n[target.app.region.boot]\nfrom = 0x100\n"
         "to = 0x1FF\nmax = 100\n[target.app.region.flash]\nmax = \"2K\"\n"},
        {"the ELF file, its map and the reserve",
         "[ziel.fw]\nhex = \"build/avr_memory.hex\"\n"
         "elf = \"build/avr_memory.elf\"\n"
         "linkerkarte = \"build/avr_memory.map\"\nlog = \"a.log\"\n"
         "ram_max = 512\nreserviert = [\".noinit\"]\n"
         "[ziel.fw.bereich.data]\nmax = \"1K\"\n",
         "[target.fw]\nhex = \"build/avr_memory.hex\"\n"
         "elf = \"build/avr_memory.elf\"\n"
         "map = \"build/avr_memory.map\"\nlog = \"a.log\"\n"
         "ram_max = 512\nreserved = [\".noinit\"]\n"
         "[target.fw.region.data]\nmax = \"1K\"\n"},
        // Each key by either name, table by table.
        {"both languages in one file",
         "[ziel.app]\nhex = \"build/a.hex\"\nlog = \"a.log\"\nmax = 1000\n"
         "zuwachs = \"1K\"\nbereiche = \"avr\"\n"
         "[ziel.app.bereich.boot]\nvon = 0\nbis = 0xFF\n",
         "[ziel.app]\nhex = \"build/a.hex\"\nlog = \"a.log\"\nmax = 1000\n"
         "growth = \"1K\"\nbereiche = \"avr\"\n"
         "[ziel.app.region.boot]\nfrom = 0\nbis = 0xFF\n"},
    };
    avr_build();
    // 300 bytes, used by the cases with build/a.hex. With max = "1K" they are 29,3 %, past the
    // warn = 20 of the first case, so that the verdicts on standard error are compared too and not
    // just two empty texts.
    put("build/a.hex", hex_of(300));
    // Runs the gate and then the comparison on one text, collects what they wrote and puts the
    // folder back as it was. The order matters: the comparison reads the logs that the gate has
    // just written.
    auto result_of = [this](const std::string &file) {
        put("f.toml", file);
        // e1.substr(3) drops the three digits of the sample entry's total, so that another total
        // can be put before the rest of the entry. The tests below build the logs of their bases
        // in the same way.
        put("base/a.log", "100" + e1.substr(3) + "\n");
        // Taken after the inputs are in place and before the first run, so that f.toml and the
        // base's log do not count as written by the program.
        std::set<std::string> before;
        for (const auto &e : fs::recursive_directory_iterator(dir))
            before.insert(e.path().string());
        run_result gate = run({"--ziele", "f.toml", "--pruefen"});
        run_result compare = run({"--ziele", "f.toml", "--vergleich", "base"});
        file_result r;
        r.gate_out = gate.out;
        r.gate_err = gate.err;
        r.gate_status = gate.status;
        r.compare_out = compare.out;
        r.compare_err = compare.err;
        r.compare_status = compare.status;
        // The paths are collected first and the files removed afterwards, as deleting entries
        // while a directory iterator walks over them gives no dependable result.
        std::vector<fs::path> made;
        for (const auto &e : fs::recursive_directory_iterator(dir))
            if (before.count(e.path().string()) == 0)
                made.push_back(e.path());
        // A directory iterator promises no order, and operator== compares the list element by
        // element.
        std::sort(made.begin(), made.end());
        for (const fs::path &p : made) {
            std::string line = fs::relative(p, dir).string() + ":";
            // Just the first field of an entry is kept, the total. The rest holds the date, which
            // differs between two runs. A line without a comma stays whole, since npos reaches to
            // its end.
            for (const std::string &l : log_lines(slurp(p)))
                line += " " + l.substr(0, l.find(','));
            r.written.push_back(line);
            // The second spelling has to start without logs as well. With the first one's entries
            // still there its gate would show a change of 0 instead of "-", and its logs would
            // hold two entries.
            fs::remove(p);
        }
        fs::remove_all(dir / "base");
        return r;
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        file_result de = result_of(c.de);
        // Two refused files could agree too and would prove nothing about the keys. Hence the
        // German text must have been accepted, status 1 included, and must have led to at least
        // one written file.
        EXPECT_NE(de.gate_status, 2) << de;
        EXPECT_FALSE(de.written.empty()) << de;
        EXPECT_EQ(result_of(c.en), de);
    }
}

// The rule for a pull request's comment, by either name, as the comment
// action takes its input kommentar; a value it would refuse is refused
// here, where the file is read, with the key as written.
TEST_F(ziele, the_comment_rule_at_the_top)
{
    const std::string app = "[ziel.app]\nhex = \"a.hex\"\n";
    // The targets can be gated throughout this test, so that a status of 2 can only come from the
    // rule for the comment.
    put("a.hex", hex_of(16));
    // The accepted forms: either word, or "ab" with a size in decimal, hexadecimal or with K, or
    // with a percentage. Comma and point both serve as the decimal mark, three decimals are
    // allowed, and blanks at the ends or before the percent sign do no harm. The keywords are the
    // German ones under the English key too.
    for (const char *good :
         {"kommentar = \"immer\"", "comment = \"nie\"", "kommentar = \"ab 64\"",
          "kommentar = \" ab 0x40 \"", "comment = \"ab 1K\"",
          "kommentar = \"ab 0,5%\"", "kommentar = \"ab 0.125 %\"",
          "kommentar = \"ab 2%\""}) {
        SCOPED_TRACE(good);
        // The rule has to come before [ziel.app]: in TOML a key after a table's header belongs to
        // that table.
        put("f.toml", std::string(good) + "\n" + app);
        run_result r = run({"--ziele", "f.toml", "--pruefen"});
        // An accepted rule leaves no trace in the gate: no note on standard error and the usual
        // status.
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.status, 0);
    }
    // The hint that closes the German refusals, kept in one place for the loop below.
    const std::string known =
        "(immer, nie oder ab GROESSE: ab 64, ab 1K, ab 0,5%)";
    // value is the TOML text and shown is what the message quotes. They differ by the quotation
    // marks, and for the bare number 64, which is no text and is quoted as '?'. A threshold of
    // zero is refused in both forms, as bytes and as a percentage.
    const struct {
        std::string value, shown;
    } bad[] = {
        {"\"ab 0\"", "ab 0"},
        {"\"ab 0,0%\"", "ab 0,0%"},
        {"\"ab 1,2345%\"", "ab 1,2345%"},
        {"\"ab 1G\"", "ab 1G"},
        {"\"ab\"", "ab"},
        {"\"manchmal\"", "manchmal"},
        {"\"ab -5\"", "ab -5"},
        {"\"ab 0x\"", "ab 0x"},
        {"64", "?"},
    };
    for (const auto &c : bad) {
        SCOPED_TRACE(c.value);
        put("f.toml", "kommentar = " + c.value + "\n" + app);
        run_result r = run({"--ziele", "f.toml", "--pruefen"});
        // The value starts in column 13, as "kommentar = " takes twelve. Below, "comment = " takes
        // ten, which gives 11.
        EXPECT_EQ(r.err, eol("murvelin-verlauf: f.toml:1:13: unbekannte Regel "
                             "fuer kommentar: '" +
                             c.shown + "' " + known + "\n"));
        EXPECT_EQ(r.status, 2);
    }
    launch how;
    how.language = "en";
    put("f.toml", "comment = \"often\"\n" + app);
    run_result r = run({"--ziele", "f.toml", "--pruefen"}, how);
    // The key is named as the file writes it. The words immer, nie and ab stay untranslated
    // because they are what has to be written; just SIZE and the decimal point follow the
    // language.
    EXPECT_EQ(r.err, eol("murvelin-verlauf: f.toml:1:11: unknown rule for "
                         "comment: 'often' (immer, nie or ab SIZE: ab 64, ab "
                         "1K, ab 0.5%)\n"));
    EXPECT_EQ(r.status, 2);
    put("f.toml", "comment = \"nie\"\nkommentar = \"nie\"\n" + app);
    r = run({"--ziele", "f.toml", "--pruefen"});
    EXPECT_EQ(r.err, eol("murvelin-verlauf: f.toml:2:1: 'kommentar' ist "
                         "derselbe Schluessel wie 'comment': nur einer von "
                         "beiden\n"));
}

// Two kinds of refusal: one key given under both of its names, and a key in a table where it does
// not belong. The messages quote the key and the table as the file writes them, even where the
// list of known keys is in the language of the run.
TEST_F(ziele, a_key_by_both_its_names_and_a_key_out_of_place_are_refused)
{
    const std::string app = "[ziel.app]\nhex = \"a.hex\"\n";
    // The position is that of the key within its header: in "[target.b]" the name starts in column
    // 2, after the bracket, and in "[ziel.app.bereich.b]" the word bereich starts in column 11.
    // The pairs are written in both orders, so that an implementation which reports the
    // alphabetically later name would fail on some of them.
    const struct {
        const char *what;
        std::string file, err;
    } cases[] = {
        // At the later of the two in the file, whichever sorts first.
        {"the targets' table", app + "[target.b]\nhex = \"a.hex\"\n",
         "f.toml:3:2: 'target' ist derselbe Schluessel wie 'ziel': nur einer "
         "von beiden"},
        {"the language", "language = \"en\"\nsprache = \"en\"\n" + app,
         "f.toml:2:1: 'sprache' ist derselbe Schluessel wie 'language': nur "
         "einer von beiden"},
        {"a growth", app + "zuwachs = \"1K\"\ngrowth = \"2K\"\n",
         "f.toml:4:1: 'growth' ist derselbe Schluessel wie 'zuwachs' in "
         "[ziel.app]: nur einer von beiden"},
        {"a map",
         "[ziel.app]\nelf = \"a.elf\"\nmap = \"a.map\"\n"
         "linkerkarte = \"a.map\"\n",
         "f.toml:4:1: 'linkerkarte' ist derselbe Schluessel wie 'map' in "
         "[ziel.app]: nur einer von beiden"},
        {"the regions' tables",
         app + "[ziel.app.region.a]\nvon = 0\nbis = 1\n"
               "[ziel.app.bereich.b]\nvon = 2\nbis = 3\n",
         "f.toml:6:11: 'bereich' ist derselbe Schluessel wie 'region' in "
         "[ziel.app]: nur einer von beiden"},
        {"a region's start", app + "[ziel.app.bereich.a]\nfrom = 0\nvon = 0\n",
         "f.toml:5:1: 'von' ist derselbe Schluessel wie 'from' in "
         "[ziel.app].bereich.a: nur einer von beiden"},
        // Refused by the name written, with the table as written.
        {"a region's key in a target's table",
         "[target.app]\nhex = \"a.hex\"\nfrom = 0\n",
         "f.toml:3:1: unbekannter Schluessel 'from' in [target.app] (bekannt: "
         "hex, elf, linkerkarte, log, max, ram_max, warn, zuwachs, "
         "signifikant, reserviert, bereiche, bereich, stapel_max, "
         "aufrufe, stapel_unsicher, stapel, komponenten, bautyp, "
         "flaggen_hash)"},
        {"the language in a target's table", app + "language = \"en\"\n",
         "f.toml:3:1: unbekannter Schluessel 'language' in [ziel.app] "
         "(bekannt: hex, elf, linkerkarte, log, max, ram_max, warn, zuwachs, "
         "signifikant, reserviert, bereiche, bereich, stapel_max, "
         "aufrufe, stapel_unsicher, stapel, komponenten, bautyp, "
         "flaggen_hash)"},
        {"a target's key at the top", "hex = \"a.hex\"\n" + app,
         "f.toml:1:1: unbekannter Schluessel 'hex' (bekannt: ziel)"},
        {"a target's key in a region's table",
         "[target.app]\nhex = \"a.hex\"\n[target.app.region.a]\ngrowth = 1\n",
         "f.toml:4:10: ungueltiger Wert fuer growth in [target.app].region.a "
         "(von und bis: Adressen wie 0x7000; max: Bytes wie 4K)"},
        {"a map by its English name without the ELF file",
         "[target.app]\nhex = \"a.hex\"\nmap = \"a.map\"\n",
         "f.toml:1:1: [target.app]: map geht nur mit elf"},
    };
    put("a.hex", hex_of(16));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        put("f.toml", c.file);
        run_result r = run({"--ziele", "f.toml", "--pruefen"});
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, eol("murvelin-verlauf: " + c.err + "\n"));
        EXPECT_EQ(r.status, 2);
        // As with the other refusals nothing is recorded, although a.hex could have been counted.
        EXPECT_EQ(files(), (std::set<std::string>{"a.hex", "f.toml"}));
    }
}

// The order of precedence from strongest to weakest: the option --sprache, the language of the
// environment, the key in the file, and German when none of them is given. An unknown target
// serves as the probe, since it yields one short message in either language.
TEST_F(ziele, the_files_language_unless_the_run_chose_one)
{
    const std::string app = "[ziel.app]\nhex = \"a.hex\"\n";
    const std::string de = "murvelin-verlauf: f.toml: kein Ziel 'boot'\n";
    const std::string en = "murvelin-verlauf: f.toml: no target 'boot'\n";
    // A null variable or option means that this source is left out of the case. err refers to one
    // of the two strings above, which must therefore be declared before the table and live as long
    // as it.
    const struct {
        const char *file, *variable, *option;
        const std::string &err;
    } cases[] = {
        {"sprache = \"en\"\n", nullptr, nullptr, en},
        {"language = \"en\"\n", nullptr, nullptr, en},
        {"sprache = \"de\"\n", nullptr, nullptr, de},
        {"", nullptr, nullptr, de},
        {"", "en", nullptr, en},
        {"sprache = \"en\"\n", "de", nullptr, de},
        {"language = \"de\"\n", "en", nullptr, en},
        {"sprache = \"en\"\n", nullptr, "de", de},
        {"sprache = \"de\"\n", "de", "en", en},
    };
    put("a.hex", hex_of(16));
    for (const auto &c : cases) {
        // The null pointers are replaced by "-" for the trace, because appending a null pointer to
        // a std::string is undefined.
        SCOPED_TRACE(std::string(c.file) + (c.variable ? c.variable : "-") +
                     (c.option ? c.option : "-"));
        // The language stands ahead of the table's header; written after it, it would be an
        // unknown key of [ziel.app].
        put("f.toml", c.file + app);
        launch how;
        how.language = c.variable;
        std::vector<std::string> args = {"--ziele", "f.toml", "--pruefen",
                                         "--ziel", "boot"};
        // Inserted at the front, so the option is given before the file that may ask for another
        // language.
        if (c.option != nullptr)
            args.insert(args.begin(), {"--sprache", c.option});
        run_result r = run(args, how);
        EXPECT_EQ(r.err, eol(c.err));
        EXPECT_EQ(r.status, 2);
    }
    // The file's own faults after the language are told in it.
    put("f.toml", "sprache = \"en\"\n" + app + "mx = 3\n");
    run_result r = run({"--ziele", "f.toml", "--pruefen"});
    EXPECT_EQ(
        r.err,
        eol("murvelin-verlauf: f.toml:4:1: unknown key 'mx' in "
            "[ziel.app] (known: hex, elf, map, log, max, "
            "ram_max, warn, growth, significant, reserved, "
            "regions, region, stack_max, calls, "
            "stack_uncertain, stack, components, build_type, flags_hash)\n"));
    EXPECT_EQ(r.status, 2);
}

// What programs read (logs, JSON) is the same whichever language the
// file asks for.
TEST_F(ziele, logs_and_json_alike_in_either_language)
{
    put("build/a.hex", hex_of(300));
    std::string json[2];
    std::vector<std::string> logs[2];
    for (int i = 0; i < 2; ++i) {
        put("f.toml",
            std::string(i == 0 ? "sprache = \"de\"\n" : "sprache = \"en\"\n") +
                "[ziel.app]\nhex = \"build/a.hex\"\nmax = \"1K\"\n"
                "bereiche = \"avr\"\n");
        // A base entry of 100 against the 300 bytes of the build, so that the JSON has a change to
        // report and not just nulls.
        put("base/build/a.groesse.log", "100" + e1.substr(3) + "\n");
        ASSERT_EQ(run({"--ziele", "f.toml", "--pruefen"}).status, 0);
        // The target's own log and the one that the avr preset adds for flash. Even in the English
        // round the names keep the part "groesse", so a log is found again whatever language is
        // chosen later.
        for (const char *log : {"a.groesse.log", "a.flash.groesse.log"}) {
            std::vector<std::string> lines =
                log_lines(get("build/" + std::string(log)));
            ASSERT_EQ(lines.size(), 1u) << log;
            EXPECT_TRUE(fresh_entry(lines[0], "300")) << lines[0];
            // The dates of the two rounds may differ, so just the total goes into the comparison.
            logs[i].push_back(lines[0].substr(0, lines[0].find(',')));
        }
        run_result r =
            run({"--ziele", "f.toml", "--vergleich", "base", "--json"});
        EXPECT_EQ(r.status, 0) << r.err;
        json[i] = r.out;
        // Base and logs go before the next round. A second entry in a log would break the count of
        // one that is asserted above, and would give the English round an earlier size the German
        // one did not have.
        fs::remove_all(dir / "base");
        fs::remove(dir / "build/a.groesse.log");
        fs::remove(dir / "build/a.flash.groesse.log");
    }
    EXPECT_EQ(logs[1], logs[0]);
    // Makes sure that the target is really in the report; two reports that both lack it would be
    // equal as well.
    EXPECT_NE(json[0].find("\"target\": \"app\""), std::string::npos)
        << json[0];
    EXPECT_EQ(json[1], json[0]);
}

// Exactly de and en are taken: capitals, a blank after the word and the empty text are refused. A
// number or a list is quoted as '?', because there is no text to show.
TEST_F(ziele, a_language_that_is_none_is_refused_where_it_stands)
{
    // "sprache = " takes ten columns and "language = " eleven, so the value is reported at column
    // 11 or 12. The message repeats the key in the spelling that was used.
    const struct {
        const char *file, *err;
    } cases[] = {
        {"sprache = \"fr\"\n", "f.toml:1:11: unbekannte Sprache fuer sprache: "
                               "'fr' (de oder en)"},
        {"sprache = \"EN\"\n", "f.toml:1:11: unbekannte Sprache fuer sprache: "
                               "'EN' (de oder en)"},
        {"sprache = \"\"\n",
         "f.toml:1:11: unbekannte Sprache fuer sprache: '' (de oder en)"},
        {"language = \"en \"\n", "f.toml:1:12: unbekannte Sprache fuer "
                                 "language: 'en ' (de oder en)"},
        {"sprache = 1\n",
         "f.toml:1:11: unbekannte Sprache fuer sprache: '?' (de oder en)"},
        {"sprache = [\"en\"]\n",
         "f.toml:1:11: unbekannte Sprache fuer sprache: '?' (de oder en)"},
    };
    put("a.hex", hex_of(16));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        put("f.toml", std::string(c.file) + "[ziel.app]\nhex = \"a.hex\"\n");
        run_result r = run({"--ziele", "f.toml", "--pruefen"});
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, eol(std::string("murvelin-verlauf: ") + c.err + "\n"));
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(files(), (std::set<std::string>{"a.hex", "f.toml"}));
    }
    // Uses the file that the last case left behind, the list ["en"]. A language chosen by the run
    // takes precedence over the file's, but it does not excuse a wrong value there; it just
    // decides in which language the refusal is told.
    launch how;
    how.language = "en";
    run_result r = run({"--ziele", "f.toml", "--pruefen"}, how);
    EXPECT_EQ(r.err, eol("murvelin-verlauf: f.toml:1:11: unknown language for "
                         "sprache: '?' (de or en)\n"));
}

// The English texts of the refusals, with English keys in the files. The run's language is set
// through the launch, as most of these files name none.
TEST_F(ziele, every_error_in_english)
{
    const std::string app = "[target.app]\nhex = \"a.hex\"\n";
    // The log names in the messages stay as they are on disk: calls leads to a.stapel.groesse.log
    // and a component x to a.komponente.x.groesse.log. A second target that claims one of these
    // derived names is refused like one that claims a.groesse.log. Columns shift with the longer
    // words: in "[target.\"a:b\"]" the name starts at 9, where "[ziel." put it at 7.
    const struct {
        const char *what;
        std::string file, err;
    } cases[] = {
        {"an unknown key at the top", "name = 1\n" + app,
         "f.toml:1:1: unknown key 'name' (known: target)"},
        {"a size that is none", app + "max = \"32KB\"\n",
         "f.toml:3:7: invalid size for max in [target.app]: '32KB' (bytes: "
         "32768, 0x8000, 32K or 1M)"},
        {"a share above 100", app + "warn = 101\n",
         "f.toml:3:8: invalid share for warn in [target.app]: '101' (0 to "
         "100)"},
        {"a growth that is none", app + "growth = \"1K%\"\n",
         "f.toml:3:10: invalid limit for growth in [target.app]: '1K%' (bytes "
         "like 512 or 1K, or percent like 1%)"},
        {"four decimals", app + "significant = 0.0001\n",
         "f.toml:3:15: invalid share for significant in [target.app]: '?' "
         "(percent with at most three decimals, like 0.5)"},
        {"a path that is no text", "[target.app]\nhex = 5\n",
         "f.toml:2:7: hex in [target.app] must be a path (a string)"},
        {"a path with a NUL", app + "log = \"a\\u0000.hex\"\n",
         "f.toml:3:7: log in [target.app]: a path without NUL characters"},
        {"reservations that are no list", app + "reserved = \".heap\"\n",
         "f.toml:3:12: reserved in [target.app] must be a list of section "
         "names, like [\".heap\", \".stack\"]"},
        {"no hex and no elf", "[target.app]\nmax = \"1K\"\n",
         "f.toml:1:1: [target.app] has neither hex nor elf"},
        {"a RAM budget without its ELF file", app + "ram_max = \"2K\"\n",
         "f.toml:3:11: [target.app]: ram_max needs elf"},
        {"a build type that is no text",
         "[target.app]\nelf = \"a.elf\"\nbuild_type = \"\"\n",
         "f.toml:3:14: invalid value for build_type in [target.app]: '' (a "
         "text without control characters, at most 200 characters)"},
        {"a preset that is none", app + "regions = \"arm\"\n",
         "f.toml:3:11: unknown regions in [target.app] (known: avr)"},
        {"regions that are no tables", app + "region = 1\n",
         "f.toml:3:10: region in [target.app] must hold tables"},
        {"a region with a bad name", app + "[target.app.region.\"a b\"]\n",
         "f.toml:3:1: [target.app].region.a b must be a table with from, to "
         "and max (a name of letters, digits, _ and -)"},
        {"a region without its end",
         app + "[target.app.region.boot]\nfrom = 0\n",
         "f.toml:3:1: [target.app].region.boot: from and to together, from "
         "not above to"},
        {"a region of no preset",
         app + "[target.app.region.flash]\nmax = \"1K\"\n",
         "f.toml:3:1: [target.app].region.flash has no from and to, and "
         "regions does not know it"},
        {"a region of the map without a budget",
         "[target.app]\nelf = \"a.elf\"\nmap = \"a.map\"\n"
         "[target.app.region.RAM]\n",
         "f.toml:4:1: [target.app].region.RAM has neither from and to nor "
         "max"},
        {"a region named as the static RAM",
         app + "[target.app.region.ram_statisch]\nfrom = 0\nto = 1\n",
         "f.toml:3:1: [target.app].region.ram_statisch: ram_statisch stands "
         "for the static RAM, not a name for a region"},
        {"a name a note line cannot hold",
         "[target.\"a:b\"]\nhex = \"a.hex\"\n",
         "f.toml:1:9: not a valid target name: 'a:b' (letters, digits and . "
         "_ / - @ +)"},
        {"a target named as another's region",
         app + "[target.app.region.boot]\nfrom = 0\nto = 1\n"
               "[target.\"app.boot\"]\nhex = \"a.hex\"\nlog = \"b.log\"\n",
         "f.toml:6:9: not a valid target name: 'app.boot' (app.NAME stands "
         "for the regions of [target.app])"},
        {"two targets, one log",
         app + "[target.b]\nhex = \"b.hex\"\nlog = \"a.groesse.log\"\n",
         "f.toml:5:7: [target.b] writes to the same log as [target.app]: "
         "a.groesse.log"},
        {"a log that is another's stack log",
         "[target.app]\nelf = \"a.elf\"\ncalls = [\"o\"]\n[target.b]\n"
         "hex = \"b.hex\"\nlog = \"a.stapel.groesse.log\"\n",
         "f.toml:6:7: [target.b] writes to the same log as [target.app]: "
         "a.stapel.groesse.log"},
        {"a log that is another's component's log",
         "[target.app]\nelf = \"a.elf\"\nmap = \"a.map\"\n"
         "[target.app.components]\nx = \"1K\"\n[target.b]\nhex = "
         "\"b.hex\"\nlog = \"a.komponente.x.groesse.log\"\n",
         "f.toml:8:7: [target.b] writes to the same log as [target.app]: "
         "a.komponente.x.groesse.log"},
        {"a log that is a HEX file", app + "log = \"a.hex\"\n",
         "f.toml:3:7: [target.app] writes to the HEX file of [target.app]: "
         "a.hex"},
        {"a log that is the target file", app + "log = \"f.toml\"\n",
         "f.toml:3:7: [target.app] writes to the target file f.toml"},
        {"two logs apart only in case",
         app + "[target.b]\nhex = \"b.hex\"\nlog = \"A.groesse.log\"\n",
         "f.toml:5:7: [target.b] writes to A.groesse.log, which differs from "
         "a.groesse.log only in case"},
        {"a target that is no table", "target.app = 1\n",
         "f.toml:1:14: target.app must be a table"},
        {"targets that are no tables", "target = 1\n",
         "f.toml:1:10: target must hold tables ([target.NAME])"},
        {"a bare table of targets", "\n[target]\n",
         "f.toml:2:1: no targets in [target] ([target.NAME] with hex)"},
        {"the language alone", "language = \"en\"\n",
         "f.toml: no targets ([target.NAME] with hex)"},
        {"only comments", "# none yet\n",
         "f.toml: no targets: only comments ([target.NAME] with hex)"},
        {"an empty file", "",
         "f.toml: no targets: the file is empty ([target.NAME] with hex)"},
        {"arrays 40 deep", "x = " + std::string(40, '[') + std::string(40, ']'),
         "f.toml:1:37: nested too deep: more than 32 parts of a key or "
         "brackets within each other"},
        {"a syntax error", "[target.app\n",
         "f.toml:1:12: not valid TOML: Error while parsing table header: "
         "expected ']', saw '\\n'"},
    };
    put("a.hex", hex_of(16));
    launch how;
    how.language = "en";
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        put("f.toml", c.file);
        run_result r = run({"--ziele", "f.toml", "--pruefen"}, how);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, eol("murvelin-verlauf: " + c.err + "\n"));
        EXPECT_EQ(r.status, 2);
    }
}

// Gate, overview, page and gate again over one AVR build, with the ELF file for the static RAM and
// the map for the regions. The map and the logs beside it are changed between the steps, so each
// step relies on the state the one before it left.
TEST_F(ziele, static_ram_and_the_linkers_regions_gated_from_the_elf_file)
{
    avr_build();
    // Ends inside the table of fw, so that a further key such as ram_max can simply be appended,
    // as can the header of another target.
    const std::string target = "[ziel.fw]\nhex = \"build/avr_memory.hex\"\n"
                               "elf = \"build/avr_memory.elf\"\n"
                               "linkerkarte = \"build/avr_memory.map\"\n";
    put("murvelin.toml", target + "ram_max = 256\n");
    run_result r = run({"--ziele", "murvelin.toml", "--pruefen"});
    const std::string table =
        "Ziel                    Bytes   Aenderung    Anteil  Status\n";
    // 382 of the 256 bytes allowed are 149,2 %, an excess of 126. The regions have shares without
    // a max in the target file: their maximum is the length the map gives them. fw itself has no
    // budget, hence its "-", and being over in one figure does not keep the others from being
    // recorded.
    EXPECT_EQ(r.out,
              eol(table +
                  "fw                        378           -         -  ok\n"
                  "fw.ram_statisch           382           -   149,2 %  "
                  "ueber Maximum\n"
                  "fw.text                   378           -     1,2 %  ok\n"
                  "fw.data                   382           -    18,7 %  ok\n"
                  "fw.eeprom                  17           -     1,7 %  "
                  "ok\n"));
    EXPECT_EQ(r.err, eol("murvelin-verlauf: Fehler: fw.ram_statisch: letzter "
                         "Stand 382 Bytes ueberschreitet das Maximum 256 um "
                         "126 Bytes\n"));
    EXPECT_EQ(r.status, 1);
    // Each figure in its log beside the target's, one entry each.
    expect_one_entry_each({{"build/avr_memory.groesse.log", "378"},
                           {"build/avr_memory.ram_statisch.groesse.log", "382"},
                           {"build/avr_memory.text.groesse.log", "378"},
                           {"build/avr_memory.data.groesse.log", "382"},
                           {"build/avr_memory.eeprom.groesse.log", "17"}});
    // Every report finds them: the overview by the map at hand, and
    // without it (a base checked out without its build) by the logs beside
    // the target's; another target's log there is none of them.
    r = run({"--ziele", "murvelin.toml"});
    EXPECT_NE(r.out.find("fw.ram_statisch "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("fw.data "), std::string::npos) << r.out;
    // The overview judges the logged figures anew and fails as the gate did, although it counts
    // nothing.
    EXPECT_EQ(r.status, 1);
    // Renamed, not deleted, since the later gate needs the map again.
    fs::rename(dir / "build/avr_memory.map", dir / "build/weg.map");
    // By its name this log could be that of a region boot of fw, as it lies beside
    // avr_memory.groesse.log and extends its name. The next file gives it to a target boot, and
    // that claim must decide.
    put("build/avr_memory.boot.groesse.log", "8" + e1.substr(3) + "\n");
    put("other.toml", target + "[ziel.boot]\nhex = \"build/avr_memory.hex\"\n"
                               "log = \"build/avr_memory.boot.groesse.log\"\n");
    r = run({"--ziele", "other.toml"});
    // With the map out of reach these rows can only come from the logs found beside the target's
    // own.
    for (const char *row : {"fw.text ", "fw.data ", "fw.eeprom "})
        EXPECT_NE(r.out.find(row), std::string::npos) << row << r.out;
    EXPECT_EQ(r.out.find("fw.boot "), std::string::npos) << r.out;
    fs::rename(dir / "build/weg.map", dir / "build/avr_memory.map");
    // Within its budget: status 0.
    put("murvelin.toml", target + "ram_max = \"4K\"\n");
    r = run({"--ziele", "murvelin.toml", "--pruefen"});
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    // Two entries from two gates: the overviews in between have read the log without appending to
    // it.
    EXPECT_EQ(
        log_lines(get("build/avr_memory.ram_statisch.groesse.log")).size(), 2u);
    // The page names the static RAM as such, in its rows and its charts.
    r = run({"--ziele", "murvelin.toml", "--html", "seite.html"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(get("seite.html").find(">fw: RAM (statisch)</a>"),
              std::string::npos);
    // A map older than its ELF file (a step after the link rewrote the
    // ELF file) is still that link's: its sections decide, not the clock.
    fs::last_write_time(dir / "build/avr_memory.map",
                        fs::last_write_time(dir / "build/avr_memory.elf") -
                            std::chrono::hours(1));
    r = run({"--ziele", "murvelin.toml", "--pruefen"});
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
}

TEST_F(ziele, an_elf_only_target_records_its_load_image)
{
    // The HEX file and the map lie in the folder too, but the target does not name them and they
    // are not to be picked up: there is no row for a region of the map.
    avr_build();
    put("murvelin.toml", "[ziel.fw]\nelf = \"build/avr_memory.elf\"\n"
                         "max = \"32K\"\n");
    run_result r = run({"--ziele", "murvelin.toml", "--pruefen"});
    // 378 bytes, the same figure as from the HEX file in the test before, and 1,2 % of 32768. The
    // static RAM gets its row unasked, without a share because no ram_max is given.
    EXPECT_EQ(r.out, eol("Ziel                    Bytes   Aenderung    Anteil  "
                         "Status\n"
                         "fw                        378           -     1,2 %  "
                         "ok\n"
                         "fw.ram_statisch           382           -         -  "
                         "ok\n"));
    EXPECT_EQ(r.status, 0);
    // The log is named after the ELF file.
    std::vector<std::string> lines =
        log_lines(get("build/avr_memory.groesse.log"));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(fresh_entry(lines[0], "378")) << lines[0];
    // The file's regions filled from the ELF file: a named one always, the
    // preset's where they hold anything.
    put("regions.toml", "[ziel.fw]\nelf = \"build/avr_memory.elf\"\n"
                        "log = \"build/fw.groesse.log\"\nbereiche = \"avr\"\n"
                        "[ziel.fw.bereich.boot]\nvon = 0x7000\nbis = 0x7FFF\n");
    r = run({"--ziele", "regions.toml", "--pruefen"});
    EXPECT_EQ(r.status, 0) << r.err;
    // boot is recorded with 0 because the file itself names the region. The fuse region comes from
    // the preset and holds nothing, so it gets no log.
    expect_one_entry_each({{"build/fw.flash.groesse.log", "378"},
                           {"build/fw.eeprom.groesse.log", "17"},
                           {"build/fw.boot.groesse.log", "0"}});
    EXPECT_FALSE(fs::exists(dir / "build/fw.fuse.groesse.log"));
    // An ELF file that is none: the target fails, told by name.
    put("build/avr_memory.elf", "no elf\n");
    r = run({"--ziele", "murvelin.toml", "--pruefen"});
    EXPECT_NE(r.err.find("ELF-Datei "), std::string::npos) << r.err;
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(log_lines(get("build/avr_memory.groesse.log")).size(), 1u);
}

// A RAM region whose use fits its budget alone but not with its stack
// reserve: the gate fails the build, and so does every report of it that
// has its ELF file at hand; an ELF file of another build lends none.
TEST_F(ziele, a_reserve_past_the_budget_fails_every_report)
{
    fs::path data = env_or("MURVELIN_DATA", MURVELIN_DATA_DEFAULT);
    put("murvelin.toml", "[ziel.fw]\nelf = \"build/fw.elf\"\n"
                         "linkerkarte = \"build/fw.map\"\n"
                         "[ziel.fw.bereich.RAM]\nmax = \"4K\"\n");
    put("build/fw.elf", slurp(data / "elf" / "cm4" / "fw_v2.elf"));
    put("build/fw.map", slurp(data / "elf" / "cm4" / "fw_v2.map"));
    run_result r = run({"--ziele", "murvelin.toml", "--pruefen"});
    EXPECT_NE(r.err.find("fw.RAM: letzter Stand 1400 Bytes und 3072 reserviert "
                         "ueberschreiten das Maximum 4096 um 376 Bytes"),
              std::string::npos)
        << r.err;
    ASSERT_EQ(r.status, 1) << r.err;
    // The base gets copies of the build's own entries, so the change is 0 and no growth can be the
    // cause of the failing status. Just two logs are copied, which is why fw.FLASH has no size
    // before.
    put("base/build/fw.groesse.log", get("build/fw.groesse.log"));
    put("base/build/fw.RAM.groesse.log", get("build/fw.RAM.groesse.log"));
    // The text shared by the table, the Markdown, the overview and the page. It names the reserve,
    // since 1400 bytes beside 109,2 % of 4096 would not add up for a reader.
    const std::string status = "ueber Maximum (dazu 3072 reserviert)";
    r = run({"--ziele", "murvelin.toml", "--vergleich", "base"});
    EXPECT_NE(r.out.find(eol("fw.RAM                   1400          1400  0 "
                             "(0,0 %)                109,2 %           0  " +
                             status + "\n")),
              std::string::npos)
        << r.out;
    EXPECT_EQ(r.status, 1);
    r = run({"--ziele", "murvelin.toml", "--vergleich", "base", "--markdown"});
    EXPECT_NE(r.out.find(eol("| fw\\.RAM | 1400 | 1400 | 0 (0,0 %) | 109,2 % "
                             "von 4 KiB | 0 | :x: " +
                             status + " | - |\n")),
              std::string::npos)
        << r.out;
    r = run({"--ziele", "murvelin.toml", "--vergleich", "base", "--json"});
    // "after" stays the used 1400 and the reserve is a member of its own, while percent and free
    // already include it. Free is given as 0, not as a negative number.
    EXPECT_NE(r.out.find("{\"target\": \"fw.RAM\", \"before\": 1400, "
                         "\"after\": 1400, \"reserved\": 3072, \"change\": 0, "
                         "\"change_percent\": 0.0, \"max\": 4096, "
                         "\"percent\": 109.2, \"free\": 0, \"significant\": "
                         "false, \"status\": \"over_max\""),
              std::string::npos)
        << r.out;
    // A target without a reserve keeps its members as they were.
    EXPECT_EQ(r.out.find("{\"target\": \"fw.FLASH\", \"before\": null, "
                         "\"after\": 744, \"change\""),
              r.out.find("{\"target\": \"fw.FLASH\""))
        << r.out;
    EXPECT_EQ(r.status, 1);
    r = run({"--ziele", "murvelin.toml", "--vergleich", "base", "--junit"});
    EXPECT_NE(r.out.find("message=\"fw.RAM: 1400 Bytes und 3072 reserviert "
                         "ueberschreiten das Maximum 4096 um 376 Bytes\""),
              std::string::npos)
        << r.out;
    r = run({"--ziele", "murvelin.toml"});
    EXPECT_NE(r.out.find(eol("1400   109,2 %  " + status + "\n")),
              std::string::npos)
        << r.out;
    EXPECT_EQ(r.status, 1);
    // With one target chosen the history is shown instead of the table, so the verdict on its
    // region is told on standard error, and the status still fails.
    r = run({"--ziele", "murvelin.toml", "--ziel", "fw"});
    EXPECT_NE(r.err.find("fw.RAM: letzter Stand 1400 Bytes und 3072 reserviert "
                         "ueberschreiten"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(r.status, 1);
    r = run({"--ziele", "murvelin.toml", "--html", "seite.html"});
    EXPECT_NE(get("seite.html")
                  .find("109,2 %</td><td data-label=\"Frei\">0</td><td "
                        "data-label=\"Aenderung\">-</td><td class=\"text\" "
                        "data-label=\"Status\"><span class=\"s-over_max\">" +
                        status + "</span>"),
              std::string::npos);
    EXPECT_EQ(r.status, 1);
    // The ELF file of another build (its RAM 1332, the log's 1400): the
    // logs are judged alone, as without an ELF file.
    put("build/fw.elf", slurp(data / "elf" / "cm4" / "fw_v1.elf"));
    r = run({"--ziele", "murvelin.toml"});
    EXPECT_NE(r.out.find(eol("1400    34,2 %  ok\n")), std::string::npos)
        << r.out;
    EXPECT_EQ(r.status, 0) << r.err;
    r = run({"--ziele", "murvelin.toml", "--vergleich", "base", "--json"});
    EXPECT_EQ(r.out.find("reserved"), std::string::npos) << r.out;
    EXPECT_EQ(r.status, 0) << r.err;
}

// Two builds of one target, each gated in its folder as the artifact
// flows keep them: the comparison says what grew, symbol by symbol.
TEST_F(ziele, what_grew_symbol_by_symbol_in_the_comparison)
{
    fs::path data = env_or("MURVELIN_DATA", MURVELIN_DATA_DEFAULT);
    const std::string file = "[ziel.fw]\nelf = \"build/fw.elf\"\n"
                             "linkerkarte = \"build/fw.map\"\n";
    // The same target file in two folders. Its paths are taken from the folder it lies in, not
    // from where the program is started, so one text serves both builds.
    for (const char *build : {"base", "pr"}) {
        std::string v = std::string(build) == "base" ? "fw_v1" : "fw_v2";
        put(std::string(build) + "/murvelin.toml", file);
        put(std::string(build) + "/build/fw.elf",
            slurp(data / "elf" / "cm4" / (v + ".elf")));
        put(std::string(build) + "/build/fw.map",
            slurp(data / "elf" / "cm4" / (v + ".map")));
        run_result r = run(
            {"--ziele", std::string(build) + "/murvelin.toml", "--pruefen"});
        ASSERT_EQ(r.status, 0) << r.err;
    }
    // Beside each log its listing, headed by the build's entry.
    std::string listing = get("pr/build/fw.symbole.tsv");
    std::vector<std::string> lines = log_lines(get("pr/build/fw.groesse.log"));
    ASSERT_EQ(lines.size(), 1u);
    // The first line of a listing repeats the log entry of its build. This ties the two together:
    // a listing whose first line is not the log's last entry can be recognised as belonging to
    // another build.
    EXPECT_EQ(listing.substr(0, listing.find('\n')),
              "# murvelin-symbole 2\t" + lines[0]);
    run_result r = run(
        {"--ziele", "pr/murvelin.toml", "--vergleich", "base", "--markdown"});
    // The sums can be checked: +301 and -648 give -347. Flash and RAM together lose 543 + 444 =
    // 987, which is 347 + 640, because the 640 bytes that are loaded from flash into RAM count in
    // both.
    EXPECT_NE(r.out.find(eol(
                  "<details><summary>Was sich geaendert hat: fw</summary>\n\n"
                  "Symbole: 3 hinzu, 1 entfernt, 2 gewachsen, 2 geschrumpft; "
                  "+301 / -648 Bytes, zusammen -347\n"
                  // .data and .ccm are loaded from flash: their 640 bytes
                  // fewer are flash's too, as --symbole counts them.
                  "Davon Flash: -543 Bytes, RAM: -444 Bytes\n\n"
                  "| Symbol | Speicher | vorher | nachher | Aenderung |\n"
                  "|:-------|:---------|-------:|--------:|----------:|\n"
                  "| ccm\\_samples | RAM | 512 | - | -512 |\n"
                  "| event\\_log | RAM | - | 192 | +192 |\n")),
              std::string::npos)
        << r.out;
    EXPECT_EQ(r.status, 0) << r.err;
    r = run({"--ziele", "pr/murvelin.toml", "--vergleich", "base", "--json"});
    // Written to a file so that a real JSON parser reads it, which also proves that the report is
    // well formed. The symbol that is gone has null as its size after the change, printed as None
    // by Python.
    put("cmp.json", r.out);
    EXPECT_EQ(
        helper("python3 -c \"import json; d = json.load(open('cmp.json')); "
               "s = [t['symbols'] for t in d['targets'] if t['target'] == "
               "'fw'][0]; print(s['changes'][0], s['added'], s['net'])\""),
        "{'name': 'ccm_samples', 'before': 512, 'after': None, 'delta': "
        "-512} 3 -347\n");
    // CSV: the summary in columns of their own, after the others.
    r = run({"--ziele", "pr/murvelin.toml", "--vergleich", "base", "--csv"});
    EXPECT_NE(r.out.find(",status,symbols_added,symbols_removed,symbols_grown,"
                         "symbols_shrunk,symbols_up,symbols_down,symbols_net"
                         "\r\n"),
              std::string::npos)
        << r.out;
    // The same seven figures as in the summary for people: added, removed, grown, shrunk, bytes
    // up, bytes down and net.
    EXPECT_NE(r.out.find(",ok,3,1,2,2,301,-648,-347\r\n"), std::string::npos)
        << r.out;
    // The page: the largest symbols, and what changed.
    r = run({"--ziele", "pr/murvelin.toml", "--html", "seite.html",
             "--vergleich", "base"});
    EXPECT_EQ(r.status, 0) << r.err;
    std::string page = get("seite.html");
    EXPECT_NE(page.find("<h3>Groesste Symbole</h3>"), std::string::npos);
    EXPECT_NE(page.find("<p>Symbole: 3 hinzu, 1 entfernt, 2 gewachsen, 2 "
                        "geschrumpft; +301 / -648 Bytes, zusammen -347<br>"
                        "Davon Flash: -543 Bytes, RAM: -444 Bytes</p>"),
              std::string::npos);
    EXPECT_NE(page.find("<tr><td class=\"text\">ccm_samples</td><td "
                        "class=\"text\">RAM</td><td>512</td><td>-</td>"
                        "<td>-512</td></tr>"),
              std::string::npos);
    // The largest with their memory, a clone folded into its function as
    // the comparison folds it.
    EXPECT_NE(page.find("<tr><td class=\"text\">work</td><td class=\"text\">"
                        "RAM</td><td>1024</td></tr>\n<tr><td class=\"text\">"
                        "Reset_Handler</td><td class=\"text\">Flash</td><td>"
                        "200</td></tr>"),
              std::string::npos);
    EXPECT_NE(page.find("<tr><td class=\"text\">scale</td><td class=\"text\">"
                        "Flash</td><td>24</td></tr>"),
              std::string::npos);
    // The suffix a compiler gives to a specialised copy of a function must not reach the page; its
    // bytes are part of the row of scale above.
    EXPECT_EQ(page.find("constprop"), std::string::npos);
    // The base's listing as --gegen takes it: the same figures.
    r = run({"--symbole", "pr/build/fw.elf", "--gegen",
             "base/build/fw.symbole.tsv"});
    EXPECT_NE(r.out.find(eol("zusammen -347\n")), std::string::npos) << r.out;
    // A base without its listing, a listing of another build: said in one
    // line each.
    fs::remove(dir / "base/build/fw.symbole.tsv");
    r = run(
        {"--ziele", "pr/murvelin.toml", "--vergleich", "base", "--markdown"});
    EXPECT_NE(r.out.find(eol("\nfw: die Basis hat keine Symbolliste\n")),
              std::string::npos)
        << r.out;
    // The listing of the newer build starts with that build's entry, which is not the last one in
    // the base's log. Used unchecked, it would compare the build with itself and show no change at
    // all.
    put("base/build/fw.symbole.tsv", listing); // this build's, not the base's
    r = run(
        {"--ziele", "pr/murvelin.toml", "--vergleich", "base", "--markdown"});
    EXPECT_NE(r.out.find(eol("\nfw: die Symbolliste der Basis gehoert "
                             "nicht zum letzten Eintrag\n")),
              std::string::npos)
        << r.out;
}

// A stale HEX or ELF file never passes: the two must be of one build.
TEST_F(ziele, a_hex_and_an_elf_file_of_two_builds_are_refused)
{
    fs::path cm4 = fs::path(env_or("MURVELIN_DATA", MURVELIN_DATA_DEFAULT)) /
                   "elf" / "cm4";
    // The HEX file is of the first build and new.elf of the second. The message names the section
    // in which their bytes differ, so the pair is judged by content and not by name or time.
    put("fw.hex", slurp(cm4 / "fw_v1.hex"));
    put("old.elf", slurp(cm4 / "fw_v1.elf"));
    put("new.elf", slurp(cm4 / "fw_v2.elf"));
    put("f.toml", "[ziel.fw]\nhex = \"fw.hex\"\nelf = \"new.elf\"\n");
    run_result r = run({"--ziele", "f.toml", "--pruefen"});
    EXPECT_EQ(r.err, eol("murvelin-verlauf: HEX-Datei fw.hex und ELF-Datei "
                         "new.elf stammen nicht aus demselben Build (.text: "
                         "andere Bytes)\n"));
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(files(), (std::set<std::string>{"f.toml", "fw.hex", "new.elf",
                                              "old.elf"}));
    // Of one build: recorded. A record the ELF file has no section for (a
    // checksum appended after the link) is named once.
    put("fw.hex", hex_record_text(0, 0xFFF0, {1, 2, 3, 4}, 0, "\n") +
                      slurp(cm4 / "fw_v1.hex"));
    put("f.toml", "[ziel.fw]\nhex = \"fw.hex\"\nelf = \"old.elf\"\n");
    r = run({"--ziele", "f.toml", "--pruefen"});
    // A note and no refusal: the sections themselves agree, so the status is 0 and the entry is
    // written.
    EXPECT_EQ(r.err, eol("murvelin-verlauf: HEX-Datei fw.hex: 4 Bytes "
                         "ausserhalb der Abschnitte von old.elf (Fuellbytes, "
                         "eine Pruefsumme?)\n"));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(log_lines(get("fw.groesse.log")).size(), 1u);
}

// Two comparisons with the same base. In the first no limit for growth is set, in the second uart
// has one in the file and the command line adds one for the rest.
TEST_F(ziele, compared_by_name_with_their_own_rules)
{
    sdcc(100, 300);
    ASSERT_EQ(run({"--ziele", "murvelin.toml", "--pruefen"}).status, 0);
    // The base: a copy of the build's logs, as a CI artifact keeps them,
    // and a target that is gone.
    put("base/blinky/build/main.groesse.log", "90" + e1.substr(3) + "\n");
    put("base/uart/build/main.groesse.log", "300" + e1.substr(3) + "\n");
    put("base/old/build/boot.groesse.log", "7" + e1.substr(3) + "\n");
    run_result r =
        run({"--ziele", "murvelin.toml", "--vergleich", "base", "--csv"});
    // blinky grew from 90 to 100, by 10 / 90 = 11,1 %, and counts as significant. The removed boot
    // is significant as well, but leaves the status at 0. CSV has a decimal point and CR LF line
    // ends whatever the language or platform, so no eol is applied.
    EXPECT_EQ(r.out, "target,before,after,change,change_percent,max,percent,"
                     "significant,status\r\n"
                     "blinky,90,100,10,11.1,1024,9.8,true,ok\r\n"
                     "uart,300,300,0,0.0,2048,14.6,false,ok\r\n"
                     "boot,7,,,,,,true,removed\r\n");
    EXPECT_EQ(r.status, 0);
    // uart may not grow at all; blinky grew 10 of the 5 % it may.
    sdcc(100, 301);
    put("murvelin.toml", get("murvelin.toml") + "zuwachs = 0\n"); // uart's
    ASSERT_EQ(run({"--ziele", "murvelin.toml", "--pruefen"}).status, 0);
    // 10 bytes on 90 are 11,1 %, past the 5 % from the command line, although blinky has no limit
    // in the file.
    r = run({"--ziele", "murvelin.toml", "--vergleich", "base", "--zuwachs",
             "5%", "--junit"});
    EXPECT_NE(r.out.find("blinky: Zuwachs um 10 Bytes (+11,1 %) gegenueber "
                         "der Basis, erlaubt sind 5 %"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(r.status, 1);
    // Without --zuwachs the limit of the file is left: for uart 0, which the step from 300 to 301
    // already exceeds.
    r = run({"--ziele", "murvelin.toml", "--vergleich", "base", "--json"});
    EXPECT_NE(r.out.find("\"target\": \"uart\", \"before\": 300, \"after\": "
                         "301"),
              std::string::npos);
    EXPECT_NE(r.out.find("\"status\": \"growth_exceeded\""), std::string::npos);
    EXPECT_EQ(r.status, 1);
}

// An artifact that kept only the file names: its targets seemed new and
// their growth passed.
TEST_F(ziele, a_base_with_logs_under_other_paths_is_refused)
{
    sdcc(100, 300);
    ASSERT_EQ(run({"--ziele", "murvelin.toml", "--pruefen"}).status, 0);
    put("base/main.groesse.log", "10" + e1.substr(3) + "\n");
    run_result r = run({"--ziele", "murvelin.toml", "--vergleich", "base"});
    // The path is shown with the separators of the system the program runs on; launched() stands
    // for a run as a Windows program.
    const std::string path = launched() ? "blinky\\build\\main.groesse.log"
                                        : "blinky/build/main.groesse.log";
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, eol("murvelin-verlauf: Basis base: kein " + path +
                         " fuer blinky, aber main.groesse.log: die Basis "
                         "braucht die Pfade der Zieldatei\n"));
    EXPECT_EQ(r.status, 2);
    launch en;
    en.language = "en";
    r = run({"--ziele", "murvelin.toml", "--vergleich", "base"}, en);
    EXPECT_EQ(r.err, eol("murvelin-verlauf: base base: no " + path +
                         " for blinky, but main.groesse.log: the base needs "
                         "the target file's paths\n"));
    EXPECT_EQ(r.status, 2);
}

// A log named above the target file's folder, joined to a base folder,
// named the build's own log: every target compared with itself passed.
TEST_F(ziele, a_log_above_the_target_files_folder_has_no_place_in_a_base)
{
    put("fw/fw.hex", hex_of(16));
    put("fw/murvelin.toml", "[ziel.fw]\nhex = \"fw.hex\"\n"
                            "log = \"../logs/fw.groesse.log\"\n");
    // The folder is made here, so that the gate finds the place its log is to be written to.
    fs::create_directories(dir / "logs");
    ASSERT_EQ(run({"--ziele", "fw/murvelin.toml", "--pruefen"}).status, 0);
    // A log that one might take for the right one, at the path without its leading dots. It must
    // not be used either: the message below is the same as if it were not there.
    put("base/logs/fw.groesse.log", "8" + e1.substr(3) + "\n");
    run_result r = run({"--ziele", "fw/murvelin.toml", "--vergleich", "base"});
    const std::string log =
        launched() ? "..\\logs\\fw.groesse.log" : "../logs/fw.groesse.log";
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err,
              eol("murvelin-verlauf: Basis base: das Log von fw (" + log +
                  ") liegt nicht unter dem Verzeichnis der Zieldatei "
                  "und kann in keiner Basis liegen\n"));
    EXPECT_EQ(r.status, 2);
    launch en;
    en.language = "en";
    r = run({"--ziele", "fw/murvelin.toml", "--vergleich", "base"}, en);
    EXPECT_EQ(r.err, eol("murvelin-verlauf: base base: the log of fw (" + log +
                         ") is not below the target file's directory and "
                         "cannot be in any base\n"));
    EXPECT_EQ(r.status, 2);
}

// --zuwachs on the command line held for the targets and not for their
// regions, whose growth passed as ok while their target failed.
TEST_F(ziele, the_command_lines_growth_limit_holds_for_regions_too)
{
    // 200 bytes that all lie within boot, which reaches from 0 to 0xFF. Both figures are therefore
    // 200, and just the base makes them differ.
    put("fw.hex", hex_of(200));
    put("murvelin.toml", "[ziel.fw]\nhex = \"fw.hex\"\n"
                         "[ziel.fw.bereich.boot]\nvon = 0\nbis = 0xFF\n");
    ASSERT_EQ(run({"--ziele", "murvelin.toml", "--pruefen"}).status, 0);
    // Chosen so that the two fall on different sides of 1 %: the target grows from 199 to 200, by
    // 0,5 %, and its region from 100 to 200, by 100 %. The failing status can only come from the
    // region.
    put("base/fw.groesse.log", "199" + e1.substr(3) + "\n");
    put("base/fw.boot.groesse.log", "100" + e1.substr(3) + "\n");
    run_result r = run({"--ziele", "murvelin.toml", "--vergleich", "base",
                        "--zuwachs", "1%", "--csv"});
    EXPECT_NE(r.out.find("\nfw,199,200,1,0.5,"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\nfw.boot,100,200,100,100.0,"), std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find(",growth_exceeded"), std::string::npos) << r.out;
    EXPECT_EQ(r.status, 1);
}

TEST_F(ziele, last_entries_and_one_targets_history)
{
    sdcc(100, 300);
    ASSERT_EQ(run({"--ziele", "murvelin.toml", "--pruefen"}).status, 0);
    // A target whose HEX file does not exist and which was not gated. The overview reads logs and
    // not images, so this is no error: the row says that there is no entry, and the status stays
    // 0.
    put("murvelin.toml",
        get("murvelin.toml") + "[ziel.boot]\nhex = \"boot.hex\"\n");
    run_result r = run({"--ziele", "murvelin.toml"});
    std::vector<std::string> rows;
    std::istringstream lines(r.out);
    // std::getline drops the line feed but leaves a carriage return in front of it, so the
    // expected rows end in "\r" where the program writes CR LF.
    for (std::string l; std::getline(lines, l);)
        rows.push_back(l);
    ASSERT_EQ(rows.size(), 4u) << r.out;
    EXPECT_EQ(rows[0], "Ziel    Datum                       Bytes    Anteil  "
                       "Status" +
                           std::string(crlf() ? "\r" : ""));
    // The date is that of the run, so just its first two digits are checked; what follows it is
    // compared by the second search.
    EXPECT_EQ(rows[1].rfind("blinky  20", 0), 0u) << rows[1];
    EXPECT_NE(rows[1].find("           100     9,8 %  ok"), std::string::npos)
        << rows[1];
    EXPECT_EQ(rows[3], std::string("boot    -                               "
                                   "-         -  kein Eintrag") +
                           (crlf() ? "\r" : ""));
    EXPECT_EQ(r.status, 0);
    // One target: its log's history with its budget.
    r = run({"--ziele", "murvelin.toml", "--ziel", "uart", "--csv"});
    EXPECT_EQ(r.out.rfind("line,date,bytes,change,percent\r\n", 0), 0u);
    EXPECT_NE(r.out.find(",300,,14.6\r\n"), std::string::npos) << r.out;
    r = run({"--ziele", "murvelin.toml", "--ziel", "uart"});
    // The budget of uart comes from the target file, without a --max on the command line: 2048 -
    // 300 = 1748.
    EXPECT_NE(r.out.find("Frei: 1748 von 2048 Bytes"), std::string::npos)
        << r.out;
}

// A FIFO would block the run and a device never end; two names of one log
// would have two targets write one file.
TEST_F(ziele, the_file_and_its_logs_are_files_of_their_own)
{
    if (launched())
        GTEST_SKIP() << "no FIFOs or links under Wine";
    ASSERT_EQ(mkfifo((dir / "fifo.toml").c_str(), 0644), 0);
    // Opening a FIFO for reading waits for a writer and /dev/zero has no end, so the kind of file
    // has to be checked before it is read. Without that check this test would hang instead of
    // failing.
    for (const char *name : {"fifo.toml", "/dev/zero"}) {
        SCOPED_TRACE(name);
        run_result r = run({"--ziele", name, "--pruefen"});
        EXPECT_EQ(r.err, std::string("murvelin-verlauf: ") + name +
                             ": keine regulaere Datei\n");
        EXPECT_EQ(r.status, 2);
    }
    // One comment line, three bytes above 1 MiB with its start and line end. It would be refused
    // for having no targets in any case; the message proves that the size is checked first.
    put("big.toml", "# " + std::string(1 << 20, 'x') + "\n");
    run_result r = run({"--ziele", "big.toml", "--pruefen"});
    EXPECT_EQ(r.err, "murvelin-verlauf: big.toml: groesser als 1 MiB, keine "
                     "Zieldatei?\n");
    EXPECT_EQ(r.status, 2);
    // A folder linked to its own: same/x.log is x.log, before and after
    // the log exists.
    fs::create_directory_symlink(".", dir / "same");
    put("a.hex", hex_of(16));
    put("f.toml", "[ziel.a]\nhex = \"a.hex\"\nlog = \"x.log\"\n"
                  "[ziel.b]\nhex = \"a.hex\"\nlog = \"same/x.log\"\n");
    // The first round has no x.log, so the two names must be recognised by their folders; in the
    // second the file itself exists.
    for (int existing = 0; existing < 2; ++existing) {
        SCOPED_TRACE(existing);
        if (existing == 1)
            put("x.log", "");
        r = run({"--ziele", "f.toml", "--pruefen"});
        EXPECT_EQ(r.err, "murvelin-verlauf: f.toml:6:7: [ziel.b] schreibt in "
                         "dieselbe Logdatei wie [ziel.a]: same/x.log\n");
        EXPECT_EQ(r.status, 2);
    }
    // Still as empty as it was put there: neither target has written an entry before the clash was
    // found.
    EXPECT_EQ(get("x.log"), "");
    // Files of a folder that is not there yet, named through the link and
    // not: one name reaches the other's file, two names stay two.
    const std::string a = "[ziel.a]\nhex = \"neu/a.hex\"\nlog = \"neu/a.log\"\n"
                          "[ziel.b]\nhex = \"same/neu/b.hex\"\n";
    // The log of b is the HEX file of a, reached through the link. It is refused without --pruefen
    // too, since the check belongs to reading the file, and the message gives the plain spelling
    // neu/a.hex.
    put("g.toml", a + "log = \"same/neu/a.hex\"\n");
    r = run({"--ziele", "g.toml"});
    EXPECT_EQ(r.err, "murvelin-verlauf: g.toml:6:7: [ziel.b] schreibt in die "
                     "HEX-Datei von [ziel.a]: neu/a.hex\n");
    EXPECT_EQ(r.status, 2);
    // The opposite case: two different files in the missing folder must not be taken for one just
    // because neither can be looked up.
    put("g.toml", a + "log = \"same/neu/b.log\"\n");
    r = run({"--ziele", "g.toml"});
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
}

// A target file by any name Windows allows, written with CR LF.
TEST_F(ziele, a_file_in_any_script_with_crlf)
{
    put("fw.hex", hex_of(40));
    // The name holds bytes beyond ASCII and is passed on the command line as well, so both the
    // creation of the file and its opening by the program have to treat it alike.
    const std::string name = "\xD1\x86\xD0\xB5\xD0\xBB\xD0\xB8.toml";
    // The line ends are written out as CR LF and must not become part of the values. 40 of 1024
    // bytes are 3,9 %.
    put(name, "[ziel.fw]\r\nhex = \"fw.hex\"\r\nmax = \"1K\"\r\n");
    run_result r = run({"--ziele", name, "--pruefen"});
    EXPECT_EQ(r.out, eol("Ziel         Bytes   Aenderung    Anteil  Status\n"
                         "fw              40           -     3,9 %  ok\n"));
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(log_lines(get("fw.groesse.log")).size(), 1u);
}

// The map's regions and the target file's together: a region of the
// file's own beside them, a budget for one of the map's by its name, and
// the reserve for stack and heap judged with what a region uses.
TEST_F(ziele, the_files_regions_add_to_the_maps)
{
    cm4_build();
    const std::string target = "[ziel.fw]\nhex = \"build/fw_v1.hex\"\n"
                               "elf = \"build/fw_v1.elf\"\n"
                               "linkerkarte = \"build/fw_v1.map\"\n"
                               "[ziel.fw.bereich.sram2]\n"
                               "von = 0x2001C000\nbis = 0x2001FFFF\n";
    // The rows that are the same in the first two gates; the row of RAM is the one that changes
    // and is added by each. The static RAM of 1844 is the 1332 of RAM and the 512 of CCMRAM
    // together.
    const std::string table =
        "Ziel                    Bytes   Aenderung    Anteil  Status\n"
        "fw                       1292           -         -  ok\n"
        "fw.sram2                    0           -         -  ok\n"
        "fw.ram_statisch          1844           -         -  ok\n"
        "fw.FLASH                 1292           -     2,0 %  ok\n";
    put("f.toml", target);
    run_result r = run({"--ziele", "f.toml", "--pruefen"});
    // The maximum of RAM is its length in the map, 20480 bytes. Its share includes the reserve:
    // 1332 + 3076 = 4408 bytes are 21,5 %, while 1332 alone would be 6,5 %.
    EXPECT_EQ(r.out, eol(table +
                         "fw.RAM                   1332           -    21,5 %  "
                         "ok\n"
                         "fw.CCMRAM                 512           -     6,3 %  "
                         "ok\n"));
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    // RAM may hold 4K: used 1332, with the 3076 reserved 4408.
    fs::remove_all(dir / "build");
    cm4_build();
    put("f.toml", target + "[ziel.fw.bereich.RAM]\nmax = \"4K\"\n");
    r = run({"--ziele", "f.toml", "--pruefen"});
    EXPECT_EQ(r.out, eol(table +
                         "fw.RAM                   1332           -   107,6 %  "
                         "ueber Maximum\n"
                         "fw.CCMRAM                 512           -     6,3 %  "
                         "ok\n"));
    EXPECT_EQ(r.err, eol("murvelin-verlauf: Fehler: fw.RAM: letzter Stand "
                         "1332 Bytes und 3076 reserviert ueberschreiten das "
                         "Maximum 4096 um 312 Bytes\n"));
    EXPECT_EQ(r.status, 1);
    // The log keeps the 1332 used bytes without the reserve, although the verdict counts both.
    // Later reports take the reserve from the ELF file.
    EXPECT_EQ(log_lines(get("build/fw_v1.RAM.groesse.log")).back().substr(0, 5),
              "1332,");
    // --elf judges the build alike.
    r = run({"--elf", "build/fw_v1.elf", "--linkerkarte", "build/fw_v1.map",
             "--bereich", "RAM:4K"});
    EXPECT_NE(r.out.find(eol("RAM         1332        3076        4096   "
                             "107,6 %  ueber Maximum\n")),
              std::string::npos)
        << r.out;
    EXPECT_EQ(r.status, 1);
    // A budget for a region the map lacks.
    put("f.toml", target + "[ziel.fw.bereich.SRAM3]\nmax = \"4K\"\n");
    r = run({"--ziele", "f.toml", "--pruefen"});
    EXPECT_NE(r.err.find("[ziel.fw] bereich.SRAM3: Map-Datei "),
              std::string::npos)
        << r.err;
    EXPECT_EQ(r.status, 2);
}

// Without a HEX file the target's own region fills from the ELF file and
// keeps its budget: the linker's region of its name does not replace it.
TEST_F(ziele, an_elf_only_targets_region_keeps_its_budget)
{
    cm4_build();
    const std::string target = "[ziel.fw]\nelf = \"build/fw_v1.elf\"\n"
                               "linkerkarte = \"build/fw_v1.map\"\n"
                               "[ziel.fw.bereich.FLASH]\n";
    // Two ways to give FLASH a budget: by the name of the map's region alone, or as a region of
    // the file with the addresses written out. The range from 0x08000000 to 0x0800FFFF is 65536
    // bytes, as long as the map's FLASH, so both have to lead to the same figure: 1292 of 256
    // bytes, 504,7 %, and not 2,0 % of the map's length.
    for (const std::string &region :
         {std::string("max = \"256\"\n"),
          std::string("von = 0x08000000\nbis = 0x0800FFFF\nmax = 256\n")}) {
        SCOPED_TRACE(region);
        // The logs of the round before would turn the expected "-" into a change of 0.
        fs::remove_all(dir / "build");
        cm4_build();
        put("f.toml", target + region);
        run_result r = run({"--ziele", "f.toml", "--pruefen"});
        EXPECT_NE(r.out.find(eol("fw.FLASH                 1292           -   "
                                 "504,7 %  ueber Maximum\n")),
                  std::string::npos)
            << r.out << r.err;
        EXPECT_EQ(r.status, 1);
    }
}

// The gate's entries are its own: two gates within one second, the second
// of a build whose ELF file cannot be read, leave a static RAM that is not
// of the target's last build, and no comparison may call it ok.
TEST_F(ziele, a_figure_of_another_gate_in_the_same_second_is_stale)
{
    cm4_build();
    put("f.toml", "[ziel.fw]\nhex = \"build/fw_v1.hex\"\n"
                  "elf = \"build/fw_v1.elf\"\n");
    put("base/build/fw_v1.groesse.log", "1200" + e1.substr(3) + "\n");
    put("base/build/fw_v1.ram_statisch.groesse.log",
        "1800" + e1.substr(3) + "\n");
    // Both gates early in one second (a gate takes milliseconds).
    using namespace std::chrono;
    // Waits until at most 100 ms of the current second have passed, which leaves both gates the
    // rest of it. Started late in a second they would get different dates by themselves and the
    // test would show nothing. The 5 ms between two looks are short enough to meet that window.
    while (duration_cast<milliseconds>(system_clock::now().time_since_epoch())
                   .count() %
               1000 >
           100)
        std::this_thread::sleep_for(milliseconds(5));
    ASSERT_EQ(run({"--ziele", "f.toml", "--pruefen"}).status, 0);
    // The ELF file's part fails: no one_build check of this one, so that
    // the HEX file is counted and its entry written.
    put("f.toml", "[ziel.fw]\nhex = \"build/fw_v1.hex\"\n"
                  "elf = \"build/fw_v1.elf\"\n"
                  "linkerkarte = \"build/kaputt.map\"\n");
    put("build/kaputt.map", "no map\n");
    run_result r = run({"--ziele", "f.toml", "--pruefen"});
    EXPECT_EQ(r.status, 2) << r.out << r.err;
    std::vector<std::string> own = log_lines(get("build/fw_v1.groesse.log"));
    std::vector<std::string> ram =
        log_lines(get("build/fw_v1.ram_statisch.groesse.log"));
    ASSERT_EQ(own.size(), 2u);
    ASSERT_EQ(ram.size(), 1u);
    // Compares the entries from their first comma on, which leaves out the total: both gates
    // counted the same bytes and would be equal there.
    EXPECT_NE(own[0].substr(own[0].find(',')), own[1].substr(own[1].find(',')))
        << "one date for two gates";
    // The broken map is taken out again, so that the refusal below comes from the old entry of the
    // static RAM and not from the map.
    put("f.toml", "[ziel.fw]\nhex = \"build/fw_v1.hex\"\n"
                  "elf = \"build/fw_v1.elf\"\n");
    r = run({"--ziele", "f.toml", "--vergleich", "base"});
    // The stale figure gets no row in the table. It is named on standard error with the date of
    // its entry, and the comparison ends with 2.
    EXPECT_EQ(r.out.find("ram_statisch"), std::string::npos) << r.out;
    EXPECT_NE(r.err.find("fw.ram_statisch: letzter Eintrag vom "),
              std::string::npos)
        << r.err;
    EXPECT_EQ(r.status, 2);
}

// A map's region names are the linker script's text: shown escaped in
// rows as wide as they need, and never the static RAM's name.
TEST_F(ziele, a_maps_region_names_in_reports_and_logs)
{
    cm4_build();
    std::string map = get("build/fw_v1.map");
    // An escape sequence for colour within a name of 236 bytes: one that could change the terminal
    // if it were printed as it is, and one far wider than the column's head.
    std::string name = "C\x1b[31m" + std::string(230, 'C');
    // replace changes the string it is called on, so it works on a copy and map stays intact for
    // the second half. The search includes the blank after the name, but just the six letters are
    // replaced, so the blank still ends the new name.
    put("build/long.map",
        std::string(map).replace(map.find("CCMRAM "), 6, name));
    run_result r =
        run({"--elf", "build/fw_v1.elf", "--linkerkarte", "build/long.map"});
    // The escape byte is shown as U+FFFD, three bytes in UTF-8, and the harmless rest of the
    // sequence is kept. The name grows from 236 to 238 bytes.
    std::string clean = "C\xEF\xBF\xBD[31m" + std::string(230, 'C');
    // The column is as wide as the longest name as shown. The padding here is counted in bytes, so
    // the replacement character counts three; the 7 is the length of "Bereich".
    std::string table = "Bereich" + std::string(clean.size() - 7, ' ') +
                        "   belegt  reserviert     Maximum    Anteil  Status\n";
    // Pads a shorter name to the width of the long one, so that the figures after it line up. The
    // name must not be longer than clean, or the count of blanks would wrap around.
    auto row = [&clean](const std::string &name, const char *rest) {
        return name + std::string(clean.size() - name.size(), ' ') + rest;
    };
    EXPECT_NE(
        r.out.find(eol(
            "\n\n" + table +
            row("FLASH", "     1292           0       65536     2,0 %  ok\n") +
            row("RAM", "     1332        3076       20480    21,5 %  ok\n") +
            clean + "      512           0        8192     6,3 %  ok\n\n")),
        std::string::npos)
        << r.out;
    EXPECT_EQ(r.status, 0);
    // A region named as the static RAM would write a second entry into
    // its log: the gate refuses the map and records nothing.
    put("build/fw_v1.map",
        std::string(map).replace(map.find("CCMRAM "), 6, "ram_statisch"));
    put("f.toml", "[ziel.fw]\nelf = \"build/fw_v1.elf\"\n"
                  "linkerkarte = \"build/fw_v1.map\"\n");
    r = run({"--ziele", "f.toml", "--pruefen"});
    EXPECT_NE(r.err.find(eol("Region ram_statisch: der Name steht fuer das "
                             "statische RAM\n")),
              std::string::npos)
        << r.err;
    EXPECT_EQ(r.status, 2);
    // The log must not exist at all: the map is refused before the real static RAM is recorded.
    EXPECT_FALSE(fs::exists(dir / "build/fw_v1.ram_statisch.groesse.log"));
}

// An option that would change nothing where it is given is refused by
// name, as the others are.
TEST_F(ziele, options_that_would_change_nothing_are_refused)
{
    sdcc(100, 300);
    put("a.hex", hex_of(16));
    const struct {
        std::vector<std::string> args;
        const char *err;
    } cases[] = {
        {{"--ziele", "murvelin.toml", "--html", "s.html", "--zuwachs", "1K"},
         "--zuwachs geht mit --html nur mit --vergleich"},
        {{"--karte", "a.hex", "--vollstaendig"},
         "--vollstaendig geht mit --karte nur mit --gegen"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.err);
        run_result r = run(c.args);
        EXPECT_EQ(r.out, "");
        // A mistake in the options, so the pointer to --help follows, as it does not after an
        // error in a file.
        EXPECT_EQ(r.err, eol(std::string("murvelin-verlauf: ") + c.err +
                             "\n'murvelin-verlauf --help' zeigt die "
                             "Optionen.\n"));
        EXPECT_EQ(r.status, 2);
    }
    // The page must not have been written before the options were checked.
    EXPECT_FALSE(fs::exists(dir / "s.html"));
    // With what they act on, both are taken.
    ASSERT_EQ(run({"--ziele", "murvelin.toml", "--pruefen"}).status, 0);
    // The base knows just blinky. Its growth from 90 to 100 stays within the 1K allowed, and uart
    // counts as new, which is no failure.
    put("base/blinky/build/main.groesse.log", "90" + e1.substr(3) + "\n");
    EXPECT_EQ(run({"--ziele", "murvelin.toml", "--html", "s.html",
                   "--vergleich", "base", "--zuwachs", "1K"})
                  .status,
              0);
    EXPECT_EQ(
        run({"--karte", "a.hex", "--gegen", "a.hex", "--vollstaendig"}).status,
        0);
}

// The launch for a run in English. The modes then speak English while the options and target files
// of these tests stay German, which shows that the language of the texts does not depend on the
// spelling of the input.
launch in_english()
{
    launch how;
    how.language = "en";
    return how;
}

// The gate's table and the overview in English: heads sized by the words
// in use, shares with a decimal point, the statuses the modes name
// themselves; the verdicts on standard error.
TEST_F(ziele, the_tables_in_english)
{
    const std::string me = "murvelin-verlauf: ";
    // "Target" has six letters like blinky, so the first column is as wide as in the German table,
    // while the columns for change and share fit the shorter words.
    const std::string check_head =
        "Target         Bytes      Change     Share  Status\n";
    sdcc(100, 300);
    run_result r = run({"--ziele", "murvelin.toml", "--pruefen"}, in_english());
    EXPECT_EQ(r.out, eol(check_head +
                         "blinky           100           -     9.8 %  ok\n"
                         "uart             300           -    14.6 %  ok\n"));
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    // Over and near the budget: the figures of the rows, the verdicts.
    sdcc(1100, 1100);
    r = run({"--ziele", "murvelin.toml", "--pruefen"}, in_english());
    // Searching backwards from position 0 can match at the start only, so this tests a prefix. It
    // stops before the status, which the verdict on standard error below spells out.
    EXPECT_EQ(r.out.rfind(eol(check_head + "blinky          1100       +1000   "
                                           "107.4 %  "),
                          0),
              0u)
        << r.out;
    EXPECT_NE(r.out.find(eol("\nuart            1100        +800    53.7 %  ")),
              std::string::npos)
        << r.out;
    EXPECT_EQ(r.err, eol(me +
                         "error: blinky: last size 1100 bytes exceeds the "
                         "maximum 1024 by 76 bytes\n" +
                         me +
                         "warning: uart: last size 1100 bytes uses 53.7 % "
                         "of the maximum 2048\n"));
    EXPECT_EQ(r.status, 1);
    // A target that cannot be counted.
    sdcc(100, 300);
    put("uart/build/main.hex", "\x7f"
                               "ELF");
    r = run({"--ziele", "murvelin.toml", "--pruefen"}, in_english());
    EXPECT_NE(r.out.find(eol("\nuart               -           -         -  "
                             "error\n")),
              std::string::npos)
        << r.out;
    EXPECT_EQ(r.status, 2);

    // The overview: the last entries, a target without one, a region's
    // reserve beside its status.
    sdcc(100, 300);
    fs::path data = env_or("MURVELIN_DATA", MURVELIN_DATA_DEFAULT);
    put("build/fw.elf", slurp(data / "elf" / "cm4" / "fw_v2.elf"));
    put("build/fw.map", slurp(data / "elf" / "cm4" / "fw_v2.map"));
    // RAM gets 64K here, so that its reserve fits: 1400 + 3072 = 4472 bytes are 6,8 % of 65536.
    // The status is ok and still has to mention the reserve.
    put("murvelin.toml", get("murvelin.toml") +
                             "[ziel.fw]\nelf = \"build/fw.elf\"\n"
                             "linkerkarte = \"build/fw.map\"\n"
                             "[ziel.fw.bereich.RAM]\nmax = \"64K\"\n"
                             "[ziel.boot]\nhex = \"boot.hex\"\n");
    // Gates fw alone. boot has no HEX file and would fail a gate of the whole file, and the
    // overview needs it without an entry.
    r = run({"--ziele", "murvelin.toml", "--ziel", "fw", "--pruefen"},
            in_english());
    ASSERT_EQ(r.status, 0) << r.err;
    r = run({"--ziele", "murvelin.toml"}, in_english());
    std::vector<std::string> rows;
    std::istringstream lines(r.out);
    for (std::string l; std::getline(lines, l);)
        rows.push_back(l + "\n");
    std::string cr = crlf() ? "\r" : "";
    // The head, blinky and uart, four rows for fw with its figures, and boot: this fixes the
    // indices 6 and 7 used below.
    ASSERT_EQ(rows.size(), 8u) << r.out;
    EXPECT_EQ(rows[0], "Target           Date                        Bytes   "
                       "  Share  Status" +
                           cr + "\n");
    EXPECT_NE(rows[1].find("           100     9.8 %  ok" + cr),
              std::string::npos)
        << rows[1];
    EXPECT_EQ(rows[1].rfind("blinky           20", 0), 0u) << rows[1];
    EXPECT_EQ(rows[6].rfind("fw.RAM           20", 0), 0u) << rows[6];
    EXPECT_NE(rows[6].find("    1400     6.8 %  ok (plus 3072 reserved)" + cr),
              std::string::npos)
        << rows[6];
    EXPECT_EQ(rows[7], "boot             -                               -  "
                       "       -  no entry" +
                           cr + "\n");
    EXPECT_EQ(r.status, 0);
    // The same table in German, as it was.
    r = run({"--ziele", "murvelin.toml"});
    EXPECT_EQ(r.out.rfind("Ziel             Datum", 0), 0u) << r.out;
    EXPECT_NE(r.out.find("ok (dazu 3072 reserviert)"), std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("  kein Eintrag"), std::string::npos) << r.out;
}

// Each mode's refusals in English, where the mode itself refuses.
TEST_F(ziele, the_modes_refuse_in_english)
{
    sdcc(100, 300);
    put("a.hex", hex_of(16));
    // The log files exist and hold a valid entry, so that a refusal comes from the combination of
    // arguments and not from a file that cannot be read.
    put("L", e1 + "\n");
    put("uart.log", e1 + "\n");
    const struct {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {{"--ziele", "murvelin.toml", "L"},
         "--targets takes the log files from the file, not a LOGFILE "
         "(--check counts them): 'L'"},
        {{"--ziele", "murvelin.toml", "--pruefen", "L"},
         "--check takes the targets from --targets, not a LOGFILE: 'L'"},
        {{"--ziele", "murvelin.toml", "--last", "1"},
         "without --target, --targets shows a table; --svg, --last and the "
         "forms work with one --target"},
        {{"--ziele", "murvelin.toml", "--vergleich", "base", "L"},
         "--targets names the log files; no LOGFILE besides: 'L'"},
        {{"--vergleich", "base", "L", "sub/L"},
         "two log files for one target: 'sub/L'"},
        {{"--vergleich", "git:-x", "L"}, "not a valid revision: '-x'"},
        {{"--vergleich", "L", "L", "uart.log"},
         "BASE must be a directory when more than one log file is compared: "
         "'L'"},
        {{"--karte", "a.hex", "L"}, "--map takes no LOGFILE: 'L'"},
        {{"--karte", "a.hex", "--bereich", "nix:1K"},
         "--region NAME:MAX names no region of --regions: 'nix:1K'"},
        {{"--hex", "a.hex", "--ram-max", "1K", "L"},
         "--linker-map and --ram-max work with --hex only with --elf"},
        {{"--hex", "a.hex", "-"}, "--hex needs a LOGFILE, not: '-'"},
        {{"--git-verlauf", "a", "b"},
         "--git-history takes a revision, not a LOGFILE"},
        {{"--ziele", "murvelin.toml", "--nachtragen", "3"},
         "--backfill needs --build COMMAND"},
        {{"--git-push", "origin", "L"},
         "--git-push and --git-fetch stand alone: 'L'"},
        {{"--git-verlauf", "--ziel", "a", "--ziel", "b"},
         "--git-history shows one target, --target is given once"},
        {{"--git-verlauf", "--ziele", "murvelin.toml"},
         "--git-history with --targets needs one --target"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.err);
        run_result r = run(c.args, in_english());
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, eol("murvelin-verlauf: " + c.err +
                             "\n'murvelin-verlauf --help' shows the "
                             "options.\n"));
        EXPECT_EQ(r.status, 2);
    }
    // A region the target file budgets that the linker's map lacks.
    fs::path cm4 = fs::path(env_or("MURVELIN_DATA", MURVELIN_DATA_DEFAULT)) /
                   "elf" / "cm4";
    // The second Cortex-M4 build, this time beside the target file instead of in a folder build.
    for (const char *f : {"fw_v2.hex", "fw_v2.elf", "fw_v2.map"})
        put(f, slurp(cm4 / f));
    put("fw.toml", "[ziel.fw]\nhex = \"fw_v2.hex\"\nelf = \"fw_v2.elf\"\n"
                   "linkerkarte = \"fw_v2.map\"\n"
                   "[ziel.fw.bereich.NIX]\nmax = \"4K\"\n");
    run_result r = run({"--ziele", "fw.toml", "--pruefen"}, in_english());
    // The target file writes [ziel.fw] and bereich, the message has target and region: this
    // refusal comes from the gate, which names the table in the language of the run. The refusals
    // made while reading the file quote it as written.
    EXPECT_EQ(r.err, eol("murvelin-verlauf: [target.fw] region.NIX: map file "
                         "fw_v2.map has no region NIX\n"));
    EXPECT_NE(r.out.find(eol("\nfw                 -           -         -  "
                             "error\n")),
              std::string::npos)
        << r.out;
    EXPECT_EQ(r.status, 2);
}

} // namespace

namespace {

// ---- --ziele --vergleich in English: the same targets and rules -------

TEST_F(ziele, compared_in_english)
{
    // de is left as it is by default, which gives the German texts, and is there to be compared
    // with en in the forms for programs.
    launch de, en;
    en.language = "en";
    sdcc(100, 301);
    // Appended to the last table, that of uart, which may then not grow by a single byte.
    put("murvelin.toml", get("murvelin.toml") + "zuwachs = 0\n"); // uart's
    // The gate passes although uart has grown: a limit for growth is judged against a base, not
    // against the log's entry before.
    ASSERT_EQ(run({"--ziele", "murvelin.toml", "--pruefen"}).status, 0);
    put("base/blinky/build/main.groesse.log", "90" + e1.substr(3) + "\n");
    put("base/uart/build/main.groesse.log", "300" + e1.substr(3) + "\n");
    put("base/old/build/boot.groesse.log", "7" + e1.substr(3) + "\n");
    const std::vector<std::string> compare{"--ziele", "murvelin.toml",
                                           "--vergleich", "base"};
    // Takes the further options by value and puts the common ones in front, so that compare itself
    // stays unchanged for the next call.
    auto with = [&](std::vector<std::string> more) {
        more.insert(more.begin(), compare.begin(), compare.end());
        return more;
    };
    run_result r = run(compare, en);
    // uart grew by 1 byte, 0,3 %, past its limit of 0, which makes it the one that failed, but not
    // a significant change. The two significant ones are blinky with 11,1 % and the removed boot.
    // Free is the maximum less the size: 1024 - 100 = 924 and 2048 - 301 = 1747.
    EXPECT_EQ(r.out,
              eol("Target        Before         After  Change                 "
                  "    Share        Free  Status\n"
                  "blinky            90           100  +10 (+11.1 %)          "
                  "    9.8 %         924  ok\n"
                  "uart             300           301  +1 (+0.3 %)            "
                  "   14.7 %        1747  growth too large (at most 0 bytes)\n"
                  "boot               7             -  -                      "
                  "        -           -  removed\n"
                  "\n"
                  "3 targets: 1 failed, 0 warnings, 2 changed significantly\n"
                  "Base: base\n"
                  "Result: failed\n"));
    EXPECT_EQ(r.status, 1);
    // Each target's own rules, named as such.
    r = run(with({"--markdown"}), en);
    // In Markdown the head says where growth and threshold come from, since with a target file
    // there is no single limit to quote there.
    EXPECT_EQ(
        r.out,
        eol("### Program memory: :x: failed\n\n"
            "3 targets: 1 failed, 0 warnings, 2 changed significantly "
            "(base: base; growth and threshold per target from the "
            "target file)\n\n"
            "| Target | Before | After | Change | Share | Free | Status "
            "| Trend |\n"
            "|:-----|-------:|--------:|----------:|-------:|-----:|:----"
            "---|:------|\n"
            "| blinky | 90 | 100 | +10 (+11.1 %) | 9.8 % of 1 KiB | 924 | "
            "ok | - |\n"
            "| uart | 300 | 301 | +1 (+0.3 %) | 14.7 % of 2 KiB | 1747 | "
            ":x: growth too large (at most 0 bytes) | - |\n"
            "| boot | 7 | - | - | - | - | removed | - |\n"));
    EXPECT_EQ(r.status, 1);
    r = run(with({"--junit"}), en);
    EXPECT_NE(r.out.find("<failure type=\"growth too large\" message=\"uart: "
                         "grew by 1 byte (+0.3 %) against the base, 0 bytes "
                         "allowed\">"),
              std::string::npos)
        << r.out;
    // The class name of the test cases stays German in an English report. It identifies a test for
    // the tools that read JUnit files, and with a translated one the same target would appear as
    // another test.
    EXPECT_NE(r.out.find("<testcase classname=\"Programmspeicher\" "
                         "name=\"blinky\">"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(r.status, 1);
    // The forms that programs read are compared byte for byte between the languages. The search
    // for uart makes sure that the text compared is not an empty one.
    for (const char *form : {"--csv", "--json", "--openmetrics"}) {
        SCOPED_TRACE(form);
        run_result german = run(with({form}), de);
        run_result english = run(with({form}), en);
        EXPECT_EQ(english.out, german.out);
        EXPECT_NE(german.out.find("uart"), std::string::npos) << german.out;
        EXPECT_EQ(english.status, 1);
    }

    // A region's reserve past its budget, in every form for people.
    fs::path cm4 = fs::path(env_or("MURVELIN_DATA", MURVELIN_DATA_DEFAULT)) /
                   "elf" / "cm4";
    // A second target file beside murvelin.toml, so that the limits and logs of blinky and uart
    // play no part from here on.
    put("ram.toml", "[ziel.fw]\nelf = \"build/fw.elf\"\n"
                    "linkerkarte = \"build/fw.map\"\n"
                    "[ziel.fw.bereich.RAM]\nmax = \"4K\"\n");
    put("build/fw.elf", slurp(cm4 / "fw_v2.elf"));
    put("build/fw.map", slurp(cm4 / "fw_v2.map"));
    // Status 1 is the wanted outcome: the reserve exceeds the 4K, and the gate has written its
    // entries all the same. Those are copied to the base next, which makes the change 0.
    ASSERT_EQ(run({"--ziele", "ram.toml", "--pruefen"}).status, 1);
    put("base/build/fw.groesse.log", get("build/fw.groesse.log"));
    put("base/build/fw.RAM.groesse.log", get("build/fw.RAM.groesse.log"));
    const std::vector<std::string> ram{"--ziele", "ram.toml", "--vergleich",
                                       "base"};
    r = run(ram, en);
    EXPECT_NE(r.out.find(eol("fw.RAM                   1400          1400  0 "
                             "(0.0 %)                109.2 %           0  "
                             "over maximum (plus 3072 reserved)\n")),
              std::string::npos)
        << r.out;
    std::vector<std::string> junit = ram;
    junit.push_back("--junit");
    r = run(junit, en);
    // 1400 + 3072 - 4096 = 376. The failure tells the reason, and the output of the test case
    // below lists the figures with the reserve on its own, so that the 109,2 % can be followed.
    EXPECT_NE(r.out.find("<failure type=\"over maximum\" message=\"fw.RAM: "
                         "1400 bytes and 3072 reserved exceed the maximum "
                         "4096 by 376 bytes\">"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("<system-out>before 1400 bytes, after 1400 bytes, "
                         "change 0 (0.0 %), reserved 3072 bytes, share "
                         "109.2 %, status over maximum</system-out>"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(r.status, 1);
}

} // namespace
