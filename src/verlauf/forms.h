// The output forms of the history: a table for people, CSV and JSON for
// programs. run() hands each form the rows it shows and the summary of the
// whole log; each form keeps its own state between them.
#ifndef MURVELIN_FORMS_H
#define MURVELIN_FORMS_H

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>

#include "verlauf/figures.h"

// What every form knows besides the rows.
struct form_setup {
    std::FILE *out;
    const char *log_name; // as given; the revision where rows are commits
    std::optional<std::uint64_t> max;
    bool commits = false;         // rows name a commit, not a line of a log
    const char *target = nullptr; // with commits: the target of the notes
    std::uint64_t last_line = 0;  // the largest line number, where known
};

class form {
  public:
    virtual ~form() = default;
    virtual void begin() = 0;           // before the first row
    virtual void add(const row &r) = 0; // once per row shown
    virtual void end(const summary &s) = 0;
};

// The German table: a header before the first row, the summary after.
std::unique_ptr<form> make_table(const form_setup &f);

// RFC 4180, CR LF after every record; every field a number or a date.
std::unique_ptr<form> make_csv(const form_setup &f);

// One JSON object (RFC 8259), written entry by entry.
std::unique_ptr<form> make_json(const form_setup &f);

#endif
