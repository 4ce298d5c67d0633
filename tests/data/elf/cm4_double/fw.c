/* A Cortex-M4 firmware without an FPU: the second version does double
 * arithmetic, which brings in libgcc's helpers (__aeabi_dsub runs on into
 * __adddf3: one range, two sized names), and a larger table in .data. */
#include <stdint.h>

extern uint32_t _sidata[], _sdata[], _edata[], _sbss[], _ebss[];
int main(void);

#ifdef V2
uint32_t gains[16] = {1, 2, 3, 4};
volatile double level = 1.5, step = 0.25;
#else
uint32_t gains[8] = {1, 2, 3, 4};
volatile int32_t level = 3, step = 1;
#endif
uint32_t samples[64];

void Reset_Handler(void)
{
    for (uint32_t *from = _sidata, *to = _sdata; to < _edata;)
        *to++ = *from++;
    for (uint32_t *p = _sbss; p < _ebss; ++p)
        *p = 0;
    main();
    for (;;)
        ;
}

__attribute__((section(".isr_vector"), used)) void (*const vectors[2])(void) = {
    (void (*)(void))0x20005000, Reset_Handler};

int main(void)
{
    for (unsigned i = 0; i < 64; ++i) {
        level = level - step;
        level = level + step;
        samples[i] = gains[i % 8] + (uint32_t)level;
    }
    return 0;
}
