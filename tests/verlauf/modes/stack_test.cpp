// murvelin-verlauf --stapel: the worst-case stack of the real programs of
// tests/data/stack (made by make_stack.sh) from the files GCC wrote beside
// them, found below the folders given, in both languages and as JSON, and
// every way the inputs can fail.
#include "verlauf_fixture.h"

namespace {

class stack : public verlauf {
  protected:
    void SetUp() override
    {
        verlauf::SetUp();
        fs::path data = env_or("MURVELIN_DATA", MURVELIN_DATA_DEFAULT);
        for (const char *f : {"app.elf", "avr.elf", "fpu.elf"})
            put(f, slurp(data / "stack" / f));
        put("avr/obj/avr.su", slurp(data / "stack" / "avr.su"));
        put("fpu/fpu.ci", slurp(data / "stack" / "fpu" / "fpu.ci"));
        for (const char *f : {"app.ci", "periph.ci", "start.ci"})
            put(std::string("app/") + f, slurp(data / "stack" / f));
        // Beside its .ci file, a .su file adds nothing: left out.
        put("app/app.su", slurp(data / "stack" / "app.su"));
    }
};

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
    en.language = "en";
    run_result de = run({"--stapel", "avr.elf", "--aufrufe", "avr", "--json"});
    EXPECT_EQ(
        run({"--stapel", "avr.elf", "--aufrufe", "avr", "--json"}, en).out,
        de.out);
    EXPECT_NE(de.out.find("\"worst\": 132, \"unknown\": [], \"indirect\": [], "
                          "\"recursion\": []}"),
              std::string::npos)
        << de.out;
}

TEST_F(stack, uncertain_roots_say_why_and_leave_the_program_unbounded)
{
    run_result r = run({"--stapel", "app.elf", "--aufrufe", "app"});
    EXPECT_EQ(r.status, 0);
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
    for (const char *member :
         {"\"worst\": null", "\"recursion\": [\"depth\"]",
          "\"indirect\": [\"_printf_common\", \"_printf_i\", \"dispatch\"]",
          "{\"name\": \"USART1_IRQHandler\", \"bytes\": null, \"certain\": "
          "false",
          "{\"kind\": \"indirect\", \"function\": \"dispatch\", \"where\": "
          "\"app.c:33:12\"}"})
        EXPECT_NE(j.out.find(member), std::string::npos) << member << j.out;
}

TEST_F(stack, inputs_that_fail_are_told)
{
    put("bad/x.ci", "graph: { title: \"x.c\"\nnode: { title: \"f\n");
    put("plain", "");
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
        {{"--stapel", "avr.elf", "--aufrufe", "avr", "--wurzel", "nix"},
         "murvelin-verlauf: --wurzel nix: keine solche Funktion in avr.elf\n"},
    };
    for (const auto &c : cases) {
        run_result r = run(c.args);
        EXPECT_EQ(r.status, 2) << c.args.back();
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err.rfind(eol(c.err), 0), 0u) << r.err;
    }
}

// The Cortex-M4 program's stack as the gate sees it: app.elf with its .ci
// files, and what the target file declares for what the graph cannot know.
const std::string app_target = "[ziel.app]\nelf = \"app.elf\"\n"
                               "aufrufe = \"app\"\n";
const std::string app_declared =
    "[ziel.app.stapel]\n"
    "indirekt = { dispatch = [\"app.c:cmd_*\"], \"_printf_*\" = "
    "[\"__ssputs_r\"] }\n"
    "rekursion = { depth = 8 }\ndynamisch = { scratch = 40 }\n";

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
        fs::remove(dir / "app.stapel.groesse.log");
        put("z.toml",
            app_target + "stapel_max = " + c.max + "\n" + app_declared);
        run_result r = run({"--ziele", "z.toml", "--pruefen"});
        EXPECT_EQ(r.status, c.status) << c.max;
        EXPECT_NE(r.out.find(eol(c.row)), std::string::npos) << r.out;
        EXPECT_EQ(r.err, eol(c.err));
        expect_one_entry_each({{"app.stapel.groesse.log", "980"}});
    }
    // Every report that reads logs shows it as a target.
    run_result o = run({"--ziele", "z.toml"});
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

TEST_F(stack, an_uncertain_bound_fails_the_gate_unless_it_warns)
{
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

TEST_F(stack, the_stack_keys_refuse_what_they_cannot_judge)
{
    const std::string elf = "[ziel.app]\nelf = \"app.elf\"\n";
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
         "ausnahmerahmen)"},
    };
    for (const auto &c : cases) {
        put("z.toml", c.file);
        run_result r = run({"--ziele", "z.toml", "--pruefen"});
        EXPECT_EQ(r.status, 2) << c.file;
        EXPECT_EQ(r.err, eol("murvelin-verlauf: " + std::string(c.err) + "\n"))
            << c.file;
    }
}

TEST_F(stack, a_declared_name_must_be_a_function_of_the_program)
{
    // A callee that matches nothing would leave dispatch counted without it.
    for (const char *callee : {"app.c:cmd_*\", \"cmd_x", "nix"}) {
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
        EXPECT_FALSE(fs::exists(dir / "app.stapel.groesse.log"));
    }
    put("z.toml", app_target + "[ziel.app.stapel]\nrahmen = { nix = 4 }\n");
    run_result r = run({"--stapel", "app.elf", "--ziele", "z.toml"});
    EXPECT_EQ(r.err, eol("murvelin-verlauf: [ziel.app.stapel] rahmen: keine "
                         "Funktion nix in app.elf\n"));
    EXPECT_EQ(r.status, 2);
    // --stapel with a file of two targets names one.
    put("z.toml", app_target + "[ziel.b]\nelf = \"avr.elf\"\n");
    r = run({"--stapel", "app.elf", "--ziele", "z.toml"});
    EXPECT_EQ(r.err, eol("murvelin-verlauf: --stapel mit --ziele braucht ein "
                         "Ziel: --ziel NAME\n'murvelin-verlauf --help' zeigt "
                         "die Optionen.\n"));
    EXPECT_EQ(r.status, 2);
    r = run({"--stapel", "avr.elf", "--ziele", "z.toml", "--ziel", "b",
             "--aufrufe", "avr"});
    EXPECT_EQ(r.status, 0) << r.err;
}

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
    run({"--ziele", "z.toml", "--pruefen"});
    expect_one_entry_each({{"fpu.stapel.groesse.log", "128"}});
}

} // namespace
