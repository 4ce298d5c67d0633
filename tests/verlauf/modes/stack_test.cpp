// murvelin-verlauf --stapel: the worst-case stack of the real programs of
// tests/data/stack (made by make_stack.sh) from the files GCC wrote beside
// them, found below the folders given, in both languages and as JSON, and
// every way the inputs can fail.
#include <algorithm>

#include "verlauf_fixture.h"

namespace {

// Runs the program against copies of small AVR and Cortex-M builds and checks its stack bounds by
// exit status, output text and written files. Setup fills the test's folder, and each test then
// calls run() either with --stapel, which reports, or with --ziele and --pruefen, which records
// the bound in a log and judges it. Status 1 is the gate's verdict against a stack; status 2 means
// that an input or a declaration was refused. The folder is the state that the runs of one test
// share: logs and path files stay in it from run to run, so some checks need an earlier run and
// others remove its log first. Expected text goes through eol() where whole lines are compared.
class stack : public verlauf {
  protected:
    void SetUp() override
    {
        // Google Test calls just the most derived SetUp, so the base fixture's own setup has to be
        // called here, before the first put().
        verlauf::SetUp();
        fs::path data = env_or("MURVELIN_DATA", MURVELIN_DATA_DEFAULT);
        for (const char *f :
             {"app.elf", "avr.elf", "fpu.elf", "app_sym.elf", "app_sec.elf",
              "app.map", "app_sym.map", "app_sec.map", "avr.map"})
            put(f, slurp(data / "stack" / f));
        // The AVR program gets a .su file and no .ci file, so its tests cover a build without .ci
        // graphs. The extra folder obj makes --aufrufe avr search below the folder it is given.
        put("avr/obj/avr.su", slurp(data / "stack" / "avr.su"));
        // The FPU program has a folder of its own, so that --aufrufe app and --aufrufe fpu each
        // read the graph of one program.
        put("fpu/fpu.ci", slurp(data / "stack" / "fpu" / "fpu.ci"));
        // These three files are the "3 Dateien" expected in the title of the app.elf report.
        // Counting app.su beside them would make it 4 and fail that test.
        for (const char *f : {"app.ci", "periph.ci", "start.ci"})
            put(std::string("app/") + f, slurp(data / "stack" / f));
        // Beside its .ci file, a .su file adds nothing: left out.
        put("app/app.su", slurp(data / "stack" / "app.su"));
    }
};

// The path sums are 6 + 105 + 2 = 113 for main and 17 + 2 = 19 for __vector_16. The bound with
// interrupts is their plain sum, 132: unlike the Cortex-M reports, this one adds no exception
// frame.
TEST_F(stack, an_avr_program_and_its_interrupt_in_both_languages)
{
    struct {
        const char *language, *out;
    } cases[] = {
        {"de", "Stapel von avr.elf (Aufrufgraph aus einer Datei, 10 "
               "Funktionen)\n\n"
               "Einstieg     Bytes  Urteil    tiefster Pfad\n"
               "main           113  sicher    main (6) > large (105) > leaf "
               "(2)\n"
               "__vector_16     19  sicher    __vector_16 (17) > leaf (2)\n\n"
               "mit Unterbrechungen hoechstens 132 Bytes (main 113 + "
               "__vector_16 19)\n"},
        {"en", "Stack of avr.elf (call graph from one file, 10 functions)\n\n"
               "Entry        Bytes  Verdict    deepest path\n"
               "main           113  certain    main (6) > large (105) > leaf "
               "(2)\n"
               "__vector_16     19  certain    __vector_16 (17) > leaf (2)\n\n"
               "with interrupts at most 132 bytes (main 113 + __vector_16 "
               "19)\n"},
    };
    // The English case also uses the English option names, --stack and --calls, so both spellings
    // have to lead to the same figures.
    for (const auto &c : cases) {
        launch how;
        how.language = c.language;
        run_result r =
            std::string(c.language) == "en"
                ? run({"--stack", "avr.elf", "--calls", "avr"}, how)
                : run({"--stapel", "avr.elf", "--aufrufe", "avr"}, how);
        EXPECT_EQ(r.out, eol(c.out)) << c.language;
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.status, 0);
    }
    // JSON is the same in both.
    launch en;
    // Here the German option names run under the English language: the spelling of an option and
    // the language of the output do not depend on each other.
    en.language = "en";
    run_result de = run({"--stapel", "avr.elf", "--aufrufe", "avr", "--json"});
    EXPECT_EQ(
        run({"--stapel", "avr.elf", "--aufrufe", "avr", "--json"}, en).out,
        de.out);
    // The worst case is a number here because nothing is left open: the three lists of unknown,
    // indirect and recursive functions are present but empty. The next test has the opposite case,
    // a worst case of null.
    EXPECT_NE(de.out.find("\"worst\": 132, \"unknown\": [], \"indirect\": [], "
                          "\"recursion\": []}"),
              std::string::npos)
        << de.out;
}

// Nothing is declared for app.elf here, so calls through pointers, the recursion of depth and the
// dynamic frame of scratch stay open. The status is still 0, since --stapel only reports; the same
// doubt fails the gate in a later test.
TEST_F(stack, uncertain_roots_say_why_and_leave_the_program_unbounded)
{
    run_result r = run({"--stapel", "app.elf", "--aufrufe", "app"});
    EXPECT_EQ(r.status, 0);
    // rfind from position 0 matches only at the start of the text, so this is a prefix test. It
    // stops before the number of functions, which is therefore not fixed by the test.
    EXPECT_EQ(r.out.rfind("Stapel von app.elf (Aufrufgraph aus 3 Dateien, ", 0),
              0u)
        << r.out;
    for (const char *line :
         {"SysTick_Handler       24  sicher    SysTick_Handler (8) > "
          "periph_poll (16)\n",
          "USART1_IRQHandler    ???  unsicher  indirekter Aufruf in dispatch "
          "(app.c:33:12)\n",
          "Reset_Handler        ???  unsicher  dynamischer Rahmen in scratch; "
          "Rekursion: depth > depth\n",
          "\nohne Grenze: ein Einstieg ist unsicher\n"})
        EXPECT_NE(r.out.find(eol(line)), std::string::npos) << line << r.out;
    run_result j = run({"--stapel", "app.elf", "--aufrufe", "app", "--json"});
    // In JSON an unbounded value is null, not a partial sum, both for the program and for the
    // single entry. The reason carries the function and the place as members of their own.
    for (const char *member :
         {"\"worst\": null", "\"recursion\": [\"depth\"]",
          "\"indirect\": [\"_printf_common\", \"_printf_i\", \"dispatch\"]",
          "{\"name\": \"USART1_IRQHandler\", \"bytes\": null, \"certain\": "
          "false",
          "{\"kind\": \"indirect\", \"function\": \"dispatch\", \"where\": "
          "\"app.c:33:12\"}"})
        EXPECT_NE(j.out.find(member), std::string::npos) << member << j.out;
}

// Each input that cannot be used ends with status 2, an empty standard output and a message that
// names the option or file at fault.
TEST_F(stack, inputs_that_fail_are_told)
{
    // The title of the node has no closing quote, so the file ends in the middle of a string.
    put("bad/x.ci", "graph: { title: \"x.c\"\nnode: { title: \"f\n");
    // One empty file serves two cases: as --aufrufe it exists but is no folder, and as the program
    // it exists but is no ELF file.
    put("plain", "");
    // Files are read on threads: of many that fail, the first in their
    // order is told, and it alone.
    for (int i = 0; i < 40; ++i) {
        char name[32];
        // The two digits with a leading zero make the order of the names the order of the numbers.
        // With i % 7 == 3 the files 03, 10, 17, 24, 31 and 38 are broken, so many/f03.ci is the
        // one to be told.
        std::snprintf(name, sizeof name, "many/f%02d.ci", i);
        put(name, i % 7 == 3 ? "graph: { title: \"y.c\"\nnode: {\n"
                             : "graph: { title: \"y.c\"\n}\n");
    }
    // Some of the messages stop after the file name and the colon: the detail that follows is left
    // open, and the loop below compares beginnings only.
    struct {
        std::vector<std::string> args;
        const char *err;
    } cases[] = {
        {{"--stapel", "avr.elf"},
         "murvelin-verlauf: --stapel braucht --aufrufe VERZEICHNIS (die .ci- "
         "oder .su-Dateien des Builds)\n"},
        {{"--stapel", "avr.elf", "--aufrufe", "nix"},
         "murvelin-verlauf: --aufrufe nix: Datei oder Verzeichnis nicht "
         "vorhanden\n"},
        {{"--stapel", "avr.elf", "--aufrufe", "plain"},
         "murvelin-verlauf: --aufrufe plain: kein Verzeichnis\n"},
        {{"--stapel", "nix.elf", "--aufrufe", "avr"},
         "murvelin-verlauf: nix.elf: Datei oder Verzeichnis nicht "
         "vorhanden\n"},
        {{"--stapel", "plain", "--aufrufe", "avr"},
         "murvelin-verlauf: ELF-Datei plain: "},
        {{"--stapel", "avr.elf", "--aufrufe", "bad"},
         "murvelin-verlauf: bad/x.ci: "},
        {{"--stapel", "avr.elf", "--aufrufe", "many"},
         "murvelin-verlauf: many/f03.ci: "},
        {{"--stapel", "avr.elf", "--aufrufe", "avr", "--wurzel", "nix"},
         "murvelin-verlauf: --wurzel nix: keine solche Funktion in avr.elf\n"},
    };
    for (const auto &c : cases) {
        run_result r = run(c.args);
        EXPECT_EQ(r.status, 2) << c.args.back();
        EXPECT_EQ(r.out, "");
        // Only the beginning has to match here, so this check alone would let further messages
        // pass. For the folder of many broken files the count of line ends below closes that gap.
        EXPECT_EQ(r.err.rfind(eol(c.err), 0), 0u) << r.err;
    }
    // One line end means one message: the other five broken files stay unmentioned, whichever
    // thread finishes first.
    std::string many = run({"--stapel", "avr.elf", "--aufrufe", "many"}).err;
    EXPECT_EQ(std::count(many.begin(), many.end(), '\n'), 1) << many;
}

// The Cortex-M4 program's stack as the gate sees it: app.elf with its .ci
// files, and what the target file declares for what the graph cannot know.
const std::string app_target = "[ziel.app]\nelf = \"app.elf\"\n"
                               "linkerkarte = \"app.map\"\n"
                               "aufrufe = \"app\"\n";
// Each entry settles one doubt that app.elf has on its own: the pointer calls of dispatch and
// _printf_*, the recursion of depth and the dynamic frame of scratch. The text ends inside
// [ziel.app.stapel], so keys of [ziel.app], such as stapel_max, have to be put before it, and keys
// such as ebenen can be appended after it.
const std::string app_declared =
    "[ziel.app.stapel]\n"
    "indirekt = { dispatch = [\"app.c:cmd_*\"], \"_printf_*\" = "
    "[\"__ssputs_r\"] }\n"
    "rekursion = { depth = 8 }\ndynamisch = { scratch = 40 }\n";

// The gate adds the deepest entry, the deepest handler and one exception frame, 464 + 480 + 36 =
// 980, and compares that with stapel_max. Against 200 it is 490,0 % and 780 bytes over; against
// "2K", read as 2048, it is 47,9 %.
TEST_F(stack, the_gate_records_the_worst_case_and_judges_it)
{
    // 464 (_sniprintf_r) + 480 (USART1_IRQHandler) + 36: as --stapel says.
    struct {
        const char *max;
        int status;
        const char *row, *err;
    } cases[] = {
        {"200", 1,
         "app.stapel                 980           -   490,0 %  "
         "ueber Maximum\n",
         "murvelin-verlauf: Fehler: app.stapel: letzter Stand 980 Bytes "
         "ueberschreitet das Maximum 200 um 780 Bytes\n"},
        {"\"2K\"", 0,
         "app.stapel                 980           -    47,9 %  "
         "ok\n",
         ""},
    };
    for (const auto &c : cases) {
        // Without this the second case would find the entry of the first: its row would show a
        // change of 0 in place of the dash, and the log would hold two entries.
        fs::remove(dir / "app.stapel.groesse.log");
        // The maximum stands between the two texts because it belongs to [ziel.app], and
        // app_declared opens the next table.
        put("z.toml",
            app_target + "stapel_max = " + c.max + "\n" + app_declared);
        run_result r = run({"--ziele", "z.toml", "--pruefen"});
        EXPECT_EQ(r.status, c.status) << c.max;
        EXPECT_NE(r.out.find(eol(c.row)), std::string::npos) << r.out;
        EXPECT_EQ(r.err, eol(c.err));
        // The entry is expected in both cases: a stack over its maximum is recorded as well as
        // reported.
        expect_one_entry_each({{"app.stapel.groesse.log", "980"}});
    }
    // Every report that reads logs shows it as a target.
    run_result o = run({"--ziele", "z.toml"});
    // This run has no --pruefen, so the row can only come from the log that the last case of the
    // loop left.
    EXPECT_NE(o.out.find("\napp.stapel "), std::string::npos) << o.out;
    // --stapel takes the same declarations, and the folders, from the file.
    run_result s = run({"--stapel", "app.elf", "--ziele", "z.toml"});
    EXPECT_EQ(s.status, 0) << s.err;
    EXPECT_NE(s.out.find(eol("\nmit Unterbrechungen hoechstens 980 Bytes "
                             "(_sniprintf_r 464 + USART1_IRQHandler 480 + "
                             "Ausnahmerahmen 36)\n")),
              std::string::npos)
        << s.out;
}

// The same objects linked three ways (make_stack.sh): app.elf in 32K of
// RAM reserving nothing; app_sym.elf with _Min_Stack_Size = 0x400 beside
// a .stack of 0x200; app_sec.elf with that .stack alone and 2K of RAM.
// By hand: arm-none-eabi-nm gives _Min_Stack_Size 00000400 A (1024);
// readelf -S gives .stack NOBITS 0x200 (512), .data 0x64 and .bss 0x44c
// (static RAM 1200) at 0x20000000; the vector table's first word is
// _estack 0x20008000 (RAM ORIGIN 0x20000000 LENGTH 32K; app_sec 2K, so
// 2048 bytes below the pointer). 1200 + 980 = 2180, 132 over 2048.
TEST_F(stack, the_link_reserves_the_maximum_and_the_ram_holds_the_stack)
{
    // The cases show which maximum counts. A stapel_max in the target file wins over the link, and
    // _Min_Stack_Size wins over the .stack section, since app_sym.elf has both and is judged by
    // 1024. With none of them, as in app.elf, there is no percentage, but the RAM is still
    // checked. The order of the cases matters: the change column has a dash at the first
    // measurement of an ELF file and 0 at its second.
    struct {
        const char *elf, *map, *max;
        int status;
        const char *row, *err;
    } cases[] = {
        {"app_sym", "linkerkarte = \"../app_sym.map\"\n", "", 0,
         "app.stapel                 980           -    95,7 %  Warnung\n",
         "murvelin-verlauf: app.stapel: Maximum 1024 Bytes aus dem Symbol "
         "_Min_Stack_Size in app_sym.elf\n"
         "murvelin-verlauf: Warnung: app.stapel: letzter Stand 980 Bytes "
         "belegt 95,7 % des Maximums 1024\n"},
        {"app_sec", "linkerkarte = \"../app_sec.map\"\n", "", 1,
         "app.stapel                 980           -   191,4 %  "
         "ueber Maximum\n",
         "murvelin-verlauf: app.stapel: Maximum 512 Bytes aus dem Abschnitt "
         ".stack in app_sec.elf\n"
         "murvelin-verlauf: Fehler: app.stapel: letzter Stand 980 Bytes "
         "ueberschreitet das Maximum 512 um 468 Bytes\n"
         "murvelin-verlauf: Fehler: app.stapel: statisches RAM 1200 + Stapel "
         "980 = 2180 Bytes ueberschreitet den Bereich RAM (2048 Bytes bis zum "
         "Stapelzeiger) um 132 Bytes\n"},
        // Over the RAM alone: the row says so.
        {"app_sec", "linkerkarte = \"../app_sec.map\"\n",
         "stapel_max = \"4K\"\n", 1,
         "app.stapel                 980           0    23,9 %  ueber RAM\n",
         "murvelin-verlauf: Fehler: app.stapel: statisches RAM 1200 + Stapel "
         "980 = 2180 Bytes ueberschreitet den Bereich RAM (2048 Bytes bis zum "
         "Stapelzeiger) um 132 Bytes\n"},
        // 1200 + 980 in 32K: fits.
        {"app", "linkerkarte = \"../app.map\"\n", "", 0,
         "app.stapel                 980           -         -  ok\n", ""},
        // Without the map the check is skipped, said once.
        {"app_sym", "", "stapel_max = 2000\n", 0,
         "app.stapel                 980           0    49,0 %  ok\n",
         "murvelin-verlauf: Warnung: app.stapel: RAM-Pruefung uebersprungen: "
         "keine Linkerkarte\n"},
    };
    // The counter gives the folders c1 to c5. As each target file lies one folder down, the paths
    // to the ELF file, the map and the .ci files start with "../".
    int n = 0;
    for (const auto &c : cases) {
        // Each target file in a folder of its own; the logs (beside the
        // ELF file) go on from the case before.
        std::string z = "c" + std::to_string(++n) + "/z.toml";
        // The map and the maximum come before app_declared, while [ziel.app] is still the open
        // table. Either may be empty, which leaves its key out.
        put(z, std::string("[ziel.app]\nelf = \"../") + c.elf +
                   ".elf\"\naufrufe = \"../app\"\n" + c.map + c.max +
                   app_declared);
        run_result r = run({"--ziele", z, "--pruefen"});
        EXPECT_EQ(r.status, c.status) << c.elf << c.map << c.max;
        EXPECT_NE(r.out.find(eol(c.row)), std::string::npos) << r.out;
        // The map's own figures (app.RAM ...) judge nothing of the stack.
        std::string err = r.err;
        // Each pass removes one whole message that mentions app.RAM: rfind goes back from the
        // match to the program name that starts the message, and the count runs up to and
        // including the line end. Both positions are worked out before erase changes the text.
        // Every pass takes out the match it found, so the loop ends.
        for (std::size_t at; (at = err.find("app.RAM")) != std::string::npos;)
            err.erase(err.rfind("murvelin-verlauf", at),
                      err.find('\n', at) + 1 -
                          err.rfind("murvelin-verlauf", at));
        // What is left has to match exactly, so a warning too many fails the test as well as one
        // that is absent.
        EXPECT_EQ(err, eol(c.err)) << c.elf << c.map << c.max;
    }
    // In English, the same figures.
    put("z.toml", std::string("[ziel.app]\nelf = \"app_sec.elf\"\n") +
                      "linkerkarte = \"app_sec.map\"\naufrufe = \"app\"\n" +
                      "stapel_max = 4096\n" + app_declared);
    // The keys of the target file stay German while the output is English, so the decimal comma
    // becomes a point: 980 of 4096 is 23.9 %. The stack is well below its maximum, and the RAM
    // alone causes status 1.
    launch en;
    en.language = "en";
    run_result r = run({"--ziele", "z.toml", "--pruefen"}, en);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find(eol("app.stapel                 980           0    "
                             "23.9 %  over RAM\n")),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.err.find(eol("murvelin-verlauf: error: app.stapel: static RAM "
                             "1200 + stack 980 = 2180 bytes exceeds region RAM "
                             "(2048 bytes up to the stack pointer) by 132 "
                             "bytes\n")),
              std::string::npos)
        << r.err;
}

// The AVR program: __stack 0x8ff (avr-nm) is the data space's last byte,
// 0x8008ff in the map's data region (ORIGIN 0x800100 LENGTH 0x800): 2048
// bytes; .bss 0x15 (21) of static RAM and the worst case 132 fit.
TEST_F(stack, the_avr_stack_fits_its_data_space)
{
    // The pointer names the last usable byte here, so that byte counts too: 0x8008ff - 0x800100 +
    // 1 = 2048. Static data and stack need 21 + 132 = 153 of them, and against the maximum of 200
    // the stack is at 66,0 %.
    put("z.toml", "[ziel.avr]\nelf = \"avr.elf\"\nlinkerkarte = \"avr.map\"\n"
                  "aufrufe = \"avr\"\nstapel_max = 200\n");
    run_result r = run({"--ziele", "z.toml", "--pruefen"});
    EXPECT_EQ(r.status, 0) << r.err;
    // An empty error output also shows that the RAM check ran: when it is skipped for want of a
    // map, a warning says so.
    EXPECT_EQ(r.err, "");
    EXPECT_NE(r.out.find(eol("avr.stapel                 132           -    "
                             "66,0 %  ok\n")),
              std::string::npos)
        << r.out;
}

// The target file declares nothing about the open calls here, so no bound exists. That is a
// failure with status 1 unless stapel_unsicher, or its English name stack_uncertain, turns it into
// a warning with status 0.
TEST_F(stack, an_uncertain_bound_fails_the_gate_unless_it_warns)
{
    // Each case looks for one of several reasons that a run gives. The hint names keys that can be
    // pasted into the file: German ones by default, even in English output, and English ones where
    // the file already has the table [ziel.app.stack], as in the last case.
    struct {
        const char *extra, *language;
        int status;
        const char *line;
    } cases[] = {
        {"", "de", 1,
         "murvelin-verlauf: app.stapel: unsicher: indirekter Aufruf in "
         "dispatch (app.c:33:12); zu klaeren in der Zieldatei mit "
         "[ziel.app.stapel] indirekt = { dispatch = [\"...\"] }\n"},
        {"stapel_unsicher = \"warnen\"\n", "de", 0,
         "murvelin-verlauf: Warnung: app.stapel: unsicher: dynamischer Rahmen "
         "in scratch; zu klaeren in der Zieldatei mit [ziel.app.stapel] "
         "dynamisch = { scratch = N }\n"},
        {"", "en", 1,
         "murvelin-verlauf: app.stapel: uncertain: recursion: depth > depth; "
         "settled in the target file by [ziel.app.stapel] rekursion = { depth "
         "= N }\n"},
        {"stack_uncertain = \"warn\"\n[ziel.app.stack]\nroots = [\"main\"]\n",
         "en", 0,
         "murvelin-verlauf: warning: app.stapel: uncertain: indirect call in "
         "dispatch (app.c:33:12); settled in the target file by "
         "[ziel.app.stack] indirect = { dispatch = [\"...\"] }\n"},
    };
    for (const auto &c : cases) {
        // The extra text follows app_target directly, so its first key still belongs to
        // [ziel.app]. The last case then opens the table of the stack itself.
        put("z.toml", app_target + c.extra);
        launch how;
        how.language = c.language;
        run_result r = run({"--ziele", "z.toml", "--pruefen"}, how);
        EXPECT_EQ(r.status, c.status) << c.extra;
        EXPECT_NE(r.err.find(eol(c.line)), std::string::npos) << r.err;
        // Each reason once, though several roots share it.
        EXPECT_EQ(r.err.find("dispatch (app.c"),
                  r.err.rfind("dispatch (app.c"));
        // No bound: nothing recorded, the row says why.
        EXPECT_FALSE(fs::exists(dir / "app.stapel.groesse.log"));
        EXPECT_NE(r.out.find(std::string("app.stapel                   -  ")),
                  std::string::npos)
            << r.out;
    }
}

// A bad key or value in the target file stops the gate with status 2 before anything is judged.
// The place given is line and column of the value, even where the key is at fault: "stapel_max = "
// has 13 characters, so its value is at column 14.
TEST_F(stack, the_stack_keys_refuse_what_they_cannot_judge)
{
    const std::string elf = "[ziel.app]\nelf = \"app.elf\"\n";
    // Beside wrong values the table covers keys that need another key (stapel_max needs aufrufe,
    // aufrufe needs elf), one key given under both its German and its English name, and ebenen
    // given as a flat list or with an empty level.
    struct {
        std::string file;
        const char *err;
    } cases[] = {
        {elf + "aufrufe = \"app\"\nstapel_max = \"viel\"\n",
         "z.toml:4:14: ungueltige Groesse fuer stapel_max in [ziel.app]: "
         "'viel' (Bytes: 32768, 0x8000, 32K oder 1M)"},
        {elf + "aufrufe = []\n",
         "z.toml:3:11: aufrufe in [ziel.app] muss ein Verzeichnis oder eine "
         "Liste von Verzeichnissen sein (Text)"},
        {elf + "aufrufe = \"app\"\nstapel_unsicher = \"ja\"\n",
         "z.toml:4:19: ungueltiger Wert fuer stapel_unsicher in [ziel.app]: "
         "'ja' (nur \"warnen\")"},
        {elf + "stapel_max = 100\n",
         "z.toml:3:14: [ziel.app]: stapel_max geht nur mit aufrufe"},
        {"[ziel.app]\nhex = \"a.hex\"\naufrufe = \"app\"\n",
         "z.toml:3:11: [ziel.app]: aufrufe geht nur mit elf"},
        {elf + "aufrufe = \"app\"\n[ziel.app.stapel]\nrekursion = { depth = 0 "
               "}\n",
         "z.toml:5:23: ungueltige Zahl von Rahmen fuer rekursion.depth in "
         "[ziel.app.stapel]: '0' (eine ganze Zahl ab 1)"},
        {elf + "aufrufe = \"app\"\n[ziel.app.stapel]\nindirekt = { dispatch = "
               "\"cmd_a\" }\n",
         "z.toml:5:25: indirekt.dispatch in [ziel.app.stapel] muss eine Liste "
         "von Funktionsnamen sein (Text)"},
        {elf + "aufrufe = \"app\"\n[ziel.app.stapel]\nwurzeln = [\"main\"]\n"
               "roots = [\"main\"]\n",
         "z.toml:6:9: 'roots' ist derselbe Schluessel wie 'wurzeln' in "
         "[ziel.app.stapel]: nur einer von beiden"},
        {elf + "aufrufe = \"app\"\n[ziel.app.stapel]\ntiefe = 3\n",
         "z.toml:5:9: unbekannter Schluessel 'tiefe' in [ziel.app.stapel] "
         "(bekannt: wurzeln, indirekt, rekursion, dynamisch, rahmen, "
         "ausnahmerahmen, ebenen)"},
        {elf + "aufrufe = \"app\"\n[ziel.app.stapel]\nebenen = "
               "[\"SysTick_Handler\"]\n",
         "z.toml:5:10: ebenen in [ziel.app.stapel] muss eine Liste von "
         "Ebenen sein, jede eine Liste von Funktionsnamen (Text)"},
        {elf + "aufrufe = \"app\"\n[ziel.app.stapel]\nebenen = [[]]\n",
         "z.toml:5:10: ebenen in [ziel.app.stapel] muss eine Liste von "
         "Ebenen sein, jede eine Liste von Funktionsnamen (Text)"},
    };
    for (const auto &c : cases) {
        put("z.toml", c.file);
        run_result r = run({"--ziele", "z.toml", "--pruefen"});
        EXPECT_EQ(r.status, 2) << c.file;
        // The whole error output is compared, so one message is given and nothing follows it.
        EXPECT_EQ(r.err, eol("murvelin-verlauf: " + std::string(c.err) + "\n"))
            << c.file;
    }
}

TEST_F(stack, a_declared_name_must_be_a_function_of_the_program)
{
    // A callee that matches nothing would leave dispatch counted without it.
    for (const char *callee : {"app.c:cmd_*\", \"cmd_x", "nix"}) {
        // The first callee closes its quotes in the middle and so becomes a list of two names,
        // "app.c:cmd_*" and "cmd_x". The pattern matches functions of the program, the second name
        // does not, and one good name must not excuse the other.
        put("z.toml", app_target +
                          "[ziel.app.stapel]\nindirekt = { dispatch "
                          "= [\"" +
                          callee + "\"] }\n");
        run_result r = run({"--ziele", "z.toml", "--pruefen"});
        EXPECT_EQ(r.status, 2) << callee;
        EXPECT_NE(r.err.find(eol("murvelin-verlauf: [ziel.app.stapel] "
                                 "indirekt.dispatch: keine Funktion ")),
                  std::string::npos)
            << r.err;
        // A refused declaration leaves no log behind, so no figure counted without the callee can
        // enter the history.
        EXPECT_FALSE(fs::exists(dir / "app.stapel.groesse.log"));
    }
    put("z.toml", app_target + "[ziel.app.stapel]\nrahmen = { nix = 4 }\n");
    // The names are checked for --stapel in the same way as for the gate, here for a frame given
    // to a function that does not exist.
    run_result r = run({"--stapel", "app.elf", "--ziele", "z.toml"});
    EXPECT_EQ(r.err, eol("murvelin-verlauf: [ziel.app.stapel] rahmen: keine "
                         "Funktion nix in app.elf\n"));
    EXPECT_EQ(r.status, 2);
    // --stapel with a file of two targets names one.
    put("z.toml", app_target + "[ziel.b]\nelf = \"avr.elf\"\n");
    // Only one of the two targets has app.elf as its program, but that does not choose it: the
    // target has to be named.
    r = run({"--stapel", "app.elf", "--ziele", "z.toml"});
    EXPECT_EQ(r.err, eol("murvelin-verlauf: --stapel mit --ziele braucht ein "
                         "Ziel: --ziel NAME\n'murvelin-verlauf --help' zeigt "
                         "die Optionen.\n"));
    EXPECT_EQ(r.status, 2);
    // Target b declares no folders, so --aufrufe on the command line supplies them beside the
    // target file.
    r = run({"--stapel", "avr.elf", "--ziele", "z.toml", "--ziel", "b",
             "--aufrufe", "avr"});
    EXPECT_EQ(r.status, 0) << r.err;
}

// The sums are 8 + 8 + 16 = 32 for the entry and 8 + 16 = 24 for the handler, and 32 + 24 + 108 =
// 164. The frame is found from the program, as nothing is declared in the first run.
TEST_F(stack, an_fpu_in_use_makes_the_exception_frame_108_bytes)
{
    // Reset_Handler 8 + main 8 + scale 16, SysTick_Handler 8 + scale 16.
    run_result r = run({"--stapel", "fpu.elf", "--aufrufe", "fpu"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find(eol("\nmit Unterbrechungen hoechstens 164 Bytes "
                             "(Reset_Handler 32 + SysTick_Handler 24 + "
                             "Ausnahmerahmen 108)\n")),
              std::string::npos)
        << r.out;
    // The target file's frame takes its place.
    put("z.toml", "[ziel.fpu]\nelf = \"fpu.elf\"\naufrufe = \"fpu\"\n"
                  "[ziel.fpu.stapel]\nausnahmerahmen = 72\n");
    r = run({"--stapel", "fpu.elf", "--ziele", "z.toml"});
    EXPECT_NE(r.out.find("(Reset_Handler 32 + SysTick_Handler 24 + "
                         "Ausnahmerahmen 72)"),
              std::string::npos)
        << r.out << r.err;
    // The result of the run is not looked at: the log shows that the gate used the declared frame
    // as well, 32 + 24 + 72 = 128.
    run({"--ziele", "z.toml", "--pruefen"});
    expect_one_entry_each({{"fpu.stapel.groesse.log", "128"}});
}

} // namespace

// Two priority levels on the Cortex-M4 program, counted by hand from the
// table above: the deepest entry _sniprintf_r 464, SysTick_Handler 24 and
// USART1_IRQHandler 480, each handler with the exception frame of 36.
TEST_F(stack, interrupt_levels_nest_each_with_its_frame)
{
    // Each level adds its deepest handler and one exception frame, as a handler of a higher level
    // can interrupt one of a lower level: 464 + (24 + 36) + (480 + 36) = 1040. Within a level
    // handlers do not interrupt each other, so the last case counts only the deeper of the two and
    // comes to 980.
    struct {
        const char *levels, *language;
        std::uint64_t worst;
        const char *tail;
    } cases[] = {
        {"ebenen = [[\"SysTick_Handler\"], [\"USART1_*\"]]\n", "de",
         464 + 24 + 36 + 480 + 36,
         "\nmit Unterbrechungen hoechstens 1040 Bytes:\n"
         "  Einstieg _sniprintf_r: 464\n"
         "  Ebene 1: SysTick_Handler 24 + Ausnahmerahmen 36 = 60\n"
         "  Ebene 2: USART1_IRQHandler 480 + Ausnahmerahmen 36 = 516\n"},
        // A handler of no level is a level of its own, on top of them all.
        {"levels = [[\"SysTick_Handler\"]]\n", "en", 1040,
         "\nwith interrupts at most 1040 bytes:\n"
         "  entry _sniprintf_r: 464\n"
         "  level 1: SysTick_Handler 24 + exception frame 36 = 60\n"
         "  no level: USART1_IRQHandler 480 + exception frame 36 = 516\n"},
        // One level of both: today's sum, the deeper handler once.
        {"ebenen = [[\"*_Handler\", \"*_IRQHandler\"]]\n", "de", 464 + 480 + 36,
         "\nmit Unterbrechungen hoechstens 980 Bytes:\n"
         "  Einstieg _sniprintf_r: 464\n"
         "  Ebene 1: USART1_IRQHandler 480 + Ausnahmerahmen 36 = 516\n"},
    };
    for (const auto &c : cases) {
        // The levels come last because app_declared leaves [ziel.app.stapel] open, the table they
        // belong to.
        put("z.toml", app_target + app_declared + c.levels);
        launch how;
        how.language = c.language;
        run_result r = run({"--stapel", "app.elf", "--ziele", "z.toml"}, how);
        EXPECT_EQ(r.status, 0) << r.err;
        // The last blank line of the report starts the part to compare. Only the first of its two
        // line ends is skipped, by the length eol() gives it, because the expected text begins
        // with the second. The part runs to the end of the output, so nothing may follow it.
        EXPECT_EQ(r.out.substr(r.out.rfind(eol("\n\n")) + eol("\n").size()),
                  eol(c.tail))
            << r.out;
        run_result j =
            run({"--stapel", "app.elf", "--ziele", "z.toml", "--json"}, how);
        // The comma after the number makes the match exact: 1040 would otherwise also be found in
        // a longer number.
        EXPECT_NE(j.out.find("\"worst\": " + std::to_string(c.worst) + ","),
                  std::string::npos)
            << j.out;
    }
    // AVR's handlers push no frame beyond their own.
    put("a.toml", "[ziel.avr]\nelf = \"avr.elf\"\naufrufe = \"avr\"\n"
                  "[ziel.avr.stapel]\nebenen = [[\"__vector_*\"]]\n");
    run_result a = run({"--stapel", "avr.elf", "--ziele", "a.toml"});
    EXPECT_EQ(a.out.substr(a.out.rfind(eol("\n\n")) + eol("\n").size()),
              eol("\nmit Unterbrechungen hoechstens 132 Bytes:\n"
                  "  Einstieg main: 113\n  Ebene 1: __vector_16 19\n"))
        << a.out;
    // The gate records the sum.
    put("z.toml", app_target + "stapel_max = \"2K\"\n" + app_declared +
                      "ebenen = [[\"SysTick_Handler\"], [\"USART1_*\"]]\n");
    run_result g = run({"--ziele", "z.toml", "--pruefen"});
    EXPECT_EQ(g.status, 0) << g.err;
    // This is the first gate run of the test, so the log holds the sum over both levels, 1040, and
    // nothing from the --stapel runs above.
    expect_one_entry_each({{"app.stapel.groesse.log", "1040"}});
    // A name of no function, or one function in two levels, judges nothing.
    struct {
        const char *levels, *err;
    } refused[] = {
        {"ebenen = [[\"SysTick_Handler\"], [\"DMA1_*\"]]\n",
         "[ziel.app.stapel] ebenen: keine Funktion DMA1_* in app.elf\n"},
        {"ebenen = [[\"SysTick_Handler\"], [\"USART1_*\", \"*_Handler\"]]\n",
         "[ziel.app.stapel] ebenen: SysTick_Handler steht in Ebene 1 und in "
         "Ebene 2\n"},
    };
    for (const auto &c : refused) {
        // The gate run above, and possibly a case before, could have left a log. With it gone, the
        // last check of the loop proves that the refused run recorded nothing.
        fs::remove(dir / "app.stapel.groesse.log");
        put("z.toml", app_target + app_declared + c.levels);
        run_result r = run({"--ziele", "z.toml", "--pruefen"});
        EXPECT_EQ(r.status, 2) << c.levels;
        EXPECT_NE(r.err.find(eol("murvelin-verlauf: " + std::string(c.err))),
                  std::string::npos)
            << r.err;
        EXPECT_FALSE(fs::exists(dir / "app.stapel.groesse.log"));
    }
}

// --json names each level as declared, with its deepest handler; a level
// with an unbounded handler has neither, and the handlers of no level
// come last by their names. Without levels the report is as before (see
// the AVR program's test above).
TEST_F(stack, the_levels_in_json_as_declared_with_their_deepest)
{
    // With the table opened but nothing declared in it, the pointer calls, the recursion and the
    // dynamic frame of app.elf stay open.
    const std::string bare = "[ziel.app.stapel]\n";
    // The bytes of a level are the handler's own, without the frame: 24 and not 60. A declared
    // level lists its patterns as written, such as SysTick_*, while the level made for the
    // remaining handlers lists their real names. In the second case only the level of USART1_*
    // loses its figures; the other keeps them, though the program's worst case is null.
    struct {
        std::string declared;
        const char *tail;
    } cases[] = {
        {app_declared + "ebenen = [[\"SysTick_Handler\"]]\n",
         "\"worst\": 1040, \"exception_frame\": 36, \"levels\": [\n"
         "  {\"handlers\": [\"SysTick_Handler\"], \"worst\": "
         "\"SysTick_Handler\", \"bytes\": 24, \"declared\": true},\n"
         "  {\"handlers\": [\"USART1_IRQHandler\"], \"worst\": "
         "\"USART1_IRQHandler\", \"bytes\": 480, \"declared\": false}\n"
         "], \"unknown\": [], \"indirect\": [], \"recursion\": []}\n"},
        // USART1_IRQHandler calls through a pointer nobody declared.
        {bare + "ebenen = [[\"SysTick_*\"], [\"USART1_*\"]]\n"
                "ausnahmerahmen = 40\n",
         "\"worst\": null, \"exception_frame\": 40, \"levels\": [\n"
         "  {\"handlers\": [\"SysTick_*\"], \"worst\": "
         "\"SysTick_Handler\", \"bytes\": 24, \"declared\": true},\n"
         "  {\"handlers\": [\"USART1_*\"], \"worst\": null, \"bytes\": "
         "null, \"declared\": true}\n"
         "], \"unknown\": [], \"indirect\": [\"_printf_common\", "
         "\"_printf_i\", \"dispatch\"], \"recursion\": [\"depth\"]}\n"},
    };
    launch en;
    en.language = "en";
    for (const auto &c : cases) {
        put("z.toml", app_target + c.declared);
        run_result de =
            run({"--stapel", "app.elf", "--ziele", "z.toml", "--json"});
        EXPECT_EQ(de.status, 0) << de.err;
        // The program's worst follows the roots' list.
        std::size_t at = de.out.find("\n], \"worst\": ");
        // This has to stop the test: npos + 4 would wrap round to 3, and the comparison below
        // would look at an unrelated part of the report.
        ASSERT_NE(at, std::string::npos) << de.out;
        // The 4 skips the line end, the bracket, the comma and the space, so that the compared
        // text starts at "worst" and runs to the end of the report.
        EXPECT_EQ(de.out.substr(at + 4), eol(c.tail));
        EXPECT_EQ(
            run({"--stapel", "app.elf", "--ziele", "z.toml", "--json"}, en).out,
            de.out);
    }
}

// The deepest path kept beside the stack's log, and the comparison's line
// where it grew: scratch's declared frame 460, then 508 (+48), deepest on
// Reset_Handler's path (8 + 16 + 460 + memset's 12 = 496 over
// _sniprintf_r's 464), with USART1_IRQHandler's 480 and the frame of 36.
TEST_F(stack, the_deepest_path_is_kept_and_compared_where_it_grew)
{
    // Each call rewrites the target file with another frame for scratch and runs the gate, which
    // appends to the log and replaces the kept path. Only scratch differs between two calls, so
    // the growth of the stack is the difference of the two numbers.
    auto gate = [this](int scratch) {
        put("z.toml", app_target +
                          "[ziel.app.stapel]\nindirekt = { dispatch = "
                          "[\"app.c:cmd_*\"], \"_printf_*\" = [\"__ssputs_r\"] "
                          "}\nrekursion = { depth = 8 }\ndynamisch = { "
                          "scratch = " +
                          std::to_string(scratch) + " }\n");
        run_result r = run({"--ziele", "z.toml", "--pruefen"});
        EXPECT_EQ(r.status, 0) << r.err;
    };
    gate(460);
    std::string kept = get("app.stapel.pfad");
    // The first line of the path file repeats the log's newest entry. That ties the path to one
    // measurement and lets a comparison notice a path that belongs to another one.
    std::string entry = log_lines(get("app.stapel.groesse.log")).back();
    EXPECT_EQ(kept.substr(0, kept.find('\n') + 1),
              "# murvelin-stapel 1\t" + entry + "\n");
    // Each row has the function, its frame and where the frame was learnt, so scratch shows
    // "target file" for its declared 460. The row of 36 bytes without a name is the exception
    // frame: above it is the path of the entry, below it that of the handler.
    const std::string lines =
        "Reset_Handler\t8\tci\t\tcall\nmain\t16\tci\t\tcall\n"
        "scratch\t460\ttarget file\t\tcall\nmemset\t12\tcode\t\tcall\n"
        "\t36\t-\t\tinterrupt\nUSART1_IRQHandler\t8\tci\t\tcall\n"
        "dispatch\t8\tci\t\tcall\ncmd_b\t0\tci\tapp.c\tcall\n"
        "snprintf\t128\tcode\t\ttail\n";
    // Only the rows listed above are compared; the library functions further down the path are
    // left open.
    EXPECT_EQ(kept.substr(kept.find('\n') + 1, lines.size()), lines);
    // The state after the first run is copied as the base of the comparison. This has to come
    // before the second run, which replaces the path file and adds to the logs.
    for (const char *f : {"app.groesse.log", "app.ram_statisch.groesse.log",
                          "app.stapel.groesse.log", "app.stapel.pfad"})
        put(std::string("base/") + f, get(f));
    gate(508);
    // The handler's path is the same in both builds, so this text is expected twice in a line,
    // after the new path and after the old one. The underscores are escaped because the report is
    // Markdown.
    const std::string rest =
        " + USART1\\_IRQHandler > dispatch > cmd\\_b > snprintf > "
        "\\_svfprintf\\_r > \\_printf\\_i > \\_printf\\_common > "
        "\\_\\_ssputs\\_r "
        "> \\_realloc\\_r > \\_malloc\\_r > \\_sbrk\\_r > \\_sbrk";
    // A frame that changed shows both sizes, 460 > 508, while unchanged ones show their names
    // alone. The +48 is the growth of the whole stack, from 496 + 480 + 36 = 1012 to 1060.
    struct {
        const char *language, *line;
    } cases[] = {
        {"de", "\nStapel app\\.stapel: +48 Bytes, Reset\\_Handler > main > "
               "scratch (460 > 508) > memset"},
        {"en", "\nStack app\\.stapel: +48 bytes, Reset\\_Handler > main > "
               "scratch (460 > 508) > memset"},
    };
    for (const auto &c : cases) {
        launch how;
        how.language = c.language;
        run_result r = run(
            {"--ziele", "z.toml", "--vergleich", "base", "--markdown"}, how);
        // Growth alone is no failure: the comparison reports it and ends with 0.
        EXPECT_EQ(r.status, 0) << r.err;
        std::string before =
            std::string(c.language) == "de" ? "; vorher " : "; before ";
        EXPECT_NE(r.out.find(eol(c.line + rest + before +
                                 "Reset\\_Handler > main > scratch > memset" +
                                 rest + "\n")),
                  std::string::npos)
            << r.out;
        // The page: below the stack's chart, its path with the frames.
        r = run({"--ziele", "z.toml", "--html", "seite.html"}, how);
        EXPECT_EQ(r.status, 0) << r.err;
        std::string page = get("seite.html");
        std::string shown = std::string(c.language) == "de" ? "tiefster Pfad: "
                                                            : "deepest path: ";
        // The page shows the current path with every frame and no earlier size, and as HTML it
        // needs &gt; for the arrows. The closing tag in the expected text fixes the place,
        // directly after the block before it.
        EXPECT_NE(page.find("</div>\n<p class=\"path\">" + shown +
                            "Reset_Handler (8) &gt; main (16) &gt; scratch "
                            "(508) &gt; memset (12) + USART1_IRQHandler (8) "
                            "&gt; dispatch (8) &gt; cmd_b (0) &gt; snprintf "
                            "(128) &gt; "),
                  std::string::npos)
            << page;
    }
    // No line where the base kept no path, or one of another build.
    std::string base_path = get("base/app.stapel.pfad");
    // The empty text stands for a base without a path file. The other keeps every row of the real
    // path and changes only the first line, so it no longer agrees with the newest entry of the
    // base's log.
    for (const std::string &other :
         {std::string(), "# murvelin-stapel 1\t1, Byte, Sun Jan  3 02:00:00 "
                         "2027\n" +
                             base_path.substr(base_path.find('\n') + 1)}) {
        // Each round starts without the file, so the empty case really has none.
        fs::remove(dir / "base" / "app.stapel.pfad");
        if (!other.empty())
            put("base/app.stapel.pfad", other);
        run_result r =
            run({"--ziele", "z.toml", "--vergleich", "base", "--markdown"});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out.find("Stapel app"), std::string::npos) << r.out;
    }
    // A file in the path's place that is none is never written over.
    put("app.stapel.pfad", "mine\n");
    // The text in the file does not start with the header the gate writes, so the gate takes it
    // for someone else's file: it ends with status 2, names it and leaves its content alone.
    run_result r = run({"--ziele", "z.toml", "--pruefen"});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("app.stapel.pfad"), std::string::npos) << r.err;
    EXPECT_EQ(get("app.stapel.pfad"), "mine\n");
}
