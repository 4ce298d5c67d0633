/* A Cortex-M4 program for the stack's worst case: a recursion, calls
 * through a table, a variable-length array, two interrupt handlers,
 * newlib's memset and snprintf, and a static init beside one in
 * periph.c. */
#include <stdio.h>
#include <string.h>

int periph_init(void);
int periph_poll(int x);

char line[48];
volatile int ticks, rx;

static __attribute__((noinline)) int init(void)
{
    memset(line, 0, sizeof line);
    return periph_init();
}

__attribute__((noinline)) int depth(int n)
{
    volatile char pad[16];
    pad[n & 15] = (char)n;
    return n <= 0 ? pad[0] : depth(n - 1) + pad[n & 15];
}

static int cmd_a(int x) { return x + 1; }
static int cmd_b(int x) { return snprintf(line, sizeof line, "%d", x); }
int (*const commands[2])(int) = {cmd_a, cmd_b};

__attribute__((noinline)) int dispatch(int i, int x)
{
    return commands[i & 1](x) + 1;
}

__attribute__((noinline)) int scratch(int n)
{
    char v[n];
    memset(v, 1, (size_t)n);
    return v[n / 2];
}

void SysTick_Handler(void) { ticks = periph_poll(ticks); }
void USART1_IRQHandler(void) { rx = dispatch(rx, ticks); }

int main(void)
{
    int r = init();
    for (;;)
        r += depth(r & 7) + scratch((r & 31) + 1);
}
