/*
 * Names the first ten lines of a log that are no entry as they are met, and sums up the rest in
 * one closing message, from a running count the caller keeps.
 */
#include "verlauf/history/skipped.h"

#include <cinttypes>

#include "verlauf/tell/message.h"

namespace murvelin {

namespace {

constexpr std::uint64_t named_most = 10;

} // namespace

// skipped counts this line too: the tenth is still named, the eleventh is not.
void tell_skipped(const char *log_name, std::uint64_t line,
                  std::uint64_t skipped)
{
    if (skipped <= named_most)
        say<word::hist_skipped>(log_name, line);
}

void tell_skipped(const char *log_name, const log_reader &r)
{
    tell_skipped(log_name, r.line, r.skipped);
}

void tell_more_skipped(const char *log_name, std::uint64_t skipped)
{
    // Also keeps the unsigned subtraction below from wrapping.
    if (skipped <= named_most)
        return;
    std::uint64_t more = skipped - named_most;
    if (more == 1)
        say<word::hist_one_more_skipped>(log_name);
    else
        say<word::hist_more_skipped>(log_name, more);
}

void tell_more_skipped(const char *log_name, const log_reader &r)
{
    tell_more_skipped(log_name, r.skipped);
}

// Reads r to its end for the messages alone; on an error it returns false at once, with neither
// the cause nor the closing count told.
bool tell_all_skipped(const char *log_name, log_reader &r)
{
    log_entry e{};
    for (;;) {
        read_outcome got = next_entry(r, e);
        if (got == read_outcome::error)
            return false;
        if (got == read_outcome::end)
            break;
        if (got == read_outcome::no_entry)
            tell_skipped(log_name, r);
    }
    tell_more_skipped(log_name, r);
    return true;
}

} // namespace murvelin
