/*
 * Writes the history as CSV: begin puts the heading, put_row fills the caller's buffer with one
 * record and returns its new end, and end adds nothing. The heading and the rows test f_.commits
 * or r.commit, and f_.max, for the same columns.
 */
#include "platform/platform.h"
#include "verlauf/render/forms.h"
#include "verlauf/render/text.h"

namespace murvelin {

namespace {

// Every field is a number or an ISO date: nothing to quote.
class csv : public form {
  public:
    explicit csv(const form_setup &f) : f_(f) {}

    void begin() override
    {
        std::fputs(f_.commits ? "commit" : "line", f_.out);
        std::fputs(f_.max ? ",date,bytes,change,percent\r\n"
                          : ",date,bytes,change\r\n",
                   f_.out);
    }

    char *put_row(char *p, const row &r, bool) const override
    {
        p = r.commit != nullptr ? put_chars(p, r.commit, 40)
                                : put_number(p, r.line);
        *p++ = ',';
        p = put_date(p, r.entry, 'T');
        *p++ = ',';
        p = put_number(p, r.entry.bytes);
        *p++ = ',';
        // The first row has no change; its comma is already written, so the field stays empty and
        // the columns keep their places.
        if (!r.first)
            p = put_change(p, r.delta, false);
        if (f_.max) {
            *p++ = ',';
            p = put_share(p, r.entry.bytes, *f_.max, '.');
        }
        *p++ = '\r';
        *p++ = '\n';
        return p;
    }

    void end(const summary &, std::uint64_t) override {}

  private:
    form_setup f_;
};

} // namespace

std::unique_ptr<form> make_csv(const form_setup &f)
{
    // In text mode Windows would turn the LF of each CR LF into another CR LF.
    set_binary(f.out);
    return std::make_unique<csv>(f);
}

} // namespace murvelin
