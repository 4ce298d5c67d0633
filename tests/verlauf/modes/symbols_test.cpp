// murvelin-verlauf --symbole: the largest symbols of a real Cortex-M4
// build and what changed against its first version (tests/data/elf/cm4,
// made by make_cm4.sh), in text and JSON (read by Python's parser, the
// sizes against binutils' readelf), libgcc's overlapping helpers
// (tests/data/elf/cm4_double, made by make_fw.sh) counted once also
// through the gate's listings, and this program's own C++ names.
#include "verlauf_fixture.h"

#include <algorithm>

namespace {

// Tests that need the Cortex-M4 builds derive from this fixture, so each starts with its own
// copies of four ELF files and names them without a path, the way they then appear in the expected
// headings and errors.
class symbols : public verlauf {
  protected:
    void SetUp() override
    {
        // This override replaces the base class's set-up, so it has to be called explicitly,
        // before put() is used.
        verlauf::SetUp();
        // The environment variable takes precedence over the compiled-in directory, so the test
        // data can be moved without rebuilding.
        fs::path data = env_or("MURVELIN_DATA", MURVELIN_DATA_DEFAULT);
        for (const char *f :
             {"fw_v1.elf", "fw_v2.elf", "fw_v1_be.elf", "fw_v1_stripped.elf"})
            put(f, slurp(data / "elf" / "cm4" / f));
    }
};

TEST_F(symbols, what_grew_between_two_builds)
{
    run_result r = run({"--symbole", "fw_v2.elf", "--gegen", "fw_v1.elf"});
    EXPECT_EQ(
        r.out,
        eol("Symbole von fw_v2.elf gegen fw_v1.elf\n\n"
            "Symbole: 3 hinzu, 1 entfernt, 2 gewachsen, 2 geschrumpft; +301 / "
            "-648 Bytes, zusammen -347\n"
            // .data and .ccm are loaded from flash: their 640 bytes fewer
            // are flash's too, beside the flash rows' +97.
            "Davon Flash: -543 Bytes, RAM: -444 Bytes\n\n"
            "    vorher     nachher   Aenderung  Art       Speicher  Abschnitt "
            " "
            "Name\n"
            "       512           -        -512  Objekt    RAM       .ccm      "
            " "
            "ccm_samples\n"
            "         -         192        +192  Objekt    RAM       .bss      "
            " "
            "event_log\n"
            "       256         128        -128  Objekt    RAM       .data     "
            " "
            "gains\n"
            "         -          68         +68  Funktion  Flash     .text     "
            " "
            "log_event\n"
            "        31          52         +21  Objekt    Flash     .rodata   "
            " "
            "banner\n"
            "       184         200         +16  Funktion  Flash     .text     "
            " "
            "Reset_Handler\n"
            "        88          80          -8  Funktion  Flash     .text     "
            " "
            "compute\n"
            "         -           4          +4  Objekt    RAM       .bss      "
            " "
            "at.0\n"));
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    // The same in JSON, all rows, the two largest first.
    r = run({"--symbole", "fw_v2.elf", "--gegen", "fw_v1.elf", "--json",
             "--top", "1"});
    put("d.json", r.out);
    EXPECT_EQ(helper("python3 -c \"import json; d = json.load(open('d.json')); "
                     "print([(c['name'], c['delta']) for c in "
                     "d['changes'][:2]], d['added'], d['removed'], d['grown'], "
                     "d['shrunk'], d['up'], d['down'], d['net'], "
                     "len(d['changes']), d['net_flash'], d['net_ram'])\""),
              "[('ccm_samples', -512), ('event_log', 192)] 3 1 2 2 301 -648 "
              "-347 8 -543 -444\n");
    // Two builds alike: nothing changed.
    r = run({"--symbole", "fw_v1.elf", "--gegen", "fw_v1_be.elf"});
    EXPECT_NE(r.out.find(eol("Symbole: 0 hinzu, 0 entfernt, 0 gewachsen, 0 "
                             "geschrumpft; +0 / -0 Bytes, zusammen 0\n")),
              std::string::npos)
        << r.out;
}

TEST_F(symbols, one_build_its_largest_first)
{
    run_result r = run({"--symbole", "fw_v1.elf", "--top", "4"});
    // The heading counts all 17 symbols although four rows follow. The block of unassigned bytes
    // is not subject to --top and still lists three sections.
    EXPECT_EQ(r.out, eol("Symbole von fw_v1.elf: 17, die 4 groessten\n\n"
                         "     Bytes  Art       Abschnitt  Name\n"
                         "      1024  Objekt    .bss       work\n"
                         "       512  Objekt    .ccm       ccm_samples\n"
                         "       256  Objekt    .data      gains\n"
                         "       184  Funktion  .text      Reset_Handler\n\n"
                         "Nicht zugeordnet (kein Symbol):\n"
                         "         6  .text\n"
                         "         1  .rodata\n"
                         "      3076  ._user_heap_stack\n"));
    EXPECT_EQ(r.status, 0);
    r = run({"--symbole", "fw_v1.elf"});
    // Two static helpers of two files, a C++ name demangled.
    EXPECT_NE(r.out.find(eol("  helper (filter_a.c)\n")), std::string::npos);
    // Both helpers have the same name, so the source file in brackets is what tells the rows
    // apart.
    EXPECT_NE(r.out.find(eol("  helper (filter_b.c)\n")), std::string::npos);
    EXPECT_NE(r.out.find(eol("  motor::drehzahl(int)\n")), std::string::npos);
    // Big endian: the same listing under its own name.
    run_result be = run({"--symbole", "fw_v1_be.elf"});
    // Cutting at the first line break drops the heading, which holds the differing file name;
    // everything after it must match byte for byte. Output without a line break would make
    // substr() throw and fail the test.
    EXPECT_EQ(be.out.substr(be.out.find('\n')), r.out.substr(r.out.find('\n')));
}

// The rows and the bytes no symbol covers add up to each allocated
// section as readelf reads it.
TEST_F(symbols, rows_add_up_to_the_sections)
{
    if (launched())
        GTEST_SKIP() << "readelf reads the Linux build";
    // The echo runs only if readelf starts, so a machine without it skips the test instead of
    // failing it.
    if (helper("readelf --version >/dev/null 2>&1 && echo yes") != "yes\n")
        GTEST_SKIP() << "readelf is not installed";
    run_result r = run({"--symbole", "fw_v1.elf", "--json"});
    ASSERT_EQ(r.status, 0) << r.err;
    put("s.json", r.out);
    // Adds symbol sizes and unassigned bytes per section and prints them sorted as name=size, the
    // same form as the readelf side, so that plain strings can be compared.
    std::string ours =
        helper("python3 -c \"import json, collections\n"
               "d = json.load(open('s.json'))\n"
               "n = collections.Counter()\n"
               "for s in d['symbols']: n[s['section']] += s['size']\n"
               "for u in d['unattributed']: n[u['section']] += u['bytes']\n"
               "print(' '.join('%s=%d' % k for k in sorted(n.items())))\"");
    // The pattern takes the name, the hexadecimal size and the flags from each section row and
    // keeps those with flag A, meaning allocated. A size of c04, for example, becomes 3076.
    // Sections of size zero are left out, as they have no bytes to account for.
    std::string theirs = helper(
        "readelf -S -W fw_v1.elf | python3 -c \"import re,sys\n"
        "n = {}\n"
        "for l in sys.stdin:\n"
        "    m = re.match(r'\\s*\\[\\s*\\d+\\]\\s+(\\S+)\\s+\\S+\\s+"
        "[0-9a-f]+\\s+[0-9a-f]+\\s+([0-9a-f]+)\\s+\\S+\\s+(\\S*A\\S*)', l)\n"
        "    if m and int(m.group(2), 16): n[m.group(1)] = int(m.group(2), "
        "16)\n"
        "print(' '.join('%s=%d' % k for k in sorted(n.items())))\"");
    // Without this check, two empty results would count as equal.
    EXPECT_FALSE(ours.empty());
    EXPECT_EQ(ours, theirs);
}

// Two builds, the second with libgcc's double helpers (__adddf3 lies
// within __aeabi_dsub, __floatdidf within __aeabi_ul2d: nm -S) and a
// larger .data. Each row as nm shows it, the totals each range once and
// .data in both memories: flash +1002 and the 18 bytes of .text no
// symbol covers are the +1020 of size -A, RAM the +40 of .data. Also
// through the listings the gate keeps, and against a listing of the
// first version, whose rows count whole as they did.
TEST_F(symbols, overlapping_rows_counted_once)
{
    fs::path data = env_or("MURVELIN_DATA", MURVELIN_DATA_DEFAULT);
    for (const char *build : {"base", "pr"}) {
        std::string v = std::string(build) == "base" ? "fw_v1" : "fw_v2";
        put(std::string(build) + "/murvelin.toml",
            "[ziel.fw]\nelf = \"build/fw.elf\"\n");
        put(std::string(build) + "/build/fw.elf",
            slurp(data / "elf" / "cm4_double" / (v + ".elf")));
        run_result r = run(
            {"--ziele", std::string(build) + "/murvelin.toml", "--pruefen"});
        ASSERT_EQ(r.status, 0) << r.err;
    }
    const std::string totals =
        "Symbole: 8 hinzu, 0 entfernt, 4 gewachsen, 0 geschrumpft; +1002 / "
        "-0 Bytes, zusammen +1002\n"
        "Davon Flash: +1002 Bytes, RAM: +40 Bytes\n";
    run_result r = run({"--symbole", "pr/build/fw.elf", "--gegen",
                        "base/build/fw.elf", "--top", "4"});
    EXPECT_EQ(r.out,
              eol("Symbole von pr/build/fw.elf gegen base/build/fw.elf\n\n" +
                  totals +
                  "\n    vorher     nachher   Aenderung  Art       Speicher  "
                  "Abschnitt  Name\n"
                  "         -         634        +634  Funktion  Flash     "
                  ".text      __aeabi_dsub\n"
                  "         -         630        +630  Funktion  Flash     "
                  ".text      __adddf3 *\n"
                  "         -         106        +106  Funktion  Flash     "
                  ".text      __aeabi_ul2d\n"
                  "         -          90         +90  Funktion  Flash     "
                  ".text      __floatdidf *\n"
                  "  und 8 weitere\n"
                  "* liegt ganz oder teils in einem anderen Symbol: in den "
                  "Summen einmal gezaehlt\n"));
    EXPECT_EQ(r.status, 0) << r.err;
    r = run({"--symbole", "pr/build/fw.elf", "--gegen", "base/build/fw.elf",
             "--json"});
    put("d.json", r.out);
    EXPECT_EQ(helper("python3 -c \"import json; d = json.load(open('d.json')); "
                     "print([(c['name'], c.get('counted')) for c in "
                     "d['changes'][:3]], [(s['name'], s['counted']) for s in "
                     "d['symbols'] if 'counted' in s], d['net'], "
                     "d['net_flash'], d['net_ram'])\""),
              "[('__aeabi_dsub', None), ('__adddf3', 0), ('__aeabi_ul2d', "
              "None)] [('__adddf3', 0), ('__floatdidf', 0)] 1002 1002 40\n");
    // The gate's listings: the same totals in the comparison's report.
    r = run(
        {"--ziele", "pr/murvelin.toml", "--vergleich", "base", "--markdown"});
    EXPECT_NE(r.out.find(eol("<details><summary>Was sich geaendert hat: "
                             "fw</summary>\n\n" +
                             totals)),
              std::string::npos)
        << r.out;
    EXPECT_EQ(r.status, 0) << r.err;
    r = run({"--symbole", "pr/build/fw.elf", "--gegen",
             "base/build/fw.symbole.tsv"});
    EXPECT_NE(r.out.find(eol(totals)), std::string::npos) << r.out;
    // The base's listing as a gate of the first version wrote it: its rows
    // count whole on both sides, as that gate counted them, .data in both
    // memories by this build's layout.
    std::string v1 = get("base/build/fw.symbole.tsv");
    v1 = std::regex_replace(v1, std::regex("\t[0-9]+\n"), "\n");
    v1 = std::regex_replace(v1, std::regex("flash\\+ram"), "ram");
    v1 = std::regex_replace(v1, std::regex("^# murvelin-symbole 2"),
                            "# murvelin-symbole 1");
    put("base/build/fw.symbole.tsv", v1);
    const std::string whole =
        "Symbole: 8 hinzu, 0 entfernt, 4 gewachsen, 0 geschrumpft; +1722 / "
        "-0 Bytes, zusammen +1722\n"
        "Davon Flash: +1722 Bytes, RAM: +40 Bytes\n";
    r = run(
        {"--ziele", "pr/murvelin.toml", "--vergleich", "base", "--markdown"});
    EXPECT_NE(r.out.find(eol(whole)), std::string::npos) << r.out;
    r = run({"--symbole", "pr/build/fw.elf", "--gegen",
             "base/build/fw.symbole.tsv"});
    EXPECT_NE(r.out.find(eol(whole)), std::string::npos) << r.out;
}

// The reports in English: headings, kinds and the lines under the table;
// the symbols' names and figures as in German. The count of what changed
// (the third line of a comparison) is the symbol reader's own text and
// left out here.
TEST_F(symbols, the_reports_in_english)
{
    fs::path data = env_or("MURVELIN_DATA", MURVELIN_DATA_DEFAULT);
    for (const char *v : {"fw_v1", "fw_v2"})
        put(std::string("double_") + v + ".elf",
            slurp(data / "elf" / "cm4_double" / (std::string(v) + ".elf")));
    const std::string changes_head =
        "\n    Before       After      Change  Kind      Memory    Section  "
        "Name\n";
    const struct {
        std::vector<std::string> args;
        std::string out;
    } cases[] = {
        {{"--symbole", "fw_v1.elf", "--top", "4"},
         "Symbols of fw_v1.elf: 17, the 4 largest\n\n"
         "     Bytes  Kind      Section  Name\n"
         "      1024  object    .bss     work\n"
         "       512  object    .ccm     ccm_samples\n"
         "       256  object    .data    gains\n"
         "       184  function  .text    Reset_Handler\n\n"
         "Unattributed (no symbol):\n"
         "         6  .text\n"
         "         1  .rodata\n"
         "      3076  ._user_heap_stack\n"},
        {{"--symbole", "fw_v2.elf", "--gegen", "fw_v1.elf", "--top", "3"},
         "Symbols of fw_v2.elf against fw_v1.elf\n\n"
         "Of which flash: -543 bytes, RAM: -444 bytes\n" +
             changes_head +
             "       512           -        -512  object    RAM       .ccm   "
             "  ccm_samples\n"
             "         -         192        +192  object    RAM       .bss   "
             "  event_log\n"
             "       256         128        -128  object    RAM       .data  "
             "  gains\n"
             "  and 5 more\n"},
        {{"--symbole", "double_fw_v2.elf", "--gegen", "double_fw_v1.elf",
          "--top", "2"},
         "Symbols of double_fw_v2.elf against double_fw_v1.elf\n\n"
         "Of which flash: +1002 bytes, RAM: +40 bytes\n" +
             changes_head +
             "         -         634        +634  function  Flash     .text  "
             "  __aeabi_dsub\n"
             "         -         630        +630  function  Flash     .text  "
             "  __adddf3 *\n"
             "  and 10 more\n"
             "* lies wholly or partly within another symbol: counted once in "
             "the sums\n"},
    };
    launch how;
    how.language = "en";
    for (const auto &c : cases) {
        SCOPED_TRACE(c.args[1]);
        run_result r = run(c.args, how);
        std::string out = r.out;
        out.erase(std::remove(out.begin(), out.end(), '\r'), out.end());
        if (c.args[2] == "--gegen") {
            std::size_t third = out.find("\n\n") + 2;
            out.erase(third, out.find('\n', third) + 1 - third);
        }
        EXPECT_EQ(out, c.out);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.status, 0);
    }
    // JSON is the same in either language.
    for (std::vector<std::string> args :
         {std::vector<std::string>{"--symbole", "fw_v1.elf", "--json"},
          {"--symbole", "double_fw_v2.elf", "--gegen", "double_fw_v1.elf",
           "--json"}}) {
        SCOPED_TRACE(args[1]);
        run_result de = run(args), en = run(args, how);
        EXPECT_NE(de.out.find("\"symbols\""), std::string::npos);
        EXPECT_EQ(en.out, de.out);
    }
}

// A build with line tables (tests/data/elf/lines, made by make_lines.sh):
// each change the new build has tells where its symbol begins, the file
// as the table writes it below the compilation's folder, the line as
// addr2line says it; the document says once that the build has line
// tables. A build without them (the Cortex-M4 fixtures) adds neither.
TEST_F(symbols, changes_with_their_source_lines)
{
    fs::path data = env_or("MURVELIN_DATA", MURVELIN_DATA_DEFAULT);
    for (const char *f : {"fw_v1.elf", "fw_v2.elf", "avr.elf"})
        put(std::string("lines_") + f, slurp(data / "elf" / "lines" / f));
    const char *rows =
        "python3 -c \"import json; d = json.load(open('d.json')); "
        "print([(c['name'], c['delta'], c.get('file'), c.get('line')) for c "
        "in d['changes']], d.get('lines'))\"";
    run_result r = run({"--symbole", "lines_fw_v2.elf", "--gegen",
                        "lines_fw_v1.elf", "--json"});
    ASSERT_EQ(r.status, 0) << r.err;
    put("d.json", r.out);
    EXPECT_EQ(helper(rows), "[('parse_line', 98, 'src/parse.c', 10), "
                            "('checksum', 2, 'src/parse.c', 45)] True\n");
    // Of what the new build lacks, and of objects, no line.
    r = run(
        {"--symbole", "lines_avr.elf", "--gegen", "lines_fw_v2.elf", "--json"});
    put("d.json", r.out);
    EXPECT_EQ(helper(rows),
              "[('main', 66, 'src/main.c', 14), ('parse_line', -62, "
              "'src/parse.c', 10), ('Reset_Handler', -44, None, None), "
              "('vectors', -8, None, None), ('checksum', 6, 'src/parse.c', "
              "43), ('total', -2, None, None)] True\n");
    r = run({"--symbole", "fw_v2.elf", "--gegen", "fw_v1.elf", "--json"});
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("\"changes\""), std::string::npos);
    EXPECT_EQ(r.out.find("\"line"), std::string::npos);
}

// --gegen git:REV --ziel NAME: the base's symbols from the listing the
// gate noted with NAME's base figure, as --vergleich git:REV finds it;
// the changes and their lines as against the base's ELF file. Without a
// figure or a listing of it, status 2, told.
TEST_F(symbols, against_the_listing_in_the_notes)
{
    if (launched())
        GTEST_SKIP() << "git runs in scripts/git_test.sh under Wine";
    fs::path data = env_or("MURVELIN_DATA", MURVELIN_DATA_DEFAULT);
    put("v1.elf", slurp(data / "elf" / "lines" / "fw_v1.elf"));
    put("v2.elf", slurp(data / "elf" / "lines" / "fw_v2.elf"));
    put("murvelin.toml", "[ziel.fw]\nelf = \"build/fw.elf\"\n"
                         "[ziel.boot]\nhex = \"build/boot.hex\"\n");
    put("build/boot.hex", hex_of(16));
    // The base's gate notes fw with its listing, boot without (a HEX
    // target has none); the pull request's commit has no note.
    std::string made =
        helper("export GIT_AUTHOR_NAME=ci GIT_AUTHOR_EMAIL=ci@example.org "
               "GIT_COMMITTER_NAME=ci GIT_COMMITTER_EMAIL=ci@example.org "
               "GIT_CONFIG_NOSYSTEM=1 HOME=\"$PWD\" && git init -q -b main && "
               "git add murvelin.toml && git commit -q -m base && "
               "cp v1.elf build/fw.elf && " +
               shell_program() +
               " --ziele murvelin.toml --pruefen --git >/dev/null && "
               "git checkout -q -b pr && git commit -q --allow-empty -m pr && "
               "cp v2.elf build/fw.elf && echo made");
    if (made != "made\n")
        GTEST_SKIP() << "no git to make the repository: " << made;
    const char *rows =
        "python3 -c \"import json; d = json.load(open('d.json')); "
        "print([(c['name'], c['delta'], c.get('file'), c.get('line')) for c "
        "in d['changes']], d.get('lines'), d['against'])\"";
    run_result r = run({"--symbole", "build/fw.elf", "--gegen", "git:main",
                        "--ziel", "fw", "--json"});
    ASSERT_EQ(r.status, 0) << r.err;
    put("d.json", r.out);
    EXPECT_EQ(helper(rows), "[('parse_line', 98, 'src/parse.c', 10), "
                            "('checksum', 2, 'src/parse.c', 45)] True "
                            "git:main\n");
    // The same changes as against the base's own ELF file.
    run_result text = run(
        {"--symbole", "build/fw.elf", "--gegen", "git:main", "--ziel", "fw"});
    run_result elf = run({"--symbole", "build/fw.elf", "--gegen", "v1.elf"});
    EXPECT_EQ(text.status, 0);
    std::string shown = text.out;
    shown.replace(shown.find("git:main"), 8, "v1.elf");
    EXPECT_EQ(shown, elf.out);
    const struct {
        std::vector<std::string> args;
        const char *language;
        std::string err;
    } cases[] = {
        {{"--gegen", "git:main"},
         nullptr,
         "murvelin-verlauf: --gegen git:REV braucht mit --symbole genau ein "
         "--ziel NAME\n'murvelin-verlauf --help' zeigt die Optionen.\n"},
        {{"--gegen", "git:main", "--ziel", "fw", "--ziel", "boot"},
         nullptr,
         "murvelin-verlauf: --gegen git:REV braucht mit --symbole genau ein "
         "--ziel NAME\n'murvelin-verlauf --help' zeigt die Optionen.\n"},
        {{"--gegen", "v1.elf", "--ziel", "fw"},
         nullptr,
         "murvelin-verlauf: --ziel gilt mit --symbole nur mit --gegen "
         "git:REV\n'murvelin-verlauf --help' zeigt die Optionen.\n"},
        {{"--gegen", "git:main", "--ziel", "app"},
         nullptr,
         "murvelin-verlauf: Basis git:main: Merge-Basis B\n"
         "murvelin-verlauf: app: in den Notizen vor main kein Stand\n"},
        {{"--gegen", "git:main", "--ziel", "boot"},
         nullptr,
         "murvelin-verlauf: Basis git:main: Merge-Basis B\n"
         "murvelin-verlauf: boot: die Notiz von C hat keine Symbolliste "
         "dieses Stands\n"},
        {{"--gegen", "git:main", "--ziel", "boot"},
         "en",
         "murvelin-verlauf: base git:main: merge base B\n"
         "murvelin-verlauf: boot: the note of C has no symbol listing of its "
         "build\n"},
    };
    std::string base = helper("git rev-parse --short main | tr -d '\\n'");
    std::string full = helper("git rev-parse main | tr -d '\\n'");
    for (const auto &c : cases) {
        SCOPED_TRACE(c.args.back());
        std::vector<std::string> args{"--symbole", "build/fw.elf"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        launch how;
        how.language = c.language;
        run_result bad = run(args, how);
        std::string err = c.err;
        for (auto [mark, id] :
             {std::pair{"Basis B", base}, std::pair{"base B", base},
              std::pair{"von C", full}, std::pair{"of C", full}})
            if (std::size_t at = err.find(mark); at != std::string::npos)
                err.replace(at + std::string(mark).size() - 1, 1, id);
        EXPECT_EQ(bad.out, "");
        EXPECT_EQ(bad.err, err);
        EXPECT_EQ(bad.status, 2);
    }
}

// This program's own ELF64 file: C++ names of the project, demangled.
TEST_F(symbols, its_own_cxx_names)
{
    if (launched())
        GTEST_SKIP() << "the Windows build is no ELF file";
    // The high --top keeps the row limit from hiding the function looked for below.
    run_result r = run({"--symbole", program, "--top", "100000"});
    ASSERT_EQ(r.status, 0) << r.err;
    // The two leading spaces and the line break enclose the name, so a longer name or an added
    // suffix would not match.
    EXPECT_NE(r.out.find("  murvelin::diff_symbols(murvelin::symbol_list "
                         "const&, murvelin::symbol_list const&)\n"),
              std::string::npos);
}

// Covers unreadable input as well as wrong options; the latter also print the hint about --help.
TEST_F(symbols, what_cannot_be_listed_ends_with_status_2)
{
    // The file has to exist, so that the error is about its format and not about a missing file.
    put("a.hex", hex_of(16));
    const struct {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {{"--symbole", "fw_v1_stripped.elf"},
         "murvelin-verlauf: ELF-Datei fw_v1_stripped.elf: keine Symboltabelle "
         "(gestrippt?)\n"},
        {{"--symbole", "fw_v1.elf", "--gegen", "a.hex"},
         "murvelin-verlauf: ELF-Datei a.hex: keine ELF-Datei\n"},
        {{"--symbole", "fw_v1.elf", "--top", "0"},
         "murvelin-verlauf: ungueltige Anzahl fuer --top: '0'\n"
         "'murvelin-verlauf --help' zeigt die Optionen.\n"},
        {{"--symbole", "fw_v1.elf", "--csv"},
         "murvelin-verlauf: --csv gilt nicht fuer --symbole\n"
         "'murvelin-verlauf --help' zeigt die Optionen.\n"},
    };
    for (const auto &c : cases) {
        // The last argument differs in every case, so it identifies the one that failed.
        SCOPED_TRACE(c.args[c.args.size() - 1]);
        run_result r = run(c.args);
        // Nothing may reach standard output, even when the first file is readable and just the one
        // after --gegen is not.
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, eol(c.err));
        EXPECT_EQ(r.status, 2);
    }
}

} // namespace
