/*
 * Converts between calendar dates and day or second counts in pure integer arithmetic. Both
 * directions use years that begin in March and the same offset of 719468 days from 0000-03-01 to
 * 1970-01-01, so these must change together.
 */
#include "log/calendar.h"

namespace murvelin {

bool leap_year(std::int64_t year)
{
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int days_in_month(std::int64_t year, int month)
{
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && leap_year(year) ? 29 : days[month - 1];
}

// The usual civil-from-days arithmetic: eras of 400 years, each of the
// same 146097 days, counted from March so that leap days come last.
std::int64_t days_from_civil(std::int64_t y, int m, int d)
{
    y -= m <= 2 ? 1 : 0;
    // Division truncates toward zero; subtracting 399 rounds down instead, so year -1 falls in era
    // -1 as yoe 399.
    std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    std::int64_t yoe = y - era * 400;
    // Days before the month, from March: April gives (153 + 2) / 5 = 31.
    std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

std::int64_t seconds_from_civil(const civil &c)
{
    return days_from_civil(c.year, c.month, c.day) * 86400 +
           std::int64_t{c.hour} * 3600 + std::int64_t{c.minute} * 60 + c.second;
}

civil civil_from_seconds(std::int64_t t)
{
    // Rounds down as well: t = -1 is day -1 with rest 86399, or 23:59:59.
    std::int64_t days = t >= 0 ? t / 86400 : (t - 86399) / 86400;
    std::int64_t rest = t - days * 86400;
    std::int64_t z = days + 719468;
    std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    std::int64_t doe = z - era * 146097;
    // Takes out leap days first: doe 1460, a 29 February, stays in year 3.
    std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    std::int64_t mp = (5 * doy + 2) / 153;
    int d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    int m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    return {yoe + era * 400 + (m <= 2 ? 1 : 0),
            m,
            d,
            static_cast<int>(rest / 3600),
            static_cast<int>(rest % 3600 / 60),
            static_cast<int>(rest % 60)};
}

} // namespace murvelin
