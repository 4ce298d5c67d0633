/*
 * Declares the write routine, which takes a length, not a terminator.
 */
#ifndef UART_H
#define UART_H
#include <stddef.h>
void uart_write(const char *s, size_t n);
#endif
