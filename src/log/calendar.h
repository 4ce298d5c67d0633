// Date arithmetic of the proleptic Gregorian calendar, for the log's dates
// (local time without a zone, years 0 to 9999) and the chart's time axis.
#ifndef MURVELIN_CALENDAR_H
#define MURVELIN_CALENDAR_H

#include <cstdint>

namespace murvelin {

bool leap_year(std::int64_t year);

// 28 to 31; month 1 to 12.
int days_in_month(std::int64_t year, int month);

// Days since 1970-01-01.
std::int64_t days_from_civil(std::int64_t year, int month, int day);

struct civil {
    std::int64_t year;
    int month, day, hour, minute, second;
};

// Seconds since 1970-01-01 00:00:00 of a calendar without zones, and back.
std::int64_t seconds_from_civil(const civil &c);
civil civil_from_seconds(std::int64_t t);

} // namespace murvelin

#endif
