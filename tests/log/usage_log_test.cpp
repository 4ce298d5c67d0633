// The date text of the usage log, from fixed calendar times.
#include "log/usage_log.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>

using namespace murvelin;

namespace {

void set_zone(const char *tz)
{
    setenv("TZ", tz, 1);
    tzset();
}

TEST(date_text, layout)
{
    struct {
        std::time_t t;
        const char *want;
    } cases[] = {
        {1796547900, "Sun Dec  6 09:05:00 2026"}, // single-digit day
        {1797465599, "Wed Dec 16 23:59:59 2026"}, // two digits, last second
        {1798761600, "Fri Jan  1 00:00:00 2027"}, // new year, midnight
        {1709208007, "Thu Feb 29 12:00:07 2024"},
        {0, "Thu Jan  1 00:00:00 1970"},
    };
    set_zone("UTC0");
    for (const auto &c : cases)
        EXPECT_STREQ(date_text(c.t).text, c.want) << c.t;
}

// The entry keeps its 24 characters on any clock: four-digit years with
// leading zeros, question marks where no such year exists.
TEST(date_text, odd_years_keep_the_width)
{
    const std::string unknown(24, '?');
    struct {
        std::time_t t;
        std::string want;
    } cases[] = {
        {-62167219200, "Sat Jan  1 00:00:00 0000"},
        {-30641760000, "Tue Jan  1 00:00:00 0999"},
        {-30610224000, "Wed Jan  1 00:00:00 1000"},
        {253402300799, "Fri Dec 31 23:59:59 9999"},
        {253402300800, unknown}, // 1 January 10000
        {-62167219201, unknown}, // the last second of year -1
        {INT64_MAX, unknown},    // no year of an int holds it
    };
    set_zone("UTC0");
    for (const auto &c : cases)
        EXPECT_EQ(date_text(c.t).text, c.want) << c.t;
}

TEST(date_text, local_time_with_half_hour_offset)
{
    set_zone("IST-5:30"); // POSIX form: no zone database needed
    EXPECT_STREQ(date_text(1797965100).text, "Wed Dec 23 00:15:00 2026");
    EXPECT_STREQ(date_text(1796547900).text, "Sun Dec  6 14:35:00 2026");
    set_zone("UTC0");
}

TEST(write_entry, appends_one_line)
{
    set_zone("UTC0");
    std::string path = testing::TempDir() + "murvelin_log_unit.txt";
    {
        std::ofstream old(path, std::ios::binary);
        old << "old";
    }
    int log = open_log(path.c_str());
    ASSERT_NE(log, -1);
    write_entry(log, path.c_str(), 70000, 1796547900);
    std::ifstream in(path, std::ios::binary);
    std::stringstream got;
    got << in.rdbuf();
    EXPECT_EQ(got.str(), "old70000, Byte, Sun Dec  6 09:05:00 2026\n");
    std::remove(path.c_str());
}

} // namespace
