/* A Cortex-M3 program run in qemu (lm3s6965evb) to measure its stack:
 * the stack is painted at reset, the deep paths are driven (newlib's
 * snprintf, a recursion, calls through a table) with two interrupts of
 * two levels nested at the deepest call, and the bytes the run touched
 * are written out by semihosting. With FPU defined, the same for a
 * Cortex-M4F (mps2-an386): the FPU on, the recursion's floor and both
 * handlers using it, so that each interrupt pushes the FPU's registers. */
#include <stdio.h>
#include <string.h>

#define PAINT 0x5afec0deu

extern unsigned _estack[], _sidata[], _sdata[], _edata[], _sbss[], _ebss[];

#define REG(a) (*(volatile unsigned *)(a))
#define NVIC_ISER0 REG(0xe000e100)
#define NVIC_ISPR0 REG(0xe000e200)
#define NVIC_IPR0 REG(0xe000e400)
#define SCB_ICSR REG(0xe000ed04)
#define SCB_SHPR3 REG(0xe000ed20)

char line[64];
volatile int sink;
#ifdef FPU
#define CPACR REG(0xe000ed88)
volatile float fsink = 1.0f;
/* An FPU instruction: in a handler, its registers are pushed lazily into
 * the room the interrupt's frame keeps for them. */
#define USE_FPU() (fsink = fsink * 1.5f + 0.25f)
#else
#define USE_FPU() ((void)0)
#endif
/* Where the interrupts came: the low one at the recursion's floor, the
 * high one inside the low one. */
volatile int at_floor, in_low, nested;

static int semihost(int op, const void *arg)
{
    register int r0 __asm("r0") = op;
    register const void *r1 __asm("r1") = arg;
    __asm volatile("bkpt 0xab" : "+r"(r0) : "r"(r1) : "memory");
    return r0;
}

static __attribute__((noreturn)) void finish(const char *text, int ok)
{
    semihost(0x04, text); /* SYS_WRITE0 */
    /* SYS_EXIT: application exit (status 0) or a run-time error. */
    semihost(0x18, (const void *)(ok ? 0x20026 : 0x20023));
    for (;;)
        ;
}

/* The high interrupt: a frame of its own and a library call. */
__attribute__((noinline)) int high_work(int x)
{
    volatile int w[12];
    memset((void *)w, x, sizeof w);
    return w[x & 7];
}

void SysTick_Handler(void)
{
    USE_FPU();
    nested = in_low && at_floor;
    sink = high_work(sink);
}

/* The low interrupt calls through the table; the command pends the high
 * one there, which preempts it at once. */
static __attribute__((noinline)) int cmd_plain(int x) { return x * 3; }

static __attribute__((noinline)) int cmd_pend(int x)
{
    volatile int w[6];
    w[x & 3] = x;
    SCB_ICSR = 1u << 26; /* PENDSTSET */
    __asm volatile("dsb\n\tisb" ::: "memory");
    return w[0];
}

int (*const commands[2])(int) = {cmd_plain, cmd_pend};

__attribute__((noinline)) int dispatch(int i, int x)
{
    return commands[i & 1](x) + 1;
}

void GPIOA_IRQHandler(void)
{
    USE_FPU();
    in_low = 1;
    sink = dispatch(1, sink);
    in_low = 0;
}

/* The recursion's floor pends the low interrupt. */
__attribute__((noinline)) int depth(int n)
{
    volatile char pad[24];
    pad[n & 15] = (char)n;
    if (n <= 0) {
        USE_FPU(); /* the thread's FPU state is live at the floor */
        at_floor = 1;
        NVIC_ISPR0 = 1u; /* GPIOA */
        __asm volatile("dsb\n\tisb" ::: "memory");
        at_floor = 0;
        return pad[0];
    }
    return depth(n - 1) + pad[n & 15];
}

void HardFault_Handler(void) { finish("fault\n", 0); }

/* The stack's unchanged words from its floor up: what the run left. */
static unsigned touched(void)
{
    const unsigned *p = _ebss;
    while (p < _estack && *p == PAINT)
        ++p;
    return (unsigned)((const char *)_estack - (const char *)p);
}

static char *decimal(char *to, unsigned v)
{
    char d[12];
    int n = 0;
    do
        d[n++] = (char)('0' + v % 10);
    while ((v /= 10) != 0);
    while (n > 0)
        *to++ = d[--n];
    return to;
}

/* The recursion to its declared depth, the two interrupts at its floor. */
__attribute__((noinline)) int deep(void)
{
    SCB_SHPR3 = 0x40u << 24; /* SysTick above */
    NVIC_IPR0 = 0xc0u;       /* GPIOA below */
    NVIC_ISER0 = 1u;
    return depth(15);
}

/* newlib's formatting, without interrupts. */
__attribute__((noinline)) int format(void)
{
    memset(line, 0, sizeof line);
    return snprintf(line, sizeof line, "%d %s %x", sink - 12345, "stapel",
                    0xbeefu);
}

/* Every word from the stack's floor to the stack pointer painted. */
static inline __attribute__((always_inline)) void paint(void)
{
    unsigned *sp;
    __asm volatile("mov %0, sp" : "=r"(sp));
    for (unsigned *p = _ebss; p < sp; ++p)
        *p = PAINT;
}

void Reset_Handler(void)
{
#ifdef FPU
    CPACR |= 0xfu << 20; /* CP10 and CP11: full access */
    __asm volatile("dsb\n\tisb" ::: "memory");
#endif
    paint();
    for (unsigned *s = _sidata, *d = _sdata; d < _edata;)
        *d++ = *s++;
    for (unsigned *d = _sbss; d < _ebss;)
        *d++ = 0;
    /* Each measure right after its run: a later call would add to it. */
    sink = deep();
    unsigned deep_used = touched();
    paint();
    sink = format();
    unsigned format_used = touched();
    if (!nested)
        finish("no nested interrupts\n", 0);
    char text[48] = "deep ", *end = decimal(text + 5, deep_used);
    end = decimal((char *)memcpy(end, "\nformat ", 8) + 8, format_used);
    end[0] = '\n';
    end[1] = '\0';
    finish(text, 1);
}

__attribute__((section(".isr_vector"), used)) void (*const vectors[])(void) = {
    (void (*)(void))_estack, Reset_Handler, [3] = HardFault_Handler,
    [15] = SysTick_Handler, [16] = GPIOA_IRQHandler};

/* newlib's allocator asks for memory: none here. */
void *_sbrk(int incr)
{
    (void)incr;
    return (void *)-1;
}
