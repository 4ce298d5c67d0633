/* An ATmega328P program run in simavr to measure its stack: the data
 * space is painted before main, the deep paths are driven (a recursion
 * with the timer's interrupt at its floor, avr-libc's memset, libgcc's
 * division, a frame through Y), and the bytes each run touched go out
 * on the UART; cli and sleep then end the simulation. */
#include <avr/interrupt.h>
#include <avr/io.h>
#include <avr/sleep.h>
#include <string.h>

#define PAINT 0xc5

extern char __heap_start[]; /* the end of .data and .bss */

volatile unsigned char v, at_floor, fired;
volatile unsigned long quotient;
char buf[24];

/* Runs after the stack pointer is set and before anything is pushed. */
__attribute__((naked, used, section(".init3"))) void paint(void)
{
    for (char *p = __heap_start; p <= (char *)RAMEND; ++p)
        *p = PAINT;
}

static unsigned touched(void)
{
    const char *p = __heap_start;
    while (p <= (const char *)RAMEND && *p == (char)PAINT)
        ++p;
    return (unsigned)((const char *)RAMEND + 1 - p);
}

__attribute__((noinline)) unsigned char isr_work(unsigned char x)
{
    volatile char w[10];
    memset((void *)w, x, sizeof w);
    return w[x % 10];
}

ISR(TIMER0_OVF_vect)
{
    fired = at_floor;
    v = isr_work(v);
}

/* The recursion's floor lets the timer's interrupt in. */
__attribute__((noinline)) unsigned char depth(unsigned char n)
{
    volatile char pad[6];
    pad[n % 6] = (char)n;
    if (n == 0) {
        at_floor = 1;
        TCNT0 = 0;
        TIMSK0 = _BV(TOIE0);
        TCCR0B = _BV(CS00);
        sei();
        while (!fired)
            ;
        cli();
        TCCR0B = 0;
        at_floor = 0;
        return pad[0];
    }
    return depth(n - 1) + pad[n % 6];
}

__attribute__((noinline)) unsigned long divide(unsigned long a,
                                               unsigned long b)
{
    return a / b + a % b;
}

__attribute__((noinline)) unsigned char large(unsigned char n)
{
    volatile char w[70];
    w[n % 70] = (char)n;
    quotient = divide(0x12345678ul + n, 1000ul + w[3]);
    return w[0];
}

static void put(char c)
{
    while (!(UCSR0A & _BV(UDRE0)))
        ;
    UDR0 = c;
}

static void say(const char *what, unsigned n)
{
    char d[6];
    unsigned char k = 0;
    while (*what)
        put(*what++);
    do
        d[k++] = (char)('0' + n % 10);
    while ((n /= 10) != 0);
    while (k > 0)
        put(d[--k]);
    put('\n');
}

/* Each run paints again below the stack pointer before it starts. */
static inline __attribute__((always_inline)) void repaint(void)
{
    for (char *p = __heap_start; p < (char *)SP; ++p)
        *p = PAINT;
}

__attribute__((noinline)) unsigned char deep(void) { return depth(9); }

__attribute__((noinline)) unsigned char lib(void)
{
    memset(buf, v, sizeof buf);
    return large(buf[1]);
}

int main(void)
{
    UBRR0 = 8; /* 115200 at 16 MHz */
    UCSR0B = _BV(TXEN0);
    /* Each measure right after its run: a later call would add to it. */
    v = deep();
    unsigned deep_used = touched();
    repaint();
    v = lib();
    unsigned lib_used = touched();
    say(fired ? "deep " : "no interrupt at the floor ", deep_used);
    say("lib ", lib_used);
    while (!(UCSR0A & _BV(TXC0)))
        ;
    cli();
    sleep_enable();
    sleep_cpu();
    return 0;
}
