#include "verlauf/history/history.h"

#include <cerrno>
#include <cinttypes>
#include <cstring>
#include <memory>
#include <string>

#include "log/log_reader.h"
#include "platform/platform.h"
#include "verlauf/history/chart.h"
#include "verlauf/history/form.h"
#include "verlauf/history/history_ranges.h"
#include "verlauf/history/skipped.h"
#include "verlauf/judge/change.h"
#include "verlauf/tell/message.h"

namespace murvelin {

namespace {

// The rows' form, as the request's writer makes it; the chart is drawn
// beside it.
std::unique_ptr<form> make_form(const history_request &o, const history_view &v,
                                bool in_ranges)
{
    form_setup f{stdout,   o.log_name, o.max, v.target != nullptr,
                 v.target, v.last_line};
    std::unique_ptr<form> made = o.writer.rows(f);
    // Output of a long log in large writes, even to a device; rows put in
    // ranges come in blocks of their own, each written at once.
    if (in_ranges)
        std::setvbuf(stdout, nullptr, _IONBF, 0);
    else
        std::setvbuf(stdout, nullptr, _IOFBF, std::size_t{64} * 1024);
    return made;
}

// Rows on their way to standard output, in writes of a block: a write
// per row would cost more than the row.
struct row_block {
    std::uint64_t rows = 0; // shown so far
    std::size_t fill = 0;
    char text[std::size_t{64} * 1024];
};

void flush(row_block &b, output &out)
{
    if (b.fill != 0 && !out.failed)
        std::fwrite(b.text, 1, b.fill, stdout);
    b.fill = 0;
    check(out);
}

void show(const form &f, row_block &b, output &out, const row &r)
{
    if (out.failed)
        return;
    if (sizeof b.text - b.fill < row_text_most)
        flush(b, out);
    b.fill = static_cast<std::size_t>(
        f.put_row(b.text + b.fill, r, b.rows == 0) - b.text);
    ++b.rows;
}

// The chart of a regular file (or of a name not yet taken) is written to
// a new file beside it and renamed onto it, so that a failed write leaves
// the chart of the previous run and concurrent runs each leave a whole
// one. Devices, FIFOs and links, and charts in a folder where no new file
// can be made, are written through.
bool save_chart(const history_request &o, const char *title,
                const chart_data &points)
{
    return save_text(o.svg, o.writer.chart(points, {title, o.max, o.warn}));
}

} // namespace

bool save_text(const char *name, const std::string &text)
{
    char tmp[temp_name_size];
    int fd = replaceable(name) ? create_beside(name, tmp) : -1;
    bool beside = fd != -1;
    if (!beside)
        fd = open_through(name);
    std::FILE *out = fd != -1 ? write_stream(fd) : nullptr;
    if (out == nullptr) {
        int err = errno;
        if (beside)
            remove_file(tmp);
        say_cause(name, err);
        return false;
    }
    // The first failure counts (a text longer than the stream's buffer
    // is written at once); stdio does not always leave an errno.
    auto cause = [] { return errno != 0 ? errno : EIO; };
    errno = 0;
    int err = std::fwrite(text.data(), 1, text.size(), out) != text.size()
                  ? cause()
                  : 0;
    if (err == 0 && (std::fflush(out) != 0 || std::ferror(out) != 0))
        err = cause();
    if (std::fclose(out) != 0 && err == 0)
        err = cause();
    if (err == 0 && beside && !replace_file(tmp, name))
        err = cause();
    if (err != 0) {
        if (beside)
            remove_file(tmp);
        say_cause(name, err);
    }
    return err == 0;
}

namespace {

// A row as shown: the commit in place of the line where rows are commits.
row with_commit(row r, const entry_source &src, const history_view &v)
{
    if (v.target != nullptr)
        r.commit = src.commit(r.line);
    return r;
}

// The second reading for --last: from the start, the rows from entry
// number first on (counted from 0), up to the entries of the first
// reading, whatever was appended since.
bool show_again(const history_request &o, entry_source &src,
                const history_view &v, const summary &s, const form &f,
                row_block &b, output &out)
{
    std::uint64_t last = *o.last;
    std::uint64_t first = s.entries - (last < s.entries ? last : s.entries);
    if (!src.restart())
        return false;
    std::uint64_t before = 0;
    log_entry e{};
    std::uint64_t line = 0;
    for (std::uint64_t n = 0; n < s.entries; ++n) {
        read_outcome got = src.next(e, line);
        if (got == read_outcome::error)
            return false;
        if (got == read_outcome::end)
            break;
        if (n >= first)
            show(f, b, out,
                 with_commit(make_row(line, e, n > 0, before), src, v));
        before = e.bytes;
    }
    return true;
}

// The rows of src read front to back, each shown or kept for --last, and
// its entries added to the summary and the chart's points.
bool read_through(const history_request &o, entry_source &src,
                  const history_view &v, const form &f, row_block &b,
                  output &out, summary &s, last_rows &kept_rows,
                  chart_data &points)
{
    log_entry e{};
    std::uint64_t line = 0;
    read_outcome got;
    while ((got = src.next(e, line)) == read_outcome::entry) {
        if (o.last)
            keep(kept_rows, e, line, src.seekable());
        else
            show(f, b, out,
                 with_commit(make_row(line, e, s.entries != 0, s.last.bytes),
                             src, v));
        add_to_summary(s, e);
        if (o.svg != nullptr)
            add_point(points, {entry_seconds(e), e.bytes});
    }
    src.done();
    bool read_ok = got != read_outcome::error;
    if (read_ok && kept_rows.read_again)
        read_ok = show_again(o, src, v, s, f, b, out);
    return read_ok;
}

} // namespace

history_result show_history(const history_request &o, entry_source &src,
                            const history_view &v)
{
    history_result h{false, exit_trouble, {}, {}};
    summary &s = h.whole;
    // A long regular log is read in ranges on threads where nothing needs
    // its entries one by one (--last keeps rows); the chart takes the
    // ranges' points in order.
    const ranged_log *whole = o.last ? nullptr : src.whole_log();
    range_plan plan =
        whole != nullptr ? plan_ranges(whole->size) : range_plan{};
    if (plan.threads != 0 ? !log_readable(*whole) : !src.ready())
        return h;
    std::unique_ptr<form> f = make_form(o, v, plan.threads != 0);
    // new, not make_unique: a block that is never filled is never mapped.
    std::unique_ptr<row_block> block(new row_block);
    last_rows kept_rows;
    kept_rows.wanted = o.last.value_or(0);
    chart_data points;
    f->begin();
    check(h.out);
    bool read_ok =
        plan.threads != 0
            ? rows_in_ranges(*whole, *f, plan, s,
                             o.svg != nullptr ? &points : nullptr, block->rows,
                             h.out)
            : read_through(o, src, v, *f, *block, h.out, s, kept_rows, points);
    if (!read_ok) {
        flush(*block, h.out); // the rows before the failure, as shown
        return h;
    }
    h.read = true;
    for (std::size_t i = 0; i < kept_rows.rows.size(); ++i)
        show(*f, *block, h.out, with_commit(kept(kept_rows, i), src, v));
    flush(*block, h.out);
    if (!h.out.failed)
        f->end(s, block->rows);
    bool chart_ok = o.svg == nullptr || save_chart(o, v.title, points);
    h.status = v.judged ? judge_total(nullptr, *v.judged, o.max, o.warn)
               : s.entries != 0
                   ? judge_total(nullptr, s.last.bytes, o.max, o.warn)
                   : exit_ok;
    if (!chart_ok)
        h.status = exit_trouble;
    return h;
}

int judge_total(const char *target, std::uint64_t total,
                const std::optional<std::uint64_t> &max, unsigned warn)
{
    if (!max)
        return exit_ok;
    std::string who = target != nullptr ? std::string(target) + ": " : "";
    if (total > *max) {
        say<word::hist_over>(who.c_str(), total, *max, total - *max);
        return exit_over;
    }
    if (at_warning(total, *max, warn)) {
        char share[number_text_size];
        *put_share(share, total, *max, text(word::decimal_point)[0]) = '\0';
        say<word::hist_warn>(who.c_str(), total, share, *max);
    }
    return exit_ok;
}

bool may_replace(const char *name, const char *start, const char *what)
{
    if (name == nullptr || kind_of(name) != file_kind::regular)
        return true;
    std::FILE *fp = open_file(name, "rb");
    if (fp == nullptr)
        return true; // told when the file is written
    std::string head(std::strlen(start), '\0');
    std::size_t n = std::fread(&head[0], 1, head.size(), fp);
    std::fclose(fp);
    if (n == 0 || (n == head.size() && head == start))
        return true;
    say<word::hist_not_ours>(name, what);
    return false;
}

bool chart_may_replace(const char *svg)
{
    return may_replace(svg, svg_start, text(word::hist_no_chart).data());
}

namespace {

// A log's entries; lines that are no entry are told on the first reading.
class log_source : public entry_source {
  public:
    log_source(const char *name, std::FILE *fp, std::uint64_t most)
        : name_(name), fp_(fp), most_(most),
          seekable_(fp != stdin && is_regular_fd(fileno(fp)))
    {
        reader_->fp = fp;
        reader_->most = most;
        std::int64_t size = seekable_ ? regular_size(fp) : -1;
        whole_ = {name, fp, size < 0 ? 0 : static_cast<std::uint64_t>(size)};
        whole_.size = whole_.size < most ? whole_.size : most;
    }

    bool ready() override
    {
        ahead_ = read(first_);
        ahead_line_ = reader_->line;
        have_ahead_ = true;
        return ahead_ != read_outcome::error;
    }

    read_outcome next(log_entry &e, std::uint64_t &line) override
    {
        if (have_ahead_) {
            have_ahead_ = false;
            e = first_;
            line = ahead_line_;
            return ahead_;
        }
        read_outcome got = read(e);
        line = reader_->line;
        return got;
    }

    bool seekable() const override { return seekable_; }

    const ranged_log *whole_log() const override
    {
        return seekable_ ? &whole_ : nullptr;
    }

    bool restart() override
    {
        if (std::fseek(fp_, 0, SEEK_SET) != 0) {
            say_cause(name_, errno);
            return false;
        }
        *reader_ = log_reader{};
        reader_->fp = fp_;
        reader_->most = most_;
        telling_ = false;
        have_ahead_ = false;
        return true;
    }

    void done() override { tell_more_skipped(name_, *reader_); }

    const char *commit(std::uint64_t) const override { return nullptr; }

  private:
    // The next entry; lines that are no entry are told and passed over.
    read_outcome read(log_entry &e)
    {
        for (;;) {
            read_outcome got = next_entry(*reader_, e);
            if (got == read_outcome::error)
                say_cause(name_, reader_->error);
            if (got != read_outcome::no_entry)
                return got;
            if (telling_)
                tell_skipped(name_, *reader_);
        }
    }

    const char *name_;
    std::FILE *fp_;
    std::uint64_t most_;
    bool seekable_; // asked once: a system call
    ranged_log whole_{};
    // new, not make_unique: a block of 64 KiB not set to zero first.
    std::unique_ptr<log_reader> reader_{new log_reader};
    bool telling_ = true;
    // The first entry, read ahead: a log that cannot be read fails before
    // anything goes to standard output.
    bool have_ahead_ = false;
    read_outcome ahead_ = read_outcome::end;
    std::uint64_t ahead_line_ = 0;
    log_entry first_{};
};

} // namespace

std::unique_ptr<entry_source> log_entries(const char *name, std::FILE *fp,
                                          std::uint64_t most)
{
    return std::make_unique<log_source>(name, fp, most);
}

} // namespace murvelin
