/*
 * Sends bytes by storing each in a volatile variable, counting them.
 */
#include "uart.h"

volatile unsigned uart_data;
static unsigned sent;

void uart_write(const char *s, size_t n)
{
    for (size_t i = 0; i < n; ++i) {
        uart_data = (unsigned char)s[i];
        ++sent;
    }
}
