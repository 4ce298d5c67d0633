#include <cinttypes>

#include "verlauf/render/forms.h"
#include "verlauf/render/text.h"

namespace murvelin {

namespace {

class table : public form {
  public:
    explicit table(const form_setup &f) : f_(f)
    {
        // Wide enough for the largest line number: rows stay aligned past
        // a million lines.
        for (std::uint64_t n = f.last_line / 1000000; n != 0; n /= 10)
            ++width_;
    }

    void begin() override {}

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
            char *d = r.first ? delta : put_change(delta, r.delta, true);
            p = put_text(p, "  ");
            p = put_right(p, delta, static_cast<std::size_t>(d - delta), 10);
        }
        if (f_.max) {
            char share[number_text_size];
            char *s = put_share(share, r.entry.bytes, *f_.max, ',');
            p = put_text(p, "  ");
            p = put_right(p, share, static_cast<std::size_t>(s - share), 6);
            p = put_text(p, " %");
        }
        *p++ = '\n';
        return p;
    }

    void end(const summary &s, std::uint64_t rows) override
    {
        if (rows != 0)
            std::fputc('\n', f_.out);
        if (s.entries == 0) {
            std::fputs("0 Eintraege\n", f_.out);
            return;
        }
        char first[date_text_size];
        char last[date_text_size];
        char delta[number_text_size];
        *put_date(first, s.first, ' ') = '\0';
        *put_date(last, s.last, ' ') = '\0';
        *put_change(delta, difference(s.first.bytes, s.last.bytes), true) =
            '\0';
        if (s.entries == 1)
            std::fprintf(f_.out, "1 Eintrag, am %s\n", first);
        else
            std::fprintf(f_.out, "%" PRIu64 " Eintraege, vom %s bis %s\n",
                         s.entries, first, last);
        std::fprintf(f_.out,
                     "Kleinster Stand %" PRIu64
                     " Bytes, groesster Stand %" PRIu64 " Bytes\n",
                     s.smallest, s.largest);
        std::fprintf(f_.out,
                     "Aenderung vom ersten zum letzten Eintrag: %s Bytes\n",
                     delta);
        if (!f_.max)
            return;
        std::uint64_t max = *f_.max;
        if (s.last.bytes <= max)
            std::fprintf(f_.out, "Frei: %" PRIu64 " von %" PRIu64 " Bytes\n",
                         max - s.last.bytes, max);
        else
            std::fprintf(f_.out,
                         "Frei: nichts, %" PRIu64
                         " Bytes ueber dem Maximum von %" PRIu64 " Bytes\n",
                         s.last.bytes - max, max);
    }

  private:
    // The header waits for the first row: a log without entries gets the
    // summary alone.
    char *put_header(char *p) const
    {
        p = f_.commits ? put_left(p, "Commit", 7)
                       : put_right(p, "Zeile", 5, width_);
        p = put_text(p, "  ");
        p = put_left(p, "Datum", 19);
        p = put_text(p, "  ");
        p = put_right(p, "Bytes", 5, 12);
        p = put_text(p, "  ");
        p = put_right(p, "Aenderung", 9, 10);
        if (f_.max) {
            p = put_text(p, "  ");
            p = put_right(p, "Anteil", 6, 8);
        }
        *p++ = '\n';
        return p;
    }

    // s and blanks after it up to width.
    static char *put_left(char *p, const char *s, std::size_t width)
    {
        char *end = p + width;
        p = put_chars(p, s, width);
        while (p < end)
            *p++ = ' ';
        return p;
    }

    form_setup f_;
    std::size_t width_ = 6; // of the line numbers
};

} // namespace

std::unique_ptr<form> make_table(const form_setup &f)
{
    return std::make_unique<table>(f);
}

} // namespace murvelin
