// murvelin: how many bytes of program memory an Intel HEX file occupies.
//
// usage: murvelin hexfilename [logfilename]
//        murvelin ?            (help)
//
// Every path ends with exit status 0; failures are told in text only.

#include <cinttypes>
#include <cstdio>
#include <ctime>
#include <sys/stat.h>

#include "count.h"
#include "platform.h"
#include "usage_log.h"

namespace {

// A directory opens for reading on some systems but holds no text: it is a
// HEX file that cannot be opened like any other.
std::FILE *open_hex(const char *name)
{
    std::FILE *fp = std::fopen(name, "r");
    struct stat st;
    if (fp != nullptr && fstat(fileno(fp), &st) == 0 && S_ISDIR(st.st_mode)) {
        std::fclose(fp);
        return nullptr;
    }
    return fp;
}

void say_not_found(const char *name)
{
    std::fputs("\nHEX-Datei ", stdout);
    std::fputs(name, stdout); // data, never a format
    std::fputs(" nicht gefunden\n", stdout);
}

// A total cut short by a bad record or a failing disk must not pass for the
// file's size; the result message itself stays as it is.
void warn_if_partial(const count_result &r, const char *name)
{
    if (r.stop_token != 0)
        std::fprintf(stderr,
                     "\nWarnung: Datensatz %" PRIu64
                     " hat kein Laengenfeld aus 0-9/A-F, die Zaehlung endet "
                     "dort\n",
                     r.stop_token);
    if (r.read_error) {
        std::fputs("\nLesefehler in HEX-Datei ", stderr);
        std::fputs(name, stderr);
        std::fputs("\n", stderr);
    }
}

} // namespace

void print_help()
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
    clear_screen();
    for (const char *row : rows)
        std::fputs(row, stdout);
}

int main(int argc, char **argv)
{
    const std::time_t start = std::time(nullptr); // the log dates the start

    if (argc < 2) {
        std::fputs("Kein Dateiname fuer Hexdatei angegeben\n", stdout);
        return 0;
    }
    const char *hex_name = argv[1];
    const char *log_name = argc > 2 ? argv[2] : nullptr;

    if (hex_name[0] == '?') {
        print_help();
        return 0;
    }

    std::FILE *hex = open_hex(hex_name);
    if (hex == nullptr) {
        say_not_found(hex_name);
        return 0;
    }

    std::FILE *log = nullptr;
    if (log_name == nullptr)
        std::fputs("\nKein Dateiname fuer Logdatei angegeben!\n", stdout);
    else
        log = open_log(log_name);

    const count_result r = count_file(hex);
    warn_if_partial(r, hex_name);
    std::printf("\nDas Hexfile belegt %" PRIu64 " Bytes Programmspeicher\n",
                r.total);

    if (log != nullptr)
        write_entry(log, log_name, r.total, start);
    std::fclose(hex);
    return 0;
}
