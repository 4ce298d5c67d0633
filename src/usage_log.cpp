/*
 * Writes dated lines to a log through a file descriptor. open_log supplies the descriptor, and
 * write_entry builds the line with date_text, hands it to append_whole and closes the descriptor,
 * so each one serves a single entry.
 */
#include "usage_log.h"

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "platform.h"
#include "tell.h"

namespace {

#ifdef _WIN32
const char line_end[] = "\r\n"; // a text file as Windows and DOS have it
#else
const char line_end[] = "\n";
#endif

const char *const weekdays[] = {"Sun", "Mon", "Tue", "Wed",
                                "Thu", "Fri", "Sat"};
const char *const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                              "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

} // namespace

int open_log(const char *name)
{
    int fd = open_append(name);
    if (fd == -1) {
        // Settled before the output below, which may change errno.
        int err = errno == EACCES && is_directory(name) ? EISDIR : errno;
        std::fputs("\nEs wird keine Logdatei bearbeit/erstellt!\n", stdout);
        tell_cause("Logdatei", name, err);
    }
    return fd;
}

date_buf date_text(std::time_t t)
{
    date_buf d;
    // Filled in advance, so that both early returns hand back a terminated text of full width.
    std::memset(d.text, '?', date_length);
    d.text[date_length] = '\0';
    // Formatted by hand, not by strftime or asctime: names that do not
    // depend on the locale, and a width that does not depend on the year.
    const std::tm *tm = std::localtime(&t);
    if (tm == nullptr)
        return d;
    long long year = 1900LL + tm->tm_year;
    // Keeps the indexes inside both name tables and the year within four digits.
    if (year < 0 || year > 9999 || tm->tm_wday < 0 || tm->tm_wday > 6 ||
        tm->tm_mon < 0 || tm->tm_mon > 11)
        return d;
    // 3+1+3+1+2+1+8+1+4 characters make the 24 of date_length.
    std::snprintf(d.text, sizeof d.text, "%s %s %2d %02d:%02d:%02d %04d",
                  weekdays[tm->tm_wday], months[tm->tm_mon], tm->tm_mday,
                  tm->tm_hour, tm->tm_min, tm->tm_sec, static_cast<int>(year));
    return d;
}

void write_entry(int log, const char *name, std::uint64_t total,
                 std::time_t start)
{
    // The longest entry fits: 20 digits, 8 for ", Byte, ", 24 for the date, 2 for the line end and
    // the terminator make 55.
    char entry[64];
    int n = std::snprintf(entry, sizeof entry, "%" PRIu64 ", Byte, %s%s", total,
                          date_text(start).text, line_end);
    bool ok = n > 0 && static_cast<std::size_t>(n) < sizeof entry &&
              append_whole(log, entry, static_cast<std::size_t>(n));
    // close_file stands first so that it runs even after a failed write; a failed close also
    // counts as a failed entry.
    ok = close_file(log) && ok;
    if (!ok)
        tell("\nLogdatei ", name, " konnte nicht geschrieben werden!\n");
}
