#include "verlauf/cli/command_line.h"

#include <cstdio>
#include <cstring>
#include <getopt.h>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "map/regions.h"
#include "verlauf/cli/modes.h"
#include "verlauf/git/git_names.h"
#include "verlauf/judge/values.h"
#include "verlauf/render/forms.h"
#include "verlauf/tell/message.h"
#include "version.h"

namespace murvelin {

namespace {

const char usage_head[] =
    "Aufruf: murvelin-verlauf [OPTIONEN] LOGDATEI\n"
    "        murvelin-verlauf --vergleich BASIS [OPTIONEN] LOGDATEI...\n"
    "        murvelin-verlauf --git-verlauf [OPTIONEN] [REV]\n"
    "        murvelin-verlauf --ziele DATEI [--pruefen | --vergleich BASIS]\n"
    "        murvelin-verlauf --karte HEXDATEI [--bereich ...] [--gegen ALT]\n"
    "        murvelin-verlauf --elf FIRMWARE.elf [--linkerkarte MAP]\n"
    "        murvelin-verlauf --symbole FIRMWARE.elf [--gegen ALT.elf]\n"
    "Zeigt den Verlauf des belegten Programmspeichers aus einer Logdatei\n"
    "von murvelin (- liest die Standardeingabe), oder vergleicht den\n"
    "letzten Stand jedes Ziels mit dem seiner Basis.\n";

const char usage_tail[] =
    "\n"
    "Exit-Status: 0 in Ordnung, 1 Stand ueber --max (oder Zuwachs zu gross,\n"
    "Bereich ueber seinem Maximum, Fehler im Abbild), 2 falscher Aufruf,\n"
    "keine HEX-Datei oder Lese-/Schreibfehler.\n";

// How a row takes its option into o: its value (nullptr for an option
// without one) read, checked and stored; an exit status where the run
// ends here (help or version shown, a value refused and told).
struct option_row;
using option_take = std::optional<int> (*)(const option_row &r,
                                           const char *value, options &o);

// An option as it is declared once: its long name (nullptr: a heading of
// --help), its letter, its argument, how it is taken and where it goes,
// the modes that take it, what a value it refuses is told as, and its
// lines of --help.
struct option_row {
    const char *name;
    char letter;
    int has_arg;
    option_take take;
    unsigned modes;
    const char *bad;
    const char *help;
};

std::optional<int> refuse(const option_row &r, const char *value)
{
    return usage_error(r.bad, value);
}

template <const char *options::*field>
std::optional<int> take_string(const option_row &, const char *value,
                               options &o)
{
    o.*field = value;
    return std::nullopt;
}

template <std::vector<const char *> options::*field>
std::optional<int> take_each(const option_row &, const char *value,
                             options &o)
{
    (o.*field).push_back(value);
    return std::nullopt;
}

template <bool options::*field>
std::optional<int> take_flag(const option_row &, const char *, options &o)
{
    o.*field = true;
    return std::nullopt;
}

template <std::optional<std::uint64_t> options::*field>
std::optional<int> take_size(const option_row &r, const char *value, options &o)
{
    std::uint64_t v = 0;
    if (!read_size(value, v))
        return refuse(r, value);
    o.*field = v;
    return std::nullopt;
}

template <typename T> void store(T &field, std::uint64_t v)
{
    field = static_cast<T>(v);
}

template <typename T> void store(std::optional<T> &field, std::uint64_t v)
{
    field = static_cast<T>(v);
}

// A decimal count from low to high, both taken.
template <auto field, std::uint64_t low, std::uint64_t high = UINT64_MAX>
std::optional<int> take_bounded(const option_row &r, const char *value,
                                options &o)
{
    std::uint64_t v = 0;
    if (!read_number(value, std::strlen(value), 10, v) || v < low || v > high)
        return refuse(r, value);
    store(o.*field, v);
    return std::nullopt;
}

// An output form; a second one is refused once the line is read, the
// first two named.
template <output_form form>
std::optional<int> take_form(const option_row &r, const char *, options &o)
{
    if (o.form_name == nullptr) {
        o.form = form;
        o.form_name = r.name;
    } else if (form != o.form && o.other_form == nullptr) {
        o.other_form = r.name;
    }
    return std::nullopt;
}

// --max in a comparison: "32K" for every target, "fw=32K" for one.
std::optional<int> take_max(const option_row &r, const char *value, options &o)
{
    const char *eq = std::strchr(value, '=');
    std::uint64_t v = 0;
    if (eq == nullptr) {
        if (!read_size(value, v))
            return refuse(r, value);
        o.max = v;
        return std::nullopt;
    }
    if (eq == value || !read_size(eq + 1, v))
        return refuse(r, value);
    o.target_max.emplace_back(std::string(value, eq), v);
    return std::nullopt;
}

std::optional<int> take_growth(const option_row &r, const char *value,
                               options &o)
{
    growth_limit g{};
    if (!read_growth(value, g))
        return refuse(r, value);
    o.growth = g;
    return std::nullopt;
}

std::optional<int> take_significant(const option_row &r, const char *value,
                                    options &o)
{
    if (!read_percent(value, std::strlen(value), o.significant))
        return refuse(r, value);
    return std::nullopt;
}

// Refused before git is started: an option in disguise (--upload-pack=...)
// or a character git would take as syntax.
template <const char *options::*field>
std::optional<int> take_remote(const option_row &r, const char *value,
                               options &o)
{
    if (!safe_remote(value))
        return refuse(r, value);
    o.*field = value;
    return std::nullopt;
}

std::optional<int> take_target(const option_row &r, const char *value,
                               options &o)
{
    if (!safe_target_name(value))
        return refuse(r, value);
    o.named.push_back(value);
    return std::nullopt;
}

// The row's text begins what is told; the cause ends it.
std::optional<int> take_region(const option_row &r, const char *value,
                               options &o)
{
    region g;
    bool budget_only = false;
    const char *what = nullptr;
    if (!read_region(value, g, budget_only, what))
        return usage_error((std::string(r.bad) + what + ")").c_str(), value);
    o.region_args.push_back(value);
    return std::nullopt;
}

std::optional<int> take_preset(const option_row &r, const char *value,
                               options &o)
{
    std::vector<region> all;
    if (!preset_regions(value, all))
        return usage_error((r.bad + preset_names() + ")").c_str(), value);
    o.preset = value;
    return std::nullopt;
}

std::optional<int> take_command(const option_row &r, const char *value,
                                options &o)
{
    if (value[std::strspn(value, " \t\r\n")] == '\0')
        return usage_error(r.bad, nullptr);
    o.build_command = value;
    return std::nullopt;
}

std::optional<int> take_svg(const option_row &r, const char *value, options &o)
{
    if (std::strcmp(value, "-") == 0)
        return refuse(r, value);
    o.svg = value;
    return std::nullopt;
}

void show_help();

std::optional<int> take_help(const option_row &, const char *, options &)
{
    show_help();
    return exit_ok;
}

std::optional<int> take_version(const option_row &, const char *, options &)
{
    std::printf("%s %s\n", program_name, MURVELIN_VERSION);
    return exit_ok;
}

constexpr unsigned history_forms = modes_of("H G GH GHT O");

// Every option once, in the order --help shows them.
constexpr option_row rows[] = {
    {"hex", 'x', required_argument, take_string<&options::hex>, modes_of("G"),
     nullptr,
     "  -x, --hex HEXDATEI   die HEX-Datei zaehlen, ihren Eintrag an die\n"
     "                       LOGDATEI anhaengen und --max an diesem Stand\n"
     "                       pruefen (fuer den Build)\n"},
    {"max", 'm', required_argument, take_max,
     history_forms | modes_of("C CT K P"), "ungueltige Groesse fuer --max",
     "  -m, --max [ZIEL=]GROESSE  Programmspeicher des Controllers in Bytes\n"
     "                       (dezimal, 0x... oder mit K oder M, z. B. 32K);\n"
     "                       ZIEL= setzt im Vergleich das eines Ziels\n"},
    {"warn", 'w', required_argument, take_bounded<&options::warn, 0, 100>,
     history_forms | modes_of("C CT K P M E"),
     "ungueltiger Anteil fuer --warn (0 bis 100)",
     "  -w, --warn PROZENT   Warnung ab diesem Anteil von --max (Vorgabe "
     "90)\n"},
    {"last", 'n', required_argument, take_bounded<&options::last, 0>,
     history_forms, "ungueltige Anzahl fuer --last",
     "  -n, --last N         nur die letzten N Eintraege zeigen\n"},
    {"csv", 0, no_argument, take_form<output_form::csv>,
     history_forms | modes_of("C CT"), nullptr,
     "      --csv            CSV statt der Tabelle\n"},
    {"json", 0, no_argument, take_form<output_form::json>,
     history_forms | modes_of("C CT M E S ST"), nullptr,
     "      --json           JSON statt der Tabelle\n"},
    {"svg", 's', required_argument, take_svg, history_forms,
     "--svg braucht einen Dateinamen, nicht",
     "  -s, --svg DATEI      zusaetzlich ein Diagramm als SVG schreiben\n"},
    {nullptr, 0, 0, nullptr, 0, nullptr,
     "\nVergleich (jede LOGDATEI ein Ziel: ihr Name ohne .groesse.log / "
     ".log):\n"},
    {"vergleich", 0, required_argument, take_string<&options::compare>,
     modes_of("C CT P"), nullptr,
     "      --vergleich BASIS    Verzeichnis mit den Logdateien der Basis\n"
     "                           (oder bei einem Ziel dessen Logdatei);\n"
     "                           git:REV: aus den Notizen der Merge-Basis\n"},
    {"zuwachs", 0, required_argument, take_growth, modes_of("C CT P"),
     "ungueltige Grenze fuer --zuwachs",
     "      --zuwachs GRENZE     groesster erlaubter Zuwachs: Bytes (512, 1K)\n"
     "                           oder Prozent der Basis (1%)\n"},
    {"signifikant", 0, required_argument, take_significant, modes_of("C CT P"),
     "ungueltiger Anteil fuer --signifikant",
     "      --signifikant PROZENT  kleinere Aenderungen sind unwichtig\n"
     "                           (Vorgabe 0,5)\n"},
    {"markdown", 0, no_argument, take_form<output_form::markdown>,
     modes_of("C CT"), nullptr,
     "      --markdown           Markdown (Pull Request)\n"},
    {"junit", 0, no_argument, take_form<output_form::junit>, modes_of("C CT"),
     nullptr, "      --junit              JUnit-XML (CI)\n"},
    {"openmetrics", 0, no_argument, take_form<output_form::openmetrics>,
     modes_of("C CT"), nullptr,
     "      --openmetrics        OpenMetrics (GitLab-Metrikbericht)\n"},
    {"vollstaendig", 0, no_argument, take_flag<&options::whole>,
     modes_of("C CT M"), nullptr,
     "      --vollstaendig       Markdown ohne die Grenze eines Kommentars\n"
     "                           (sonst hoechstens 60000 Zeichen); mit\n"
     "                           --gegen jeder Abschnitt (sonst 100)\n"},
    {nullptr, 0, 0, nullptr, 0, nullptr,
     "\nZieldatei (TOML, je Ziel eine Tabelle, Pfade relativ zur Datei):\n"},
    {"ziele", 0, required_argument, take_string<&options::targets_file>,
     modes_of("CT GHT O K P B"), nullptr,
     "      --ziele DATEI        die Ziele aus DATEI, etwa\n"
     "                             [ziel.app]\n"
     "                             hex = \"build/app.hex\"\n"
     "                             log = \"build/app.groesse.log\"\n"
     "                             max = \"2M\"\n"
     "                             warn = 90\n"
     "                             zuwachs = \"1%\"\n"
     "                             signifikant = \"0,5\"\n"
     "                           allein: der letzte Stand jedes Ziels;\n"
     "                           --max, --warn, --zuwachs und --signifikant\n"
     "                           gelten vor der Datei\n"},
    {"pruefen", 0, no_argument, take_flag<&options::check>, modes_of("K"),
     nullptr,
     "      --pruefen            jedes Ziel zaehlen, eintragen und pruefen\n"},
    {"ziel", 0, required_argument, take_target, modes_of("CT GH GHT O K P B"),
     "kein gueltiger Name fuer ein Ziel",
     "      --ziel NAME          nur dieses Ziel mit seinen Bereichen (auch\n"
     "                           mehrmals); allein mit --ziele: sein "
     "Verlauf\n"},
    {"html", 0, required_argument, take_string<&options::html>, modes_of("P"),
     nullptr,
     "      --html SEITE         eine Seite (HTML) mit allen Zielen, ihren\n"
     "                           Diagrammen, Bereichen und Trends; mit\n"
     "                           --vergleich BASIS und --git-verlauf [REV]\n"},
    {nullptr, 0, 0, nullptr, 0, nullptr,
     "\nSpeicherkarte (aus den Adressen der HEX-Datei):\n"},
    {"karte", 0, required_argument, take_string<&options::map_hex>,
     modes_of("M"), nullptr,
     "      --karte HEXDATEI     Segmente, Luecken und Fehler des Abbilds\n"
     "                           (Ueberschneidungen, Pruefsummen, Endsatz)\n"},
    {"bereich", 0, required_argument, take_region, modes_of("M G E"),
     "ungueltiger Bereich (NAME=VON-BIS[:MAX] oder NAME:MAX; ",
     "      --bereich NAME=VON-BIS[:MAX]  ein Bereich (Adressen dezimal\n"
     "                           oder 0x, einschliesslich) mit Maximum;\n"
     "                           NAME:MAX setzt das Maximum eines Bereichs\n"
     "                           aus --bereiche. Auch mit --hex: jeder\n"
     "                           Bereich ein Ziel in seiner Logdatei\n"},
    {"bereiche", 0, required_argument, take_preset, modes_of("M G E"),
     "unbekannte Bereiche (bekannt: ",
     "      --bereiche avr       die Bereiche von avr-objcopy (flash,\n"
     "                           eeprom, fuses, lock, signatur)\n"},
    {"gegen", 0, required_argument, take_string<&options::against>,
     modes_of("M S"), nullptr,
     "      --gegen ALT          was sich gegenueber ALT (.hex, mit\n"
     "                           --symbole .elf) geaendert hat\n"},
    {"elf", 0, required_argument, take_string<&options::elf>, modes_of("E G"),
     nullptr,
     "      --elf FIRMWARE.elf   Flash, statisches RAM und die Reserve fuer\n"
     "                           Stack und Heap aus den Abschnitten, mit\n"
     "                           --bereich und --bereiche (AVR: avr); mit\n"
     "                           --hex auch sein RAM und seine Regionen\n"
     "                           eingetragen (aus demselben Build)\n"},
    {"ram-max", 0, required_argument, take_size<&options::ram_max>,
     modes_of("G"), "ungueltige Groesse fuer --ram-max",
     "      --ram-max GROESSE    mit --hex und --elf: Maximum des statischen\n"
     "                           RAMs\n"},
    {"linkerkarte", 0, required_argument, take_string<&options::linker_map>,
     modes_of("E G"), nullptr,
     "      --linkerkarte MAP    die Speicherregionen aus der Map-Datei von "
     "ld\n"
     "                           (-Wl,-Map=...) als Bereiche mit Maximum\n"},
    {"symbole", 0, required_argument, take_string<&options::symbols>,
     modes_of("S"), nullptr,
     "      --symbole FIRMWARE.elf  die groessten Funktionen und Objekte;\n"
     "                           mit --gegen ALT.elf, was gewachsen ist\n"},
    {nullptr, 0, 0, nullptr, 0, nullptr,
     "\nStapel (aus den Dateien von -fcallgraph-info=su oder -fstack-usage):\n"},
    {"stapel", 0, required_argument, take_string<&options::stack>,
     modes_of("ST"), nullptr,
     "      --stapel FIRMWARE.elf  der groesste Stapel jedes Einstiegs, sein\n"
     "                           tiefster Pfad und ob er sicher ist; mit\n"
     "                           Unterbrechungen der des Programms\n"},
    {"aufrufe", 0, required_argument, take_each<&options::calls>,
     modes_of("ST"), nullptr,
     "      --aufrufe DIR        die .ci- und .su-Dateien unter DIR (auch\n"
     "                           mehrmals)\n"},
    {"wurzel", 0, required_argument, take_each<&options::roots>,
     modes_of("ST"), nullptr,
     "      --wurzel NAME        ein Einstieg mehr (auch mehrmals)\n"},
    {"top", 0, required_argument, take_bounded<&options::top, 1>, modes_of("S"),
     "ungueltige Anzahl fuer --top",
     "      --top N              so viele Zeilen (Vorgabe 20)\n"},
    {nullptr, 0, 0, nullptr, 0, nullptr,
     "\nGit-Notizen (refs/notes/murvelin, eine Zeile je Ziel und Commit):\n"},
    {"git", 0, no_argument, take_flag<&options::git>, modes_of("H G O K"),
     nullptr,
     "      --git                den Stand an die Notiz von HEAD haengen\n"},
    {"git-push", 0, required_argument, take_remote<&options::git_push>,
     modes_of("PU B"), "kein gueltiger Name fuer ein Git-Remote",
     "      --git-push REMOTE    die Notizen schieben (und zusammenfuehren)\n"},
    {"git-fetch", 0, required_argument, take_remote<&options::git_fetch>,
     modes_of("F B"), "kein gueltiger Name fuer ein Git-Remote",
     "      --git-fetch REMOTE   die Notizen holen und zusammenfuehren\n"},
    {"frist", 0, required_argument, take_bounded<&options::deadline, 1, 86400>,
     modes_of("PU F B"), "ungueltige Frist fuer --frist (1 bis 86400 Sekunden)",
     "      --frist SEKUNDEN     so lange versucht --git-push es wieder,\n"
     "                           wenn andere zugleich schieben, und so lange\n"
     "                           darf git schieben oder holen (Vorgabe 120);\n"
     "                           mit --nachtragen: so lange darf ein Bau\n"
     "                           dauern\n"},
    {"git-verlauf", 0, no_argument, take_flag<&options::git_history>,
     modes_of("GH GHT P"), nullptr,
     "      --git-verlauf [REV]  der Verlauf eines Ziels (--ziel NAME)\n"},
    {nullptr, 0, 0, nullptr, 0, nullptr,
     "\nNachtragen (den Verlauf aus frueheren Commits bauen):\n"},
    {"nachtragen", 0, required_argument,
     take_bounded<&options::backfill, 1, 1000000>, modes_of("B"),
     "ungueltige Anzahl fuer --nachtragen (1 bis 1000000 Commits)",
     "      --nachtragen N       die letzten N Commits von HEAD (erster\n"
     "                           Elternteil) ohne Notiz je in einem eigenen\n"
     "                           Arbeitsbaum bauen, zaehlen wie --pruefen\n"
     "                           und mit dem Datum des Commits notieren;\n"
     "                           mit --git-fetch und --git-push davor und\n"
     "                           danach\n"},
    {"bau", 0, required_argument, take_command, modes_of("B"),
     "--bau braucht einen Befehl",
     "      --bau BEFEHL         der Bau, von der Shell im Arbeitsbaum\n"
     "                           ausgefuehrt (der Commit in "
     "MURVELIN_COMMIT)\n"},
    {"parallel", 0, required_argument, take_bounded<&options::parallel, 1, 64>,
     modes_of("B"), "ungueltige Anzahl fuer --parallel (1 bis 64)",
     "      --parallel J         J Arbeitsbaeume bauen zugleich (Vorgabe 1)\n"},
    {nullptr, 0, 0, nullptr, 0, nullptr, "\n"},
    {"help", 'h', no_argument, take_help, ~0U, nullptr,
     "  -h, --help           diese Hilfe zeigen\n"},
    {"version", 'V', no_argument, take_version, ~0U, nullptr,
     "  -V, --version        die Version zeigen\n"},
};

static_assert(std::size(rows) <= 64, "options::given holds a bit per row");

void show_help()
{
    std::string text = usage_head;
    text += "\n";
    for (const option_row &r : rows)
        text += r.help;
    text += usage_tail;
    std::fputs(text.c_str(), stdout);
}

// What getopt returns for row i: its letter, or a number past them.
int id_of(std::size_t i)
{
    return rows[i].letter != 0 ? rows[i].letter : 1000 + static_cast<int>(i);
}

} // namespace

std::optional<int> read_command_line(int argc, char **argv, options &o)
{
    // getopt's tables, made from the rows.
    std::vector<struct option> longs;
    std::string shorts = ":";
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        const option_row &r = rows[i];
        if (r.name == nullptr)
            continue;
        longs.push_back({r.name, r.has_arg, nullptr, id_of(i)});
        if (r.letter != 0)
            shorts += std::string(1, r.letter) +
                      (r.has_arg == required_argument ? ":" : "");
    }
    longs.push_back({nullptr, 0, nullptr, 0});
    opterr = 0; // messages in German, below
    for (int c; (c = getopt_long(argc, argv, shorts.c_str(), longs.data(),
                                 nullptr)) != -1;) {
        std::size_t i = 0;
        while (i < std::size(rows) &&
               (rows[i].name == nullptr || id_of(i) != c))
            ++i;
        if (i == std::size(rows))
            return usage_error(c == ':' ? "Option braucht einen Wert"
                                        : "unbekannte Option",
                               argv[optind - 1]);
        o.given |= std::uint64_t{1} << i;
        if (std::optional<int> end = rows[i].take(rows[i], optarg, o))
            return end;
    }
    for (int i = optind; i < argc; ++i)
        o.operands.push_back(argv[i]);
    if (o.other_form != nullptr) {
        std::string both = std::string("--") + o.form_name + " und --" +
                           o.other_form + " schliessen sich aus";
        return usage_error(both.c_str(), nullptr);
    }
    if (o.check && o.targets_file == nullptr)
        return usage_error("--pruefen geht nur mit --ziele", nullptr);
    if (o.html != nullptr && o.targets_file == nullptr)
        return usage_error("--html braucht --ziele DATEI", nullptr);
    // Options that would change nothing there. (--signifikant sets the
    // page's trends, with a base or without.)
    if (o.html != nullptr && o.compare == nullptr && option_given(o, "zuwachs"))
        return usage_error("--zuwachs geht mit --html nur mit --vergleich",
                           nullptr);
    if (o.map_hex != nullptr && o.against == nullptr && o.whole)
        return usage_error("--vollstaendig geht mit --karte nur mit --gegen",
                           nullptr);
    return std::nullopt;
}

bool options_fit(const options &o, unsigned mode, const char *mode_name)
{
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        if ((o.given >> i & 1) == 0 || (rows[i].modes & mode) != 0)
            continue;
        std::string what =
            std::string("--") + rows[i].name + " gilt nicht fuer " + mode_name;
        tell_usage(what.c_str(), nullptr);
        return false;
    }
    return true;
}

bool option_given(const options &o, const char *name)
{
    for (std::size_t i = 0; i < std::size(rows); ++i)
        if (rows[i].name != nullptr && std::strcmp(rows[i].name, name) == 0)
            return (o.given >> i & 1) != 0;
    return false;
}

const char *git_rev_of(const options &o)
{
    return o.operands.empty() ? "HEAD" : o.operands[0];
}

history_request history_of(const options &o, const char *log_name)
{
    history_request h;
    h.log_name = log_name;
    h.max = o.max;
    h.warn = o.warn;
    h.writer = history_writer_for(o.form);
    h.svg = o.svg;
    h.last = o.last;
    return h;
}

targets_request targets_of(const options &o)
{
    targets_request r;
    r.file = o.targets_file;
    r.named = o.named;
    r.overrides.max = o.max;
    r.overrides.target_max = o.target_max;
    if (option_given(o, "warn"))
        r.overrides.warn = o.warn;
    r.overrides.growth = o.growth;
    if (option_given(o, "signifikant"))
        r.overrides.significant = o.significant;
    return r;
}

} // namespace murvelin
