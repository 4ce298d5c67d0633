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
        for (const char *f : {"app.elf", "avr.elf"})
            put(f, slurp(data / "stack" / f));
        put("avr/obj/avr.su", slurp(data / "stack" / "avr.su"));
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

} // namespace
