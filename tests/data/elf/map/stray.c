/* A Cortex-M0 program with a battery-backed buffer placed outside every
   region of its linker script. Built by make_maps.sh. */
volatile unsigned counter = 7;
volatile unsigned char work[64];
volatile unsigned char saved[32] __attribute__((section(".backup")));
void Reset_Handler(void);
__attribute__((section(".vectors"), used)) void (*const vectors[2])(void) = {
    (void (*)(void))0x20001000, Reset_Handler};
void Reset_Handler(void)
{
    for (;;)
        work[counter++ % sizeof work] = saved[counter % sizeof saved];
}
