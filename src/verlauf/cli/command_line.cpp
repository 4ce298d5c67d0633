#include "verlauf/cli/command_line.h"

#include <cstdio>
#include <cstring>
#include <getopt.h>
#include <iterator>
#include <string>
#include <vector>

#include "map/regions.h"
#include "verlauf/cli/message.h"
#include "verlauf/cli/values.h"
#include "verlauf/store/git_names.h"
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

enum {
    opt_csv = 1000,
    opt_json,
    opt_compare,
    opt_growth,
    opt_significant,
    opt_markdown,
    opt_junit,
    opt_git,
    opt_git_push,
    opt_git_fetch,
    opt_git_history,
    opt_target,
    opt_targets_file,
    opt_check,
    opt_openmetrics,
    opt_whole,
    opt_deadline,
    opt_map,
    opt_region,
    opt_preset,
    opt_against,
    opt_html,
    opt_elf,
    opt_linker_map,
    opt_symbols,
    opt_top,
    opt_ram_max,
    opt_backfill,
    opt_build_command,
    opt_parallel,
    opt_heading // a heading of --help, no option
};

// The modes' bits, short.
constexpr unsigned H = modes::history, G = modes::gate, C = modes::compare,
                   CT = modes::compare_targets, GH = modes::git_history,
                   GHT = modes::git_history_targets, O = modes::overview,
                   K = modes::check, P = modes::page, M = modes::map,
                   PU = modes::push, F = modes::fetch, E = modes::elf,
                   S = modes::symbols, B = modes::backfill;
constexpr unsigned history_forms = H | G | GH | GHT | O;

// Every option once: its name, its letter, its argument, the modes that
// take it and its lines of --help, in the order --help shows them.
const option_row rows[] = {
    {"hex", 'x', required_argument, 'x', G,
     "  -x, --hex HEXDATEI   die HEX-Datei zaehlen, ihren Eintrag an die\n"
     "                       LOGDATEI anhaengen und --max an diesem Stand\n"
     "                       pruefen (fuer den Build)\n"},
    {"max", 'm', required_argument, 'm', history_forms | C | CT | K | P,
     "  -m, --max [ZIEL=]GROESSE  Programmspeicher des Controllers in Bytes\n"
     "                       (dezimal, 0x... oder mit K oder M, z. B. 32K);\n"
     "                       ZIEL= setzt im Vergleich das eines Ziels\n"},
    {"warn", 'w', required_argument, 'w',
     history_forms | C | CT | K | P | M | E,
     "  -w, --warn PROZENT   Warnung ab diesem Anteil von --max (Vorgabe "
     "90)\n"},
    {"last", 'n', required_argument, 'n', history_forms,
     "  -n, --last N         nur die letzten N Eintraege zeigen\n"},
    {"csv", 0, no_argument, opt_csv, history_forms | C | CT,
     "      --csv            CSV statt der Tabelle\n"},
    {"json", 0, no_argument, opt_json, history_forms | C | CT | M | E | S,
     "      --json           JSON statt der Tabelle\n"},
    {"svg", 's', required_argument, 's', history_forms,
     "  -s, --svg DATEI      zusaetzlich ein Diagramm als SVG schreiben\n"},
    {nullptr, 0, 0, opt_heading, 0,
     "\nVergleich (jede LOGDATEI ein Ziel: ihr Name ohne .groesse.log / "
     ".log):\n"},
    {"vergleich", 0, required_argument, opt_compare, C | CT | P,
     "      --vergleich BASIS    Verzeichnis mit den Logdateien der Basis\n"
     "                           (oder bei einem Ziel dessen Logdatei);\n"
     "                           git:REV: aus den Notizen der Merge-Basis\n"},
    {"zuwachs", 0, required_argument, opt_growth, C | CT | P,
     "      --zuwachs GRENZE     groesster erlaubter Zuwachs: Bytes (512, 1K)\n"
     "                           oder Prozent der Basis (1%)\n"},
    {"signifikant", 0, required_argument, opt_significant, C | CT | P,
     "      --signifikant PROZENT  kleinere Aenderungen sind unwichtig\n"
     "                           (Vorgabe 0,5)\n"},
    {"markdown", 0, no_argument, opt_markdown, C | CT,
     "      --markdown           Markdown (Pull Request)\n"},
    {"junit", 0, no_argument, opt_junit, C | CT,
     "      --junit              JUnit-XML (CI)\n"},
    {"openmetrics", 0, no_argument, opt_openmetrics, C | CT,
     "      --openmetrics        OpenMetrics (GitLab-Metrikbericht)\n"},
    {"vollstaendig", 0, no_argument, opt_whole, C | CT | M,
     "      --vollstaendig       Markdown ohne die Grenze eines Kommentars\n"
     "                           (sonst hoechstens 60000 Zeichen); mit\n"
     "                           --gegen jeder Abschnitt (sonst 100)\n"},
    {nullptr, 0, 0, opt_heading, 0,
     "\nZieldatei (TOML, je Ziel eine Tabelle, Pfade relativ zur Datei):\n"},
    {"ziele", 0, required_argument, opt_targets_file, CT | GHT | O | K | P | B,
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
    {"pruefen", 0, no_argument, opt_check, K,
     "      --pruefen            jedes Ziel zaehlen, eintragen und pruefen\n"},
    {"ziel", 0, required_argument, opt_target, CT | GH | GHT | O | K | P | B,
     "      --ziel NAME          nur dieses Ziel mit seinen Bereichen (auch\n"
     "                           mehrmals); allein mit --ziele: sein "
     "Verlauf\n"},
    {"html", 0, required_argument, opt_html, P,
     "      --html SEITE         eine Seite (HTML) mit allen Zielen, ihren\n"
     "                           Diagrammen, Bereichen und Trends; mit\n"
     "                           --vergleich BASIS und --git-verlauf [REV]\n"},
    {nullptr, 0, 0, opt_heading, 0,
     "\nSpeicherkarte (aus den Adressen der HEX-Datei):\n"},
    {"karte", 0, required_argument, opt_map, M,
     "      --karte HEXDATEI     Segmente, Luecken und Fehler des Abbilds\n"
     "                           (Ueberschneidungen, Pruefsummen, Endsatz)\n"},
    {"bereich", 0, required_argument, opt_region, M | G | E,
     "      --bereich NAME=VON-BIS[:MAX]  ein Bereich (Adressen dezimal\n"
     "                           oder 0x, einschliesslich) mit Maximum;\n"
     "                           NAME:MAX setzt das Maximum eines Bereichs\n"
     "                           aus --bereiche. Auch mit --hex: jeder\n"
     "                           Bereich ein Ziel in seiner Logdatei\n"},
    {"bereiche", 0, required_argument, opt_preset, M | G | E,
     "      --bereiche avr       die Bereiche von avr-objcopy (flash,\n"
     "                           eeprom, fuses, lock, signatur)\n"},
    {"gegen", 0, required_argument, opt_against, M | S,
     "      --gegen ALT          was sich gegenueber ALT (.hex, mit\n"
     "                           --symbole .elf) geaendert hat\n"},
    {"elf", 0, required_argument, opt_elf, E | G,
     "      --elf FIRMWARE.elf   Flash, statisches RAM und die Reserve fuer\n"
     "                           Stack und Heap aus den Abschnitten, mit\n"
     "                           --bereich und --bereiche (AVR: avr); mit\n"
     "                           --hex auch sein RAM und seine Regionen\n"
     "                           eingetragen (aus demselben Build)\n"},
    {"ram-max", 0, required_argument, opt_ram_max, G,
     "      --ram-max GROESSE    mit --hex und --elf: Maximum des statischen\n"
     "                           RAMs\n"},
    {"linkerkarte", 0, required_argument, opt_linker_map, E | G,
     "      --linkerkarte MAP    die Speicherregionen aus der Map-Datei von "
     "ld\n"
     "                           (-Wl,-Map=...) als Bereiche mit Maximum\n"},
    {"symbole", 0, required_argument, opt_symbols, S,
     "      --symbole FIRMWARE.elf  die groessten Funktionen und Objekte;\n"
     "                           mit --gegen ALT.elf, was gewachsen ist\n"},
    {"top", 0, required_argument, opt_top, S,
     "      --top N              so viele Zeilen (Vorgabe 20)\n"},
    {nullptr, 0, 0, opt_heading, 0,
     "\nGit-Notizen (refs/notes/murvelin, eine Zeile je Ziel und Commit):\n"},
    {"git", 0, no_argument, opt_git, H | G | O | K,
     "      --git                den Stand an die Notiz von HEAD haengen\n"},
    {"git-push", 0, required_argument, opt_git_push, PU | B,
     "      --git-push REMOTE    die Notizen schieben (und zusammenfuehren)\n"},
    {"git-fetch", 0, required_argument, opt_git_fetch, F | B,
     "      --git-fetch REMOTE   die Notizen holen und zusammenfuehren\n"},
    {"frist", 0, required_argument, opt_deadline, PU | F | B,
     "      --frist SEKUNDEN     so lange versucht --git-push es wieder,\n"
     "                           wenn andere zugleich schieben, und so lange\n"
     "                           darf git schieben oder holen (Vorgabe 120);\n"
     "                           mit --nachtragen: so lange darf ein Bau\n"
     "                           dauern\n"},
    {"git-verlauf", 0, no_argument, opt_git_history, GH | GHT | P,
     "      --git-verlauf [REV]  der Verlauf eines Ziels (--ziel NAME)\n"},
    {nullptr, 0, 0, opt_heading, 0,
     "\nNachtragen (den Verlauf aus frueheren Commits bauen):\n"},
    {"nachtragen", 0, required_argument, opt_backfill, B,
     "      --nachtragen N       die letzten N Commits von HEAD (erster\n"
     "                           Elternteil) ohne Notiz je in einem eigenen\n"
     "                           Arbeitsbaum bauen, zaehlen wie --pruefen\n"
     "                           und mit dem Datum des Commits notieren;\n"
     "                           mit --git-fetch und --git-push davor und\n"
     "                           danach\n"},
    {"bau", 0, required_argument, opt_build_command, B,
     "      --bau BEFEHL         der Bau, von der Shell im Arbeitsbaum\n"
     "                           ausgefuehrt (der Commit in "
     "MURVELIN_COMMIT)\n"},
    {"parallel", 0, required_argument, opt_parallel, B,
     "      --parallel J         J Arbeitsbaeume bauen zugleich (Vorgabe 1)\n"},
    {nullptr, 0, 0, opt_heading, 0, "\n"},
    {"help", 'h', no_argument, 'h', ~0U,
     "  -h, --help           diese Hilfe zeigen\n"},
    {"version", 'V', no_argument, 'V', ~0U,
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

// --max in a comparison: "32K" for every target, "fw=32K" for one.
bool read_target_max(const char *text, options &o)
{
    const char *eq = std::strchr(text, '=');
    std::uint64_t v = 0;
    if (eq == nullptr) {
        if (!read_size(text, v))
            return false;
        o.max = v;
        return true;
    }
    if (eq == text || !read_size(eq + 1, v))
        return false;
    o.rules.target_max.emplace_back(std::string(text, eq), v);
    return true;
}

// An output form; a second one is refused once the line is read, the
// first two named.
void take_form(options &o, output_form f, const char *name)
{
    if (o.form_name == nullptr) {
        o.form = f;
        o.form_name = name;
    } else if (f != o.form && o.other_form == nullptr) {
        o.other_form = name;
    }
}

} // namespace

namespace {

// Takes an option that needs no check of its own into o; false for any
// other.
bool take_plain(int c, options &o)
{
    switch (c) {
    case opt_compare:
        o.compare = optarg;
        return true;
    case opt_targets_file:
        o.targets_file = optarg;
        return true;
    case 'x':
        o.hex = optarg;
        return true;
    case opt_map:
        o.map_hex = optarg;
        return true;
    case opt_elf:
        o.elf = optarg;
        return true;
    case opt_linker_map:
        o.linker_map = optarg;
        return true;
    case opt_against:
        o.against = optarg;
        return true;
    case opt_symbols:
        o.symbols = optarg;
        return true;
    case opt_html:
        o.html = optarg;
        return true;
    case opt_check:
        o.check = true;
        return true;
    case opt_markdown:
        take_form(o, output_form::markdown, "--markdown");
        return true;
    case opt_junit:
        take_form(o, output_form::junit, "--junit");
        return true;
    case opt_openmetrics:
        take_form(o, output_form::openmetrics, "--openmetrics");
        return true;
    case opt_whole:
        o.whole = true;
        return true;
    case opt_csv:
        take_form(o, output_form::csv, "--csv");
        return true;
    case opt_json:
        take_form(o, output_form::json, "--json");
        return true;
    case opt_git:
        o.git = true;
        return true;
    case opt_git_history:
        o.git_history = true;
        return true;
    default:
        return false;
    }
}

// Takes option c with its value optarg into o: an exit status where the
// run ends here (help, version, a value that is none).
std::optional<int> take_option(int c, char **argv, options &o)
{
    if (take_plain(c, o))
        return std::nullopt;
    std::uint64_t v = 0;
    switch (c) {
    case 'm':
        if (!read_target_max(optarg, o))
            return usage_error("ungueltige Groesse fuer --max", optarg);
        break;
    case 'w':
        if (!read_number(optarg, std::strlen(optarg), 10, v) || v > 100)
            return usage_error("ungueltiger Anteil fuer --warn (0 bis 100)",
                               optarg);
        o.warn = static_cast<unsigned>(v);
        break;
    case opt_growth: {
        growth_limit g{};
        if (!read_growth(optarg, g))
            return usage_error("ungueltige Grenze fuer --zuwachs", optarg);
        o.rules.growth = g;
        break;
    }
    case opt_significant:
        if (!read_percent(optarg, std::strlen(optarg), v))
            return usage_error("ungueltiger Anteil fuer --signifikant", optarg);
        o.rules.significant = v;
        break;
    case opt_git_push:
    case opt_git_fetch:
        // Refused before git is started: an option in disguise
        // (--upload-pack=...) or a character git would take as syntax.
        if (!safe_remote(optarg))
            return usage_error("kein gueltiger Name fuer ein Git-Remote",
                               optarg);
        (c == opt_git_push ? o.git_push : o.git_fetch) = optarg;
        break;
    case opt_deadline:
        if (!read_number(optarg, std::strlen(optarg), 10, v) || v == 0 ||
            v > 86400)
            return usage_error("ungueltige Frist fuer --frist (1 bis 86400 "
                               "Sekunden)",
                               optarg);
        o.deadline = static_cast<unsigned>(v);
        break;
    case opt_region: {
        region r;
        bool budget_only = false;
        const char *what = nullptr;
        if (!read_region(optarg, r, budget_only, what)) {
            std::string why = std::string("ungueltiger Bereich (NAME=VON-BIS"
                                          "[:MAX] oder NAME:MAX; ") +
                              what + ")";
            return usage_error(why.c_str(), optarg);
        }
        o.region_args.push_back(optarg);
        break;
    }
    case opt_preset: {
        std::vector<region> all;
        if (!preset_regions(optarg, all)) {
            std::string why =
                "unbekannte Bereiche (bekannt: " + preset_names() + ")";
            return usage_error(why.c_str(), optarg);
        }
        o.preset = optarg;
        break;
    }
    case opt_target:
        if (!safe_target_name(optarg))
            return usage_error("kein gueltiger Name fuer ein Ziel", optarg);
        o.named.push_back(optarg);
        break;
    case 'n':
        if (!read_number(optarg, std::strlen(optarg), 10, v))
            return usage_error("ungueltige Anzahl fuer --last", optarg);
        o.last = v;
        break;
    case opt_ram_max:
        if (!read_size(optarg, v))
            return usage_error("ungueltige Groesse fuer --ram-max", optarg);
        o.ram_max = v;
        break;
    case opt_backfill:
        if (!read_number(optarg, std::strlen(optarg), 10, v) || v == 0 ||
            v > 1000000)
            return usage_error("ungueltige Anzahl fuer --nachtragen (1 bis "
                               "1000000 Commits)",
                               optarg);
        o.backfill = v;
        break;
    case opt_build_command:
        if (optarg[std::strspn(optarg, " \t\r\n")] == '\0')
            return usage_error("--bau braucht einen Befehl", nullptr);
        o.build_command = optarg;
        break;
    case opt_parallel:
        if (!read_number(optarg, std::strlen(optarg), 10, v) || v == 0 ||
            v > 64)
            return usage_error("ungueltige Anzahl fuer --parallel (1 bis 64)",
                               optarg);
        o.parallel = static_cast<unsigned>(v);
        break;
    case opt_top:
        if (!read_number(optarg, std::strlen(optarg), 10, v) || v == 0)
            return usage_error("ungueltige Anzahl fuer --top", optarg);
        o.top = v;
        break;
    case 's':
        if (std::strcmp(optarg, "-") == 0)
            return usage_error("--svg braucht einen Dateinamen, nicht", optarg);
        o.svg = optarg;
        break;
    case 'h':
        show_help();
        return exit_ok;
    case 'V':
        std::printf("%s %s\n", program_name, MURVELIN_VERSION);
        return exit_ok;
    case ':':
        return usage_error("Option braucht einen Wert", argv[optind - 1]);
    default:
        return usage_error("unbekannte Option", argv[optind - 1]);
    }
    return std::nullopt;
}

} // namespace

std::optional<int> read_command_line(int argc, char **argv, options &o)
{
    // getopt's tables, made from the rows.
    std::vector<struct option> longs;
    std::string shorts = ":";
    for (const option_row &r : rows) {
        if (r.name == nullptr)
            continue;
        longs.push_back({r.name, r.has_arg, nullptr, r.id});
        if (r.letter != 0)
            shorts += std::string(1, r.letter) +
                      (r.has_arg == required_argument ? ":" : "");
    }
    longs.push_back({nullptr, 0, nullptr, 0});
    opterr = 0; // messages in German, below
    for (int c; (c = getopt_long(argc, argv, shorts.c_str(), longs.data(),
                                 nullptr)) != -1;) {
        for (std::size_t i = 0; i < std::size(rows); ++i)
            if (rows[i].name != nullptr && rows[i].id == c)
                o.given |= std::uint64_t{1} << i;
        if (std::optional<int> end = take_option(c, argv, o))
            return end;
    }
    for (int i = optind; i < argc; ++i)
        o.operands.push_back(argv[i]);
    if (o.other_form != nullptr) {
        std::string both = std::string(o.form_name) + " und " + o.other_form +
                           " schliessen sich aus";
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

history_request history_of(const options &o)
{
    history_request h;
    h.log_name = o.log_name;
    h.max = o.max;
    h.warn = o.warn;
    h.form = o.form;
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
    r.overrides.target_max = o.rules.target_max;
    if (option_given(o, "warn"))
        r.overrides.warn = o.warn;
    r.overrides.growth = o.rules.growth;
    if (option_given(o, "signifikant"))
        r.overrides.significant = o.rules.significant;
    return r;
}

} // namespace murvelin
