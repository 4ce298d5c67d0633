/*
 * Formats a reading as a text line and hands it to one of two sinks, the polled UART or one that
 * discards it.
 */
#include <stdint.h>
#include <stdio.h>
#include "report.h"

#define UART0_DR (*(volatile uint32_t *)0x4000C000u)
#define UART0_FR (*(volatile uint32_t *)0x4000C018u)

static void uart_put(const char *s)
{
    while (*s) {
        while (UART0_FR & (1u << 5)) {
        }
        UART0_DR = (uint32_t)*s++;
    }
}

static void silent_put(const char *s) { (void)s; }

static void (*const sinks[2])(const char *) = {uart_put, silent_put};
static volatile unsigned received;

void report_line(unsigned sink, unsigned channel, unsigned value)
{
    char line[48];
    snprintf(line, sizeof line, "ch%u=%u\r\n", channel, value);
    /* The mask keeps the index inside the two-entry table: even numbers print, odd ones are
       dropped. */
    sinks[sink & 1](line);
}

void uart_irq(void)
{
    received = UART0_DR;
}
