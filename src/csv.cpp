#include "csv.h"

#include <cinttypes>

// Every field is a number or an ISO date: nothing to quote.
void csv_begin(view &v)
{
    std::fputs(v.has_max ? "line,date,bytes,change,percent\r\n"
                         : "line,date,bytes,change\r\n",
               v.out);
}

void csv_row(view &v, const row &r)
{
    char date[date_text_size];
    char delta[number_text_size] = "";
    iso_date(r.entry, 'T', date);
    if (!r.first)
        std::snprintf(delta, sizeof delta, "%s%" PRIu64,
                      r.delta.negative ? "-" : "", r.delta.bytes);
    std::fprintf(v.out, "%" PRIu64 ",%s,%" PRIu64 ",%s", r.line, date,
                 r.entry.bytes, delta);
    if (v.has_max) {
        char share[number_text_size];
        share_text(r.entry.bytes, v.max, '.', share);
        std::fprintf(v.out, ",%s", share);
    }
    std::fputs("\r\n", v.out);
}

void csv_end(view &, const summary &) {}
