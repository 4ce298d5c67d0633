/* An ATmega328P program for the stack's worst case: pushes, frames
 * through Y by SBIW and by SUBI/SBC, libgcc's division, avr-libc's
 * memset, a recursion and an interrupt handler. */
#include <avr/interrupt.h>
#include <string.h>

volatile unsigned char v;
char buf[20];

__attribute__((noinline)) unsigned char leaf(unsigned char x)
{
    return x + v;
}

__attribute__((noinline)) unsigned char pushes(unsigned char x)
{
    unsigned char a = leaf(x), b = leaf(a);
    return leaf(a + b) + a;
}

__attribute__((noinline)) unsigned char small(unsigned char n)
{
    volatile char w[12];
    w[n % 12] = n;
    return w[0] + leaf(n);
}

__attribute__((noinline)) unsigned char large(unsigned char n)
{
    volatile char w[100];
    w[n % 100] = n;
    return w[0] + leaf(n);
}

__attribute__((noinline)) unsigned divide(unsigned a, unsigned b)
{
    return a / b;
}

__attribute__((noinline)) int count(volatile int *n)
{
    return *n > 0 ? (--*n, count(n) + 1) : 0;
}

ISR(TIMER0_OVF_vect) { v = leaf(v); }

int main(void)
{
    volatile int n = 3;
    memset(buf, 0, sizeof buf);
    for (;;)
        v = pushes(v) + small(v) + large(v) + divide(v, 3) + count(&n);
}
