// murvelin-verlauf --anteile: whose the bytes of the real firmware of
// tests/data/shares are (an application, a third-party archive, newlib),
// as tables in both languages and as JSON, the same wherever the project
// lies, and every way its inputs can fail.
#include "verlauf_fixture.h"

namespace {

// Lays two builds, fw and fw_v2, into two project folders without a target file, so components get
// their default names: the archive, or the folder of the object. Tests call run from the test's
// folder, where paths begin with one/build, or run_in to start where the linker did.
class shares : public verlauf {
  protected:
    void SetUp() override
    {
        verlauf::SetUp();
        fs::path data = env_or("MURVELIN_DATA", MURVELIN_DATA_DEFAULT);
        for (const char *at : {"one/build", "two/deeper/build"})
            for (const char *f : {"fw.elf", "fw.map", "fw_v2.elf", "fw_v2.map"})
                put(std::string(at) + "/" + f, slurp(data / "shares" / f));
    }

    // A run in a folder below the test's.
    run_result run_in(const std::string &sub,
                      const std::vector<std::string> &args,
                      const launch &how = {})
    {
        // dir is the fixture's own member, and later calls build on it, so it has to be put back
        // before returning. Left at one/build, the next run_in for two/deeper/build would look for
        // one/build/two/deeper/build.
        fs::path was = dir;
        dir /= sub;
        run_result r = run(args, how);
        dir = was;
        return r;
    }
};

// The second case uses the English option names and cuts the table with --top 2. The cut hides
// rows but not bytes: five components leave "... and 3 more", while fill and total stay and still
// give 81 and 4420. Columns are as wide as the rows shown need: without one/build/obj/drivers (21
// characters) the longest name is one/build/obj/app (17), and the figures move 4 to the left.
TEST_F(shares, components_in_both_languages)
{
    struct {
        const char *language;
        std::vector<std::string> args;
        const char *out;
    } cases[] = {
        {"de",
         {"--anteile", "one/build/fw.elf", "--linkerkarte", "one/build/fw.map",
          "--ebene", "komponente"},
         "Anteile von one/build/fw.elf (Linkerkarte one/build/fw.map)\n\n"
         "Komponente                 Flash        RAM  Anteil\n"
         "libg_nano.a                 4016        112   90,9 %\n"
         "one/build/obj/app            141         68    3,2 %\n"
         "one/build/obj                108        260    2,4 %\n"
         "one/build/obj/drivers         44          8    1,0 %\n"
         "libring.a                     30          0    0,7 %\n"
         "[Fuellung]                    81          0    1,8 %\n"
         "zusammen                    4420        448  100,0 %\n"},
        {"en",
         {"--shares", "one/build/fw.elf", "--linker-map", "one/build/fw.map",
          "--level", "component", "--top", "2"},
         "Shares of one/build/fw.elf (linker map one/build/fw.map)\n\n"
         "Component              Flash        RAM  Share\n"
         "libg_nano.a             4016        112   90.9 %\n"
         "one/build/obj/app        141         68    3.2 %\n"
         "... and 3 more\n"
         "[fill]                    81          0    1.8 %\n"
         "total                   4420        448  100.0 %\n"},
    };
    for (const auto &c : cases) {
        launch how;
        how.language = c.language;
        run_result r = run(c.args, how);
        EXPECT_EQ(r.out, eol(c.out)) << c.language;
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.status, 0);
    }
}

TEST_F(shares, the_same_report_wherever_the_project_lies)
{
    // Run in the folder ld ran in, as a build does: the paths are the
    // map's, not the machine's.
    std::vector<std::string> args = {"--anteile", "fw.elf",  "--linkerkarte",
                                     "fw.map",    "--ebene", "symbol",
                                     "--json"};
    // The JSON repeats the paths of the command line, so the two runs can be equal only when both
    // are given the bare fw.elf and fw.map from inside their build folder. The archive is then
    // plain libring.a, without one/build before it.
    run_result one = run_in("one/build", args);
    run_result two = run_in("two/deeper/build", args);
    EXPECT_EQ(one.status, 0);
    EXPECT_EQ(one.out, two.out);
    for (const char *part :
         {"{\"name\": \"libring.a\", \"level\": \"komponente\", \"flash\": "
          "30, \"ram\": 0, \"children\": [{\"name\": \"libring.a\", "
          "\"level\": \"archiv\"",
          "{\"name\": \"ring_put\", \"level\": \"symbol\", \"flash\": 14, "
          "\"ram\": 0, \"children\": []}",
          "\"<compiler>/lib/arm-none-eabi/lib/thumb/v7e-m/nofp/libg_nano.a\"",
          "\"unattributed\": {\"flash\": 0, \"ram\": 0}, \"fill\": {\"flash\": "
          "81, \"ram\": 0}, \"lto\": {\"flash\": 0, \"ram\": 0}}\n"})
        EXPECT_NE(one.out.find(eol(part)), std::string::npos)
            << part << one.out;
    // JSON is meant for programs, so the language must not reach it: the levels are called
    // komponente and archiv in an English run too.
    launch en;
    en.language = "en";
    EXPECT_EQ(run_in("one/build", args, en).out, one.out);
}

TEST_F(shares, inputs_that_fail_are_told)
{
    // Begins like a map of ld but lacks the "Linker script and memory map" heading. It also serves
    // as the second bad input in the cases where another error has to be told first.
    put("plain.map", "Memory Configuration\n\nName Origin Length\n");
    // Some cases hold two errors and so fix which one is told. With fw.map given as the ELF file
    // and plain.map as the map, the ELF file is named; an unknown level comes before the unusable
    // map; a log file too many comes before the missing --linkerkarte.
    struct {
        std::vector<std::string> args;
        const char *err;
    } cases[] = {
        {{"--anteile", "one/build/fw.elf"},
         "murvelin-verlauf: --anteile braucht --linkerkarte MAP\n"},
        {{"--anteile", "one/build/fw.elf", "--linkerkarte", "nix.map"},
         "murvelin-verlauf: Linkerkarte nix.map: Datei oder Verzeichnis "
         "nicht vorhanden\n"},
        {{"--anteile", "one/build/fw.elf", "--linkerkarte", "one"},
         "murvelin-verlauf: Linkerkarte one: ist ein Verzeichnis\n"},
        {{"--anteile", "one/build/fw.elf", "--linkerkarte", "plain.map"},
         "murvelin-verlauf: Linkerkarte plain.map: kein \"Linker script and "
         "memory map\" (eine Map-Datei von ld?)\n"},
        {{"--anteile", "one/build/fw.map", "--linkerkarte", "plain.map"},
         "murvelin-verlauf: ELF-Datei one/build/fw.map: "},
        {{"--anteile", "one/build/fw.elf", "--linkerkarte", "plain.map",
          "--ebene", "ordner"},
         "murvelin-verlauf: unbekannte Ebene fuer --ebene (komponente, "
         "archiv, objekt oder symbol): 'ordner'\n"},
        {{"--anteile", "one/build/fw.elf", "a.log"},
         "murvelin-verlauf: --anteile nimmt keine LOGDATEI: 'a.log'\n"},
    };
    for (const auto &c : cases) {
        run_result r = run(c.args);
        EXPECT_EQ(r.status, 2) << c.args.back();
        EXPECT_EQ(r.out, "");
        // rfind from position 0 can match only at the start, so this is a test for a prefix. The
        // ELF case needs it, as its expected text ends before the reason; for the others, text
        // after the message would go unnoticed.
        EXPECT_EQ(r.err.rfind(eol(c.err), 0), 0u) << r.err;
    }
}

// Two builds where ring_put of the third-party archive grew by 8 bytes
// (into the fill behind it): the change at every level, first in each.
TEST_F(shares, two_builds_with_the_change_first_in_both_languages)
{
    // --anteile names the newer build and --gegen the older one; swapped, every sign would turn
    // round. ring_put grows from 14 to 22 bytes, which shows as 22 to 30 in ring.o and 30 to 38 in
    // libring.a. The fill falls from 81 to 73, so the total stays 4420.
    std::vector<std::string> de = {"--anteile",     "one/build/fw_v2.elf",
                                   "--linkerkarte", "one/build/fw_v2.map",
                                   "--gegen",       "one/build/fw.elf",
                                   "--gegen-karte", "one/build/fw.map",
                                   "--ebene",       "komponente"};
    // The level symbol prints the coarser tables as well, and --top 1 cuts each by itself: 5
    // components leave 4 more, 21 objects 20 and 47 symbols 46. libring.a comes first with its 38
    // bytes, ahead of libg_nano.a's 4016, because the rows go by change. Fill and total stand
    // under the component table alone.
    std::vector<std::string> en = {"--shares",      "one/build/fw_v2.elf",
                                   "--linker-map",  "one/build/fw_v2.map",
                                   "--against",     "one/build/fw.elf",
                                   "--against-map", "one/build/fw.map",
                                   "--level",       "symbol",
                                   "--top",         "1"};
    struct {
        const char *language;
        // A reference, not a copy: de and en have to be declared before the table and outlive it.
        const std::vector<std::string> &args;
        const char *out;
    } cases[] = {
        {"de", de,
         "Anteile von one/build/fw_v2.elf (Linkerkarte one/build/fw_v2.map) "
         "gegen one/build/fw.elf (Linkerkarte one/build/fw.map)\n\n"
         "Komponente             Flash vorher  Flash nachher  Flash +/-  "
         "RAM vorher  RAM nachher    RAM +/-\n"
         "libring.a                        30             38         +8  "
         "         0            0          0\n"
         "libg_nano.a                    4016           4016          0  "
         "       112          112          0\n"
         "one/build/obj/app               141            141          0  "
         "        68           68          0\n"
         "one/build/obj                   108            108          0  "
         "       260          260          0\n"
         "one/build/obj/drivers            44             44          0  "
         "         8            8          0\n"
         "[Fuellung]                       81             73         -8  "
         "         0            0          0\n"
         "zusammen                       4420           4420          0  "
         "       448          448          0\n"},
        {"en", en,
         "Shares of one/build/fw_v2.elf (linker map one/build/fw_v2.map) "
         "against one/build/fw.elf (linker map one/build/fw.map)\n\n"
         "Component  Flash before  Flash after  Flash +/-  RAM before  "
         "RAM after    RAM +/-\n"
         "libring.a            30           38         +8           0  "
         "        0          0\n"
         "... and 4 more\n"
         "[fill]               81           73         -8           0  "
         "        0          0\n"
         "total              4420         4420          0         448  "
         "      448          0\n\n"
         "Archive or folder    Flash before  Flash after  Flash +/-  "
         "RAM before  RAM after    RAM +/-\n"
         "one/build/libring.a            30           38         +8  "
         "         0          0          0\n"
         "... and 4 more\n\n"
         "Object                       Flash before  Flash after  Flash +/-  "
         "RAM before  RAM after    RAM +/-\n"
         "one/build/libring.a(ring.o)            22           30         +8  "
         "         0          0          0\n"
         "... and 20 more\n\n"
         "Symbol             Flash before  Flash after  Flash +/-  "
         "RAM before  RAM after    RAM +/-\n"
         "ring_put (ring.o)            14           22         +8  "
         "         0          0          0\n"
         "... and 46 more\n"},
    };
    for (const auto &c : cases) {
        launch how;
        how.language = c.language;
        run_result r = run(c.args, how);
        EXPECT_EQ(r.out, eol(c.out)) << c.language;
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.status, 0);
    }
}

// flash and ram keep the meaning they have for a single build, the figures of the file after
// --anteile; the older ones are added as before_flash and before_ram. Unattributed and fill carry
// them too, so 73 against 81 shows where ring_put's 8 bytes came from.
TEST_F(shares, two_builds_as_json_alike_in_both_languages)
{
    std::vector<std::string> args = {"--anteile",     "one/build/fw_v2.elf",
                                     "--linkerkarte", "one/build/fw_v2.map",
                                     "--gegen",       "one/build/fw.elf",
                                     "--gegen-karte", "one/build/fw.map",
                                     "--json"};
    run_result r = run(args);
    EXPECT_EQ(r.status, 0);
    for (const char *part :
         {"{\"version\": 1, \"file\": \"one/build/fw_v2.elf\", \"map\": "
          "\"one/build/fw_v2.map\", \"against\": \"one/build/fw.elf\", "
          "\"against_map\": \"one/build/fw.map\", \"levels\": [\n"
          "  {\"name\": \"libring.a\", \"level\": \"komponente\", "
          "\"flash\": 38, \"ram\": 0, \"before_flash\": 30, "
          "\"before_ram\": 0, \"children\": [",
          "{\"name\": \"ring_put\", \"level\": \"symbol\", \"flash\": 22, "
          "\"ram\": 0, \"before_flash\": 14, \"before_ram\": 0, "
          "\"children\": []}",
          "\"unattributed\": {\"flash\": 0, \"ram\": 0, \"before_flash\": 0, "
          "\"before_ram\": 0}, \"fill\": {\"flash\": 73, \"ram\": 0, "
          "\"before_flash\": 81, \"before_ram\": 0}"})
        EXPECT_NE(r.out.find(eol(part)), std::string::npos) << part << r.out;
    launch en;
    en.language = "en";
    EXPECT_EQ(run(args, en).out, r.out);
}

// Each of the two options is refused without the other. The last two cases have a complete,
// readable newer build, so the error must come from the older one; its message has the same
// wording as for the newer, and only the path tells which file is meant.
TEST_F(shares, two_builds_need_both_files)
{
    struct {
        std::vector<std::string> args;
        const char *err;
    } cases[] = {
        {{"--anteile", "one/build/fw.elf", "--linkerkarte", "one/build/fw.map",
          "--gegen", "one/build/fw.elf"},
         "murvelin-verlauf: --anteile mit --gegen braucht --gegen-karte "
         "ALT.map\n"},
        {{"--anteile", "one/build/fw.elf", "--linkerkarte", "one/build/fw.map",
          "--gegen-karte", "one/build/fw.map"},
         "murvelin-verlauf: --gegen-karte gilt nur mit --gegen\n"},
        {{"--anteile", "one/build/fw.elf", "--linkerkarte", "one/build/fw.map",
          "--gegen", "one/build/fw.elf", "--gegen-karte", "nix.map"},
         "murvelin-verlauf: Linkerkarte nix.map: Datei oder Verzeichnis "
         "nicht vorhanden\n"},
        {{"--anteile", "one/build/fw.elf", "--linkerkarte", "one/build/fw.map",
          "--gegen", "one/build/fw.map", "--gegen-karte", "one/build/fw.map"},
         "murvelin-verlauf: ELF-Datei one/build/fw.map: "},
    };
    for (const auto &c : cases) {
        run_result r = run(c.args);
        EXPECT_EQ(r.status, 2) << c.args.back();
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err.rfind(eol(c.err), 0), 0u) << r.err;
    }
}

// --svg: the treemap, a tooltip on every rectangle but the background;
// with --gegen the object that grew red, the fill that shrank green.
TEST_F(shares, treemaps_of_one_build_and_of_two)
{
    std::vector<std::string> one = {"--anteile",     "one/build/fw.elf",
                                    "--linkerkarte", "one/build/fw.map",
                                    "--svg",         "one.svg"};
    // Copied from one and then changed by position: 1 is the ELF file, 3 the map and 5 the SVG
    // file. Whoever adds an option to one must put it at the end, or these indexes hit the wrong
    // words.
    std::vector<std::string> two = one;
    two[1] = "one/build/fw_v2.elf";
    two[3] = "one/build/fw_v2.map";
    two[5] = "two.svg";
    for (const char *a :
         {"--gegen", "one/build/fw.elf", "--gegen-karte", "one/build/fw.map"})
        two.push_back(a);
    // ASSERT, since a run that failed may leave no file for the checks below to read.
    ASSERT_EQ(run(one).status, 0);
    ASSERT_EQ(run(two).status, 0);
    auto count = [](const std::string &s, const std::string &what) {
        std::size_t n = 0;
        for (std::size_t at = s.find(what); at != std::string::npos;
             at = s.find(what, at + 1))
            ++n;
        return n;
    };
    for (const char *name : {"one.svg", "two.svg"}) {
        std::string svg = slurp(dir / name);
        EXPECT_EQ(
            svg.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<svg ", 0),
            0u);
        // One more rectangle than titles is the background. A rectangle added without a tooltip,
        // or a title without a rectangle, breaks the balance; the next check keeps an almost empty
        // drawing from passing.
        EXPECT_EQ(count(svg, "<rect "), count(svg, "<title>") + 1) << name;
        EXPECT_GT(count(svg, "<title>"), 20u) << name;
        // Holds for both drawings: a component whose size did not change, 141 bytes in either
        // build, gets no "(vorher ...)" even in two.svg, as the title closes right after Bytes.
        EXPECT_NE(svg.find("<title>one/build/obj/app: 141 Bytes</title>"),
                  std::string::npos)
            << name;
    }
    std::string two_svg = slurp(dir / "two.svg");
    // Colour and tooltip are matched as one piece, so the red has to belong to ring.o itself and
    // not to some other rectangle. ring.o went from 22 to 30 bytes.
    EXPECT_NE(two_svg.find("fill=\"#e06666\" stroke=\"#ffffff\" "
                           "stroke-width=\"1\"><title>ring.o: 30 Bytes "
                           "(vorher 22)</title>"),
              std::string::npos)
        << two_svg;
    // Green with a smaller figure: the fill gave up the 8 bytes that ring.o took, 81 to 73.
    EXPECT_NE(two_svg.find("fill=\"#6aa84f\" stroke=\"#ffffff\" "
                           "stroke-width=\"2\"><title>[Fuellung]: 73 Bytes "
                           "(vorher 81)</title>"),
              std::string::npos);
    EXPECT_NE(two_svg.find(">Entfernt:</text>"), std::string::npos);
}

// The treemap's texts in both languages; the removed list of two builds
// where nothing is gone says so rather than stay empty.
TEST_F(shares, treemap_texts_in_both_languages)
{
    // The last text of each case runs from the heading of the removed list to the end of the SVG,
    // so nothing may follow the one word keine or none. The line ends in it are plain \n and,
    // unlike the program's printed output, are not passed through eol.
    struct {
        const char *language;
        std::vector<const char *> texts;
    } cases[] = {
        {"de",
         {">Flash von one/build/fw_v2.elf gegen one/build/fw.elf (rot "
          "gewachsen, gruen geschrumpft)</text>",
          "<title>[Fuellung]: 73 Bytes (vorher 81)</title>",
          ">Entfernt:</text>\n<text x=\"970\" y=\"62\">keine</text>\n"
          "</svg>\n"}},
        {"en",
         {">Flash of one/build/fw_v2.elf against one/build/fw.elf (red "
          "grew, green shrank)</text>",
          "<title>[fill]: 73 bytes (before 81)</title>",
          ">Removed:</text>\n<text x=\"970\" y=\"62\">none</text>\n"
          "</svg>\n"}},
    };
    // The options stay German in both cases; how.language alone decides the texts. Both runs write
    // t.svg, so it has to be read before the next one replaces it.
    for (const auto &c : cases) {
        launch how;
        how.language = c.language;
        ASSERT_EQ(run({"--anteile", "one/build/fw_v2.elf", "--linkerkarte",
                       "one/build/fw_v2.map", "--gegen", "one/build/fw.elf",
                       "--gegen-karte", "one/build/fw.map", "--svg", "t.svg"},
                      how)
                      .status,
                  0);
        std::string svg = slurp(dir / "t.svg");
        for (const char *t : c.texts)
            EXPECT_NE(svg.find(t), std::string::npos) << c.language << t;
    }
}

} // namespace

// The map is read in blocks: one with CRLF line ends gives the report of
// its LF twin, and a line over the reader's bound is told in either
// language, never read cut.
TEST_F(shares, the_map_read_in_blocks)
{
    // The real map is the source of both inputs: with each \n turned into \r\n it becomes
    // crlf.map, and its head later opens long.map.
    const std::string map = slurp(dir / "one/build/fw.map");
    std::string crlf;
    for (char c : map)
        crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    put("one/build/crlf.map", crlf);
    run_result lf = run({"--anteile", "one/build/fw.elf", "--linkerkarte",
                         "one/build/fw.map", "--json"});
    run_result cr = run({"--anteile", "one/build/fw.elf", "--linkerkarte",
                         "one/build/crlf.map", "--json"});
    ASSERT_EQ(lf.status, 0) << lf.err;
    EXPECT_EQ(cr.status, 0) << cr.err;
    std::string want = lf.out;
    // The report names the map it was made from, so the LF report is rewritten to name crlf.map
    // before the two are compared. 16 is the length of one/build/fw.map. The new name does not
    // contain the old one, so the search moves on and ends.
    for (std::size_t at = 0;
         (at = want.find("one/build/fw.map", at)) != std::string::npos; ++at)
        want.replace(at, 16, "one/build/crlf.map");
    EXPECT_EQ(cr.out, want);

    // The head of the real map up to this heading is kept, and the heading is written again before
    // the long line. Without it the program would refuse the file for the missing heading and
    // never come to the length. The ASSERT matters because substr(0, npos) would take the whole
    // map.
    std::size_t listing = map.find("Linker script and memory map\n");
    ASSERT_NE(listing, std::string::npos);
    // 5 shifted left by 20 is 5 MiB, 5242880 characters, for the section's name alone, over the 4
    // MiB (4194304) that the message gives as the bound. The rest of the line has the form of a
    // normal entry, so its length is what is wrong with it.
    put("long.map", map.substr(0, listing) + "Linker script and memory map\n" +
                        " .text." + std::string(std::size_t{5} << 20, 'x') +
                        " 0x0 0x4 a.o\n");
    for (const char *language : {"de", "en"}) {
        launch how;
        how.language = language;
        run_result r =
            run({"--anteile", "one/build/fw.elf", "--linkerkarte", "long.map"},
                how);
        EXPECT_EQ(r.status, 2);
        // No report at all, not even a partial one: a name cut at the bound would otherwise be
        // counted as if it were whole.
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err,
                  eol(std::string(language) == "de"
                          ? "murvelin-verlauf: Linkerkarte long.map: eine "
                            "Zeile ist laenger als 4 MiB (eine Map-Datei von "
                            "ld?)\n"
                          : "murvelin-verlauf: linker map long.map: a line is "
                            "longer than 4 MiB (a map file of ld?)\n"));
    }
}
