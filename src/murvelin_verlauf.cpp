// murvelin-verlauf: the usage log of murvelin as a size history.
//
// usage: murvelin-verlauf [OPTIONEN] LOGDATEI
//
// Exit status: 0 ok, 1 the size judged exceeds --max, 2 usage or I/O error.
// It only reads the log, except with --hex: then it counts a HEX file and
// appends that build's entry as murvelin does, and judges that total.

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>
#include <string>
#include <vector>

#include "chart.h"
#include "count.h"
#include "csv.h"
#include "hex_file.h"
#include "history.h"
#include "json.h"
#include "log_reader.h"
#include "platform.h"
#include "table.h"
#include "tell.h"
#include "usage_log.h"
#include "verlauf_options.h"

namespace {

// "murvelin-verlauf: NAME: CAUSE", as the usual tools say it.
void fail(const char *name, int err)
{
    tell("murvelin-verlauf: %s: %s\n", name, cause_text(err));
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

// The verdict on the total judged (this build's with --hex, else the log's
// last entry), on standard error.
int check_limit(const options &o, std::uint64_t last)
{
    if (!o.has_max)
        return exit_ok;
    if (last > o.max) {
        tell("murvelin-verlauf: Fehler: letzter Stand %" PRIu64
             " Bytes ueberschreitet das Maximum %" PRIu64 " um %" PRIu64
             " Bytes\n",
             last, o.max, last - o.max);
        return exit_over;
    }
    if (at_warning(last, o.max, o.warn)) {
        char share[number_text_size];
        share_text(last, o.max, ',', share);
        tell("murvelin-verlauf: Warnung: letzter Stand %" PRIu64
             " Bytes belegt %s %% des Maximums %" PRIu64 "\n",
             last, share, o.max);
    }
    return exit_ok;
}

void fail_hex(const char *name, const char *what)
{
    tell("murvelin-verlauf: HEX-Datei %s: %s\n", name, what);
}

// --hex: counts the HEX file as murvelin does and appends its entry to the
// log. A file that is no HEX file, or an entry that did not land, fails
// the run with the log as it was.
bool record_build(const options &o, std::time_t start, std::uint64_t &total)
{
    int err = 0;
    std::FILE *hex = open_hex_file(o.hex, err);
    if (hex == nullptr) {
        fail_hex(o.hex, cause_text(err));
        return false;
    }
    const count_result r = count_file(hex);
    std::fclose(hex);
    if (r.read_error) {
        tell("murvelin-verlauf: HEX-Datei %s: Lesefehler: %s\n", o.hex,
             cause_text(r.error));
        return false;
    }
    if (r.stop_token != 0) {
        tell("murvelin-verlauf: HEX-Datei %s: Datensatz %" PRIu64
             " hat kein Laengenfeld, keine Intel-HEX-Datei?\n",
             o.hex, r.stop_token);
        return false;
    }
    if (r.tokens == 0) {
        fail_hex(o.hex, "kein Datensatz");
        return false;
    }
    int log = open_append(o.log_name);
    if (log == -1) {
        tell("murvelin-verlauf: Logdatei %s: %s\n", o.log_name,
             cause_text(open_error(o.log_name, errno)));
        return false;
    }
    if (!append_entry(log, r.total, start, err)) {
        tell("murvelin-verlauf: Logdatei %s: %s\n", o.log_name,
             cause_text(err));
        return false;
    }
    total = r.total;
    return true;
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
    // The first failure counts; stdio does not always leave an errno.
    auto cause = [] { return errno != 0 ? errno : EIO; };
    int err = std::fflush(out) != 0 || std::ferror(out) != 0 ? cause() : 0;
    if (std::fclose(out) != 0 && err == 0)
        err = cause();
    if (err == 0 && beside && !replace_file(tmp.c_str(), o.svg))
        err = cause();
    if (err != 0) {
        if (beside)
            std::remove(tmp.c_str());
        fail(o.svg, err);
    }
    return err == 0;
}

int run(int argc, char **argv, std::time_t start)
{
    // A chart cut by the file-size limit is removed and reported. A reader
    // of standard output that went away (| head) ends the run quietly, as
    // it ends cat.
    ignore_file_size_signal();
    options o;
    bool done = false;
    int status = read_options(argc, argv, o, done);
    if (done)
        return status;

    std::uint64_t counted = 0;
    if (o.hex != nullptr && !record_build(o, start, counted))
        return exit_trouble;

    bool from_stdin = std::strcmp(o.log_name, "-") == 0;
    std::FILE *in = from_stdin ? stdin : open_file(o.log_name, "rb");
    if (in == nullptr) {
        fail(o.log_name, open_error(o.log_name, errno));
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
    status = o.hex != nullptr ? check_limit(o, counted)
             : s.entries != 0 ? check_limit(o, s.last.bytes)
                              : exit_ok;
    if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
        fail("Standardausgabe", errno != 0 ? errno : EIO);
        return exit_trouble;
    }
    return chart_ok ? status : exit_trouble;
}

} // namespace

int main(int argc, char **argv)
{
    const std::time_t start = std::time(nullptr); // the entry of --hex
    open_std_descriptors();
    try {
        return run(argc, argv, start);
    } catch (const std::bad_alloc &) { // the chart's points, the --last rows
        tell("murvelin-verlauf: nicht genug Speicher\n");
        return exit_trouble;
    }
}
