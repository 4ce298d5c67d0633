/*
 * Generates pseudo-random readings around 2048 and smooths them with a moving average whose window
 * is shared by all channels.
 */
#include <stdint.h>
#include <string.h>
#include "sensor.h"

static uint16_t window[16];
static unsigned filled;

/* A moving average over the last 16 readings of the ADC. */
uint16_t sensor_filter(uint16_t raw)
{
    memmove(window + 1, window, sizeof window - sizeof window[0]);
    window[0] = raw;
    /* Dividing by the number filled keeps early averages right: 2050 then 2060 gives 2055, not a
       sum over 16. */
    if (filled < 16)
        filled++;
    uint32_t sum = 0;
    for (unsigned i = 0; i < filled; i++)
        sum += window[i];
    return (uint16_t)(sum / filled);
}

static const int16_t offsets[8] = {-3, 1, 4, -1, 5, -9, 2, 6};
static uint32_t seed = 12345;

uint16_t sensor_read(unsigned channel)
{
    seed = seed * 1103515245u + 12345u;
    return (uint16_t)(2048 + offsets[channel & 7] + ((seed >> 16) & 63));
}

void sensor_reset(void)
{
    memset(window, 0, sizeof window);
    filled = 0;
}
