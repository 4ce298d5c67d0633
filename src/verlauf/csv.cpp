/*
 * Writes the history as one header and one CR LF record per row, where begin and add both follow
 * commits and max in the setup, so the columns they write have to be changed together.
 */
#include "verlauf/forms.h"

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

    void add(const row &r) override
    {
        char line[128];
        char *p = r.commit != nullptr ? put_chars(line, r.commit, 40)
                                      : put_number(line, r.line);
        *p++ = ',';
        p = put_date(p, r.entry, 'T');
        *p++ = ',';
        p = put_number(p, r.entry.bytes);
        *p++ = ',';
        // The first row has nothing to be compared with: its change stays empty, but the comma
        // before it is written, which keeps the columns aligned.
        if (!r.first)
            p = put_change(p, r.delta, false);
        if (f_.max) {
            *p++ = ',';
            p = put_share(p, r.entry.bytes, *f_.max, '.');
        }
        *p++ = '\r';
        *p++ = '\n';
        std::fwrite(line, 1, static_cast<std::size_t>(p - line), f_.out);
    }

    void end(const summary &) override {}

  private:
    form_setup f_;
};

} // namespace

std::unique_ptr<form> make_csv(const form_setup &f)
{
    return std::make_unique<csv>(f);
}
