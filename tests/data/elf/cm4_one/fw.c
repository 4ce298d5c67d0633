/* A Cortex-M firmware as most are laid out: a large table in flash, a
 * buffer in RAM, .data copied from flash and .bss cleared behind it. */
#include <stdint.h>

extern uint32_t _sidata[], _sdata[], _edata[], _sbss[], _ebss[];
extern void (*__init_array_start[])(void), (*__init_array_end[])(void);
int main(void);

/* 56 KiB of coefficients, kept in flash. */
const uint8_t table[56 * 1024] = {3, 1, 4, 1, 5, 9, 2, 6};
/* 12 KiB of samples, in RAM. */
uint8_t buffer[12 * 1024];
uint32_t ticks = 1000;
uint32_t rate = 48000;
const char *volatile name = "cm4_one!";
static volatile uint32_t ready;

__attribute__((constructor)) static void start_clock(void)
{
    ready = 1;
}

__attribute__((constructor)) static void start_uart(void)
{
    ready |= 2;
}

void Reset_Handler(void)
{
    for (uint32_t *from = _sidata, *to = _sdata; to < _edata;)
        *to++ = *from++;
    for (uint32_t *p = _sbss; p < _ebss; ++p)
        *p = 0;
    for (void (**f)(void) = __init_array_start; f < __init_array_end; ++f)
        (*f)();
    main();
    for (;;)
        ;
}

__attribute__((section(".isr_vector"), used)) void (*const vectors[2])(void) = {
    (void (*)(void))0x20005000, Reset_Handler};

int main(void)
{
    uint32_t sum = ready;
    for (uint32_t i = 0; i < sizeof buffer; ++i) {
        buffer[i] = table[(i * ticks + rate) % sizeof table];
        sum += buffer[i];
    }
    return (int)(sum + (uint32_t)name[0]);
}
