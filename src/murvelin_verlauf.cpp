// murvelin-verlauf: the usage log of murvelin as a size history, and the
// tools around it.
//
// usage: murvelin-verlauf [OPTIONEN] LOGDATEI
//        murvelin-verlauf --hex HEXDATEI [OPTIONEN] LOGDATEI
//        murvelin-verlauf --vergleich BASIS [OPTIONEN] LOGDATEI...
//        murvelin-verlauf --git-verlauf [OPTIONEN] [REV]
//        murvelin-verlauf --ziele DATEI [--pruefen | --vergleich BASIS]
//        murvelin-verlauf --karte HEXDATEI | --elf FIRMWARE.elf
//        murvelin-verlauf --symbole FIRMWARE.elf [--gegen ALT.elf]
//        murvelin-verlauf --ziele DATEI --html SEITE
//        murvelin-verlauf --ziele DATEI --nachtragen N --bau BEFEHL
//        murvelin-verlauf --git-push REMOTE | --git-fetch REMOTE
//
// The run: the command line read, the first mode of the table that picks
// it (cli/modes.h) checked to take every option given, then run.
//
// Exit status: 0 ok, 1 a limit exceeded (a size over its maximum, a target
// grown too much, a region over its maximum, a fault in the image), 2
// usage or I/O error.

#include <cstdlib>
#include <ctime>
#include <new>

#include "platform/platform.h"
#include "verlauf/cli/command_line.h"
#include "verlauf/cli/modes.h"
#include "verlauf/tell/message.h"

int main(int argc, char **argv)
{
    using namespace murvelin;
    const std::time_t start = std::time(nullptr); // the entry of --hex
    bool stdout_closed = (open_std_descriptors() & 1 << 1) != 0;
    argv = utf8_arguments(argc, argv);
    // Before anything is said: a refusal of another option is told in the
    // language asked for.
    language_choice lc =
        choose_language(argc, argv, std::getenv("MURVELIN_SPRACHE"));
    if (lc.speak)
        speak(*lc.speak);
    if (lc.refused != nullptr)
        return usage_error(
            format<word::bad_language>(lc.refused_by.c_str()).c_str(),
            lc.refused);
    try {
        options o;
        if (std::optional<int> end = read_command_line(argc, argv, o))
            return *end;
        const mode &m = pick_mode(o);
        if (!options_fit(o, m.bit, mode_name(m, o).c_str()))
            return exit_trouble;
        return m.run(o, {start, stdout_closed});
    } catch (const std::bad_alloc &) { // the --last rows from standard input
        say<word::out_of_memory>();
        return exit_trouble;
    }
}
