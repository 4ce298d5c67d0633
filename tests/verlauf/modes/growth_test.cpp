// Whose bytes grew, through the gate and the comparison: the real
// firmware of tests/data/shares (fw, then fw_v2 where ring_put grew by 8
// bytes) gated in two checkouts as the artifact flows keep them, the
// attribution kept beside each log, and the comparison's Markdown section
// and machine forms from the two listings.
#include "verlauf_fixture.h"

namespace {

class growth : public verlauf {
  protected:
    void SetUp() override
    {
        verlauf::SetUp();
        fs::path data = env_or("MURVELIN_DATA", MURVELIN_DATA_DEFAULT);
        for (const char *build : {"base", "pr"}) {
            std::string v = std::string(build) == "base" ? "fw" : "fw_v2";
            put(std::string(build) + "/murvelin.toml", target_file);
            put(std::string(build) + "/build/fw.elf",
                slurp(data / "shares" / (v + ".elf")));
            put(std::string(build) + "/build/fw.map",
                slurp(data / "shares" / (v + ".map")));
        }
    }

    void gate(const char *build)
    {
        run_result r = run(
            {"--ziele", std::string(build) + "/murvelin.toml", "--pruefen"});
        ASSERT_EQ(r.status, 0) << r.err;
    }

    run_result compare(const char *form, const launch &how = {})
    {
        return run({"--ziele", "pr/murvelin.toml", "--vergleich", "base", form},
                   how);
    }

    const std::string target_file = "[ziel.fw]\nelf = \"build/fw.elf\"\n"
                                    "linkerkarte = \"build/fw.map\"\n";
};

// The listing beside the log, headed by the build's entry; its figures
// those of --anteile, its names the same in either checkout.
TEST_F(growth, the_gate_keeps_the_attribution_beside_the_log)
{
    gate("base");
    gate("pr");
    std::string listing = get("pr/build/fw.anteile.tsv");
    std::vector<std::string> lines = log_lines(get("pr/build/fw.groesse.log"));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(listing.substr(0, listing.find('\n')),
              "# murvelin-anteile 1\t" + lines[0]);
    EXPECT_NE(listing.find("\ncomponent\tlibring.a\t38\t0\n"
                           "archive\tbuild/libring.a\t38\t0\n"
                           "object\tring.o\t30\t0\n"
                           "object\tring_count.o\t8\t0\n"),
              std::string::npos)
        << listing;
    // The buckets and the total last: the ELF file's flash and static RAM.
    const std::string tail = "fill\t\t73\t0\nunattributed\t\t0\t0\n"
                             "lto\t\t0\t0\ntotal\t\t4420\t448\n";
    ASSERT_GE(listing.size(), tail.size());
    EXPECT_EQ(listing.substr(listing.size() - tail.size()), tail);
    // The base's names are the pr's: paths from the target file's folder.
    std::string base = get("base/build/fw.anteile.tsv");
    EXPECT_NE(base.find("\ncomponent\tlibring.a\t30\t0\n"
                        "archive\tbuild/libring.a\t30\t0\n"),
              std::string::npos)
        << base;
    EXPECT_NE(base.find("\ncomponent\tbuild/obj/app\t141\t68\n"),
              std::string::npos);
    EXPECT_NE(listing.find("\ncomponent\tbuild/obj/app\t141\t68\n"),
              std::string::npos);
    // Without a map, no attribution.
    put("nomap/murvelin.toml", "[ziel.fw]\nelf = \"fw.elf\"\n");
    put("nomap/fw.elf", get("pr/build/fw.elf"));
    run_result r = run({"--ziele", "nomap/murvelin.toml", "--pruefen"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(fs::exists(dir / "nomap/fw.symbole.tsv"));
    EXPECT_FALSE(fs::exists(dir / "nomap/fw.anteile.tsv"));
}

TEST_F(growth, the_markdown_says_who_grew_in_both_languages)
{
    gate("base");
    gate("pr");
    struct {
        const char *language;
        const char *section;
    } cases[] = {
        {"de", "\n#### Wer gewachsen ist: fw\n\n"
               "| Komponente oder Objekt | Flash vorher | Flash nachher | "
               "Flash +/- | RAM +/- |\n"
               "|:-----|-------:|--------:|----------:|--------:|\n"
               "| **libring\\.a** | 30 | 38 | +8 | 0 |\n"
               "| &emsp;build\\/libring\\.a\\(ring\\.o\\) | 22 | 30 | +8 | 0 "
               "|\n"},
        {"en", "\n#### Who grew: fw\n\n"
               "| Component or object | Flash before | Flash after | "
               "Flash +/- | RAM +/- |\n"
               "|:-----|-------:|--------:|----------:|--------:|\n"
               "| **libring\\.a** | 30 | 38 | +8 | 0 |\n"
               "| &emsp;build\\/libring\\.a\\(ring\\.o\\) | 22 | 30 | +8 | 0 "
               "|\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.language);
        launch how;
        how.language = c.language;
        run_result r = compare("--markdown", how);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        EXPECT_NE(r.out.find(eol(c.section)), std::string::npos) << r.out;
    }
}

// Programs read the components' figures; the same bytes in either
// language.
TEST_F(growth, json_csv_and_openmetrics_carry_the_components)
{
    gate("base");
    gate("pr");
    run_result csv = compare("--csv");
    EXPECT_NE(csv.out.find("\r\nfw.komponente.libring.a,30,38,8,26.7,,,,"
                           "component\r\nfw.komponente.libg_nano.a,4016,"
                           "4016,0,0.0,,,,component\r\n"
                           "fw.komponente.libg_nano.a.ram_statisch,112,112,"
                           "0,0.0,,,,component\r\n"),
              std::string::npos)
        << csv.out;
    run_result om = compare("--openmetrics");
    EXPECT_NE(om.out.find("# TYPE murvelin_component_flash_bytes gauge\n"
                          "# UNIT murvelin_component_flash_bytes bytes\n"
                          "# HELP murvelin_component_flash_bytes Flash der "
                          "Komponente in diesem Build\n"
                          "murvelin_component_flash_bytes{ziel=\"fw\","
                          "komponente=\"libring.a\"} 38\n"),
              std::string::npos)
        << om.out;
    EXPECT_NE(om.out.find("\nmurvelin_component_base_flash_bytes{ziel=\"fw\","
                          "komponente=\"libring.a\"} 30\n"),
              std::string::npos);
    EXPECT_EQ(om.out.substr(om.out.size() - 6), "# EOF\n");
    run_result json = compare("--json");
    put("cmp.json", json.out);
    EXPECT_EQ(
        helper("python3 -c \"import json; d = json.load(open('cmp.json'));"
               " c = [t['components'] for t in d['targets'] if "
               "t['target'] == 'fw'][0]; print(c[0], len(c), "
               "sum(x['flash'] for x in c))\""),
        "{'name': 'libring.a', 'flash': 38, 'ram': 0, 'before_flash': 30, "
        "'before_ram': 0} 5 4347\n");
    launch en;
    en.language = "en";
    EXPECT_EQ(compare("--csv", en).out, csv.out);
    EXPECT_EQ(compare("--openmetrics", en).out, om.out);
    EXPECT_EQ(compare("--json", en).out, json.out);
}

// A base whose listing is damaged, of another build or missing: the
// section is left out (a damage said once), never a figure from it, and
// the rest of the report as without listings.
TEST_F(growth, a_base_listing_that_cannot_be_used_is_left_out)
{
    gate("base");
    gate("pr");
    std::string good = get("base/build/fw.anteile.tsv");
    fs::remove(dir / "base/build/fw.anteile.tsv");
    run_result none = compare("--markdown");
    EXPECT_EQ(none.err, "");
    EXPECT_EQ(none.out.find("Wer gewachsen"), std::string::npos);
    std::string other = good;
    other.replace(other.find("\t4420, Byte"), 11, "\t4421, Byte");
    struct {
        const char *what;
        std::string listing;
        std::string err;
    } cases[] = {
        {"a figure changed",
         std::string(good).replace(good.find("ring.o\t22"), 9, "ring.o\t23"),
         "murvelin-verlauf: " + native("base/build/fw.anteile.tsv") +
             ": die Zeilen ergeben "
             "ihre Summen nicht\n"},
        {"cut", good.substr(0, good.size() / 2),
         "murvelin-verlauf: " + native("base/build/fw.anteile.tsv") +
             ": Zeile " +
             std::to_string(std::count(good.begin(),
                                       good.begin() + good.size() / 2, '\n') +
                            1) +
             " ohne Ende\n"},
        {"of another build", other, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        put("base/build/fw.anteile.tsv", c.listing);
        run_result r = compare("--markdown");
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, eol(c.err));
        EXPECT_EQ(r.out, none.out);
        r = compare("--csv");
        EXPECT_EQ(r.out.find("komponente"), std::string::npos) << r.out;
    }
}

// The page: the build's treemap and the diff treemap against the base,
// below the symbols; without a listing the page as it was, no map.
TEST_F(growth, the_page_draws_the_treemaps)
{
    gate("base");
    gate("pr");
    const std::vector<std::string> args{"--ziele",     "pr/murvelin.toml",
                                        "--html",      "seite.html",
                                        "--vergleich", "base"};
    run_result r = run(args);
    ASSERT_EQ(r.status, 0) << r.err;
    std::string with = get("seite.html");
    std::size_t map = with.find("<h3>Flash nach Komponenten</h3>\n"
                                "<div class=\"chart\"><svg ");
    std::size_t diff = with.find("<h3>Flash gegen die Basis</h3>\n"
                                 "<div class=\"chart\"><svg ");
    ASSERT_NE(map, std::string::npos);
    ASSERT_NE(diff, std::string::npos);
    EXPECT_LT(with.find("<h3>Was sich geaendert hat</h3>"), map);
    EXPECT_NE(with.find("<title>ring.o: 30 Bytes (vorher 22)</title>", diff),
              std::string::npos);
    std::size_t end = with.find("</section>", diff);
    // Without the shares' listing: the same page but for the maps.
    fs::remove(dir / "pr/build/fw.anteile.tsv");
    r = run(args);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(get("seite.html"), with.substr(0, map) + with.substr(end));
    // In English, the headings too.
    gate("pr");
    launch en;
    en.language = "en";
    r = run(args, en);
    ASSERT_EQ(r.status, 0) << r.err;
    std::string page = get("seite.html");
    EXPECT_NE(page.find("<h3>Flash by component</h3>"), std::string::npos);
    EXPECT_NE(page.find("<h3>Flash against the base</h3>"), std::string::npos);
}

} // namespace
