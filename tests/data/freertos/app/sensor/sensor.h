/*
 * Produces simulated readings, averages the latest ones and clears that history.
 */
#include <stdint.h>
uint16_t sensor_filter(uint16_t raw);
uint16_t sensor_read(unsigned channel);
void sensor_reset(void);
