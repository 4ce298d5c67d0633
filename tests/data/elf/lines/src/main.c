/* A firmware that reads lines of commands and keeps a sum. */
#include "parse.h"

static char buffer[64];
int total;

#ifdef __AVR__
int main(void)
#else
void Reset_Handler(void)
#endif
{
    for (;;) {
        total += parse_line(buffer, sizeof buffer);
        total += checksum(buffer, sizeof buffer);
    }
}

#ifndef __AVR__
__attribute__((section(".isr_vector"), used)) void (*const vectors[2])(void) = {
    (void (*)(void))0x20002000, Reset_Handler};
#endif
