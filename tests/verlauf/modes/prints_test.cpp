// Builds of one source by two compilers compared as a user compares them:
// the gate keeps each build's fingerprint beside its log, the comparison
// says at the top that base and head were built otherwise, and a growth
// failure between them warns (status 0); a build over its budget still
// fails. The fixtures are tests/data/prints/make_prints.sh's.
#include "verlauf_fixture.h"

namespace {

// Fixture for two builds side by side. A test calls gate() for the folder base and for the folder
// head, which leaves a log and a fingerprint in each, and then compare(), which expects exactly
// these two folder names.
class prints : public verlauf {
  protected:
    // Asks the program itself by giving it an empty target file and looking for its message that
    // the support is not built in. The probe file is removed again so that it does not stay among
    // the test's files.
    bool has_toml()
    {
        put("probe.toml", "");
        bool has = run({"--ziele", "probe.toml"}).err.find("nicht enthalten") ==
                   std::string::npos;
        fs::remove(dir / "probe.toml");
        return has;
    }

    // One build of fw in folder: the ELF file elf of the fixtures, its
    // target file with keys, gated (its status status).
    void gate(const std::string &folder, const std::string &elf,
              const std::string &keys, int status = 0)
    {
        // The ELF file lies beside m.toml because the target file names it without a folder. Any
        // ELF file of that name already in the folder is replaced.
        put_fixture(folder + "/fw.elf", "prints/" + elf);
        put(folder + "/m.toml", "[ziel.fw]\nelf = \"fw.elf\"\n" + keys);
        run_result r = run({"--ziele", folder + "/m.toml", "--pruefen"});
        // An ASSERT in a helper leaves only the helper, not the test that called it. The test goes
        // on after a failed gate, so look at the first failure reported.
        ASSERT_EQ(r.status, status) << r.err;
    }

    // Compares head against base using the target file in head. An empty form adds no argument and
    // gives the plain table, and without launch settings the output is German.
    run_result compare(const std::string &form, const launch &how = {})
    {
        std::vector<std::string> args{"--ziele", "head/m.toml", "--vergleich",
                                      "base"};
        if (!form.empty())
            args.push_back(form);
        return run(args, how);
    }
};

// GCC's build 2260 bytes of flash, clang's 2392 (+132): over a growth
// limit of 64 bytes.
const std::string table_de =
    "fw: Basis und Stand mit verschiedenen Compilern gebaut: GCC 12.2.1 / "
    "clang 14.0.6, GCC 12.2.1\n"
    "\n"
    "Ziel                   vorher       nachher  Aenderung                 "
    "Anteil        Frei  Status\n"
    "fw                       2260          2392  +132 (+5,8 %)            "
    "      -           -  Warnung (Zuwachs ueber 64 Bytes, anders gebaut)\n"
    "fw.ram_statisch          1140          1140  0 (0,0 %)                "
    "      -           -  ok\n"
    "\n"
    "2 Ziele: 0 gescheitert, 1 Warnung, 1 deutlich geaendert\n"
    "Basis: base\n"
    "Ergebnis: mit Warnung\n";

TEST_F(prints, another_compiler_turns_a_growth_failure_into_a_warning)
{
    if (!has_toml())
        GTEST_SKIP() << "built without toml++";
    gate("base", "gcc.elf", "zuwachs = \"64\"\n");
    // Each folder holds a build with its own log, so the growth of 2392 - 2260 = 132 bytes does
    // not matter to this gate, which passes with 0. It appears only when the two folders are
    // compared.
    gate("head", "clang.elf", "zuwachs = \"64\"\n");
    EXPECT_EQ(get("head/fw.fingerabdruck").substr(25, 2), "1\t");
    // The clang build carries GCC's identification as well. What differs is therefore the whole
    // set, GCC alone against clang and GCC, and the notice lists both for the head.
    EXPECT_NE(get("head/fw.fingerabdruck")
                  .find("\ncompiler\tDebian clang version 14.0.6\n"
                        "compiler\tGCC: (15:12.2.rel1-1) 12.2.1 20221205\n"),
              std::string::npos)
        << get("head/fw.fingerabdruck");
    run_result t = compare("");
    // The table is compared in full, including the row for static RAM. That row did not grow and
    // stays ok although the builds differ.
    EXPECT_EQ(t.out, eol(table_de));
    EXPECT_EQ(t.err, "");
    EXPECT_EQ(t.status, 0);

    launch en;
    en.language = "en";
    run_result e = compare("", en);
    // Takes the output up to and including the first blank line. If there is none, npos plus the
    // length wraps round to a small number, so the comparison fails on a short string and does not
    // throw.
    EXPECT_EQ(e.out.substr(0, e.out.find(eol("\n\n")) + eol("\n\n").size()),
              eol("fw: base and head built with different compilers: GCC "
                  "12.2.1 / clang 14.0.6, GCC 12.2.1\n\n"));
    EXPECT_NE(e.out.find(
                  eol("  warning (growth over 64 bytes, built differently)\n")),
              std::string::npos)
        << e.out;
    EXPECT_EQ(e.status, 0);

    const std::string md_top_de =
        "### Programmspeicher: :warning: mit Warnung\n\n"
        "2 Ziele: 0 gescheitert, 1 Warnung, 1 deutlich geaendert (Basis: "
        "base; Zuwachs und Schwelle je Ziel aus der Zieldatei)\n\n"
        "> :warning: fw: Basis und Stand mit verschiedenen Compilern gebaut: "
        "GCC 12.2.1 / clang 14.0.6, GCC 12.2.1\n\n"
        "| Ziel | vorher | nachher | Aenderung | Anteil | Frei | Status | "
        "Trend |\n"
        "|:-----|-------:|--------:|----------:|-------:|-----:|:-------|:---"
        "---|\n"
        "| fw | 2260 | 2392 | +132 (+5,8 %) | - | - | :warning: Warnung "
        "(Zuwachs ueber 64 Bytes, anders gebaut) | - |\n";
    run_result m = compare("--markdown");
    // Only the start is compared, down to the row for fw. Anything after that row is free to
    // change without touching this test.
    EXPECT_EQ(m.out.substr(0, eol(md_top_de).size()), eol(md_top_de));
    EXPECT_EQ(m.status, 0);
    const std::string md_top_en =
        "### Program memory: :warning: passed with warnings\n\n"
        "2 targets: 0 failed, 1 warning, 1 changed significantly (base: "
        "base; growth and threshold per target from the target file)\n\n"
        "> :warning: fw: base and head built with different compilers: "
        "GCC 12.2.1 / clang 14.0.6, GCC 12.2.1\n\n"
        "| Target | Before | After | Change | Share | Free | Status | Trend "
        "|\n"
        "|:-----|-------:|--------:|----------:|-------:|-----:|:-------|:---"
        "---|\n"
        "| fw | 2260 | 2392 | +132 (+5.8 %) | - | - | :warning: warning "
        "(growth over 64 bytes, built differently) | - |\n";
    run_result me = compare("--markdown", en);
    EXPECT_EQ(me.out.substr(0, eol(md_top_en).size()), eol(md_top_en));
    EXPECT_EQ(me.status, 0);

    // JUnit: no failure, the case's output says why.
    run_result j = compare("--junit", en);
    // The warning must not count as a failure here, or a CI system reading the report would fail a
    // build that the status 0 lets through.
    EXPECT_NE(j.out.find("failures=\"0\""), std::string::npos) << j.out;
    EXPECT_NE(j.out.find(", status warning; fw: base and head built with "
                         "different compilers: GCC 12.2.1 / clang 14.0.6, "
                         "GCC 12.2.1</system-out>"),
              std::string::npos)
        << j.out;

    // What differs, for programs: the same in either language.
    for (const char *form : {"--json", "--csv"}) {
        // The outputs for programs must be identical in both languages, so a script reading them
        // does not depend on the user's settings.
        run_result d = compare(form);
        EXPECT_EQ(d.out, compare(form, en).out) << form;
        EXPECT_EQ(d.status, 0) << form;
        EXPECT_NE(
            d.out.find(form == std::string("--json")
                           ? "\"status\": \"warning\", \"build_differs\": "
                             "\"compiler\""
                           : ",warning,0,0,1,1,176,-46,130,compiler\r\n"
                             "fw.ram_statisch,1140,1140,0,0.0,,,false,ok,"
                             ",,,,,,,compiler\r\n"),
            std::string::npos)
            << d.out;
    }
}

TEST_F(prints, a_build_over_its_budget_fails_whatever_built_it)
{
    if (!has_toml())
        GTEST_SKIP() << "built without toml++";
    gate("base", "gcc.elf", "zuwachs = \"64\"\n");
    // 2392 bytes are over the maximum of 2300, so this gate already ends with status 1 and has to
    // be told to expect it.
    gate("head", "clang.elf", "zuwachs = \"64\"\nmax = \"2300\"\n", 1);
    run_result r = compare("");
    // The notice about the compilers still comes first. A different compiler excuses the growth of
    // 132 bytes but not the 92 bytes over the budget, hence status 1 at the end.
    EXPECT_EQ(r.out.substr(0, r.out.find('\n') + 1),
              eol("fw: Basis und Stand mit verschiedenen Compilern gebaut: GCC "
                  "12.2.1 / clang 14.0.6, GCC 12.2.1\n"));
    EXPECT_NE(r.out.find(eol("  ueber Maximum\n")), std::string::npos) << r.out;
    EXPECT_EQ(r.status, 1);
}

// The page on the same inputs judges as the comparison: the growth a
// warning with its cause in the overview and the section, status 0; a
// base without its fingerprint fails the growth there too.
TEST_F(prints, the_page_judges_growth_as_the_comparison)
{
    if (!has_toml())
        GTEST_SKIP() << "built without toml++";
    gate("base", "gcc.elf", "zuwachs = \"64\"\n");
    gate("head", "clang.elf", "zuwachs = \"64\"\n");
    // The same target file and base as compare() uses, so a different verdict can come only from
    // the page mode.
    const std::vector<std::string> page{"--ziele",    "head/m.toml", "--html",
                                        "seite.html", "--vergleich", "base"};
    launch en;
    en.language = "en";
    const struct {
        // The default settings stand for German, the second case for English.
        const launch how;
        std::string row, section, notice;
    } cases[] = {
        {{},
         "<span class=\"s-warning\">Warnung (Zuwachs ueber 64 Bytes, anders "
         "gebaut)</span></td>",
         "<p>1 Eintrag; gegenueber der Basis: 2260 &#8594; 2392 Bytes, +132 "
         "(+5,8 %); <span class=\"s-warning\">Warnung (Zuwachs ueber 64 "
         "Bytes, anders gebaut)</span></p>\n",
         "<p class=\"note\">fw: Basis und Stand mit verschiedenen Compilern "
         "gebaut: GCC 12.2.1 / clang 14.0.6, GCC 12.2.1</p>\n"},
        {en,
         "<span class=\"s-warning\">warning (growth over 64 bytes, built "
         "differently)</span></td>",
         "<p>1 entry; against the base: 2260 &#8594; 2392 bytes, +132 (+5.8 "
         "%); <span class=\"s-warning\">warning (growth over 64 bytes, built "
         "differently)</span></p>\n",
         "<p class=\"note\">fw: base and head built with different compilers: "
         "GCC 12.2.1 / clang 14.0.6, GCC 12.2.1</p>\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.how.language);
        // The comparison is run beside the page in each language, so the two are held to the same
        // status on the same files.
        EXPECT_EQ(compare("", c.how).status, 0);
        run_result r = run(page, c.how);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        std::string html = get("seite.html");
        EXPECT_NE(html.find("data-label=\"Status\">" + c.row),
                  std::string::npos)
            << html;
        // Joined into one string on purpose: the notice has to follow the section's summary
        // directly, not merely appear somewhere in the page.
        EXPECT_NE(html.find(c.section + c.notice), std::string::npos) << html;
    }
    // Only the base loses its fingerprint, while its log stays. The growth of 132 bytes over the
    // limit of 64 is then a failure again, for the comparison and for the page.
    fs::remove(dir / "base/fw.fingerabdruck");
    EXPECT_EQ(compare("").status, 1);
    run_result r = run(page);
    EXPECT_EQ(r.status, 1);
    // Status 1 does not keep the page from being written. It is read again because it now replaces
    // the one with the warning.
    std::string html = get("seite.html");
    EXPECT_NE(html.find("<span class=\"s-growth_exceeded\">Zuwachs zu gross "
                        "(hoechstens 64 Bytes)</span></td>"),
              std::string::npos)
        << html;
    // No note at all is expected: with one fingerprint missing there is nothing to say about how
    // the builds differ.
    EXPECT_EQ(html.find("class=\"note\""), std::string::npos);
}

// What each side knows decides what is said: only what both know is
// compared, and a side without a fingerprint of its last build says
// nothing (the growth fails as before).
TEST_F(prints, only_what_both_builds_know_is_compared)
{
    if (!has_toml())
        GTEST_SKIP() << "built without toml++";
    const std::string compilers =
        "fw: Basis und Stand mit verschiedenen Compilern gebaut: GCC 12.2.1 "
        "/ clang 14.0.6, GCC 12.2.1\n";
    // What is done to the base's fingerprint after both gates: left alone, deleted, or given the
    // stamp of another build.
    enum { kept, removed, restamped };
    const struct {
        const char *what;
        std::string base_keys, head_keys;
        int base_print;     // kept, removed or restamped
        std::string notice; // the table's lines before its head
        int status;
    } cases[] = {
        {"all three differ", "bautyp = \"Release\"\nflaggen_hash = \"aa11\"\n",
         "build_type = \"Debug\"\nflags_hash = \"bb22\"\n", kept,
         compilers +
             "fw: Basis und Stand mit verschiedenem Bautyp gebaut: Release / "
             "Debug\n"
             "fw: Basis und Stand mit verschiedenen Compiler-Flags gebaut: "
             "aa11 / bb22\n\n",
         0},
        {"a build type one side lacks", "bautyp = \"Release\"\n", "", kept,
         compilers + "\n", 0},
        {"no fingerprint beside the base's log", "", "", removed, "", 1},
        {"the base's fingerprint of another build", "", "", restamped, "", 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Both folders go before each case, or logs and fingerprints of the case before would mix
        // with the new builds.
        fs::remove_all(dir / "base");
        fs::remove_all(dir / "head");
        gate("base", "gcc.elf", "zuwachs = \"64\"\n" + c.base_keys);
        gate("head", "clang.elf", "zuwachs = \"64\"\n" + c.head_keys);
        // Read before the file is changed, because the restamped version is put together from this
        // text.
        std::string f = get("base/fw.fingerabdruck");
        if (c.base_print == removed)
            fs::remove(dir / "base/fw.fingerabdruck");
        if (c.base_print == restamped)
            put("base/fw.fingerabdruck",
                f.substr(0, f.find('\t') + 1) +
                    "2260, Byte, Fri Jan  1 10:00:00 2027" +
                    f.substr(f.find('\n')));
        run_result r = compare("");
        // Everything before the table's head is compared, so an empty notice means that the output
        // begins with the head itself.
        EXPECT_EQ(r.out.substr(0, r.out.find("Ziel ")), eol(c.notice));
        EXPECT_EQ(r.status, c.status);
        // A missing or foreign fingerprint is passed over without a message; only the status of 1
        // shows its effect.
        EXPECT_EQ(r.err, "");
    }
    // The first case's lines in English.
    fs::remove_all(dir / "base");
    // Fresh folders again, since the loop's last case left a restamped fingerprint in base.
    fs::remove_all(dir / "head");
    gate("base", "gcc.elf", "zuwachs = \"64\"\n" + cases[0].base_keys);
    gate("head", "clang.elf", "zuwachs = \"64\"\n" + cases[0].head_keys);
    launch en;
    en.language = "en";
    run_result e = compare("", en);
    EXPECT_EQ(e.out.substr(0, e.out.find("Target ")),
              eol("fw: base and head built with different compilers: GCC "
                  "12.2.1 / clang 14.0.6, GCC 12.2.1\n"
                  "fw: base and head built with different build types: "
                  "Release / Debug\n"
                  "fw: base and head built with different compiler flags: "
                  "aa11 / bb22\n\n"));
}

// A .comment whose last identification is not ended: told once, and no
// fingerprint is kept (nor compared).
TEST_F(prints, a_damaged_comment_section_leaves_no_fingerprint)
{
    if (!has_toml())
        GTEST_SKIP() << "built without toml++";
    gate("base", "gcc.elf", "zuwachs = \"64\"\n");
    put_fixture("head/fw.elf", "prints/clang.elf");
    std::string elf = get("head/fw.elf");
    std::string last = "Debian clang version 14.0.6";
    // The search includes the closing NUL, so at + last.size() is exactly the byte that ends the
    // identification.
    std::size_t at = elf.find(last + '\0');
    ASSERT_NE(at, std::string::npos);
    // Overwriting one byte keeps the file's length and with it the offsets in the ELF headers. The
    // .comment section alone is damaged, and the sizes can still be read.
    elf[at + last.size()] = 'X';
    put("head/fw.elf", elf);
    // Written by hand because gate() would copy the intact fixture over the damaged file.
    put("head/m.toml", "[ziel.fw]\nelf = \"fw.elf\"\nzuwachs = \"64\"\n");
    run_result g = run({"--ziele", "head/m.toml", "--pruefen"});
    // Named as the system writes paths: joined to the file's folder.
    const std::string named = launched() ? "head\\fw.elf" : "head/fw.elf";
    EXPECT_EQ(g.err, eol("murvelin-verlauf: Warnung: ELF-Datei " + named +
                         ": Abschnitt .comment beschaedigt (letzte Kennung "
                         "nicht mit NUL beendet), kein Fingerabdruck\n"));
    // The damage costs the fingerprint but not the check itself, so the gate still passes.
    EXPECT_EQ(g.status, 0);
    EXPECT_FALSE(fs::exists(dir / "head/fw.fingerabdruck"));
    launch en;
    en.language = "en";
    EXPECT_EQ(run({"--ziele", "head/m.toml", "--pruefen"}, en).err,
              eol("murvelin-verlauf: warning: ELF file " + named +
                  ": section .comment damaged (last identification not "
                  "ended by NUL), no fingerprint\n"));
    run_result r = compare("");
    // The base still has its fingerprint, but the head has none. No notice stands before the table
    // and the growth counts as a failure, the mirror image of a base without one.
    EXPECT_EQ(r.out.substr(0, 5), "Ziel ");
    EXPECT_EQ(r.status, 1);
}

} // namespace
