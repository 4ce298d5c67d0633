// The numbers written by hand against printf, their oracle: a chart drawn
// by this program must read byte for byte as before.
#include "verlauf/render/text.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>

#include <gtest/gtest.h>

using namespace murvelin;

namespace {

std::string by_hand(double x, int decimals)
{
    char t[number_text_size];
    return std::string(t, put_fixed(t, x, decimals));
}

std::string by_printf(double x, int decimals)
{
    char t[400];
    std::snprintf(t, sizeof t, "%.*f", decimals, x);
    return std::string(t).substr(0, number_text_size - 1);
}

TEST(text, fixed_rounds_as_printf)
{
    // Exact ties go to the even neighbour; 0.05 and 0.15 are not ties in
    // binary (0.05 lies above, 0.15 below); -0.04 keeps its sign.
    const double cases[] = {0,        0.25,
                            0.35,     0.45,
                            0.5,      1.5,
                            2.5,      0.05,
                            0.15,     1.25,
                            2.675,    99.95,
                            999.9499, 1023.95,
                            0.049999, -0.04,
                            -1.25,    1e14 + 0.5,
                            9.9e14,   1e15,
                            1e300,    INFINITY,
                            NAN,      4503599627370495.5,
                            5e-324,   0.9999999999999999};
    for (double x : cases)
        for (int d : {0, 1})
            EXPECT_EQ(by_hand(x, d), by_printf(x, d)) << x << " " << d;
}

TEST(text, fixed_agrees_with_printf_on_a_sweep)
{
    // Every tenth and twentieth up to 2000 (the ties and their neighbours),
    // then random coordinates of a picture and random bits.
    for (int i = 0; i < 40000; ++i) {
        double x = i / 20.0;
        for (double y :
             {x, std::nextafter(x, 0.0), std::nextafter(x, 1e9), i / 10.0})
            for (int d : {0, 1})
                ASSERT_EQ(by_hand(y, d), by_printf(y, d)) << y << " " << d;
    }
    std::mt19937_64 random(7);
    std::uniform_real_distribution<double> picture(0, 2000);
    for (int i = 0; i < 40000; ++i) {
        double x = picture(random);
        std::uint64_t bits = random();
        double any;
        std::memcpy(&any, &bits, sizeof any);
        for (double y : {x, any})
            for (int d : {0, 1})
                ASSERT_EQ(by_hand(y, d), by_printf(y, d)) << y << " " << d;
    }
}

} // namespace
