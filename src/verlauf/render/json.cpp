#include <cinttypes>
#include <string>

#include "verlauf/judge/compare.h"
#include "verlauf/render/compare_report.h"
#include "verlauf/render/escape.h"
#include "verlauf/render/forms.h"
#include "verlauf/render/text.h"

namespace murvelin {

namespace {

char *put_date_string(char *p, const log_entry &e)
{
    *p++ = '"';
    p = put_date(p, e, 'T');
    *p++ = '"';
    return p;
}

class json : public form {
  public:
    explicit json(const form_setup &f) : f_(f) {}

    void begin() override
    {
        // A history from the notes names its revision and target, not a log.
        std::fputs(f_.commits ? "{\"revision\": " : "{\"log\": ", f_.out);
        std::fputs(json_quoted(f_.log_name).c_str(), f_.out);
        if (f_.commits && f_.target != nullptr) {
            std::fputs(", \"target\": ", f_.out);
            std::fputs(json_quoted(f_.target).c_str(), f_.out);
        }
        if (f_.max)
            std::fprintf(f_.out, ", \"max\": %" PRIu64, *f_.max);
        else
            std::fputs(", \"max\": null", f_.out);
        std::fputs(", \"entries\": [", f_.out);
    }

    char *put_row(char *p, const row &r, bool opening) const override
    {
        p = opening ? put_text(p, "\n  {") : put_text(p, ",\n  {");
        if (r.commit != nullptr) {
            p = put_chars(put_text(p, "\"commit\": \""), r.commit, 40);
            *p++ = '"';
        } else {
            p = put_text(p, "\"line\": ");
            p = put_number(p, r.line);
        }
        p = put_text(p, ", \"date\": ");
        p = put_date_string(p, r.entry);
        p = put_text(p, ", \"bytes\": ");
        p = put_number(p, r.entry.bytes);
        p = put_text(p, ", \"change\": ");
        p = r.first ? put_text(p, "null") : put_change(p, r.delta, false);
        if (f_.max) {
            p = put_text(p, ", \"percent\": ");
            p = put_share(p, r.entry.bytes, *f_.max, '.');
        }
        *p++ = '}';
        return p;
    }

    void end(const summary &s, std::uint64_t rows) override
    {
        char text[256];
        char *p = rows != 0 ? put_text(text, "\n],\n") : put_text(text, "],\n");
        p = put_text(p, "\"summary\": {\"entries\": ");
        p = put_number(p, s.entries);
        if (s.entries == 0) {
            p = put_text(p, ", \"first\": null, \"last\": null, \"smallest\": "
                            "null, \"largest\": null, \"change\": null");
            if (f_.max) {
                p = put_text(p, ", \"free\": ");
                p = put_number(p, *f_.max);
            }
        } else {
            p = put_text(p, ", \"first\": ");
            p = put_date_string(p, s.first);
            p = put_text(p, ", \"last\": ");
            p = put_date_string(p, s.last);
            p = put_text(p, ", \"smallest\": ");
            p = put_number(p, s.smallest);
            p = put_text(p, ", \"largest\": ");
            p = put_number(p, s.largest);
            p = put_text(p, ", \"change\": ");
            p = put_change(p, difference(s.first.bytes, s.last.bytes), false);
            if (f_.max) {
                p = put_text(p, ", \"free\": ");
                p = put_change(p, difference(s.last.bytes, *f_.max), false);
            }
        }
        std::string t =
            ", " +
            trend_json(trend_of(recent_totals(s), f_.max, std::nullopt,
                                default_significant)) +
            "}}\n";
        std::fwrite(text, 1, static_cast<std::size_t>(p - text), f_.out);
        std::fputs(t.c_str(), f_.out);
    }

  private:
    form_setup f_;
};

} // namespace

std::unique_ptr<form> make_json(const form_setup &f)
{
    return std::make_unique<json>(f);
}

} // namespace murvelin
