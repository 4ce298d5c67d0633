/* The program's entry: the vector table and a loop over the others. */
int tcp_send(const char *p, int n);
void menu_draw(int line);

extern unsigned long _estack;
void Reset_Handler(void);

__attribute__((section(".isr_vector"), used)) static void (*const vectors[])(
    void) = {(void (*)(void))&_estack, Reset_Handler};

static int ticks;

void Reset_Handler(void)
{
    for (;;) {
        menu_draw(ticks & 7);
        ticks += tcp_send("hello", 5);
    }
}

/* Never called: --gc-sections drops it, and its unit's range with it. */
int unused_helper(int x) { return x * 3 + ticks; }
