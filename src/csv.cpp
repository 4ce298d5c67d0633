/*
 * Builds each history row as one line in a stack buffer and writes it in a single call; has_max
 * decides in header and rows alike whether there is a percent column.
 */
#include "csv.h"

// Every field is a number or an ISO date: nothing to quote.
void csv_begin(view &v)
{
    std::fputs(v.has_max ? "line,date,bytes,change,percent\r\n"
                         : "line,date,bytes,change\r\n",
               v.out);
}

void csv_row(view &v, const row &r)
{
    char text[128];
    char *p = put_number(text, r.line);
    *p++ = ',';
    iso_date(r.entry, 'T', p);
    p += date_text_size - 1;
    *p++ = ',';
    p = put_number(p, r.entry.bytes);
    *p++ = ',';
    // The first row leaves this field empty but keeps its comma.
    if (!r.first)
        p = put_change(p, r.delta, false);
    if (v.has_max) {
        *p++ = ',';
        char share[number_text_size];
        share_text(r.entry.bytes, v.max, '.', share);
        for (const char *s = share; *s != '\0';)
            *p++ = *s++;
    }
    *p++ = '\r';
    *p++ = '\n';
    std::fwrite(text, 1, static_cast<std::size_t>(p - text), v.out);
}

void csv_end(view &, const summary &) {}
