/*
 * Writes a view to v.out as German text: aligned columns, then a closing summary. table_begin must
 * come before the rows and table_end after them, because all three share v.rows_written, which
 * decides whether the heading and the blank line above the summary appear. v.has_max adds the
 * share column and the closing line on free space.
 */
#include "table.h"

#include <cinttypes>

namespace {

void header(const view &v)
{
    // The widths 6, 19, 12 and 10 match those in table_row; change both together.
    std::fprintf(v.out, "%6s  %-19s  %12s  %10s", "Zeile", "Datum", "Bytes",
                 "Aenderung");
    // Eight characters, as wide as "%6s %%" in table_row.
    if (v.has_max)
        std::fprintf(v.out, "  %8s", "Anteil");
    std::fputc('\n', v.out);
}

} // namespace

// The header waits for the first row: a log without entries gets the
// summary alone.
void table_begin(view &v)
{
    v.rows_written = 0;
}

void table_row(view &v, const row &r)
{
    if (v.rows_written++ == 0)
        header(v);
    char date[date_text_size];
    char delta[number_text_size] = "";
    iso_date(r.entry, ' ', date);
    // put_change returns the end of its text, which is terminated here. The first row has no
    // predecessor and keeps the empty string.
    if (!r.first)
        *put_change(delta, r.delta, true) = '\0';
    std::fprintf(v.out, "%6" PRIu64 "  %-19s  %12" PRIu64, r.line, date,
                 r.entry.bytes);
    // A first row with a maximum still prints ten blanks, so that its share stays in its column.
    if (!r.first || v.has_max) // no blanks at the end of a line
        std::fprintf(v.out, "  %10s", delta);
    if (v.has_max) {
        char share[number_text_size];
        share_text(r.entry.bytes, v.max, ',', share);
        std::fprintf(v.out, "  %6s %%", share);
    }
    std::fputc('\n', v.out);
}

void table_end(view &v, const summary &s)
{
    if (v.rows_written != 0)
        std::fputc('\n', v.out);
    if (s.entries == 0) {
        std::fputs("0 Eintraege\n", v.out);
        return;
    }
    char first[date_text_size];
    char last[date_text_size];
    char delta[number_text_size];
    iso_date(s.first, ' ', first);
    iso_date(s.last, ' ', last);
    *put_change(delta, difference(s.first.bytes, s.last.bytes), true) = '\0';
    if (s.entries == 1)
        std::fprintf(v.out, "1 Eintrag, am %s\n", first);
    else
        std::fprintf(v.out, "%" PRIu64 " Eintraege, vom %s bis %s\n", s.entries,
                     first, last);
    std::fprintf(v.out,
                 "Kleinster Stand %" PRIu64 " Bytes, groesster Stand %" PRIu64
                 " Bytes\n",
                 s.smallest, s.largest);
    std::fprintf(v.out, "Aenderung vom ersten zum letzten Eintrag: %s Bytes\n",
                 delta);
    if (!v.has_max)
        return;
    // Compared first because the sizes are unsigned and the wrong difference would wrap. With a
    // maximum of 100, a last size of 100 gives 0 free and 130 gives 30 over.
    if (s.last.bytes <= v.max)
        std::fprintf(v.out, "Frei: %" PRIu64 " von %" PRIu64 " Bytes\n",
                     v.max - s.last.bytes, v.max);
    else
        std::fprintf(v.out,
                     "Frei: nichts, %" PRIu64
                     " Bytes ueber dem Maximum von %" PRIu64 " Bytes\n",
                     s.last.bytes - v.max, v.max);
}
