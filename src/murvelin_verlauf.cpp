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
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "count/count.h"
#include "count/count_ranges.h"
#include "count/hex_file.h"
#include "log/log_reader.h"
#include "log/usage_log.h"
#include "platform/platform.h"
#include "platform/tell.h"
#include "verlauf/chart.h"
#include "verlauf/compare_logs.h"
#include "verlauf/figures.h"
#include "verlauf/forms.h"
#include "verlauf/git.h"
#include "verlauf/options.h"
#include "verlauf/skipped.h"

namespace {

// "murvelin-verlauf: NAME: CAUSE", as the usual tools say it.
void fail(const char *name, int err)
{
    say("%s: %s\n", name, cause_text(err));
}

void fail_hex(const char *name, const char *what)
{
    say("HEX-Datei %s: %s\n", name, what);
}

// What --hex appended: the total, and where its entry ends in the log.
struct recorded {
    std::uint64_t total = 0;
    std::int64_t end = -1;
};

// --hex: counts the HEX file as murvelin does and appends its entry to the
// log. A file that is no HEX file, or an entry that did not land, fails
// the run with the log as it was. The log is appended to and read back:
// a FIFO or a device would be waited on, so only a regular file will do.
bool record_build(const options &o, std::time_t start, recorded &done)
{
    file_kind k = kind_of(o.log_name);
    if (k != file_kind::regular && k != file_kind::missing) {
        say("Logdatei %s: %s\n", o.log_name,
            k == file_kind::folder  ? cause_text(EISDIR)
            : k == file_kind::other ? "keine regulaere Datei"
                                    : cause_text(errno));
        return false;
    }
    int err = 0;
    std::FILE *hex = open_hex_file(o.hex, err);
    if (hex == nullptr) {
        fail_hex(o.hex, cause_text(err));
        return false;
    }
    const count_result r = count_hex(hex);
    std::fclose(hex);
    if (r.read_error) {
        say("HEX-Datei %s: Lesefehler: %s\n", o.hex, cause_text(r.error));
        return false;
    }
    if (r.stop_token != 0) {
        say("HEX-Datei %s: Datensatz %" PRIu64
            " hat kein Laengenfeld, keine Intel-HEX-Datei?\n",
            o.hex, r.stop_token);
        return false;
    }
    if (r.tokens == 0) {
        fail_hex(o.hex, "kein Datensatz");
        return false;
    }
    if (r.changed) {
        say("HEX-Datei %s hat sich beim Zaehlen geaendert\n", o.hex);
        return false;
    }
    int log = open_append(o.log_name);
    if (log == -1) {
        say("Logdatei %s: %s\n", o.log_name,
            cause_text(open_error(o.log_name, errno)));
        return false;
    }
    if (!append_entry(log, r.total, start, err, done.end)) {
        say("Logdatei %s: %s\n", o.log_name, cause_text(err));
        return false;
    }
    done.total = r.total;
    return true;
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
            tell_skipped(o.log_name, r);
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

void show(form &f, output &out, const row &r)
{
    if (out.failed)
        return;
    f.add(r);
    check(out);
}

// The second reading for --last: from the log's start, the rows from
// entry number first on (counted from 0), up to the entries of the first
// reading, whatever was appended since.
bool show_again(const options &o, log_reader &r, const summary &s, form &f,
                output &out)
{
    std::uint64_t last = *o.last;
    std::uint64_t first = s.entries - (last < s.entries ? last : s.entries);
    if (std::fseek(r.fp, 0, SEEK_SET) != 0) {
        r.error = errno;
        return false;
    }
    std::FILE *fp = r.fp;
    std::uint64_t most = r.most;
    r = log_reader{};
    r.fp = fp;
    r.most = most;
    std::uint64_t before = 0;
    log_entry e{};
    for (std::uint64_t n = 0; n < s.entries; ++n) {
        read_outcome got = next(o, r, e, false);
        if (got == read_outcome::error)
            return false;
        if (got == read_outcome::end)
            break;
        if (n >= first)
            show(f, out, make_row(r.line, e, n > 0, before));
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
    tell_usage("--svg nennt die LOGDATEI selbst", o.svg);
    return true;
}

// The chart replaces a file only where that file is a chart of ours, or
// empty: standard input may be a pipe from the very file named (cat u.log
// | murvelin-verlauf --svg u.log -), where no identity can tell. Devices
// and FIFOs are written through and not read here.
bool chart_may_replace(const char *svg)
{
    if (svg == nullptr || kind_of(svg) != file_kind::regular)
        return true;
    std::FILE *fp = open_file(svg, "rb");
    if (fp == nullptr)
        return true; // told when the chart is written
    char head[sizeof svg_start - 1];
    std::size_t n = std::fread(head, 1, sizeof head, fp);
    std::fclose(fp);
    if (n == 0 || (n == sizeof head && std::memcmp(head, svg_start, n) == 0))
        return true;
    say("%s: kein Diagramm von murvelin-verlauf, bleibt unveraendert\n", svg);
    return false;
}

// The chart of a regular file (or of a name not yet taken) is written to
// a new file beside it and renamed onto it, so that a failed write leaves
// the chart of the previous run and concurrent runs each leave a whole
// one. Devices, FIFOs and links, and charts in a folder where no new file
// can be made, are written through.
bool save_chart(const options &o, const char *title, const chart_data &points)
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
    write_svg(out, lay_out_chart(points, {title, o.max, o.warn}));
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
    if (!o.max)
        return exit_ok;
    std::uint64_t max = *o.max;
    if (last > max) {
        say("Fehler: letzter Stand %" PRIu64
            " Bytes ueberschreitet das Maximum %" PRIu64 " um %" PRIu64
            " Bytes\n",
            last, max, last - max);
        return exit_over;
    }
    if (at_warning(last, max, o.warn)) {
        char share[number_text_size];
        *put_share(share, last, max, ',') = '\0';
        say("Warnung: letzter Stand %" PRIu64
            " Bytes belegt %s %% des Maximums %" PRIu64 "\n",
            last, share, max);
    }
    return exit_ok;
}

// The output form chosen; the chart is drawn beside it. commits: rows
// name a commit of target, not a line of a log; last_line: the largest
// line number a row may have, where known (0).
std::unique_ptr<form> make_form(const options &o, bool commits,
                                const char *target, std::uint64_t last_line)
{
    form_setup f{stdout, o.log_name, o.max, commits, target, last_line};
    if (o.csv)
        set_binary(stdout); // the CR LF of RFC 4180, written as such
    // Output of a long log in large writes, even to a device.
    std::setvbuf(stdout, nullptr, _IOFBF, std::size_t{64} * 1024);
    return o.csv ? make_csv(f) : o.json ? make_json(f) : make_table(f);
}

// Which failure of standard output to tell at the end: a reader that went
// away is none; a closed or full standard output is.
bool output_failed(output &out, bool stdout_closed)
{
    if (!out.failed && std::fflush(stdout) != 0)
        check(out);
    if (stdout_closed && !out.failed) {
        out.failed = true;
        out.error = EBADF;
    }
    if (!out.failed || out.error == EPIPE)
        return false;
    fail("Standardausgabe", out.error);
    return true;
}

// --git-verlauf: one target's sizes along the history of a revision, from
// the notes, in every form of a log's history.
int show_git_history(const options &o, bool stdout_closed)
{
    if (!chart_may_replace(o.svg))
        return exit_trouble;
    std::string target = o.target != nullptr ? o.target : "";
    std::vector<noted> entries;
    if (!git_history(o.git_rev, target, entries))
        return exit_trouble;
    std::unique_ptr<form> f = make_form(o, true, target.c_str(), 0);
    output out;
    summary s;
    chart_data points;
    std::size_t from = 0;
    if (o.last && *o.last < entries.size())
        from = entries.size() - static_cast<std::size_t>(*o.last);
    f->begin();
    check(out);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const log_entry &e = entries[i].entry;
        if (i >= from) {
            row r = make_row(i + 1, e, i > 0,
                             i > 0 ? entries[i - 1].entry.bytes : 0);
            r.commit = entries[i].commit.c_str();
            show(*f, out, r);
        }
        add_to_summary(s, e);
        if (o.svg != nullptr)
            add_point(points, {entry_seconds(e), e.bytes});
    }
    if (!out.failed)
        f->end(s);
    std::string title = target + " (git " + o.git_rev + ")";
    bool chart_ok = o.svg == nullptr || save_chart(o, title.c_str(), points);
    int status = s.entries != 0 ? check_limit(o, s.last.bytes) : exit_ok;
    if (output_failed(out, stdout_closed))
        return exit_trouble;
    return chart_ok ? status : exit_trouble;
}

int run(int argc, char **argv, std::time_t start, bool stdout_closed)
{
    options o;
    command c = read_options(argc, argv, o);
    if (!c.run)
        return c.status;
    if (o.git_push != nullptr)
        return push_notes(o.git_push, o.deadline);
    if (o.git_fetch != nullptr)
        return fetch_notes(o.git_fetch);
    if (o.compare != nullptr)
        return compare_builds(o);
    // A chart cut by the file-size limit is removed and reported. A reader
    // of standard output that went away (| head) ends the run quietly, as
    // it ends cat; but where a chart, a verdict or a recorded build is still
    // to come, only the table ends.
    ignore_file_size_signal();
    if (o.svg != nullptr || o.max || o.hex != nullptr)
        ignore_broken_pipe();
    if (o.git_history)
        return show_git_history(o, stdout_closed);

    // A chart that would replace another file fails before --hex records.
    recorded build;
    if (o.hex != nullptr &&
        (!chart_may_replace(o.svg) || !record_build(o, start, build)))
        return exit_trouble;
    std::uint64_t counted = build.total;

    std::FILE *in = open_log_input(o);
    if (in == nullptr || chart_is_log(o, in) ||
        (o.hex == nullptr && !chart_may_replace(o.svg)))
        return exit_trouble;
    log_reader r{};
    r.fp = in;
    // The history of a build ends with its own entry, whatever other runs
    // appended since.
    if (build.end >= 0)
        r.most = static_cast<std::uint64_t>(build.end);
    log_entry e{};
    read_outcome got = next(o, r, e, true);
    if (got == read_outcome::error) {
        fail(o.log_name, r.error);
        return exit_trouble;
    }

    // A regular log of n bytes holds at most n + 1 lines: the widest row
    // number the table needs, known before the first row.
    std::int64_t size = regular_size(in);
    std::uint64_t last_line = size >= 0 ? static_cast<std::uint64_t>(size) + 1 : 0;
    if (build.end >= 0)
        last_line = static_cast<std::uint64_t>(build.end) + 1;
    std::unique_ptr<form> f = make_form(o, false, nullptr, last_line);
    output out;
    summary s;
    last_rows kept_rows;
    kept_rows.wanted = o.last.value_or(0);
    bool seekable = in != stdin && is_regular_fd(fileno(in));
    chart_data points;
    f->begin();
    check(out);
    for (; got == read_outcome::entry; got = next(o, r, e, true)) {
        if (o.last)
            keep(kept_rows, e, r.line, seekable);
        else
            show(*f, out, make_row(r.line, e, s.entries != 0, s.last.bytes));
        add_to_summary(s, e);
        if (o.svg != nullptr)
            add_point(points, {entry_seconds(e), e.bytes});
    }
    tell_more_skipped(o.log_name, r);
    bool read_ok = got != read_outcome::error;
    if (read_ok && kept_rows.read_again)
        read_ok = show_again(o, r, s, *f, out);
    if (!read_ok) {
        fail(o.log_name, r.error);
        return exit_trouble;
    }
    for (std::size_t i = 0; i < kept_rows.rows.size(); ++i)
        show(*f, out, kept(kept_rows, i));
    if (!out.failed)
        f->end(s);
    if (in != stdin)
        std::fclose(in);

    bool chart_ok = o.svg == nullptr || save_chart(o, o.log_name, points);
    int status = o.hex != nullptr ? check_limit(o, counted)
                 : s.entries != 0 ? check_limit(o, s.last.bytes)
                                  : exit_ok;
    // After the verdict: the size of this commit, kept in git as well.
    if (o.git && (o.hex != nullptr || s.entries != 0)) {
        entry_buf entry = o.hex != nullptr
                              ? entry_text(counted, date_text(start))
                              : entry_text(s.last.bytes, date_text(s.last));
        if (record_in_git(target_name(o.log_name), entry.text) != exit_ok)
            status = exit_trouble;
    }
    if (output_failed(out, stdout_closed))
        return exit_trouble;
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
    } catch (const std::bad_alloc &) { // the --last rows from standard input
        say("nicht genug Speicher\n");
        return exit_trouble;
    }
}
