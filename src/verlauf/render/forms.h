// The output forms of the history: a table for people, CSV and JSON for
// programs. A form writes its opening and its end to the stream; each row
// it puts into memory, by a const call that needs nothing of the rows
// before it, so that the rows of a long log are put on threads.
#ifndef MURVELIN_FORMS_H
#define MURVELIN_FORMS_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>

#include "verlauf/history/figures.h"

namespace murvelin {

// What every form knows besides the rows.
struct form_setup {
    std::FILE *out;
    const char *log_name; // as given; the revision where rows are commits
    std::optional<std::uint64_t> max;
    bool commits = false;         // rows name a commit, not a line of a log
    const char *target = nullptr; // with commits: the target of the notes
    std::uint64_t last_line = 0;  // the largest line number, where known
};

// The longest text put_row puts, the table's header included.
constexpr std::size_t row_text_most = 512;

class form {
  public:
    virtual ~form() = default;
    virtual void begin() = 0; // before the first row
    // The text of row r at p, with what comes before the first row shown
    // where opening; its end.
    virtual char *put_row(char *p, const row &r, bool opening) const = 0;
    // After the last row; rows: how many were shown.
    virtual void end(const summary &s, std::uint64_t rows) = 0;
};

// The German table: a header before the first row, the summary after.
std::unique_ptr<form> make_table(const form_setup &f);

// RFC 4180, CR LF after every record; every field a number or a date.
std::unique_ptr<form> make_csv(const form_setup &f);

// One JSON object (RFC 8259), written entry by entry.
std::unique_ptr<form> make_json(const form_setup &f);

} // namespace murvelin

#endif
