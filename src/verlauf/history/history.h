// The size history as every mode that shows one shows it: the entries of a
// source (a log, the git notes) become rows in the form asked for, a
// summary, a chart, and the verdict on the total judged. The modes differ
// only in their source and in what they do before and after.
#ifndef MURVELIN_HISTORY_H
#define MURVELIN_HISTORY_H

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "log/log_reader.h"
#include "verlauf/history/figures.h"
#include "verlauf/history/form.h"
#include "verlauf/history/history_ranges.h"
#include "verlauf/judge/compare.h"
#include "verlauf/tell/output.h"

namespace murvelin {

// What a history is asked to show: the log (or revision) it names, the
// budget, the writer of its form, the chart and the rows.
struct history_request {
    const char *log_name = nullptr;
    std::optional<std::uint64_t> max;
    unsigned warn = default_warn; // percent of max; only with max
    history_writer writer;        // of the form asked for (render/forms.h)
    const char *svg = nullptr;
    std::optional<std::uint64_t> last;
};

// Where the entries come from, in order.
class entry_source {
  public:
    virtual ~entry_source() = default;
    // Reads ahead what can fail before anything is shown; false (told)
    // when it fails.
    virtual bool ready() = 0;
    // The next entry and its number (a log's line, from 1): entry, end, or
    // error (told).
    virtual read_outcome next(log_entry &e, std::uint64_t &line) = 0;
    // Whether the source can be read again from its start, which keeps
    // --last in bounded memory.
    virtual bool seekable() const = 0;
    // The whole source as a regular file that can be read in ranges, or
    // nullptr.
    virtual const ranged_log *whole_log() const = 0;
    // To the start again, for a second reading that tells nothing; false
    // (told) when that fails.
    virtual bool restart() = 0;
    // After the first reading: what is left to tell about it.
    virtual void done() = 0;
    // The commit a row names in place of its line, or nullptr.
    virtual const char *commit(std::uint64_t line) const = 0;
};

struct history_view {
    const char *title;                   // of the chart
    std::optional<std::uint64_t> judged; // this build's total (--hex)
    const char *target = nullptr;        // rows are commits of this target
    std::uint64_t last_line = 0;         // the largest line, where known
};

struct history_result {
    bool read;  // false: the source failed (told), nothing was judged
    int status; // of the verdict, or exit_trouble
    summary whole;
    output out;
};

// Shows the history of src as o asks; standard output's failure is left
// for output_failed, so that a mode may still act after the verdict.
history_result show_history(const history_request &o, entry_source &src,
                            const history_view &v);

// The entries of the log fp, read up to byte most at most; lines that
// are no entry are told.
std::unique_ptr<entry_source> log_entries(const char *name, std::FILE *fp,
                                          std::uint64_t most);

// The verdict on a total, on standard error in the run's language: an
// error and exit_over above max, a warning from warn percent of it; the
// target's name first where one is given.
int judge_total(const char *target, std::uint64_t total,
                const std::optional<std::uint64_t> &max, unsigned warn);

// Writes text as the file name, whole or not at all: beside it first and
// then in its place where it may be replaced so, else through it; a
// failure is told and removes what was written beside.
bool save_text(const char *name, const std::string &text);

// A file is replaced only where it is empty or begins with start, as
// every file of that kind this program writes does; told with what it is
// not (a text of the table, "not a page") where not.
bool may_replace(const char *name, const char *start, const char *what);

// The chart replaces a file only where that file is a chart of ours, or
// empty; any other is told and left as it was.
bool chart_may_replace(const char *svg);

} // namespace murvelin

#endif
