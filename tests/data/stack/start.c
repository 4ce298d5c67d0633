/* The reset handler and the vector table. */
extern unsigned _estack;
int main(void);
void SysTick_Handler(void);
void USART1_IRQHandler(void);

void Reset_Handler(void)
{
    main();
    for (;;)
        ;
}

__attribute__((section(".isr_vector"), used)) void (*const vectors[])(void) = {
    (void (*)(void))&_estack, Reset_Handler, [15] = SysTick_Handler,
    [53] = USART1_IRQHandler};

/* newlib's allocator asks for memory: a fixed heap, never more. */
static char heap[1024];
static unsigned used;

void *_sbrk(int incr)
{
    if (incr < 0 || (unsigned)incr > sizeof heap - used)
        return (void *)-1;
    used += (unsigned)incr;
    return heap + used - (unsigned)incr;
}
