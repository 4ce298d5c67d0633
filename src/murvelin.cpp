// murvelin: how many bytes of program memory an Intel HEX file occupies.
//
// usage: murvelin hexfilename [logfilename]
//        murvelin ?            (help; --help and --version as GNU tools)
//
// Every path ends with exit status 0; failures are told in text only.

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "count/count.h"
#include "count/count_ranges.h"
#include "count/hex_file.h"
#include "log/usage_log.h"
#include "platform/platform.h"
#include "platform/tell.h"
#include "version.h"

namespace murvelin {

namespace {

// Opens the HEX file, or says why not: the console text as it always was,
// the cause on standard error.
std::FILE *open_hex(const char *name)
{
    int err = 0;
    std::FILE *fp = open_hex_file(name, err);
    if (fp == nullptr) {
        std::printf("\nHEX-Datei %s nicht gefunden\n", name);
        tell_cause("HEX-Datei", name, err);
    }
    return fp;
}

// A total cut short by a bad record or a failing disk, or counted while
// the file changed, must not pass for the file's size; the result message
// itself stays as it is.
void warn_if_partial(const count_result &r, const char *name)
{
    if (r.stop_token != 0)
        tell("\nWarnung: Datensatz %" PRIu64
             " hat kein Laengenfeld aus 0-9/A-F, die Zaehlung endet dort\n",
             r.stop_token);
    if (r.read_error)
        tell("\nLesefehler in HEX-Datei %s\n", name);
    if (r.changed)
        tell("\nHEX-Datei %s hat sich beim Zaehlen geaendert\n", name);
}

// Every run ends here, with status 0. Output that could not be written is
// told where it still can be.
int finish()
{
    if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0)
        tell("\nStandardausgabe konnte nicht geschrieben werden!\n");
    return 0;
}

// The help text, row by row, without touching the terminal.
void print_help_text()
{
    static const char *const rows[] = {
        "----------------------------------------\n",
        "*    Murvelin by das Murvelin-Projekt  *\n",
        "----------------------------------------\n",
        "\n",
        "Murvelin ist ein kleines Programm das\n",
        "beim Entwickeln von Programmen fuer\n",
        "Controller helfen soll. Der einzige\n",
        "Einsatzzweck ist das Ausgeben der Bytes\n",
        "eines Hexfiles und das erstellen einer\n",
        "Logdatei mit Anzahl der Bytes und Datum\n",
        "des Eintrags. Die Logdatei hat folgendes\n",
        "Format:\n\n",
        "XXXXX, Byte, YYYYYYYYYYYYYYYYYYYYYYYY\n\n",
        "X ist die effektive Menge an Bytes\n",
        "Y ist das Datum im Format\n",
        "Wochentag Monat Kalendertag Uhrzeit Jahr\n\n",
        "Aufgerufen wird das Programm wie folgt:\n",
        "murvelin hexfilename logfilename\n\n",
        "Bei Fragen--> murvelin@example.org\n",
    };
    for (const char *row : rows)
        std::fputs(row, stdout);
}

// "?": the help on a cleared screen, as it always was.
void print_help()
{
    clear_screen();
    print_help_text();
}

} // namespace

} // namespace murvelin

int main(int argc, char **argv)
{
    using namespace murvelin;
    const std::time_t start = std::time(nullptr); // the log dates the start
    open_std_descriptors();
    argv = utf8_arguments(argc, argv);
    ignore_file_size_signal();
    ignore_broken_pipe();

    if (argc < 2) {
        std::fputs("Kein Dateiname fuer Hexdatei angegeben\n", stdout);
        return finish();
    }
    const char *hex_name = argv[1];
    const char *log_name = argc > 2 ? argv[2] : nullptr;

    if (hex_name[0] == '?') {
        print_help();
        return finish();
    }
    // On a Unix shell "?" is a pattern that a one-letter file name
    // replaces; these two say what GNU tools say. Any other word is a file
    // name, so a file named --help is still ./--help.
    if (std::strcmp(hex_name, "--help") == 0) {
        print_help_text();
        return finish();
    }
    if (std::strcmp(hex_name, "--version") == 0) {
        std::fputs("murvelin " MURVELIN_VERSION "\n", stdout);
        return finish();
    }

    std::FILE *hex = open_hex(hex_name);
    if (hex == nullptr)
        return finish();

    int log = -1;
    if (log_name == nullptr)
        std::fputs("\nKein Dateiname fuer Logdatei angegeben!\n", stdout);
    else
        log = open_log(log_name);

    const count_result r = count_hex(hex);
    warn_if_partial(r, hex_name);
    std::printf("\nDas Hexfile belegt %" PRIu64 " Bytes Programmspeicher\n",
                r.total);

    if (log != -1)
        write_entry(log, log_name, r.total, start);
    std::fclose(hex);
    return finish();
}
