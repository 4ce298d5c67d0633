// murvelin-verlauf: the usage log of murvelin as a size history.
//
// usage: murvelin-verlauf [OPTIONEN] LOGDATEI
//        murvelin-verlauf --hex HEXDATEI [OPTIONEN] LOGDATEI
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
#include <deque>
#include <new>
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

// Skipped lines named one by one; the rest are counted in one closing line.
constexpr std::uint64_t bad_lines_named = 10;

void tell_skipped(const options &o, const log_reader &r)
{
    if (r.skipped <= bad_lines_named)
        tell("murvelin-verlauf: %s:%" PRIu64 ": keine Logzeile\n", o.log_name,
             r.line);
}

void tell_more_skipped(const options &o, const log_reader &r)
{
    if (r.skipped <= bad_lines_named)
        return;
    std::uint64_t more = r.skipped - bad_lines_named;
    if (more == 1)
        tell("murvelin-verlauf: %s: 1 weitere Zeile ist keine Logzeile\n",
             o.log_name);
    else
        tell("murvelin-verlauf: %s: %" PRIu64
             " weitere Zeilen sind keine Logzeilen\n",
             o.log_name, more);
}

// The next entry; lines that are no entry are told (on the first reading
// only) and passed over.
read_outcome next(const options &o, log_reader &r, log_entry &e, bool tell)
{
    for (;;) {
        read_outcome got = next_entry(r, e);
        if (got != read_outcome::no_entry)
            return got;
        if (tell)
            tell_skipped(o, r);
    }
}

// The rows that --last shows, kept compactly (24 bytes an entry) while
// they fit in memory; beyond kept_most rows of a regular file they are
// found by reading it a second time instead.
constexpr std::size_t kept_most = std::size_t{1} << 16;

struct kept_row {
    std::uint64_t line, bytes;
    std::uint64_t date; // the log_entry's date, packed
};

std::uint64_t pack_date(const log_entry &e)
{
    auto u = [](int v) { return static_cast<std::uint64_t>(v); };
    return u(e.year) << 26 | u(e.month) << 22 | u(e.day) << 17 |
           u(e.hour) << 12 | u(e.minute) << 6 | u(e.second);
}

log_entry unpack(const kept_row &k)
{
    auto f = [&k](int shift, std::uint64_t mask) {
        return static_cast<int>(k.date >> shift & mask);
    };
    return {k.bytes,     f(26, 0x3FFF), f(22, 0xF), f(17, 0x1F),
            f(12, 0x1F), f(6, 0x3F),    f(0, 0x3F)};
}

struct last_rows {
    std::deque<kept_row> rows;
    bool has_before = false; // an entry before the oldest kept one
    std::uint64_t before = 0;
    bool second_reading = false; // too many to keep: read the log again
};

void keep(last_rows &k, const options &o, const log_entry &e,
          std::uint64_t line, bool seekable)
{
    if (k.second_reading || o.last == 0)
        return;
    if (k.rows.size() == o.last) {
        k.has_before = true;
        k.before = k.rows.front().bytes;
        k.rows.pop_front();
    }
    k.rows.push_back({line, e.bytes, pack_date(e)});
    if (k.rows.size() > kept_most && seekable) {
        std::deque<kept_row>().swap(k.rows);
        k.second_reading = true;
    }
}

// Standard output as the rows go to it: once it fails, no more rows are
// formatted, but the run goes on to its chart and verdict.
struct output {
    bool failed = false;
    int error = 0;
};

void check(output &out)
{
    if (!out.failed && std::ferror(stdout) != 0) {
        out.failed = true;
        out.error = errno != 0 ? errno : EIO;
    }
}

void show(const writer &w, view &v, output &out, const row &r)
{
    if (out.failed)
        return;
    w.row(v, r);
    check(out);
}

row make_row(std::uint64_t line, const log_entry &e, bool has_before,
             std::uint64_t before)
{
    return {line, e, !has_before,
            difference(has_before ? before : e.bytes, e.bytes)};
}

// The second reading for --last: from the log's start, the rows from
// entry number first on (counted from 0), up to the entries of the first
// reading, whatever was appended since.
bool show_again(const options &o, log_reader &r, const summary &s,
                const writer &w, view &v, output &out)
{
    std::uint64_t first = s.entries - (o.last < s.entries ? o.last : s.entries);
    if (std::fseek(r.fp, 0, SEEK_SET) != 0) {
        r.error = errno;
        return false;
    }
    std::FILE *fp = r.fp;
    r = log_reader{};
    r.fp = fp;
    std::uint64_t before = 0;
    log_entry e{};
    for (std::uint64_t n = 0; n < s.entries; ++n) {
        read_outcome got = next(o, r, e, false);
        if (got == read_outcome::error)
            return false;
        if (got == read_outcome::end)
            break;
        if (n >= first)
            show(w, v, out, make_row(r.line, e, n > 0, before));
        before = e.bytes;
    }
    return true;
}

// The log for reading: a directory or a file that cannot be read fails
// here, before anything is written to standard output.
std::FILE *open_log_input(const options &o)
{
    if (std::strcmp(o.log_name, "-") == 0) {
        set_binary(stdin); // a 0x1A in the log must not end it early
        return stdin;
    }
    std::FILE *in = open_file(o.log_name, "rb");
    if (in == nullptr) {
        fail(o.log_name, open_error(o.log_name, errno));
        return nullptr;
    }
    if (is_directory_fd(fileno(in))) {
        std::fclose(in);
        fail(o.log_name, EISDIR);
        return nullptr;
    }
    return in;
}

// The chart replaces its file: never the log it is drawn from, by
// whatever name or descriptor the log came.
bool chart_is_log(const options &o, std::FILE *in)
{
    if (o.svg == nullptr || !same_file_fd(o.svg, fileno(in)))
        return false;
    tell("murvelin-verlauf: --svg nennt die LOGDATEI selbst: '%s'\n"
         "'murvelin-verlauf --help' zeigt die Optionen.\n",
         o.svg);
    return true;
}

// The chart of a regular file (or of a name not yet taken) is written to
// a new file beside it and renamed onto it, so that a failed write leaves
// the chart of the previous run and concurrent runs each leave a whole
// one. Devices, FIFOs and links, and charts in a folder where no new file
// can be made, are written through.
bool save_chart(const options &o, std::vector<chart_point> &points,
                const view &v)
{
    char tmp[temp_name_size];
    int fd = replaceable(o.svg) ? create_beside(o.svg, tmp) : -1;
    bool beside = fd != -1;
    if (!beside)
        fd = open_through(o.svg);
    std::FILE *out = fd != -1 ? write_stream(fd) : nullptr;
    if (out == nullptr) {
        int err = errno;
        if (beside)
            remove_file(tmp);
        fail(o.svg, err);
        return false;
    }
    write_chart(out, points, v, o.warn);
    // The first failure counts; stdio does not always leave an errno.
    auto cause = [] { return errno != 0 ? errno : EIO; };
    errno = 0;
    int err = std::fflush(out) != 0 || std::ferror(out) != 0 ? cause() : 0;
    if (std::fclose(out) != 0 && err == 0)
        err = cause();
    if (err == 0 && beside && !replace_file(tmp, o.svg))
        err = cause();
    if (err != 0) {
        if (beside)
            remove_file(tmp);
        fail(o.svg, err);
    }
    return err == 0;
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

int run(int argc, char **argv, std::time_t start, bool stdout_closed)
{
    options o;
    bool done = false;
    int status = read_options(argc, argv, o, done);
    if (done)
        return status;
    // A chart cut by the file-size limit is removed and reported. A reader
    // of standard output that went away (| head) ends the run quietly, as
    // it ends cat; but where a chart, a verdict or a recorded build is still
    // to come, only the table ends.
    ignore_file_size_signal();
    bool more_than_rows = o.svg != nullptr || o.has_max || o.hex != nullptr;
    if (more_than_rows)
        ignore_broken_pipe();

    std::uint64_t counted = 0;
    if (o.hex != nullptr && !record_build(o, start, counted))
        return exit_trouble;

    std::FILE *in = open_log_input(o);
    if (in == nullptr)
        return exit_trouble;
    if (chart_is_log(o, in))
        return exit_trouble;
    log_reader r{};
    r.fp = in;
    log_entry e{};
    read_outcome got = next(o, r, e, true);
    if (got == read_outcome::error) {
        fail(o.log_name, r.error);
        return exit_trouble;
    }

    writer w = o.csv    ? writer{csv_begin, csv_row, csv_end}
               : o.json ? writer{json_begin, json_row, json_end}
                        : writer{table_begin, table_row, table_end};
    view v{stdout, o.log_name, o.has_max, o.max, 0};
    if (o.csv)
        set_binary(stdout); // the CR LF of RFC 4180, written as such
    // Output of a long log in large writes, even to a device.
    std::setvbuf(stdout, nullptr, _IOFBF, std::size_t{64} * 1024);
    output out;
    summary s;
    last_rows kept;
    bool seekable = in != stdin && is_regular_fd(fileno(in));
    std::vector<chart_point> points;

    w.begin(v);
    check(out);
    for (; got == read_outcome::entry; got = next(o, r, e, true)) {
        if (o.has_last)
            keep(kept, o, e, r.line, seekable);
        else
            show(w, v, out, make_row(r.line, e, s.entries != 0, s.last.bytes));
        add_to_summary(s, e);
        if (o.svg != nullptr)
            points.push_back({chart_seconds(e), e.bytes});
    }
    tell_more_skipped(o, r);
    bool read_ok = got != read_outcome::error;
    if (read_ok && kept.second_reading)
        read_ok = show_again(o, r, s, w, v, out);
    if (!read_ok) {
        fail(o.log_name, r.error);
        return exit_trouble;
    }
    for (std::size_t i = 0; i < kept.rows.size(); ++i)
        show(w, v, out,
             make_row(kept.rows[i].line, unpack(kept.rows[i]),
                      i > 0 || kept.has_before,
                      i > 0 ? kept.rows[i - 1].bytes : kept.before));
    if (!out.failed)
        w.end(v, s);
    if (in != stdin)
        std::fclose(in);

    bool chart_ok = o.svg == nullptr || save_chart(o, points, v);
    status = o.hex != nullptr ? check_limit(o, counted)
             : s.entries != 0 ? check_limit(o, s.last.bytes)
                              : exit_ok;
    // A reader that went away is no failure to tell; a closed or full
    // standard output is.
    if (!out.failed && std::fflush(stdout) != 0)
        check(out);
    if (stdout_closed && !out.failed) {
        out.failed = true;
        out.error = EBADF;
    }
    if (out.failed && out.error != EPIPE) {
        fail("Standardausgabe", out.error);
        return exit_trouble;
    }
    return chart_ok ? status : exit_trouble;
}

} // namespace

int main(int argc, char **argv)
{
    const std::time_t start = std::time(nullptr); // the entry of --hex
    bool stdout_closed = (open_std_descriptors() & 1 << 1) != 0;
    argv = utf8_arguments(argc, argv);
    try {
        return run(argc, argv, start, stdout_closed);
    } catch (const std::bad_alloc &) { // the chart's points, the --last rows
        tell("murvelin-verlauf: nicht genug Speicher\n");
        return exit_trouble;
    }
}
