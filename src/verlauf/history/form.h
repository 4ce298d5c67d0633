// The form a history's rows are written in, as the pipeline drives it: a
// form writes its opening and its end to the stream; each row it puts
// into memory, by a const call that needs nothing of the rows before it,
// so that the rows of a long log are put on threads. The forms themselves
// are render/'s (forms.h); the pipeline knows none of them.
#ifndef MURVELIN_FORM_H
#define MURVELIN_FORM_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "verlauf/history/chart.h"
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

// How a history is written: its rows in the form asked for, made for
// f.out (which it may set to binary), and its chart as SVG text. Made by
// render/ for the form asked for (history_writer_for).
struct history_writer {
    std::unique_ptr<form> (*rows)(const form_setup &f) = nullptr;
    std::string (*chart)(const chart_data &d, const chart_setup &s) = nullptr;
};

} // namespace murvelin

#endif
