// murvelin-verlauf: the usage log of murvelin as a size history.
//
// usage: murvelin-verlauf [OPTIONEN] LOGDATEI
//
// Exit status: 0 ok, 1 the last entry exceeds --max, 2 usage or I/O error.
// It only reads the log; it never writes or locks it.

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <getopt.h>
#include <string>
#include <vector>

#include "chart.h"
#include "csv.h"
#include "history.h"
#include "json.h"
#include "log_reader.h"
#include "platform.h"
#include "table.h"
#include "tell.h"

#ifndef MURVELIN_VERSION
#define MURVELIN_VERSION "0"
#endif

namespace {

const char usage_text[] =
    "Aufruf: murvelin-verlauf [OPTIONEN] LOGDATEI\n"
    "Zeigt den Verlauf des belegten Programmspeichers aus einer Logdatei\n"
    "von murvelin (- liest die Standardeingabe).\n"
    "\n"
    "  -m, --max GROESSE    Programmspeicher des Controllers in Bytes\n"
    "                       (dezimal, 0x... oder mit K oder M, z. B. 32K)\n"
    "  -w, --warn PROZENT   Warnung ab diesem Anteil von --max (Vorgabe 90)\n"
    "  -n, --last N         nur die letzten N Eintraege zeigen\n"
    "      --csv            CSV statt der Tabelle\n"
    "      --json           JSON statt der Tabelle\n"
    "  -s, --svg DATEI      zusaetzlich ein Diagramm als SVG schreiben\n"
    "  -h, --help           diese Hilfe zeigen\n"
    "  -V, --version        die Version zeigen\n"
    "\n"
    "Exit-Status: 0 in Ordnung, 1 letzter Stand ueber --max,\n"
    "2 falscher Aufruf oder Lese-/Schreibfehler.\n";

constexpr int exit_ok = 0, exit_over = 1, exit_trouble = 2;

struct options {
    const char *log_name = nullptr;
    bool has_max = false;
    std::uint64_t max = 0;
    bool has_warn = false;
    unsigned warn = 90;
    bool has_last = false;
    std::uint64_t last = 0;
    bool csv = false, json = false;
    const char *svg = nullptr;
};

// "murvelin-verlauf: NAME: CAUSE", as the usual tools say it.
void fail(const char *name, int err)
{
    std::fflush(stdout);
    std::fprintf(stderr, "murvelin-verlauf: %s: %s\n", name, cause_text(err));
}

int usage_error(const char *what, const char *value)
{
    std::fprintf(stderr, "murvelin-verlauf: %s", what);
    if (value != nullptr)
        std::fprintf(stderr, ": '%s'", value);
    std::fputs("\n'murvelin-verlauf --help' zeigt die Optionen.\n", stderr);
    return exit_trouble;
}

// An unsigned number in base 10 or 16 that fills text[0..n) exactly.
bool read_number(const char *text, std::size_t n, int base, std::uint64_t &out)
{
    if (n == 0)
        return false;
    std::uint64_t v = 0;
    for (std::size_t i = 0; i < n; ++i) {
        char c = text[i];
        unsigned d =
            c >= '0' && c <= '9'                 ? unsigned(c - '0')
            : base == 16 && c >= 'a' && c <= 'f' ? unsigned(c - 'a' + 10)
            : base == 16 && c >= 'A' && c <= 'F' ? unsigned(c - 'A' + 10)
                                                 : 99;
        if (d >= unsigned(base) || v > (UINT64_MAX - d) / unsigned(base))
            return false;
        v = v * unsigned(base) + d;
    }
    out = v;
    return true;
}

// "32768", "0x8000", "32K", "1M".
bool read_size(const char *text, std::uint64_t &out)
{
    std::size_t n = std::strlen(text);
    std::uint64_t unit = 1;
    if (n > 0 && (text[n - 1] == 'K' || text[n - 1] == 'M')) {
        unit = text[n - 1] == 'K' ? 1024 : 1048576;
        --n;
    }
    bool hex = n > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    std::uint64_t v = 0;
    if (!(hex ? read_number(text + 2, n - 2, 16, v)
              : read_number(text, n, 10, v)) ||
        v == 0 || v > UINT64_MAX / unit)
        return false;
    out = v * unit;
    return true;
}

// Parses the command line into o; an exit status when the run ends here.
int read_options(int argc, char **argv, options &o, bool &done)
{
    enum { opt_csv = 1000, opt_json };
    static const struct option longs[] = {
        {"max", required_argument, nullptr, 'm'},
        {"warn", required_argument, nullptr, 'w'},
        {"last", required_argument, nullptr, 'n'},
        {"csv", no_argument, nullptr, opt_csv},
        {"json", no_argument, nullptr, opt_json},
        {"svg", required_argument, nullptr, 's'},
        {"help", no_argument, nullptr, 'h'},
        {"version", no_argument, nullptr, 'V'},
        {nullptr, 0, nullptr, 0},
    };
    opterr = 0; // messages in German, below
    done = true;
    for (int c;
         (c = getopt_long(argc, argv, ":m:w:n:s:hV", longs, nullptr)) != -1;) {
        std::uint64_t v = 0;
        switch (c) {
        case 'm':
            if (!read_size(optarg, o.max))
                return usage_error("ungueltige Groesse fuer --max", optarg);
            o.has_max = true;
            break;
        case 'w':
            if (!read_number(optarg, std::strlen(optarg), 10, v) || v > 100)
                return usage_error("ungueltiger Anteil fuer --warn (0 bis 100)",
                                   optarg);
            o.warn = static_cast<unsigned>(v);
            o.has_warn = true;
            break;
        case 'n':
            if (!read_number(optarg, std::strlen(optarg), 10, o.last))
                return usage_error("ungueltige Anzahl fuer --last", optarg);
            o.has_last = true;
            break;
        case opt_csv:
            o.csv = true;
            break;
        case opt_json:
            o.json = true;
            break;
        case 's':
            if (std::strcmp(optarg, "-") == 0)
                return usage_error("--svg braucht einen Dateinamen, nicht",
                                   optarg);
            o.svg = optarg;
            break;
        case 'h':
            std::fputs(usage_text, stdout);
            return exit_ok;
        case 'V':
            std::puts("murvelin-verlauf " MURVELIN_VERSION);
            return exit_ok;
        case ':':
            return usage_error("Option braucht einen Wert", argv[optind - 1]);
        default:
            return usage_error("unbekannte Option", argv[optind - 1]);
        }
    }
    if (o.csv && o.json)
        return usage_error("--csv und --json schliessen sich aus", nullptr);
    if (o.has_warn && !o.has_max)
        return usage_error("--warn geht nur mit --max", nullptr);
    if (optind + 1 != argc)
        return usage_error(optind == argc ? "keine LOGDATEI angegeben"
                                          : "mehr als eine LOGDATEI angegeben",
                           nullptr);
    o.log_name = argv[optind];
    done = false;
    return exit_ok;
}

// The last --last rows, oldest first; all of them without --last.
struct shown_rows {
    std::vector<row> ring;
    std::size_t next = 0;
};

void keep(shown_rows &k, const options &o, const row &r)
{
    if (o.last == 0)
        return;
    if (k.ring.size() < o.last) {
        k.ring.push_back(r);
        return;
    }
    k.ring[k.next] = r;
    k.next = (k.next + 1) % k.ring.size();
}

// The verdict on the last entry, on standard error.
int check_limit(const options &o, const summary &s)
{
    if (!o.has_max || s.entries == 0)
        return exit_ok;
    std::uint64_t last = s.last.bytes;
    std::fflush(stdout);
    if (last > o.max) {
        std::fprintf(stderr,
                     "murvelin-verlauf: Fehler: letzter Stand %" PRIu64
                     " Bytes ueberschreitet das Maximum %" PRIu64 " um %" PRIu64
                     " Bytes\n",
                     last, o.max, last - o.max);
        return exit_over;
    }
    std::uint64_t tenths = share_tenths(last, o.max);
    if (tenths >= std::uint64_t{o.warn} * 10) {
        char share[number_text_size];
        share_text(last, o.max, ',', share);
        std::fprintf(stderr,
                     "murvelin-verlauf: Warnung: letzter Stand %" PRIu64
                     " Bytes belegt %s %% des Maximums %" PRIu64 "\n",
                     last, share, o.max);
    }
    return exit_ok;
}

// A regular file is written beside its final name and renamed there, so
// that a failed write leaves the chart of the previous run; anything else
// (a device, a FIFO, a link) is written through.
bool save_chart(const options &o, std::vector<chart_point> &points,
                const view &v)
{
    bool beside = replaceable(o.svg);
    std::string tmp = std::string(o.svg) + (beside ? ".tmp" : "");
    std::FILE *out = std::fopen(tmp.c_str(), "wb");
    if (out == nullptr) {
        fail(o.svg, errno);
        return false;
    }
    write_chart(out, points, v, o.warn);
    int err = std::fflush(out) != 0 || std::ferror(out) != 0
                  ? (errno != 0 ? errno : EIO)
                  : 0;
    if (std::fclose(out) != 0 && err == 0)
        err = errno != 0 ? errno : EIO;
    if (err == 0 && beside && !replace_file(tmp.c_str(), o.svg))
        err = errno != 0 ? errno : EIO;
    if (err != 0) {
        if (beside)
            std::remove(tmp.c_str());
        fail(o.svg, err);
    }
    return err == 0;
}

} // namespace

int main(int argc, char **argv)
{
    open_std_descriptors();
    options o;
    bool done = false;
    int status = read_options(argc, argv, o, done);
    if (done)
        return status;

    bool from_stdin = std::strcmp(o.log_name, "-") == 0;
    std::FILE *in = from_stdin ? stdin : std::fopen(o.log_name, "rb");
    if (in == nullptr) {
        int err = errno;
        fail(o.log_name,
             err == EACCES && is_directory(o.log_name) ? EISDIR : err);
        return exit_trouble;
    }
    writer w = o.csv    ? writer{csv_begin, csv_row, csv_end}
               : o.json ? writer{json_begin, json_row, json_end}
                        : writer{table_begin, table_row, table_end};
    view v{stdout, o.log_name, o.has_max, o.max, 0};
    if (from_stdin)
        set_binary(stdin); // a 0x1A in the log must not end it early
    if (o.csv)
        set_binary(stdout); // the CR LF of RFC 4180, written as such
    // Output of a long log in large writes, even to a device.
    std::setvbuf(stdout, nullptr, _IOFBF, std::size_t{64} * 1024);
    log_reader r{};
    r.fp = in;
    r.name = o.log_name;
    summary s;
    shown_rows kept;
    std::vector<chart_point> points;

    w.begin(v);
    for (log_entry e; next_entry(r, e);) {
        row now{r.line, e, s.entries == 0,
                difference(s.entries == 0 ? e.bytes : s.last.bytes, e.bytes)};
        add_to_summary(s, e);
        if (o.has_last)
            keep(kept, o, now);
        else
            w.row(v, now);
        if (o.svg != nullptr)
            points.push_back({chart_seconds(e), e.bytes});
    }
    end_reading(r);
    if (r.error != 0) {
        fail(o.log_name, r.error);
        return exit_trouble;
    }
    for (std::size_t i = 0; i < kept.ring.size(); ++i)
        w.row(v, kept.ring[(kept.next + i) % kept.ring.size()]);
    w.end(v, s);
    if (!from_stdin)
        std::fclose(in);

    bool chart_ok = o.svg == nullptr || save_chart(o, points, v);
    status = check_limit(o, s);
    if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
        fail("Standardausgabe", errno != 0 ? errno : EIO);
        return exit_trouble;
    }
    return chart_ok ? status : exit_trouble;
}
