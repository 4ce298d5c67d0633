/* The second static init, and a leaf the SysTick handler calls. */
volatile unsigned reg;

static __attribute__((noinline)) int init(void)
{
    reg = 1;
    return (int)reg;
}

int periph_init(void) { return init() + 1; }

__attribute__((noinline)) int periph_poll(int x)
{
    volatile int w[4];
    w[x & 3] = x;
    return w[0] + (int)reg;
}
