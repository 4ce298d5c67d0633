/* Copies what runs or lives in RAM from flash, clears .bss, runs main. */
#include <stdint.h>

/* Symbols of the linker script: only their addresses mean something. Declared as arrays, their
   names yield those addresses. */
extern uint32_t _sidata[], _sdata[], _edata[], _siramfunc[], _sramfunc[],
    _eramfunc[], _siccm[], _sccm[], _eccm[], _sbss[], _ebss[];
int main(void);

static void copy(uint32_t *from, uint32_t *to, uint32_t *end)
{
    while (to < end)
        *to++ = *from++;
}

void Reset_Handler(void)
{
    copy(_sidata, _sdata, _edata);
    copy(_siramfunc, _sramfunc, _eramfunc);
    copy(_siccm, _sccm, _eccm);
    for (uint32_t *p = _sbss; p < _ebss; ++p)
        *p = 0;
#ifdef V2
    for (uint32_t *p = _sbss; p < _ebss; ++p)
        __asm__ volatile("" ::"r"(*p));
#endif
    main();
    /* Keeps the core here if main returns. */
    for (;;)
        ;
}

/* A Cortex-M core loads its stack pointer from the first word and starts at the second. */
__attribute__((section(".isr_vector"), used)) void (*const vectors[2])(void) = {
    (void (*)(void))0x20005000, Reset_Handler};
