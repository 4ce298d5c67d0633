/* Reset: .data copied, .bss cleared, main called; the vector table. */
extern unsigned _sidata, _sdata, _edata, _sbss, _ebss, _estack;
int main(void);

void Reset_Handler(void)
{
    unsigned *src = &_sidata, *dst = &_sdata;
    while (dst < &_edata)
        *dst++ = *src++;
    for (dst = &_sbss; dst < &_ebss;)
        *dst++ = 0;
    main();
    for (;;) {
    }
}

__attribute__((section(".isr_vector"))) const void *const vectors[] = {
    &_estack, (const void *)Reset_Handler};

/* newlib's stubs: nothing to write to, no heap beyond a small one. */
int _write(int fd, const char *p, int n) { (void)fd; (void)p; return n; }
void *_sbrk(int n)
{
    static char heap[256], *top = heap;
    char *was = top;
    top += n;
    return was;
}
