// The target file's component rules on the real firmware of
// tests/data/shares: [komponenten] moving the third-party archive and
// the application's objects into named components (the first rule by
// line winning), [pfade] folding a folder, the same figures wherever the
// project lies, the gate's component budgets and every refusal.
#include "verlauf_fixture.h"

namespace {

// main.o is matched by zentral's rule, the line before app's (toml++
// would give app first); the drivers' folder is matched after [pfade]
// folded it.
const char *rules = "[komponenten]\n"
                    "zentral = \"main.o\"\n"
                    "app = [\"<obj>/app/**\", \"<obj>/drivers/*.o\"]\n"
                    "ring = \"libring.a\"\n"
                    "[pfade]\n"
                    "\"build/obj\" = \"<obj>\"\n"
                    "[ziel.fw]\n"
                    "elf = \"build/fw.elf\"\n"
                    "linkerkarte = \"build/fw.map\"\n";

// Both roots, one and two/deeper, start with the same firmware, so a test can compare what the
// program says of it in two places. A test either writes its own m.toml with put and calls run, or
// goes through shares(), which puts the target file beside build/ before it runs the program. That
// place matters: the rules name build/fw.elf and build/fw.map, which are taken from the target
// file's folder, so root/m.toml and root/build belong together.
class share_rules : public verlauf {
  protected:
    void SetUp() override
    {
        verlauf::SetUp();
        project("one");
        project("two/deeper");
    }

    // The firmware's build in root/build.
    void project(const std::string &root)
    {
        fs::path data = env_or("MURVELIN_DATA", MURVELIN_DATA_DEFAULT);
        // Just the ELF file and its map are laid down, no objects and no sources, so the figures
        // must come from these two. A test that needs a folder without logs calls this again with
        // a new root.
        for (const char *f : {"fw.elf", "fw.map"})
            put(root + "/build/" + f, slurp(data / "shares" / f));
    }

    // Writes the rules anew on each call, so a second call for the same root replaces the first
    // one's. The options in more go behind the fixed ones: root one with --ebene komponente runs
    // --ziele one/m.toml --anteile one/build/fw.elf --linkerkarte one/build/fw.map --ebene
    // komponente.
    run_result shares(const std::string &root, const std::string &toml,
                      std::vector<std::string> more, const launch &how = {})
    {
        put(root + "/m.toml", toml);
        std::vector<std::string> args = {
            "--ziele",       root + "/m.toml",
            "--anteile",     root + "/build/fw.elf",
            "--linkerkarte", root + "/build/fw.map"};
        args.insert(args.end(), more.begin(), more.end());
        return run(args, how);
    }
};

// Rules regroup bytes but neither add nor lose any: 4016 + 141 + 108 + 44 + 30 + 81 = 4420 of
// flash. main.o lies below <obj>/app, so app's first pattern would fit it as well; zentral stands
// a line earlier and takes its 141 bytes, which leaves app with the 44 of the drivers. <obj> is no
// component of a rule but the folded folder, kept for the objects no pattern matched.
TEST_F(share_rules, components_by_the_files_rules_in_both_languages)
{
    struct {
        const char *language;
        const char *out;
    } cases[] = {
        {"de", "Anteile von one/build/fw.elf (Linkerkarte one/build/fw.map)\n\n"
               "Komponente       Flash        RAM  Anteil\n"
               "libg_nano.a       4016        112   90,9 %\n"
               "zentral            141         68    3,2 %\n"
               "<obj>              108        260    2,4 %\n"
               "app                 44          8    1,0 %\n"
               "ring                30          0    0,7 %\n"
               "[Fuellung]          81          0    1,8 %\n"
               "zusammen          4420        448  100,0 %\n"},
        {"en", "Shares of one/build/fw.elf (linker map one/build/fw.map)\n\n"
               "Component        Flash        RAM  Share\n"
               "libg_nano.a       4016        112   90.9 %\n"
               "zentral            141         68    3.2 %\n"
               "<obj>              108        260    2.4 %\n"
               "app                 44          8    1.0 %\n"
               "ring                30          0    0.7 %\n"
               "[fill]              81          0    1.8 %\n"
               "total             4420        448  100.0 %\n"},
    };
    for (const auto &c : cases) {
        launch how;
        how.language = c.language;
        run_result r = shares("one", rules, {"--ebene", "komponente"}, how);
        // The whole output is compared, so the order of the rows (by flash, then fill and total),
        // the column widths and the decimal sign count as well: 141 of 4420 is 3,2 % in German and
        // 3.2 % in English.
        EXPECT_EQ(r.out, eol(c.out)) << c.language;
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.status, 0);
    }
}

TEST_F(share_rules, the_same_names_wherever_the_project_lies)
{
    // Run from outside both projects: the paths are the root's, not the
    // working folder's.
    run_result one = shares("one", rules, {"--ebene", "archiv"});
    run_result two = shares("two/deeper", rules, {"--ebene", "archiv"});
    ASSERT_EQ(one.status, 0) << one.err;
    // The first line names the ELF file and the map with their root and so differs between the two
    // runs. The cut starts at its line end, and everything after it must be equal to the byte.
    auto body = [](const std::string &out) {
        return out.substr(out.find('\n'));
    };
    EXPECT_EQ(body(one.out), body(two.out));
    // The blanks behind a name show that it ends there: <obj> with two blanks cannot be met by the
    // row of <obj>/app. A rule renames the component alone, so ring has its row among the
    // components while the archive below it keeps its path, build/libring.a.
    for (const char *row :
         {"\nring   ",
          "\n<compiler>/lib/arm-none-eabi/lib/thumb/v7e-m/nofp/"
          "libg_nano.a ",
          "\n<obj>/app ", "\nbuild/libring.a ", "\n<obj>/drivers ",
          "\n<obj>  "})
        EXPECT_NE(one.out.find(eol(row)), std::string::npos) << row << one.out;
}

// ring is 30 bytes of flash, app 44: a budget under one fails the gate
// naming it, both within pass; each is recorded in its own log.
TEST_F(share_rules, a_component_over_its_budget_fails_the_gate)
{
    struct {
        // ring_max is pasted into the TOML as it stands, so 20 is an integer there and "40" with
        // its quotes a string; a budget may be either. Measured against ring's 30 bytes they give
        // 150 % and 75 %, and app's 44 bytes of 1K (1024) give 4,3 %.
        const char *ring_max, *language;
        int status;
        const char *row, *app, *err;
    } cases[] = {
        {"20", "de", 1,
         "fw.komponente.ring            30           -   150,0 %  ueber "
         "Maximum\n",
         "fw.komponente.app             44           -     4,3 %  ok\n",
         "murvelin-verlauf: Fehler: fw.komponente.ring: letzter Stand 30 "
         "Bytes ueberschreitet das Maximum 20 um 10 Bytes\n"},
        {"\"40\"", "de", 0,
         "fw.komponente.ring            30           -    75,0 %  ok\n",
         "fw.komponente.app             44           -     4,3 %  ok\n", ""},
        {"20", "en", 1,
         "fw.komponente.ring            30           -   150.0 %  over "
         "maximum\n",
         "fw.komponente.app             44           -     4.3 %  ok\n",
         "murvelin-verlauf: error: fw.komponente.ring: last size 30 bytes "
         "exceeds the maximum 20 by 10 bytes\n"},
    };
    // Every case gets a folder of its own, gate0 to gate2. In a shared one the second run would
    // add to the first one's logs, and the check for a single entry below would fail.
    int n = 0;
    for (const auto &c : cases) {
        std::string root = "gate" + std::to_string(n++);
        project(root);
        put(root + "/m.toml", std::string(rules) + "[ziel.fw.komponenten]\n" +
                                  "ring = " + c.ring_max + "\napp = \"1K\"\n");
        launch how;
        how.language = c.language;
        run_result r = run({"--ziele", root + "/m.toml", "--pruefen"}, how);
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_NE(r.out.find(eol(c.row)), std::string::npos) << r.out;
        EXPECT_NE(r.out.find(eol(c.app)), std::string::npos) << r.out;
        EXPECT_EQ(r.err, eol(c.err));
        std::string logs = root + "/build/fw.";
        // The empty name stands for the target's own log, fw.groesse.log, which holds the total of
        // 4420; the components' logs lie beside it, such as fw.komponente.ring.groesse.log. They
        // are checked in the failing cases too, since a size over its budget is still recorded.
        for (const auto &[log, total] :
             {std::pair<std::string, const char *>{"komponente.ring.", "30"},
              {"komponente.app.", "44"},
              {"", "4420"}}) {
            std::vector<std::string> lines =
                log_lines(get(logs + log + "groesse.log"));
            // An ASSERT, because the next line reads lines[0], which an empty log does not have.
            ASSERT_EQ(lines.size(), 1u) << log;
            EXPECT_TRUE(fresh_entry(lines[0], total)) << lines[0];
        }
    }
    // The shares kept beside the log are by the same rules.
    EXPECT_NE(get("gate0/build/fw.anteile.tsv").find("\ncomponent\tring\t30\t"),
              std::string::npos)
        << get("gate0/build/fw.anteile.tsv");
    // The overview and the comparison show the components as the gate
    // recorded them.
    run_result o = run({"--ziele", "gate0/m.toml"});
    EXPECT_NE(o.out.find("fw.komponente.ring  "), std::string::npos) << o.out;
    // gate1 serves as the older state: its logs lie in build/ below it, hence the recursive copy.
    // It has the same 30 bytes but a budget of 40. The row must still show 150,0 % and ueber
    // Maximum, so the budget is that of gate0's target file, 20, and the status is 1 although
    // nothing grew.
    fs::copy(dir / "gate1", dir / "base", fs::copy_options::recursive);
    run_result c = run({"--ziele", "gate0/m.toml", "--vergleich", "base"});
    EXPECT_NE(c.out.find(eol("fw.komponente.ring            30            30  "
                             "0 (0,0 %)                150,0 %           0  "
                             "ueber Maximum\n")),
              std::string::npos)
        << c.out;
    EXPECT_EQ(c.status, 1);
}

// ring = 40 alone would pass, yet the unknown lwip beside it stops the whole target: neither the
// total's log nor ring's may exist afterwards. The known names in the message are the build's
// components under the rules, in the order of the table.
TEST_F(share_rules, a_budget_of_no_component_is_refused_before_any_record)
{
    put("one/m.toml",
        std::string(rules) + "[ziel.fw.komponenten]\nring = 40\nlwip = 1\n");
    run_result r = run({"--ziele", "one/m.toml", "--pruefen"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, eol("murvelin-verlauf: Ziel fw: Budget fuer die "
                         "Komponente 'lwip', die weder eine Regel noch der "
                         "Build ergibt (bekannt: libg_nano.a, zentral, <obj>, "
                         "app, ring)\n"));
    EXPECT_FALSE(fs::exists(dir / "one/build/fw.groesse.log"));
    EXPECT_FALSE(fs::exists(dir / "one/build/fw.komponente.ring.groesse.log"));
}

// A missing ELF file is told once, by the ELF file's gate, though the
// components would read it too; nothing of the target is recorded.
TEST_F(share_rules, a_missing_elf_file_is_told_once)
{
    put("none/m.toml",
        std::string(rules) + "[ziel.fw.komponenten]\nring = 40\n");
    // The folder none holds the target file alone, so the map is missing as well; the exact
    // comparison of r.err allows the line about the ELF file and no other. ring still gets its
    // row, with dashes for the figures.
    run_result r = run({"--ziele", "none/m.toml", "--pruefen"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err,
              eol("murvelin-verlauf: ELF-Datei " + native("none/build/fw.elf") +
                  ": Datei oder Verzeichnis nicht vorhanden\n"));
    EXPECT_NE(r.out.find(eol("fw.komponente.ring             -           -  "
                             "       -  Fehler\n")),
              std::string::npos)
        << r.out;
}

TEST_F(share_rules, rules_and_budgets_that_cannot_hold_are_refused)
{
    // Appended behind the rules under test, for two reasons: their line numbers stay small, and a
    // bare key such as komponenten = "a" belongs to the top level only as long as no table header
    // stands before it.
    const std::string target = "[ziel.fw]\nelf = \"build/fw.elf\"\n"
                               "linkerkarte = \"build/fw.map\"\n";
    struct {
        std::string toml;
        const char *language, *err;
    } cases[] = {
        {"[komponenten]\nx = \"\"\n" + target, "de",
         "m.toml:2:5: ungueltiges Muster '' fuer x in [komponenten] (nicht "
         "leer; kein leerer Teil, kein . oder ..; ** nur als ganzer Teil: "
         "\"a/**/b.o\")"},
        {"[komponenten]\nx = [\"a/**\", \"lib**.a\"]\n" + target, "de",
         "m.toml:2:14: ungueltiges Muster 'lib**.a' fuer x in [komponenten] "
         "(nicht leer; kein leerer Teil, kein . oder ..; ** nur als ganzer "
         "Teil: \"a/**/b.o\")"},
        {"[komponenten]\nApp = \"a/**\"\napp = \"b/**\"\n" + target, "de",
         "m.toml:3:1: Komponente 'app' in [komponenten] ist schon als 'App' "
         "genannt (Namen gelten ohne Unterschied von Gross- und "
         "Kleinschreibung)"},
        {"[komponenten]\nx = 3\n" + target, "de",
         "m.toml:2:5: x in [komponenten] muss ein Muster oder eine Liste von "
         "Mustern sein (\"app/**\", \"libfoo.a\")"},
        {"[komponenten]\nx = []\n" + target, "de",
         "m.toml:2:5: x in [komponenten] muss ein Muster oder eine Liste von "
         "Mustern sein (\"app/**\", \"libfoo.a\")"},
        {"komponenten = \"a\"\n" + target, "de",
         "m.toml:1:15: [komponenten] muss eine Tabelle sein (Name = "
         "[\"muster\", ...])"},
        {"[komponenten]\nx = \"a\"\n[components]\ny = \"b\"\n" + target, "de",
         "m.toml:3:2: 'components' ist derselbe Schluessel wie 'komponenten': "
         "nur einer von beiden"},
        {"[pfade]\n\"/opt/tc\" = \"<a/b>\"\n" + target, "de",
         "m.toml:2:13: /opt/tc in [pfade] muss ein Name sein (Text, nicht "
         "leer, ohne /)"},
        {"[ziel.fw]\nelf = \"build/fw.elf\"\n[ziel.fw.komponenten]\nx = 1\n",
         "de",
         "m.toml:3:1: [ziel.fw]: Budgets fuer Komponenten gehen nur mit elf "
         "und linkerkarte"},
        {target + "[ziel.fw.komponenten]\n\"libring.a\" = 1\n", "de",
         "m.toml:5:1: Komponente 'libring.a' in [ziel.fw.komponenten]: ein "
         "Budget braucht einen Namen aus Buchstaben, Ziffern, _ und - "
         "(hoechstens 64 Zeichen; eine Regel in [komponenten] gibt ihn)"},
        {target + "[ziel.fw.komponenten]\nring = \"viel\"\n", "de",
         "m.toml:5:8: ungueltige Groesse fuer ring in [ziel.fw.komponenten]: "
         "'viel' (Bytes: 32768, 0x8000, 32K oder 1M)"},
        {"[components]\nx = \"a/./b\"\n" + target, "en",
         "m.toml:2:5: invalid pattern 'a/./b' for x in [components] (not "
         "empty; no empty part, no . or ..; ** only as a whole part: "
         "\"a/**/b.o\")"},
        {"[target.fw]\nelf = \"build/fw.elf\"\nmap = \"build/fw.map\"\n"
         "[target.fw.components]\nring = -1\n",
         "en",
         "m.toml:5:8: invalid size for ring in [target.fw.components]: '-1' "
         "(bytes: 32768, 0x8000, 32K or 1M)"},
    };
    for (const auto &c : cases) {
        put("m.toml", c.toml);
        launch how;
        how.language = c.language;
        run_result r = run({"--ziele", "m.toml", "--pruefen"}, how);
        EXPECT_EQ(r.status, 2) << c.toml;
        EXPECT_EQ(r.err, eol("murvelin-verlauf: " + std::string(c.err) + "\n"))
            << c.toml;
        // --anteile reads the same file and refuses it alike.
        run_result a =
            run({"--ziele", "m.toml", "--anteile", "one/build/fw.elf",
                 "--linkerkarte", "one/build/fw.map"},
                how);
        EXPECT_EQ(a.status, 2);
        EXPECT_EQ(a.err, r.err);
    }
}

} // namespace
