/*
 * Streams the history to v.out as one JSON object, without holding the rows. json_begin opens the
 * object and its array, json_row adds an element, and json_end closes the array and appends the
 * summary. They share v.rows_written, which decides the commas and the array's closing, so
 * json_begin must run first to reset it.
 */
#include "json.h"

#include <cinttypes>

namespace {

// No plus sign, which JSON numbers do not allow; the terminator goes where put_change ended.
void signed_number(std::FILE *out, change c)
{
    char text[number_text_size];
    *put_change(text, c, false) = '\0';
    std::fputs(text, out);
}

void date_string(std::FILE *out, const log_entry &e)
{
    char date[date_text_size];
    iso_date(e, 'T', date);
    std::fprintf(out, "\"%s\"", date);
}

} // namespace

void json_string(std::FILE *out, const char *s)
{
    std::fputc('"', out);
    while (*s != '\0') {
        auto c = static_cast<unsigned char>(*s);
        int n = utf8_length(s);
        // Quotes, backslashes and control characters are valid UTF-8 too, so they must be caught
        // before the plain copy.
        if (c == '"' || c == '\\')
            std::fprintf(out, "\\%c", c);
        else if (c < 0x20)
            std::fprintf(out, "\\u%04x", c);
        else if (n == 0)
            std::fputs("\\ufffd", out);
        else
            std::fwrite(s, 1, static_cast<std::size_t>(n), out);
        // After a bad byte only that byte is skipped: C3 followed by 'A' gives U+FFFD, then A.
        s += n == 0 ? 1 : n;
    }
    std::fputc('"', out);
}

void json_begin(view &v)
{
    v.rows_written = 0;
    std::fputs("{\"log\": ", v.out);
    json_string(v.out, v.log_name);
    if (v.has_max)
        std::fprintf(v.out, ", \"max\": %" PRIu64, v.max);
    else
        std::fputs(", \"max\": null", v.out);
    std::fputs(", \"entries\": [", v.out);
}

void json_row(view &v, const row &r)
{
    std::fputs(v.rows_written++ == 0 ? "\n  " : ",\n  ", v.out);
    std::fprintf(v.out, "{\"line\": %" PRIu64 ", \"date\": ", r.line);
    date_string(v.out, r.entry);
    std::fprintf(v.out,
                 ", \"bytes\": %" PRIu64 ", \"change\": ", r.entry.bytes);
    // null tells "nothing before it" from a change of 0.
    if (r.first)
        std::fputs("null", v.out);
    else
        signed_number(v.out, r.delta);
    // With has_max set, max must not be 0, as share_text divides by it.
    if (v.has_max) {
        char share[number_text_size];
        share_text(r.entry.bytes, v.max, '.', share);
        std::fprintf(v.out, ", \"percent\": %s", share);
    }
    std::fputc('}', v.out);
}

void json_end(view &v, const summary &s)
{
    std::fputs(v.rows_written != 0 ? "\n],\n" : "],\n", v.out);
    std::fprintf(v.out, "\"summary\": {\"entries\": %" PRIu64, s.entries);
    // Tests the whole log's count, not rows_written, since fewer rows may be shown than were
    // summarized.
    if (s.entries == 0) {
        std::fputs(", \"first\": null, \"last\": null, \"smallest\": null, "
                   "\"largest\": null, \"change\": null",
                   v.out);
        if (v.has_max)
            std::fprintf(v.out, ", \"free\": %" PRIu64, v.max);
    } else {
        std::fputs(", \"first\": ", v.out);
        date_string(v.out, s.first);
        std::fputs(", \"last\": ", v.out);
        date_string(v.out, s.last);
        std::fprintf(v.out,
                     ", \"smallest\": %" PRIu64 ", \"largest\": %" PRIu64
                     ", \"change\": ",
                     s.smallest, s.largest);
        signed_number(v.out, difference(s.first.bytes, s.last.bytes));
        if (v.has_max) {
            std::fputs(", \"free\": ", v.out);
            // Negative once the last total exceeds max: 120 of 100 leaves -20.
            signed_number(v.out, difference(s.last.bytes, v.max));
        }
    }
    std::fputs("}}\n", v.out);
}
