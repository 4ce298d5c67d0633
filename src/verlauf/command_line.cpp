/*
 * Turns argv into an options value in two passes. The first takes one option at a time:
 * getopt_long yields a code, take_option hands it to take_plain, which stores what needs no check,
 * and otherwise checks the value itself before storing it. The second looks at the finished
 * options and refuses combinations that cannot stand together, so the order of options on the
 * command line does not matter there. An empty optional means carry on, a filled one is the exit
 * status to end with. The strings kept in options point into argv, which must outlive it.
 */
#include "verlauf/command_line.h"

#include <cstdio>
#include <cstring>
#include <getopt.h>
#include <string>

#include "map/regions.h"
#include "verlauf/git_names.h"
#include "verlauf/message.h"
#include "verlauf/values.h"
#include "version.h"

namespace {

// Written with fputs and not as a printf format, so the percent signs in it stand single. An
// option added to longs needs its line here by hand, as nothing ties the two together.
const char usage_text[] =
    "Aufruf: murvelin-verlauf [OPTIONEN] LOGDATEI\n"
    "        murvelin-verlauf --vergleich BASIS [OPTIONEN] LOGDATEI...\n"
    "        murvelin-verlauf --git-verlauf [OPTIONEN] [REV]\n"
    "        murvelin-verlauf --ziele DATEI [--pruefen | --vergleich BASIS]\n"
    "        murvelin-verlauf --karte HEXDATEI [--bereich ...] [--gegen ALT]\n"
    "Zeigt den Verlauf des belegten Programmspeichers aus einer Logdatei\n"
    "von murvelin (- liest die Standardeingabe), oder vergleicht den\n"
    "letzten Stand jedes Ziels mit dem seiner Basis.\n"
    "\n"
    "  -x, --hex HEXDATEI   die HEX-Datei zaehlen, ihren Eintrag an die\n"
    "                       LOGDATEI anhaengen und --max an diesem Stand\n"
    "                       pruefen (fuer den Build)\n"
    "  -m, --max GROESSE    Programmspeicher des Controllers in Bytes\n"
    "                       (dezimal, 0x... oder mit K oder M, z. B. 32K)\n"
    "  -w, --warn PROZENT   Warnung ab diesem Anteil von --max (Vorgabe 90)\n"
    "  -n, --last N         nur die letzten N Eintraege zeigen\n"
    "      --csv            CSV statt der Tabelle\n"
    "      --json           JSON statt der Tabelle\n"
    "  -s, --svg DATEI      zusaetzlich ein Diagramm als SVG schreiben\n"
    "\n"
    "Vergleich (jede LOGDATEI ein Ziel: ihr Name ohne .groesse.log / .log):\n"
    "      --vergleich BASIS    Verzeichnis mit den Logdateien der Basis\n"
    "                           (oder bei einem Ziel dessen Logdatei)\n"
    "  -m, --max [ZIEL=]GROESSE Maximum eines Ziels oder aller anderen\n"
    "      --zuwachs GRENZE     groesster erlaubter Zuwachs: Bytes (512, 1K)\n"
    "                           oder Prozent der Basis (1%)\n"
    "      --signifikant PROZENT  kleinere Aenderungen sind unwichtig\n"
    "                           (Vorgabe 0,5)\n"
    "      --markdown, --junit  Markdown (Pull Request) oder JUnit-XML (CI)\n"
    "      --openmetrics        OpenMetrics (GitLab-Metrikbericht)\n"
    "      --vollstaendig       Markdown ohne die Grenze eines Kommentars\n"
    "                           (sonst hoechstens 60000 Zeichen)\n"
    "\n"
    "Zieldatei (TOML, je Ziel eine Tabelle, Pfade relativ zur Datei):\n"
    "      --ziele DATEI        die Ziele aus DATEI, etwa\n"
    "                             [ziel.app]\n"
    "                             hex = \"build/app.hex\"\n"
    "                             log = \"build/app.groesse.log\"\n"
    "                             max = \"2M\"\n"
    "                             warn = 90\n"
    "                             zuwachs = \"1%\"\n"
    "                             signifikant = \"0,5\"\n"
    "                           allein: der letzte Stand jedes Ziels\n"
    "      --pruefen            jedes Ziel zaehlen, eintragen und pruefen\n"
    "      --ziel NAME          nur dieses Ziel (auch mehrmals); allein\n"
    "                           mit --ziele: sein Verlauf\n"
    "      --html SEITE         eine Seite (HTML) mit allen Zielen, ihren\n"
    "                           Diagrammen, Bereichen und Trends; mit\n"
    "                           --vergleich BASIS und --git-verlauf [REV]\n"
    "  --max, --warn, --zuwachs und --signifikant gelten vor der Datei.\n"
    "\n"
    "Speicherkarte (aus den Adressen der HEX-Datei):\n"
    "      --karte HEXDATEI     Segmente, Luecken und Fehler des Abbilds\n"
    "                           (Ueberschneidungen, Pruefsummen, Endsatz)\n"
    "      --bereich NAME=VON-BIS[:MAX]  ein Bereich (Adressen dezimal\n"
    "                           oder 0x, einschliesslich) mit Maximum;\n"
    "                           NAME:MAX setzt das Maximum eines Bereichs\n"
    "                           aus --bereiche. Auch mit --hex: jeder\n"
    "                           Bereich ein Ziel in seiner Logdatei\n"
    "      --bereiche avr       die Bereiche von avr-objcopy (flash,\n"
    "                           eeprom, fuses, lock, signatur)\n"
    "      --gegen ALT.hex      was sich gegenueber ALT.hex geaendert hat\n"
    "\n"
    "Git-Notizen (refs/notes/murvelin, eine Zeile je Ziel und Commit):\n"
    "      --git                den Stand an die Notiz von HEAD haengen\n"
    "      --git-push REMOTE    die Notizen schieben (und zusammenfuehren)\n"
    "      --frist SEKUNDEN     so lange versucht --git-push es wieder,\n"
    "                           wenn andere zugleich schieben, und so lange\n"
    "                           darf git schieben oder holen (Vorgabe 120)\n"
    "      --git-fetch REMOTE   die Notizen holen und zusammenfuehren\n"
    "      --vergleich git:REV  Basis aus den Notizen der Merge-Basis\n"
    "      --git-verlauf [REV]  der Verlauf eines Ziels (--ziel NAME)\n"
    "\n"
    "  -h, --help           diese Hilfe zeigen\n"
    "  -V, --version        die Version zeigen\n"
    "\n"
    "Exit-Status: 0 in Ordnung, 1 Stand ueber --max (oder Zuwachs zu gross,\n"
    "Bereich ueber seinem Maximum, Fehler im Abbild), 2 falscher Aufruf,\n"
    "keine HEX-Datei oder Lese-/Schreibfehler.\n";

// --max in a comparison: "32K" for every target, "fw=32K" for one.
bool read_target_max(const char *text, options &o)
{
    // The first '=' splits name from size: "fw=32K" gives the name "fw" and the size text "32K".
    // Without one the whole text is the size for all targets without their own.
    const char *eq = std::strchr(text, '=');
    std::uint64_t v = 0;
    if (eq == nullptr) {
        if (!read_size(text, v))
            return false;
        // A later plain --max replaces an earlier one, while sizes for named targets are appended
        // in the order given.
        o.max = v;
        return true;
    }
    // "=32K" is refused, since an empty name would match no target. Nothing is stored before the
    // size has been read, so a bad value leaves o as it was.
    if (eq == text || !read_size(eq + 1, v))
        return false;
    o.rules.target_max.emplace_back(std::string(text, eq), v);
    return true;
}

// Two output forms: the first two given are named.
bool one_form(const options &o)
{
    // The order here decides the order in the message: "--junit --csv" is told as "--csv und
    // --junit schliessen sich aus", whichever came first on the command line. A new output form
    // has to be listed here to be refused beside the others.
    const char *forms[] = {
        o.csv ? "--csv" : nullptr, o.json ? "--json" : nullptr,
        o.markdown ? "--markdown" : nullptr, o.junit ? "--junit" : nullptr,
        o.openmetrics ? "--openmetrics" : nullptr};
    const char *first = nullptr;
    for (const char *f : forms) {
        if (f == nullptr)
            continue;
        // The first form found is only remembered; a second one ends the search, so a third is not
        // mentioned.
        if (first == nullptr) {
            first = f;
            continue;
        }
        std::string both =
            std::string(first) + " und " + f + " schliessen sich aus";
        tell_usage(both.c_str(), nullptr);
        return false;
    }
    return true;
}

} // namespace

namespace {

// Codes for long options without a letter. They start at 1000, above any character code, so that
// none can collide with 'm', ':' or '?' in the switches below; the rest count up from there.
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
    opt_html
};
// With a null flag, getopt_long returns the last member, so a long option that shares a letter
// with a short one runs the same case. An exact name wins over a longer one it begins, which keeps
// --ziel apart from --ziele and --git from --git-push. --git-verlauf takes no argument: its
// optional REV arrives as an operand. The row of zeros ends the table and must stay last.
const struct option longs[] = {
    {"max", required_argument, nullptr, 'm'},
    {"warn", required_argument, nullptr, 'w'},
    {"last", required_argument, nullptr, 'n'},
    {"csv", no_argument, nullptr, opt_csv},
    {"json", no_argument, nullptr, opt_json},
    {"svg", required_argument, nullptr, 's'},
    {"hex", required_argument, nullptr, 'x'},
    {"vergleich", required_argument, nullptr, opt_compare},
    {"zuwachs", required_argument, nullptr, opt_growth},
    {"signifikant", required_argument, nullptr, opt_significant},
    {"markdown", no_argument, nullptr, opt_markdown},
    {"junit", no_argument, nullptr, opt_junit},
    {"git", no_argument, nullptr, opt_git},
    {"git-push", required_argument, nullptr, opt_git_push},
    {"git-fetch", required_argument, nullptr, opt_git_fetch},
    {"git-verlauf", no_argument, nullptr, opt_git_history},
    {"ziel", required_argument, nullptr, opt_target},
    {"ziele", required_argument, nullptr, opt_targets_file},
    {"pruefen", no_argument, nullptr, opt_check},
    {"openmetrics", no_argument, nullptr, opt_openmetrics},
    {"vollstaendig", no_argument, nullptr, opt_whole},
    {"frist", required_argument, nullptr, opt_deadline},
    {"karte", required_argument, nullptr, opt_map},
    {"bereich", required_argument, nullptr, opt_region},
    {"bereiche", required_argument, nullptr, opt_preset},
    {"gegen", required_argument, nullptr, opt_against},
    {"html", required_argument, nullptr, opt_html},
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, 'V'},
    {nullptr, 0, nullptr, 0},
};

// Takes an option that needs no check of its own into o; false for any
// other.
bool take_plain(int c, options &o)
{
    // optarg is set by getopt_long for the option just read. It is stored as a pointer without a
    // copy, and a repeated option overwrites the earlier value.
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
    case opt_against:
        o.against = optarg;
        return true;
    case opt_html:
        o.html = optarg;
        return true;
    case opt_check:
        o.check = true;
        return true;
    case opt_markdown:
        o.markdown = true;
        return true;
    case opt_junit:
        o.junit = true;
        return true;
    case opt_openmetrics:
        o.openmetrics = true;
        return true;
    case opt_whole:
        o.whole = true;
        return true;
    case opt_csv:
        o.csv = true;
        return true;
    case opt_json:
        o.json = true;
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
    // Plain options are tried first; a false return means that nothing was stored and c still has
    // to be handled below.
    if (take_plain(c, o))
        return std::nullopt;
    std::uint64_t v = 0;
    switch (c) {
    case 'm':
        if (!read_target_max(optarg, o))
            return usage_error("ungueltige Groesse fuer --max", optarg);
        break;
    case 'w':
        // Zero is accepted. The upper bound also makes the narrowing cast below lossless.
        if (!read_number(optarg, std::strlen(optarg), 10, v) || v > 100)
            return usage_error("ungueltiger Anteil fuer --warn (0 bis 100)",
                               optarg);
        o.warn = static_cast<unsigned>(v);
        // Records that the value was given, because an explicit "--warn 90" cannot be told from
        // the default by the number alone.
        o.warn_given = true;
        break;
    case opt_growth: {
        // Read into a local first, so that the rules are changed only by a limit that was read in
        // full.
        growth_limit g{};
        if (!read_growth(optarg, g))
            return usage_error("ungueltige Grenze fuer --zuwachs", optarg);
        o.rules.growth = g;
        break;
    }
    case opt_significant:
        if (!read_percent(optarg, std::strlen(optarg), v))
            return usage_error("ungueltiger Anteil fuer --signifikant", optarg);
        // Kept in thousandths of a percent: "0,5" is stored as 500.
        o.rules.significant = v;
        o.significant_given = true;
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
        // Zero is refused here although it is a readable number. The upper bound, one day in
        // seconds, keeps the value within unsigned.
        if (!read_number(optarg, std::strlen(optarg), 10, v) || v == 0 ||
            v > 86400)
            return usage_error("ungueltige Frist fuer --frist (1 bis 86400 "
                               "Sekunden)",
                               optarg);
        o.deadline = static_cast<unsigned>(v);
        o.deadline_given = true;
        break;
    case opt_region: {
        // The region is parsed here just to refuse a bad one early, with the cause from what in
        // the message. The result is dropped and the text kept, in the order given.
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
        // Filled merely to learn whether the name is known; o keeps the name, not the regions.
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
        // Repeats add up here instead of replacing each other, and a name given twice is stored
        // twice.
        o.named.push_back(optarg);
        break;
    case 'n':
        if (!read_number(optarg, std::strlen(optarg), 10, v))
            return usage_error("ungueltige Anzahl fuer --last", optarg);
        // last is optional, so "--last 0" stays distinct from no --last at all.
        o.last = v;
        break;
    case 's':
        // "-" is refused as a file name for the diagram; it completes the sentence of the message.
        if (std::strcmp(optarg, "-") == 0)
            return usage_error("--svg braucht einen Dateinamen, nicht", optarg);
        o.svg = optarg;
        break;
    case 'h':
        // Ends the run at once, so options after it are not looked at: "-h --foo" shows the help,
        // while "--foo -h" is a usage error.
        std::fputs(usage_text, stdout);
        return exit_ok;
    case 'V':
        std::printf("%s %s\n", program_name, MURVELIN_VERSION);
        return exit_ok;
    // Returned for a missing value because the option string starts with ':'. The option then was
    // the last word, and optind has already moved past it, so optind - 1 names it.
    case ':':
        return usage_error("Option braucht einen Wert", argv[optind - 1]);
    // '?' lands here: an unknown or ambiguous name, or a value for an option that takes none, as
    // in "--csv=1". A code that is in longs but has no case would land here too.
    default:
        return usage_error("unbekannte Option", argv[optind - 1]);
    }
    return std::nullopt;
}

} // namespace

std::optional<int> read_command_line(int argc, char **argv, options &o)
{
    // optind is global and not reset here, so this function is meant to run once per process.
    opterr = 0; // messages in German, below
    for (int c;
         (c = getopt_long(argc, argv, ":m:w:n:s:x:hV", longs, nullptr)) != -1;)
        if (std::optional<int> end = take_option(c, argv, o))
            return end;
    // GNU getopt_long moves operands behind the options unless POSIXLY_CORRECT is set, so "app.log
    // --csv" still leaves app.log to be collected here. The operands are not interpreted:
    // log_name, logs and git_rev keep their defaults.
    for (int i = optind; i < argc; ++i)
        o.operands.push_back(argv[i]);
    // one_form has already told the error, so just the status is returned.
    if (!one_form(o))
        return exit_trouble;
    if (o.check && o.targets_file == nullptr)
        return usage_error("--pruefen geht nur mit --ziele", nullptr);
    // Asks deadline_given and not the number, since "--frist 120" equals the default.
    if (o.deadline_given && o.git_push == nullptr && o.git_fetch == nullptr)
        return usage_error("--frist geht nur mit --git-push oder --git-fetch",
                           nullptr);
    // A target file names its regions itself (bereich, bereiche).
    if ((!o.region_args.empty() || o.preset != nullptr) &&
        o.map_hex == nullptr && o.hex == nullptr)
        return usage_error("--bereich und --bereiche gehen mit --karte oder "
                           "--hex",
                           nullptr);
    if (o.against != nullptr && o.map_hex == nullptr)
        return usage_error("--gegen geht nur mit --karte", nullptr);
    return std::nullopt;
}
