/* A Cortex-M4F program with the FPU in use (hard float): an interrupt
 * pushes the extended frame. No library: frames from its .ci file alone. */
extern unsigned _estack;
volatile float gain = 1.5f, out;

__attribute__((noinline)) float scale(float x)
{
    volatile float keep[4];
    keep[0] = x;
    return keep[0] * gain;
}

void SysTick_Handler(void) { out = scale(out); }

int main(void)
{
    for (;;)
        out = scale(out + 1.0f);
}

void Reset_Handler(void)
{
    main();
}

__attribute__((section(".isr_vector"), used)) void (*const vectors[])(void) = {
    (void (*)(void))&_estack, Reset_Handler, [15] = SysTick_Handler};
