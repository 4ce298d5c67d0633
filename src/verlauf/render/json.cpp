/*
 * Writes the history as one JSON object in three steps that must run in order. begin opens the
 * object and its list of entries, put_row adds an entry to a buffer with its own separator in
 * front, and end closes the list and appends the summary with the trend. The braces and brackets
 * opened in one step are closed in another, so a change to one text needs a look at the others.
 */
#include <cinttypes>
#include <string>

#include "verlauf/judge/compare.h"
#include "verlauf/render/compare_report.h"
#include "verlauf/render/escape.h"
#include "verlauf/render/forms.h"
#include "verlauf/render/json_text.h"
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

// A date and a change as JSON values.
std::string date_json(const log_entry &e)
{
    char text[64];
    return std::string(text, put_date_string(text, e));
}

std::string change_json(change d)
{
    char text[32];
    return std::string(text, put_change(text, d, false));
}

class json : public form {
  public:
    explicit json(const form_setup &f) : f_(f) {}

    void begin() override
    {
        // A history from the notes names its revision and target, not a log.
        json_object head;
        head.text(f_.commits ? "revision" : "log", f_.log_name);
        if (f_.commits && f_.target != nullptr)
            head.text("target", f_.target);
        head.number("max", f_.max);
        // members() leaves out the braces, so the object stays open for the entries; end writes
        // the closing one.
        std::fputs(("{" + head.members() + ", \"entries\": [").c_str(), f_.out);
    }

    char *put_row(char *p, const row &r, bool opening) const override
    {
        // The comma stands before an entry, not after it, so no row has to know whether it is the
        // last.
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
        // The first entry has nothing before it to differ from: null, not 0, which would mean an
        // unchanged size.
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
        json_object o;
        o.number("entries", s.entries);
        if (s.entries == 0) {
            for (const char *k :
                 {"first", "last", "smallest", "largest", "change"})
                o.raw(k, "null");
            // With no entries the whole budget is free.
            if (f_.max)
                o.number("free", *f_.max);
        } else {
            o.raw("first", date_json(s.first));
            o.raw("last", date_json(s.last));
            o.number("smallest", s.smallest);
            o.number("largest", s.largest);
            o.raw("change",
                  change_json(difference(s.first.bytes, s.last.bytes)));
            // Free is a difference and not an unsigned subtraction, as the last size may lie over
            // the budget.
            if (f_.max)
                o.raw("free", change_json(difference(s.last.bytes, *f_.max)));
        }
        // The trend's members close the summary.
        std::string t =
            std::string(rows != 0 ? "\n],\n" : "],\n") + "\"summary\": {" +
            o.members() + ", " +
            trend_json(trend_of(recent_totals(s), f_.max, std::nullopt,
                                default_significant)) +
            "}}\n";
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
