/*
 * Draws the usage log as a text table, one line per row and a summary at the end. The constructor
 * settles the column widths and builds the header once; put_row then writes each row into the
 * caller's buffer with the put_ functions and returns the new end, while end prints directly to
 * the output. When a maximum is set, a share column is added to header and rows, and the summary
 * says how much is free or over. A change to a column's width must be made in both put_row and
 * make_header.
 */
#include <cinttypes>
#include <cstring>
#include <string>

#include "verlauf/render/forms.h"
#include "verlauf/render/text.h"
#include "words/words.h"

namespace murvelin {

namespace {

class table : public form {
  public:
    // The order matters: make_header reads f_ and width_, so the width must be final before it
    // runs. A last line of 999999 keeps width 6; 1234567 leaves 1 after the division and gives 7.
    explicit table(const form_setup &f)
        : f_(f), point_(text(word::decimal_point)[0])
    {
        // Wide enough for the largest line number: rows stay aligned past
        // a million lines.
        for (std::uint64_t n = f.last_line / 1000000; n != 0; n /= 10)
            ++width_;
        char head[row_text_most];
        head_.assign(head, make_header(head));
    }

    // Nothing to write yet, as the header comes with the opening row.
    void begin() override {}

    // Writes one whole line at p without a terminator and returns its end. The caller's buffer
    // must hold the header too when opening is set.
    char *put_row(char *p, const row &r, bool opening) const override
    {
        if (opening)
            p = put_header(p);
        // A commit id has seven characters, the width of "Commit ".
        p = r.commit != nullptr ? put_chars(p, r.commit, 40)
                                : put_number_right(p, r.line, width_);
        p = put_text(p, "  ");
        p = put_date(p, r.entry, ' ');
        p = put_text(p, "  ");
        p = put_number_right(p, r.entry.bytes, 12);
        if (!r.first || f_.max) { // no blanks at the end of a line
            char delta[number_text_size];
            // The first row has nothing to compare with. Its text stays empty and put_right turns
            // it into ten blanks, which keeps the share column in place.
            char *d = r.first ? delta : put_change(delta, r.delta, true);
            p = put_text(p, "  ");
            p = put_right(p, delta, static_cast<std::size_t>(d - delta), 10);
        }
        if (f_.max) {
            char share[number_text_size];
            char *s = put_share(share, r.entry.bytes, *f_.max, point_);
            p = put_text(p, "  ");
            // Six characters and " %" make the eight that the header gives this column.
            p = put_right(p, share, static_cast<std::size_t>(s - share), 6);
            p = put_text(p, " %");
        }
        *p++ = '\n';
        return p;
    }

    void end(const summary &s, std::uint64_t rows) override
    {
        // Sets the summary apart from the rows; with none drawn there is nothing to separate.
        if (rows != 0)
            std::fputc('\n', f_.out);
        // Must come before the rest, which reads the first and last entries.
        if (s.entries == 0) {
            std::fputs(text(word::rep_no_entries).data(), f_.out);
            return;
        }
        // The put_ functions leave their text unterminated, so each result gets its '\0' through
        // the returned end. A date takes 19 characters, which fills date_text_size exactly.
        char first[date_text_size];
        char last[date_text_size];
        char delta[number_text_size];
        *put_date(first, s.first, ' ') = '\0';
        *put_date(last, s.last, ' ') = '\0';
        *put_change(delta, difference(s.first.bytes, s.last.bytes), true) =
            '\0';
        const char *from = first;
        const char *to = last;
        // A single entry has one date, so it gets a sentence of its own instead of a range.
        if (s.entries == 1)
            put<word::rep_one_entry>(f_.out, from);
        else
            put<word::rep_entries>(f_.out, s.entries, from, to);
        put<word::rep_extremes>(f_.out, s.smallest, s.largest);
        put<word::rep_first_to_last>(f_.out, static_cast<const char *>(delta));
        if (!f_.max)
            return;
        std::uint64_t max = *f_.max;
        // Comparing first keeps both unsigned subtractions from wrapping. With a maximum of 1000,
        // a last entry of 1000 reports 0 free and one of 1010 reports 10 too many.
        if (s.last.bytes <= max)
            put<word::rep_free>(f_.out, max - s.last.bytes, max);
        else
            put<word::rep_free_none>(f_.out, s.last.bytes - max, max);
    }

  private:
    // The header waits for the first row: a log without entries gets the
    // summary alone.
    char *put_header(char *p) const
    {
        std::memcpy(p, head_.data(), head_.size());
        return p + head_.size();
    }

    // The header in the run's language, made once.
    char *make_header(char *p) const
    {
        // Commit ids are left-aligned and line numbers right-aligned, as put_row sets them.
        p = f_.commits ? put_word_left(p, word::rep_commit, 7)
                       : put_word_right(p, word::rep_line, width_);
        p = put_text(p, "  ");
        p = put_word_left(p, word::rep_date, 19);
        p = put_text(p, "  ");
        p = put_word_right(p, word::rep_bytes_head, 12);
        p = put_text(p, "  ");
        p = put_word_right(p, word::rep_change, 10);
        if (f_.max) {
            p = put_text(p, "  ");
            p = put_word_right(p, word::rep_share, 8);
        }
        *p++ = '\n';
        return p;
    }

    // A word longer than width is written whole and pushes the rest of the header to the right.
    static char *put_word_right(char *p, word k, std::size_t width)
    {
        std::string_view s = text(k);
        return put_right(p, s.data(), s.size(), width);
    }

    // Unlike put_word_right, this cuts a word at width. It passes on only the pointer, so the word
    // must be terminated.
    static char *put_word_left(char *p, word k, std::size_t width)
    {
        return put_left(p, text(k).data(), width);
    }

    // s and blanks after it up to width.
    static char *put_left(char *p, const char *s, std::size_t width)
    {
        // Fixed before p moves, so the blanks fill what the text left over.
        char *end = p + width;
        p = put_chars(p, s, width);
        while (p < end)
            *p++ = ' ';
        return p;
    }

    form_setup f_;
    char point_;            // the decimal point of the shares
    std::size_t width_ = 6; // of the line numbers
    std::string head_;
};

} // namespace

std::unique_ptr<form> make_table(const form_setup &f)
{
    return std::make_unique<table>(f);
}

} // namespace murvelin
