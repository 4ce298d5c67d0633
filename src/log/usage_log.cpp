#include "log/usage_log.h"

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "log/calendar.h"
#include "platform/platform.h"
#include "platform/tell.h"

namespace murvelin {

namespace {

const char *const weekdays[] = {"Sun", "Mon", "Tue", "Wed",
                                "Thu", "Fri", "Sat"};
const char *const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                              "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

} // namespace

int open_log(const char *name)
{
    int fd = open_append(name);
    if (fd == -1) {
        int err = open_error(name, errno);
        std::fputs("\nEs wird keine Logdatei bearbeit/erstellt!\n", stdout);
        tell_cause("Logdatei", name, err);
    }
    return fd;
}

namespace {

// Formatted by hand, not by strftime or asctime: names that do not depend
// on the locale, and a width that does not depend on the year. weekday
// from 0 (Sunday), month from 0.
date_buf date_of(long long year, int month, int day, int weekday, int hour,
                 int minute, int second)
{
    date_buf d;
    std::memset(d.text, '?', date_length);
    d.text[date_length] = '\0';
    if (year < 0 || year > 9999 || weekday < 0 || weekday > 6 || month < 0 ||
        month > 11)
        return d;
    std::snprintf(d.text, sizeof d.text, "%s %s %2d %02d:%02d:%02d %04d",
                  weekdays[weekday], months[month], day, hour, minute, second,
                  static_cast<int>(year));
    return d;
}

} // namespace

date_buf date_text(std::time_t t)
{
    const std::tm *tm = std::localtime(&t);
    if (tm == nullptr)
        return date_of(-1, 0, 0, 0, 0, 0, 0); // all question marks
    return date_of(1900LL + tm->tm_year, tm->tm_mon, tm->tm_mday, tm->tm_wday,
                   tm->tm_hour, tm->tm_min, tm->tm_sec);
}

date_buf date_text(const log_entry &e)
{
    // 1970-01-01 was a Thursday.
    std::int64_t days = days_from_civil(e.year, e.month, e.day);
    auto weekday = static_cast<int>(((days + 4) % 7 + 7) % 7);
    return date_of(e.year, e.month - 1, e.day, weekday, e.hour, e.minute,
                   e.second);
}

entry_buf entry_text(std::uint64_t total, const date_buf &date)
{
    entry_buf b;
    std::snprintf(b.text, sizeof b.text, "%" PRIu64 ", Byte, %s", total,
                  date.text);
    return b;
}

std::int64_t entry_seconds(const log_entry &e)
{
    return seconds_from_civil(
        {e.year, e.month, e.day, e.hour, e.minute, e.second});
}

bool append_entry(int log, std::uint64_t total, std::time_t start, int &err,
                  std::int64_t &end)
{
    char entry[64];
    int n = std::snprintf(entry, sizeof entry, "%s%s",
                          entry_text(total, date_text(start)).text, line_end);
    err = 0;
    bool ok = n > 0 && static_cast<std::size_t>(n) < sizeof entry &&
              append_whole(log, entry, static_cast<std::size_t>(n), end);
    if (!ok)
        err = errno != 0 ? errno : EIO;
    if (!close_file(log) && ok) {
        ok = false;
        err = errno != 0 ? errno : EIO;
    }
    return ok;
}

void write_entry(int log, const char *name, std::uint64_t total,
                 std::time_t start)
{
    int err = 0;
    std::int64_t end = -1;
    if (!append_entry(log, total, start, err, end))
        tell("\nLogdatei %s konnte nicht geschrieben werden!\n", name);
}

namespace {

// The index of the three letters at p in names, or -1.
int name_index(const char *p, const char *const *names, int count)
{
    for (int i = 0; i < count; ++i)
        if (std::memcmp(p, names[i], 3) == 0)
            return i;
    return -1;
}

bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}

// Two digits at p, or -1.
int two_digits(const char *p)
{
    return is_digit(p[0]) && is_digit(p[1]) ? (p[0] - '0') * 10 + (p[1] - '0')
                                            : -1;
}

// "Www Mmm dd hh:mm:ss yyyy", as date_text writes it.
bool read_date(const char *d, log_entry &e)
{
    if (name_index(d, weekdays, 7) < 0 || d[3] != ' ' || d[7] != ' ' ||
        d[10] != ' ' || d[13] != ':' || d[16] != ':' || d[19] != ' ')
        return false;
    int month = name_index(d + 4, months, 12);
    // The day is right-aligned: a blank, not a zero, before a single digit.
    int day = d[8] == ' ' ? (is_digit(d[9]) ? d[9] - '0' : -1)
                          : (d[8] != '0' ? two_digits(d + 8) : -1);
    int high = two_digits(d + 20);
    int low = two_digits(d + 22);
    e.hour = two_digits(d + 11);
    e.minute = two_digits(d + 14);
    e.second = two_digits(d + 17);
    if (month < 0 || high < 0 || low < 0)
        return false;
    e.year = high * 100 + low;
    e.month = month + 1;
    e.day = day;
    // 60: the leap second that a zone with leap seconds writes.
    return day >= 1 && day <= days_in_month(e.year, e.month) && e.hour >= 0 &&
           e.hour <= 23 && e.minute >= 0 && e.minute <= 59 && e.second >= 0 &&
           e.second <= 60;
}

} // namespace

bool read_entry(const char *line, std::size_t n, log_entry &e)
{
    static const char middle[] = ", Byte, ";
    const std::size_t middle_length = sizeof middle - 1;
    std::size_t digits = 0;
    std::uint64_t bytes = 0;
    for (; digits < n && is_digit(line[digits]); ++digits) {
        auto d = static_cast<std::uint64_t>(line[digits] - '0');
        if (bytes > (UINT64_MAX - d) / 10)
            return false; // beyond 2^64 - 1: no total murvelin writes
        bytes = bytes * 10 + d;
    }
    // Without leading zeros, as written: a total has one spelling.
    bool leading_zero = digits > 1 && line[0] == '0';
    if (digits == 0 || leading_zero ||
        n != digits + middle_length + date_length ||
        std::memcmp(line + digits, middle, middle_length) != 0)
        return false;
    e.bytes = bytes;
    return read_date(line + digits + middle_length, e);
}

} // namespace murvelin
